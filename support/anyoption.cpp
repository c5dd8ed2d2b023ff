/*
 * Reads program options from the command line and from an option file into one table of string
 * values. Each registration gives an option a kind and a value slot. A long name and a letter
 * registered together, or an alias, share one slot, so either spelling sets and reads the same
 * value. The value table is made at the first parse or look-up and grows by one slot for each
 * later registration. processCommandArgs walks argv, and processFile reads "name : value" lines
 * and lone flag names. Both store copies, so the last value given wins, and getValue and getFlag
 * read the slots.
 */
#include "support/anyoption.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Every stored value is a malloc'd copy made here, and the destructor frees it through
// optionValues. If allocation fails, the process ends with status 0.
char* copyText(char const* text) {
  size_t const n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy == nullptr) {
    std::cerr << "\nOPTIONS ERROR : Failed allocating memory\nExiting." << std::endl;
    std::exit(0);
  }
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Leaves table untouched when realloc fails, so the caller still owns the old block. Callers then
// double their recorded capacity. For example, capacity 10 reallocates 21 entries, entries 10 to
// 20 are filled with freeValue, and the recorded capacity becomes 20.
template <typename T>
bool growTable(T*& table, int capacity, T freeValue) {
  int const newSize = 2 * capacity + 1;
  T* grown = static_cast<T*>(std::realloc(table, sizeof(T) * newSize));
  if (grown == nullptr) return false;
  for (int i = capacity; i < newSize; ++i) grown[i] = freeValue;
  table = grown;
  return true;
}

// A size of 0 still allocates one element, so a null return always means failure. The only filled
// entries are those below size.
template <typename T>
T* allocTable(int size, T freeValue) {
  T* table = static_cast<T*>(std::malloc(sizeof(T) * (size > 0 ? size : 1)));
  if (table != nullptr)
    for (int i = 0; i < size; ++i) table[i] = freeValue;
  return table;
}

}  // namespace

// ---------------------------------------------------------------- construction

AnyOption::AnyOption() { init(); }

// One capacity for both long names and letters; the tables grow on demand past it.
AnyOption::AnyOption(int maxOptions) { init(maxOptions, maxOptions); }

AnyOption::AnyOption(int maxOptions, int maxLetterOptions) {
  init(maxOptions, maxLetterOptions);
}

bool AnyOption::init() { return init(10, 10); }

// Only resets fields and allocates the tables; an allocation failure ends the process with status
// 0 rather than returning false.
bool AnyOption::init(int maxOptions, int maxLetterOptions) {
  argCount = 0;
  argValues = nullptr;
  optionFileName = nullptr;
  programName = nullptr;
  positionalIndexes = nullptr;
  numPositional = 0;
  maxPositional = 0;
  longOptionCapacity = maxOptions;
  longOptionNames = nullptr;
  longOptionKinds = nullptr;
  longOptionSlots = nullptr;
  numLongOptions = 0;
  letterOptionCapacity = maxLetterOptions;
  optionLetters = nullptr;
  letterOptionKinds = nullptr;
  letterOptionSlots = nullptr;
  numLetterOptions = 0;
  optionValues = nullptr;
  numValueSlots = 0;
  usageLines = nullptr;
  usageCapacity = 3;
  numUsageLines = 0;
  commandLineGiven = false;
  optionFileGiven = false;
  tablesAllocated = false;
  posixStyle = true;
  verbose = false;
  shortPrefix = '-';
  std::strcpy(longPrefix, "--");
  fileDelimiterChar = '#';
  nameValueSeparator = '=';
  commentChar = '#';
  fileValueSeparator = ':';
  lineEnd = '\n';
  blankChar = ' ';
  terminatorChar = '\0';
  valuesAllocated = false;
  usagePending = true;
  hadOptions = false;
  autoUsage = false;
  if (!allocTables()) {
    std::cerr << "\nOPTIONS ERROR : Failed allocating memory\nExiting." << std::endl;
    std::exit(0);
  }
  return true;
}

// Tables start at the given capacities and grow by doubling when a registration finds them full.
bool AnyOption::allocTables() {
  longOptionNames = allocTable<char const*>(longOptionCapacity, nullptr);
  longOptionKinds = allocTable<int>(longOptionCapacity, 0);
  longOptionSlots = allocTable<int>(longOptionCapacity, -1);
  optionLetters = allocTable<char>(letterOptionCapacity, '0');
  letterOptionKinds = allocTable<int>(letterOptionCapacity, 0);
  letterOptionSlots = allocTable<int>(letterOptionCapacity, -1);
  usageLines = allocTable<char const*>(usageCapacity, nullptr);
  tablesAllocated = true;  // the destructor frees whatever was obtained
  return longOptionNames && longOptionKinds && longOptionSlots && optionLetters &&
         letterOptionKinds && letterOptionSlots && usageLines;
}

// Option names and usage lines are stored as the caller's pointers and are not freed here, so they
// must outlive this object. Only the value copies are owned.
AnyOption::~AnyOption() {
  if (!tablesAllocated) return;
  std::free(longOptionNames);
  std::free(longOptionKinds);
  std::free(longOptionSlots);
  std::free(optionLetters);
  std::free(letterOptionKinds);
  std::free(letterOptionSlots);
  std::free(usageLines);
  if (valuesAllocated) {
    for (int i = 0; i < numValueSlots; ++i) std::free(optionValues[i]);
    std::free(optionValues);
  }
  std::free(positionalIndexes);
}

// ---------------------------------------------------------------- switches

void AnyOption::noPOSIX() { posixStyle = false; }
void AnyOption::POSIX() { posixStyle = true; }
void AnyOption::setVerbose() { verbose = true; }
void AnyOption::autoUsagePrint(bool on) { autoUsage = on; }
void AnyOption::setCommandPrefixChar(char prefix) { shortPrefix = prefix; }

// Only the first two characters are kept, because long options are recognised by comparing exactly
// two prefix characters and then skipping two.
void AnyOption::setCommandLongPrefix(char* prefix) {
  std::strncpy(longPrefix, prefix, 2);
  longPrefix[2] = '\0';
}

// Option files always use '#' for comments; these two setters only record the
// character asked for.
void AnyOption::setFileCommentChar(char comment) { fileDelimiterChar = comment; }
void AnyOption::setFileDelimiterChar(char delimiter) { fileDelimiterChar = delimiter; }

bool AnyOption::CommandSet() const { return commandLineGiven; }
bool AnyOption::FileSet() const { return optionFileGiven; }
bool AnyOption::hasOptions() const { return hadOptions; }

// ---------------------------------------------------------------- usage text

void AnyOption::addUsage(char const* line) {
  // The line is kept by pointer, not copied.
  if (numUsageLines == usageCapacity) growUsageTable(line);
  usageLines[numUsageLines++] = line;
}

// Prints at most once: usagePending is cleared on the first call, so repeated unknown options
// print the usage only one time.
void AnyOption::printUsage() {
  if (!usagePending) return;
  usagePending = false;
  std::cout << std::endl;
  for (int i = 0; i < numUsageLines; ++i) std::cout << usageLines[i] << std::endl;
  std::cout << std::endl;
}

void AnyOption::printAutoUsage() {
  if (autoUsage) printUsage();
}

// ---------------------------------------------------------------- registration

void AnyOption::failExtraMemory(char const* what) {
  std::cout << "\nOPTIONS ERROR : Failed allocating extra memory \n"
            << what << "\nExiting.\n" << std::endl;
  std::exit(0);
}

// All three long-option tables grow together, so they keep one capacity and any index valid in one
// is valid in all.
void AnyOption::growLongTables(char const* name) {
  if (!growTable(longOptionNames, longOptionCapacity, static_cast<char const*>(nullptr)) ||
      !growTable(longOptionKinds, longOptionCapacity, 0) ||
      !growTable(longOptionSlots, longOptionCapacity, -1))
    failExtraMemory((std::string("While adding the option : \"") + name + "\"").c_str());
  longOptionCapacity *= 2;
}

void AnyOption::growLetterTables(char letter) {
  if (!growTable(optionLetters, letterOptionCapacity, '0') ||
      !growTable(letterOptionKinds, letterOptionCapacity, 0) ||
      !growTable(letterOptionSlots, letterOptionCapacity, -1))
    failExtraMemory((std::string("While adding the option: \"") + letter + "\"").c_str());
  letterOptionCapacity *= 2;
}

void AnyOption::growUsageTable(char const* line) {
  if (!growTable(usageLines, usageCapacity, static_cast<char const*>(nullptr)))
    failExtraMemory((std::string("While adding the usage/help  : \"") + line + "\"").c_str());
  usageCapacity *= 2;
}

// Gives the option the slot that takeSlot is about to reserve, so addOption must come before
// takeSlot. Two addOption calls before a single takeSlot give a name and a letter the same slot.
void AnyOption::addOption(char const* name, int kind) {
  if (numLongOptions == longOptionCapacity) growLongTables(name);
  longOptionNames[numLongOptions] = name;
  longOptionKinds[numLongOptions] = kind;
  longOptionSlots[numLongOptions] = numValueSlots;
  ++numLongOptions;
}

// With POSIX letters off the letter is dropped, but the caller's takeSlot still reserves a slot,
// which then only a long name can reach.
void AnyOption::addOption(char letter, int kind) {
  if (!posixStyle) {
    if (verbose)
      std::cout << "Ignoring the option character \"" << letter
                << "\" ( POSIX options are turned off )" << std::endl;
    return;
  }
  if (numLetterOptions == letterOptionCapacity) growLetterTables(letter);
  optionLetters[numLetterOptions] = letter;
  letterOptionKinds[numLetterOptions] = kind;
  letterOptionSlots[numLetterOptions] = numValueSlots;
  ++numLetterOptions;
}

// A registration made after the value table exists gets a slot in it too.
void AnyOption::takeSlot() {
  ++numValueSlots;
  if (!valuesAllocated) return;
  char** grown = static_cast<char**>(std::realloc(optionValues, sizeof(char*) * numValueSlots));
  if (grown == nullptr) failExtraMemory("While adding a value slot");
  grown[numValueSlots - 1] = nullptr;
  optionValues = grown;
}

// Registers alias under the same kind and then repoints its slot at the existing option's slot,
// with no takeSlot, so both names share one value. An unknown name leaves nothing registered.
void AnyOption::setAlias(char const* alias, char const* name) {
  int const i = findLongName(name, static_cast<int>(std::strlen(name)));
  if (i < 0) return;
  int const kind = longOptionKinds[i], slot = longOptionSlots[i];
  addOption(alias, kind);
  longOptionSlots[numLongOptions - 1] = slot;
}

void AnyOption::setOption(char const* name) { addOption(name, COMMON_OPT); takeSlot(); }
void AnyOption::setOption(char letter) { addOption(letter, COMMON_OPT); takeSlot(); }
void AnyOption::setOption(char const* name, char letter) {
  addOption(name, COMMON_OPT);
  addOption(letter, COMMON_OPT);
  takeSlot();
}
void AnyOption::setCommandOption(char const* name) { addOption(name, COMMAND_OPT); takeSlot(); }
void AnyOption::setCommandOption(char letter) { addOption(letter, COMMAND_OPT); takeSlot(); }
void AnyOption::setCommandOption(char const* name, char letter) {
  addOption(name, COMMAND_OPT);
  addOption(letter, COMMAND_OPT);
  takeSlot();
}
void AnyOption::setFileOption(char const* name) { addOption(name, FILE_OPT); takeSlot(); }
void AnyOption::setFileOption(char letter) { addOption(letter, FILE_OPT); takeSlot(); }
void AnyOption::setFileOption(char const* name, char letter) {
  addOption(name, FILE_OPT);
  addOption(letter, FILE_OPT);
  takeSlot();
}
void AnyOption::setFlag(char const* name) { addOption(name, COMMON_FLAG); takeSlot(); }
void AnyOption::setFlag(char letter) { addOption(letter, COMMON_FLAG); takeSlot(); }
void AnyOption::setFlag(char const* name, char letter) {
  addOption(name, COMMON_FLAG);
  addOption(letter, COMMON_FLAG);
  takeSlot();
}
void AnyOption::setCommandFlag(char const* name) { addOption(name, COMMAND_FLAG); takeSlot(); }
void AnyOption::setCommandFlag(char letter) { addOption(letter, COMMAND_FLAG); takeSlot(); }
void AnyOption::setCommandFlag(char const* name, char letter) {
  addOption(name, COMMAND_FLAG);
  addOption(letter, COMMAND_FLAG);
  takeSlot();
}
void AnyOption::setFileFlag(char const* name) { addOption(name, FILE_FLAG); takeSlot(); }
void AnyOption::setFileFlag(char letter) { addOption(letter, FILE_FLAG); takeSlot(); }
void AnyOption::setFileFlag(char const* name, char letter) {
  addOption(name, FILE_FLAG);
  addOption(letter, FILE_FLAG);
  takeSlot();
}

// ---------------------------------------------------------------- value table

bool AnyOption::valueStoreOK() {
  if (valuesAllocated) return true;
  optionValues = allocTable<char*>(numValueSlots, nullptr);
  if (optionValues == nullptr) {
    std::cerr << "\nOPTIONS ERROR : Failed allocating memory\nExiting." << std::endl;
    std::exit(0);
  }
  valuesAllocated = true;
  return true;
}

bool AnyOption::processOptions() { return valueStoreOK(); }

// An out-of-range slot is ignored. Freeing the old copy first means a repeated option replaces its
// value and the earlier copy is not kept.
void AnyOption::storeCopy(int slot, char const* value) {
  if (slot < 0 || slot >= numValueSlots) return;
  std::free(optionValues[slot]);
  optionValues[slot] = copyText(value);
}

// Compares only the part before '=', ignoring case, against long names the command line accepts.
// For example, "Seed=5" matches a registered "seed". Texts shorter than two characters never
// match, so single letters stay letters.
bool AnyOption::spellsLongName(char const* text) const {
  size_t const length = std::strcspn(text, "=");
  if (length < 2) return false;
  for (int i = 0; i < numLongOptions; ++i) {
    char const* registered = longOptionNames[i];
    int const kind = longOptionKinds[i];
    if (kind == FILE_OPT || kind == FILE_FLAG || std::strlen(registered) != length) continue;
    size_t k = 0;
    while (k < length && std::tolower(static_cast<unsigned char>(registered[k])) ==
                             std::tolower(static_cast<unsigned char>(text[k])))
      ++k;
    if (k == length) return true;
  }
  return false;
}

// Exact and case-sensitive with the length given, so "see" does not match "seed". parseLongOption
// passes the length of the part before '='.
int AnyOption::findLongName(char const* name, int length) const {
  for (int i = 0; i < numLongOptions; ++i) {
    char const* registered = longOptionNames[i];
    if (static_cast<int>(std::strlen(registered)) == length &&
        std::strncmp(registered, name, length) == 0)
      return i;
  }
  return -1;
}

// Unlike matchChar, this also finds file-only letters, so values read from a file can be looked up
// by letter.
int AnyOption::findLetter(char c) const {
  for (int i = 0; i < numLetterOptions; ++i)
    if (optionLetters[i] == c) return i;
  return -1;
}

// Null for an unregistered name and for an option that was never given.
char* AnyOption::getValue(char const* name) {
  valueStoreOK();
  int const i = findLongName(name, static_cast<int>(std::strlen(name)));
  return i < 0 ? nullptr : optionValues[longOptionSlots[i]];
}

char* AnyOption::getValue(char letter) {
  valueStoreOK();
  int const i = findLetter(letter);
  return i < 0 ? nullptr : optionValues[letterOptionSlots[i]];
}

// A flag is on only when its slot holds exactly "true", which is what every parse path stores for
// a flag.
bool AnyOption::getFlag(char const* name) {
  char const* value = getValue(name);
  return value != nullptr && std::strcmp(value, "true") == 0;
}

bool AnyOption::getFlag(char letter) {
  char const* value = getValue(letter);
  return value != nullptr && std::strcmp(value, "true") == 0;
}

bool AnyOption::setValue(char const* name, char* value) {
  valueStoreOK();
  int const i = findLongName(name, static_cast<int>(std::strlen(name)));
  if (i < 0) return false;
  storeCopy(longOptionSlots[i], value);
  return true;
}

bool AnyOption::setValue(char letter, char* value) {
  valueStoreOK();
  int const i = findLetter(letter);
  if (i < 0) return false;
  storeCopy(letterOptionSlots[i], value);
  return true;
}

bool AnyOption::setFlagOn(char const* name) {
  char text[] = "true";
  return setValue(name, text);
}

bool AnyOption::setFlagOn(char letter) {
  char text[] = "true";
  return setValue(letter, text);
}

// ---------------------------------------------------------------- command line

void AnyOption::useCommandArgs(int argc, char** argv) {
  // hadOptions is true for any argument after the program name, positional ones included.
  argCount = argc;
  argValues = argv;
  programName = argc > 0 ? argv[0] : nullptr;
  commandLineGiven = true;
  hadOptions = argc > 1;
}

void AnyOption::processCommandArgs(int argc, char** argv) {
  useCommandArgs(argc, argv);
  processCommandArgs();
}

void AnyOption::processCommandArgs(int argc, char** argv, int maxPositionalArgs) {
  maxPositional = maxPositionalArgs;
  processCommandArgs(argc, argv);
}

void AnyOption::processCommandArgs(int maxPositionalArgs) {
  maxPositional = maxPositionalArgs;
  processCommandArgs();
}

// Nothing is parsed without registered slots, so positional arguments are not recorded either.
// With no limit set, maxPositional becomes argCount, one more than the arguments after the program
// name, and the index table gets one extra entry beyond that.
void AnyOption::processCommandArgs() {
  if (!commandLineGiven) return;
  valueStoreOK();
  if (numValueSlots == 0) return;
  if (maxPositional == 0) maxPositional = argCount;
  std::free(positionalIndexes);
  positionalIndexes = allocTable<int>(maxPositional + 1, 0);
  numPositional = 0;
  if (positionalIndexes == nullptr) {
    std::cerr << "\nOPTIONS ERROR : Failed allocating memory\nExiting." << std::endl;
    std::exit(0);
  }
  unknownArgs.clear();
  valueMissingOption.clear();
  valueMissingFollower.clear();
  strays.clear();
  // Kept across iterations so that each stray argument is stored with what the argument before it
  // left behind.
  Follows previous = Follows::NOTHING;  // what the last argument left behind
  char const* previousText = "";
  for (int i = 1; i < argCount; ++i) {
    char* s = argValues[i];
    char const* next = i + 1 < argCount ? argValues[i + 1] : nullptr;
    bool const isLong = s[0] == longPrefix[0] && s[0] != '\0' && s[1] == longPrefix[1];
    int waitingSlot = -1;
    std::string waitingOption;
    Follows ending = Follows::NOTHING;
    // Without POSIX letters, a single-prefix argument is read as a long name with one character
    // skipped instead of two.
    if (isLong || (s[0] == shortPrefix && s[0] != '\0' && !posixStyle)) {
      if (!parseLongOption(s + (isLong ? 2 : 1), waitingSlot, ending)) recordUnknown(s, s);
      waitingOption = s;
    } else if (s[0] == shortPrefix && s[0] != '\0') {
      char const waiting = parsePosixCluster(s, ending);
      if (waiting != kNothingWaits) {
        waitingSlot = letterOptionSlots[matchChar(waiting)];
        waitingOption = std::string(1, shortPrefix) + waiting;
      }
    } else {
      // A non-option argument is both a positional and a stray. It carries the previous argument's
      // text only when that argument left something behind, such as a flag or an empty optional
      // value.
      strays.push_back({s, previous == Follows::NOTHING ? "" : previousText, previous});
      recordPositional(i);
      previous = Follows::NOTHING;
      continue;
    }
    if (waitingSlot >= 0) {
      // The next argument is consumed as the value and skipped by the loop. For example, "-s 5"
      // stores "5" for s, and "-s -3" also takes "-3" when '3' is not a registered letter.
      if (next != nullptr && takesAsValue(waitingSlot, next)) {
        storeCopy(waitingSlot, argValues[++i]);
        ending = Follows::NOTHING;
      } else {
        ending = endWaiting(waitingSlot, waitingOption.c_str(), next);
      }
    }
    previous = ending;
    previousText = s;
  }
}

// A value option that did not take the next argument: an optional value stays
// empty; any other is the first missing value, unless one was found before.
AnyOption::Follows AnyOption::endWaiting(int slot, char const* option, char const* next) {
  // An optional value with nothing usable after it is stored as the empty string, so getValue
  // returns "" rather than null and the option reads as given.
  if (slotIsOptional(slot)) {
    storeCopy(slot, "");
    return Follows::OPTIONAL_VALUE;
  }
  if (valueMissingOption.empty()) {
    valueMissingOption = option;
    valueMissingFollower = next != nullptr ? next : "";
  }
  return Follows::NOTHING;
}

// An optional value takes the next argument only when it is a number. A required value takes
// anything that does not look like an option.
bool AnyOption::takesAsValue(int slot, char const* next) const {
  return slotIsOptional(slot) ? isNumberText(next) : !isOptionText(next);
}

// Marks the letter's slot, so a long name sharing that slot becomes optional too. The vector grows
// with false entries up to the slot.
void AnyOption::setValueOptional(char letter) {
  int const i = findLetter(letter);
  if (i < 0) return;
  size_t const slot = static_cast<size_t>(letterOptionSlots[i]);
  if (optionalSlots.size() <= slot) optionalSlots.resize(slot + 1, false);
  optionalSlots[slot] = true;
}

bool AnyOption::slotIsOptional(int slot) const {
  return slot >= 0 && static_cast<size_t>(slot) < optionalSlots.size() && optionalSlots[slot];
}

// Empty and one-character texts are never options. After a single prefix, a letter at once counts
// as an option. Otherwise the characters are matched as letters: the first unregistered one makes
// the text a non-option, and a cluster of registered letters counts as an option.
bool AnyOption::isOptionText(char const* text) const {
  if (text[0] == '\0' || text[1] == '\0') return false;
  if (text[0] == longPrefix[0] && text[1] == longPrefix[1]) return true;
  if (text[0] != shortPrefix) return false;
  if (std::isalpha(static_cast<unsigned char>(text[1]))) return true;
  for (char const* p = text + 1; *p != '\0'; ++p) {
    int const i = matchChar(*p);
    if (i < 0) return false;
    if (letterOptionKinds[i] == COMMON_OPT || letterOptionKinds[i] == COMMAND_OPT) return true;
  }
  return true;
}

// A whole number as strtod reads it, and not an option ("-0").
bool AnyOption::isNumberText(char const* text) const {
  // Leading whitespace is refused, because strtod would skip it. Anything strtod consumes to the
  // end, such as 2.5 or 1e3, passes.
  if (text[0] == '\0' || std::isspace(static_cast<unsigned char>(text[0])) || isOptionText(text))
    return false;
  char* end = nullptr;
  std::strtod(text, &end);
  return *end == '\0';
}

void AnyOption::recordPositional(int index) {
  // Positionals beyond the limit are dropped, and they are only mentioned when verbose.
  if (numPositional < maxPositional) {
    positionalIndexes[numPositional++] = index;
  } else if (verbose) {
    std::cout << "Ignoring extra argument: " << argValues[index] << std::endl;
  }
}

void AnyOption::reportUnknown(char const* what) {
  if (verbose) std::cout << "Unknown command argument option : " << what << std::endl;
  printAutoUsage();
}

void AnyOption::recordUnknown(std::string option, char const* argument) {
  unknownArgs.push_back({std::move(option), argument});
}

// A long option: "name=value", or "name" (a value option then waits for the next
// argument, reported through waitingSlot). False when the name is not one the
// command line accepts. ending tells what a following argument comes after.
bool AnyOption::parseLongOption(char* text, int& waitingSlot, Follows& ending) {
  waitingSlot = -1;
  ending = Follows::NOTHING;
  // A separator at the very start does not split, so for "=5" the whole text is taken as the name.
  char* const separator = std::strchr(text, nameValueSeparator);
  bool const glued = separator != nullptr && separator != text;
  int const nameLength =
      glued ? static_cast<int>(separator - text) : static_cast<int>(std::strlen(text));
  int const i = findLongName(text, nameLength);
  int const kind = i < 0 ? 0 : longOptionKinds[i];
  // A flag written as name=value is still set to "true", with its value part not read.
  if (kind == COMMON_FLAG || kind == COMMAND_FLAG) {
    storeCopy(longOptionSlots[i], "true");
    ending = Follows::FLAG;
  } else if (kind == COMMON_OPT || kind == COMMAND_OPT) {
    if (glued)
      storeCopy(longOptionSlots[i], separator + 1);
    else
      waitingSlot = longOptionSlots[i];
  } else {
    reportUnknown(text);
    ending = Follows::UNKNOWN_OPTION;
    return false;
  }
  return true;
}

// Only letters the command line accepts; file-only letters count as unknown here.
int AnyOption::matchChar(char c) const {
  for (int i = 0; i < numLetterOptions; ++i) {
    int const kind = letterOptionKinds[i];
    if (optionLetters[i] == c && kind != FILE_OPT && kind != FILE_FLAG) return i;
  }
  return -1;
}

bool AnyOption::findFlag(char* name) {
  int const i = findLongName(name, static_cast<int>(std::strlen(name)));
  if (i < 0) return false;
  int const kind = longOptionKinds[i];
  if (kind != COMMON_FLAG && kind != COMMAND_FLAG) return false;
  storeCopy(longOptionSlots[i], "true");
  return true;
}

// A cluster of letters after a single dash (the argument includes the dash).
// Returns the letter that waits for the next argument as its value, or '0' when
// none waits; ending tells what a following argument comes after. An optional
// value is glued only when a number, '=' or a blank follows its letter; else
// the scan goes on with the next letter.
char AnyOption::parsePosixCluster(char* argument, Follows& ending) {
  // A lone dash is recorded as unknown, and the loop below then finds no letters.
  bool unknown = argument[1] == '\0';
  if (unknown) recordUnknown(argument, argument);  // a lone dash
  ending = Follows::NOTHING;
  // A long name after one dash ("-quiet", "-seed=5") would be read as letters
  // (-q -u -i et): an option the command line does not have, and not those.
  if (spellsLongName(argument + 1)) {
    reportUnknown(argument + 1);
    recordUnknown(argument, argument);
    ending = Follows::UNKNOWN_OPTION;
    return kNothingWaits;
  }
  for (char* p = argument + 1; *p != '\0'; ++p) {
    int const i = matchChar(*p);
    if (i < 0) {
      char letter[2] = {*p, '\0'};
      reportUnknown(letter);
      recordUnknown(std::string(1, shortPrefix) + *p, argument);
      unknown = true;
      continue;
    }
    int const kind = letterOptionKinds[i];
    int const slot = letterOptionSlots[i];
    // Flags set their slot and the scan goes on, so "-vq" sets both v and q.
    if (kind == COMMON_FLAG || kind == COMMAND_FLAG) {
      storeCopy(slot, "true");
      ending = Follows::FLAG;
      continue;
    }
    // A value letter at the end of the cluster waits for the next argument, which the caller then
    // decides whether to take.
    if (p[1] == '\0') return *p;
    char* value = p + 1;
    // A blank or '=' right after the letter marks the rest as the value even for an optional one.
    // For example, "-s=5" and "-s5" both store "5".
    bool const marked = *value == blankChar || *value == nameValueSeparator;
    while (*value == blankChar || *value == nameValueSeparator) ++value;
    if (!marked && slotIsOptional(slot) && !isNumberText(value)) {
      storeCopy(slot, "");
      ending = Follows::OPTIONAL_VALUE;
      continue;
    }
    // The rest of the cluster is the value, so no later letter is read. For example, "-vs5x"
    // stores "5x" for s.
    storeCopy(slot, value);
    ending = Follows::NOTHING;
    break;
  }
  if (unknown) ending = Follows::UNKNOWN_OPTION;
  return kNothingWaits;
}

int AnyOption::getArgc() const { return numPositional; }

// Returns null for an index outside the recorded positionals. Indexes refer back into the caller's
// argv, which must still be alive.
char* AnyOption::getArgv(int index) const {
  if (index < 0 || index >= numPositional) return nullptr;
  return argValues[positionalIndexes[index]];
}

// ---------------------------------------------------------------- option file

void AnyOption::useFiileName(char const* name) {
  optionFileName = name;
  optionFileGiven = true;
}

bool AnyOption::processFile(char const* name) {
  useFiileName(name);
  return processFile();
}

// Returns false without an option file name, without registered slots or when the file cannot be
// read. Otherwise every complete line is applied.
bool AnyOption::processFile() {
  if (!optionFileGiven || optionFileName == nullptr) return false;
  valueStoreOK();
  if (numValueSlots == 0) return false;
  char* buffer = readFile(optionFileName);
  if (buffer == nullptr) return false;
  consumeFile(buffer);
  std::free(buffer);
  return true;
}

// The whole file as one NUL-terminated text (owned by the caller), null when the
// file cannot be read.
char* AnyOption::readFile(char const* name) {
  // Binary mode keeps the bytes as they are, so a carriage return before a line break stays part
  // of the line.
  std::ifstream in(name, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream content;
  content << in.rdbuf();
  return copyText(content.str().c_str());
}

// Splits the text into lines; only lines ended by a line break are processed.
void AnyOption::consumeFile(char* buffer) {
  char* line = buffer;
  for (char* end = std::strchr(line, lineEnd); end != nullptr;
       end = std::strchr(line, lineEnd)) {
    *end = terminatorChar;
    // The line break is overwritten in place, so processLine sees a NUL-terminated line.
    if (line[0] != '#') processLine(line, static_cast<int>(end - line));
    line = end + 1;
  }
}

// "name : value" stores a value; a line without a usable separator names a flag.
void AnyOption::processLine(char* line, int length) {
  char* const separator = std::strchr(line, fileValueSeparator);
  int const position = separator == nullptr ? -1 : static_cast<int>(separator - line);
  // A split needs ':' with at least one character before it and two after it. For example, "seed :
  // 5" (length 8, ':' at 5) splits. "seed :5" (':' at 5 > 4) does not, and is looked up whole as a
  // flag name.
  bool const splits = length > 0 && line[0] != fileValueSeparator &&
                      line[length - 1] != fileValueSeparator && position >= 1 &&
                      position <= length - 3;
  if (!splits) {
    justValue(chomp(line));
    return;
  }
  *separator = terminatorChar;
  separator[-1] = terminatorChar;  // the name is followed by one character before ':'
  valuePairs(line, separator + 1);
}

void AnyOption::valuePairs(char* name, char* value) {
  name = chomp(name);
  value = chomp(value);
  int const nameLength = static_cast<int>(std::strlen(name));
  // A one-character name is tried as a letter first, then as a long name. Only common and
  // file-only value options may be set from a file.
  if (nameLength == 1) {
    for (int i = 0; i < numLetterOptions; ++i) {
      if (optionLetters[i] == name[0] &&
          (letterOptionKinds[i] == COMMON_OPT || letterOptionKinds[i] == FILE_OPT)) {
        storeCopy(letterOptionSlots[i], value);
        return;
      }
    }
  }
  for (int i = 0; i < numLongOptions; ++i) {
    if (std::strcmp(longOptionNames[i], name) == 0 &&
        (longOptionKinds[i] == COMMON_OPT || longOptionKinds[i] == FILE_OPT)) {
      storeCopy(longOptionSlots[i], value);
      return;
    }
  }
  if (verbose) std::cout << "Unknown option in resourcefile : " << name << std::endl;
}

// Only common and file-only flags may be switched on from a file. An unknown name is skipped, with
// a message only when verbose.
void AnyOption::justValue(char* name) {
  int const nameLength = static_cast<int>(std::strlen(name));
  if (nameLength == 1) {
    for (int i = 0; i < numLetterOptions; ++i) {
      if (optionLetters[i] == name[0] &&
          (letterOptionKinds[i] == COMMON_FLAG || letterOptionKinds[i] == FILE_FLAG)) {
        storeCopy(letterOptionSlots[i], "true");
        return;
      }
    }
  }
  for (int i = 0; i < numLongOptions; ++i) {
    if (std::strcmp(longOptionNames[i], name) == 0 &&
        (longOptionKinds[i] == COMMON_FLAG || longOptionKinds[i] == FILE_FLAG)) {
      storeCopy(longOptionSlots[i], "true");
      return;
    }
  }
  if (verbose) std::cout << "Unknown option in resourcefile : " << name << std::endl;
}

// Trims blanks on both sides, in place.
char* AnyOption::chomp(char* text) {
  while (*text == blankChar) ++text;
  // Only blankChar is trimmed, so tabs stay part of names and values. The returned pointer points
  // into the same buffer.
  char* end = text + std::strlen(text);
  while (end > text && end[-1] == blankChar) *--end = terminatorChar;
  return text;
}
