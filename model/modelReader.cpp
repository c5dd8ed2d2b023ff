/*
 * Reads a model text section by section into the TSimSettings fields: demes, deme sizes, samples,
 * growth rates, migration matrices, historical events, independent loci, then chromosome
 * structures and their blocks. Each section goes to a TModelEcho as it is read. The reader also
 * keeps the source lines of sizes, samples, growth rates, matrices and events, so that checks and
 * lines() can point at them. readModelStream wraps a reader and either opens the .simparam echo
 * file or, when TSimSettings::holdModelEcho is set, collects the echo text for writeHeldModelEcho
 * to write later. A TModelError ends a read; both entry points print it and return 0.
 */
#include "model/modelReader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include "model/simSettings.h"
#include "model/globals.h"
#include "outputs/outputFile.h"

// findDataType searches for these words in this order, anywhere in an upper-cased line.
// dataTypeWord uses the table in reverse.
const TDataTypeWord kDataTypeWords[6] = {
    {"MICROSAT", DataType::MICROSAT}, {"DNA", DataType::DNA},
    {"SNP", DataType::SNP},           {"RFLP", DataType::RFLP},
    {"STANDARD", DataType::STANDARD}, {"FREQ", DataType::FREQ}};
const char kOutExpWord[] = "OUTEXP";

const char* dataTypeWord(DataType type) {
  for (const TDataTypeWord& t : kDataTypeWords)
    if (t.type == type) return t.word;
  // A type that is not in the table gives an empty word.
  return "";
}

namespace {

// 9.2e18 lies below the largest 64-bit integer (about 9.22e18), so any value below it converts to
// int64_t without overflow.
constexpr double kMaxTime = 9.2e18;  // times and sizes must fit a 64-bit integer

// Rates keep up to 10 significant digits, so that 2147483648 is not shown rounded.
std::string rateText(double v) {
  // With %.10g, 2147483648 prints in full, where six significant digits would print 2.14748e+09.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string deme(int i) { return "deme " + std::to_string(i); }

template <class T>
void emptyArray(T& array) {
  array.numElems = 0;
  array.reserved = 0;
}

bool isNumber(const std::string& token) {
  double v = 0;
  // True only when parseDecimal reports OK.
  return parseDecimal(token, v) == NumberStatus::OK;
}

std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upperCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool makeZeroMatrix(TMigrationMatrix& m, int n) {
  // The size is set again after de_allocate_matrix, so allocate_matrix works on n whatever the
  // release leaves in it. The result is false when allocation returns 0.
  m.size = n;
  m.de_allocate_matrix();
  m.size = n;
  return m.allocate_matrix() != 0;
}

// The type word of a block line: the first of the list found anywhere in it.
bool findDataType(const std::string& upperLine, DataType& type) {
  // The first table word found anywhere in the line wins. For example "MICROSAT 10 0 0" gives
  // MICROSAT.
  for (const TDataTypeWord& t : kDataTypeWords) {
    if (upperLine.find(t.word) != std::string::npos) {
      type = t.type;
      return true;
    }
  }
  return false;
}

// The fields of a block line of each type after its type word, loci first.
std::vector<const char*> fieldsOf(DataType type) {
  // Every type starts with loci, recombination and mutation. The list's length is where
  // readBlockValues starts treating values as extra: DNA has four fields, so v[4] onward is extra.
  std::vector<const char*> fields{"loci", "recombination rate", "mutation rate"};
  switch (type) {
    case DataType::MICROSAT:
      fields.insert(fields.end(), {"geometric parameter", "range constraint"});
      break;
    case DataType::DNA:
      fields.push_back("transition rate");
      break;
    case DataType::SNP:
      fields.push_back("minimum frequency");
      break;
    case DataType::FREQ:
      fields.push_back(kOutExpWord);
      break;
    default:
      break;
  }
  return fields;
}

// The values of a block line: what follows its first token (the type word),
// which a blank or a tab ends.
std::string blockValuesText(const std::string& line) {
  // Leading blanks are skipped and the first token dropped, so "DNA 10 0 1e-8" gives "10 0 1e-8".
  // A line holding only the type word gives "".
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return "";
  size_t blank = line.find_first_of(" \t", i);
  return blank == std::string::npos ? "" : line.substr(blank + 1);
}

}  // namespace

TModelReader::TModelReader(TSimSettings& settings, std::string text, std::string source,
                           TModelEcho& echo, bool refuseIsolatedSamples)
    : s_(settings),
      sc_(std::move(text), std::move(source)),
      echo_(echo),
      refuseIsolatedSamples_(refuseIsolatedSamples) {}

// Each section is echoed right after it is read. The meeting check runs once both matrices and
// events are known, and before echoEvents, so a refused model never echoes its events.
void TModelReader::read(bool newStructures) {
  readDemes();
  readDemeSizes();
  echoDemeSizes(echo_, s_);
  readSamples();
  echoSamples(echo_, s_);
  readGrowthRates();
  echoGrowthRates(echo_, s_);
  readMigrationMatrices();
  readEvents();
  if (refuseIsolatedSamples_) checkLineagesCanMeet();
  echoEvents(echo_, s_);
  readIndependentLoci();
  echoIndependentLoci(echo_, s_);
  readStructures(newStructures);
}

std::string TModelReader::notes() const {
  // The note is empty unless some block line had OUTEXP in its fifth field.
  if (outExpLines_.empty()) return "";
  std::string lines, defaults;
  std::set<DataType> types;
  for (const auto& [line, type] : outExpLines_) {
    lines += (lines.empty() ? "" : ", ") + std::to_string(line);
    // Every offending line number is listed, but each type's default is named only once.
    if (!types.insert(type).second) continue;
    defaults += defaults.empty() ? "" : ", ";
    defaults += type == DataType::DNA   ? "the transition rate of DNA 0.33"
                : type == DataType::SNP ? "the minimum frequency of SNP 0"
                                        : "the geometric parameter of MICROSAT 0";
  }
  return "Note: in " + sc_.source() + ", \"" + kOutExpWord + "\" in the fifth field of a DNA, SNP " +
         "or MICROSAT block line (line" + (outExpLines_.size() > 1 ? "s " : " ") + lines +
         ") is read as that field left out, which takes its default: " + defaults + "\n";
}

TModelLines TModelReader::lines() const {
  // Events are copied in the order they were read, not sorted by time.
  TModelLines lines{sizeLines_, sampleLines_, growthLines_, {}};
  for (const EventLine& e : eventLines_) lines.events.emplace_back(e.event, e.line);
  return lines;
}

void TModelReader::readDemes() {
  sc_.skipTitle();
  // historicalEvents is emptied again in readSamples, whose activation events then come before the
  // events readEvents appends.
  emptyArray(s_.historicalEvents);
  // The full int range is accepted here so that a count below 1 gets its own message.
  long n = sc_.integer("the number of demes", INT_MIN, INT_MAX);
  if (n < 1) sc_.fail(sc_.tokenLine(), "no deme: the number of demes is " + std::to_string(n));
  s_.numDemes = static_cast<int>(n);
  sc_.endValueLine("the number of demes");
  sc_.skipHeading();
}

void TModelReader::readDemeSizes() {
  emptyArray(s_.demeSizes);
  sizeLines_.clear();
  for (int i = 0; i < s_.numDemes; ++i) {
    double size = sc_.number("the size of " + deme(i));
    sizeLines_.push_back(sc_.tokenLine());
    if (size < 0) sc_.fail(sc_.tokenLine(), deme(i) + " has a negative size (" + numberText(size) + ")");
    if (size >= kMaxTime) sc_.fail(sc_.tokenLine(), "the size of " + deme(i) + " is too large");
    // The size is truncated toward zero, so 12.7 becomes 12 genes.
    s_.demeSizes.Add(static_cast<long>(size));
    sc_.endValueLine("the size of " + deme(i));
  }
}

void TModelReader::readSamples() {
  sc_.skipHeading();
  emptyArray(s_.sampleSizes);
  emptyArray(s_.sampleAges);
  emptyArray(s_.inbreedingCoefs);
  emptyArray(s_.historicalEvents);
  s_.totalSampleSize = 0;
  sampleLines_.clear();
  for (int i = 0; i < s_.numDemes; ++i) readSampleLine(i);
  // A model where every sample size is 0 is refused once all demes have been read.
  if (s_.totalSampleSize == 0) sc_.fail("no sampled gene: every sample size is 0");
}

void TModelReader::readSampleLine(int i) {
  sc_.skipToValueLine();
  const int line = sc_.line();
  sampleLines_.push_back(line);
  if (sc_.atEnd()) sc_.fail(line, "the model ends where the sample of " + deme(i) + " was expected");
  const std::vector<std::string> values = splitValues(sc_.readLine());
  if (values.empty()) sc_.fail(line, "the sample size of " + deme(i) + " is missing");
  double size = checkedNumber(sc_, line, values[0], "the sample size of " + deme(i));
  if (size < 0) sc_.fail(line, deme(i) + " has a negative sample size (" + numberText(size) + ")");
  // The sum is taken in double so that a total beyond INT_MAX is caught before it is stored.
  double total = static_cast<double>(s_.totalSampleSize) + size;
  if (total > INT_MAX) sc_.fail(line, "the sample sizes are too large");
  s_.sampleSizes.Add(static_cast<int>(size));
  s_.totalSampleSize = static_cast<int>(total);

  double age = 0;
  if (values.size() > 1) {
    age = checkedNumber(sc_, line, values[1], "the sample age of " + deme(i));
    if (age < 0) sc_.fail(line, deme(i) + " has a negative sample age (" + numberText(age) + ")");
    if (age >= kMaxTime) sc_.fail(line, "the sample age of " + deme(i) + " is too large");
  }
  // Genes sampled today in a deme of no gene cannot coalesce.
  if (static_cast<int>(size) > 0 && age == 0 && s_.demeSizes[i] == 0)
    sc_.fail(line, deme(i) + " has " + values[0] + " genes sampled today but a size of 0 genes");
  // Only a nonzero age adds an activation event. An age of 2.5 is stored as 2.5 here, but its
  // event time is 2.
  s_.sampleAges.Add(age);
  if (age != 0) addActivationEvent(i, age);
  // A fourth value is refused before the inbreeding coefficient is parsed, so the error names the
  // extra word.
  if (values.size() > 3)
    sc_.fail(line, "\"" + values[3] + "\" follows the inbreeding coefficient of " + deme(i) +
                       ": a sample line holds the sample size, its age and its inbreeding "
                       "coefficient (a comment goes after //)");
  // A missing coefficient stays 0, which passes the 0 to 1 range check.
  double inbreeding = 0;
  if (values.size() > 2)
    inbreeding = checkedNumber(sc_, line, values[2], "the inbreeding coefficient of " + deme(i));
  if (inbreeding < 0 || inbreeding > 1)
    sc_.fail(line, "the inbreeding coefficient of " + deme(i) + " (" + numberText(inbreeding) +
                       ") is not between 0 and 1");
  s_.inbreedingCoefs.Add(inbreeding);
}

void TModelReader::addActivationEvent(int i, double age) {
  THistoricalEvent event;
  // The time is truncated to whole generations, while timeCT keeps the fraction divided by
  // CTTimeUnit.
  event.time = static_cast<int64_t>(age);
  event.timeCT = age / TDemeCollection::CTTimeUnit;
  // With source equal to sink and no migrants, the meeting checks record no move for this event.
  event.source = event.sink = i;
  event.migrants = 0;
  event.newSize = 1.0;
  event.newGrowthRate = 0;
  event.newMigMatrix = 0;
  event.activateLineages = true;
  s_.historicalEvents.Add(event);
}

void TModelReader::readGrowthRates() {
  sc_.skipHeading();
  emptyArray(s_.growthRates);
  growthLines_.clear();
  for (int i = 0; i < s_.numDemes; ++i) {
    s_.growthRates.Add(sc_.number("the growth rate of " + deme(i)));
    growthLines_.push_back(sc_.tokenLine());
    sc_.endValueLine("the growth rate of " + deme(i));
  }
}

void TModelReader::readMigrationMatrices() {
  sc_.skipHeading();
  long count = sc_.integer("the number of migration matrices", INT_MIN, INT_MAX);
  if (count < 0)
    sc_.fail(sc_.tokenLine(), "negative number of migration matrices (" + std::to_string(count) + ")");
  s_.numMigrationMatrices = static_cast<int>(count);
  // This line is blamed when the model has no matrix and its lineages can never meet.
  matrixCountLine_ = sc_.tokenLine();
  matrixLines_.clear();
  sc_.endValueLine("the number of migration matrices");
  emptyArray(s_.migrationMatrices);
  // With a count of 0, one matrix of numDemes is still stored, so index 0 exists, while
  // numMigrationMatrices stays 0.
  if (count == 0) {
    TMigrationMatrix zero;
    if (!makeZeroMatrix(zero, s_.numDemes)) sc_.fail("not enough memory for a migration matrix");
    s_.migrationMatrices.Add(zero);
    return;
  }
  for (int m = 0; m < count; ++m) {
    readMigrationMatrix(m);
    echoMigrationMatrix(echo_, s_, m);
  }
}

void TModelReader::readMigrationMatrix(int m) {
  sc_.skipHeading();
  const int n = s_.numDemes;
  const std::string name = "migration matrix " + std::to_string(m);
  const std::string wrongSize = name + " has the wrong size: ";
  TMigrationMatrix matrix;
  if (!makeZeroMatrix(matrix, n)) sc_.fail("not enough memory for " + name);
  // Lines of comments above the first row (the demes of the columns, say).
  sc_.skipToValueLine();
  // Values are read as tokens that may run across lines. A non-number starting with "//", or found
  // on a later line than the row's first value, marks the row as short. With n=3, a row "0 1"
  // followed by a title line fails at c=2 with "row 0 holds 2 values".
  for (int r = 0; r < n; ++r) {
    int rowLine = sc_.line();
    int onRowLine = 0;  // values read from the line where the row starts
    for (int c = 0; c < n; ++c) {
      std::string token;
      if (!sc_.nextToken(token))
        sc_.fail(sc_.tokenLine(), "the model ends inside " + name + " (row " + std::to_string(r) + ")");
      if (c == 0) rowLine = sc_.tokenLine();
      // Only the first value of row 0 records the matrix's line, used to blame this matrix in the
      // meeting check.
      if (c == 0 && r == 0) matrixLines_.push_back(rowLine);
      double v = 0;
      if (parseDecimal(token, v) == NumberStatus::NOT_NUMBER &&
          (token.rfind("//", 0) == 0 || (c > 0 && sc_.tokenLine() != rowLine))) {
        // A row that ends before its first value means the matrix has fewer rows than demes.
        if (c == 0)
          sc_.fail(sc_.tokenLine(), wrongSize + std::to_string(r) + " rows where " +
                                        std::to_string(n) + " were expected");
        sc_.fail(rowLine, wrongSize + "row " + std::to_string(r) + " holds " + std::to_string(c) +
                              " values where " + std::to_string(n) + " were expected");
      }
      v = checkedNumber(sc_, sc_.tokenLine(), token,
                        "the migration rate from " + deme(r) + " to " + deme(c) + " in " + name);
      if (v < 0)
        sc_.fail(sc_.tokenLine(), "negative migration rate (" + numberText(v) + ") from " + deme(r) +
                                      " to " + deme(c) + " in " + name);
      // Rates are stored multiplied by CTTimeUnit.
      matrix.elems[r][c] = v * TDemeCollection::CTTimeUnit;
      if (sc_.tokenLine() == rowLine) ++onRowLine;
    }
    // Numbers left on the last row line after n values were taken show that either this row is
    // short or it holds too many values.
    for (const std::string& extra : splitValues(sc_.readToDelim())) {
      if (!isNumber(extra)) continue;
      // A short row took the first values of the next row's line, whose other
      // values are then left over: the short row is the fault.
      if (onRowLine < n)
        sc_.fail(rowLine, wrongSize + "row " + std::to_string(r) + " holds " +
                              std::to_string(onRowLine) + " values where " + std::to_string(n) +
                              " were expected");
      sc_.fail(rowLine, wrongSize + "row " + std::to_string(r) + " holds more than " +
                            std::to_string(n) + " values");
    }
  }
  // The next line is only peeked at; a line of nothing but numbers there is one row too many.
  checkNoExtraRow(m);
  s_.migrationMatrices.Add(matrix);
}

// The line after a matrix is a title; a line of numbers there is one row too many.
void TModelReader::checkNoExtraRow(int m) {
  const std::vector<std::string> values = splitValues(sc_.peekLine());
  // A blank line, or any word on the line, leaves it for the next section.
  if (values.empty()) return;
  for (const std::string& v : values)
    if (!isNumber(v)) return;
  sc_.fail(sc_.line(), "migration matrix " + std::to_string(m) + " has the wrong size: more than " +
                           std::to_string(s_.numDemes) + " rows");
}

void TModelReader::readEvents() {
  sc_.skipHeading();
  // The count is checked for sign here; each event line is then checked before the event reader
  // sees it.
  long count = sc_.integer("the number of historical events", INT_MIN, INT_MAX);
  if (count < 0)
    sc_.fail(sc_.tokenLine(), "negative number of historical events (" + std::to_string(count) + ")");
  sc_.endValueLine("the number of historical events");
  eventLines_.clear();
  for (int e = 0; e < count; ++e) {
    sc_.skipToValueLine();
    const int line = sc_.line();
    if (sc_.atEnd())
      sc_.fail(line, "the model ends where historical event " + std::to_string(e) + " was expected");
    const std::string text = sc_.readLine();
    checkEventLine(text, line, e);
    // A line end is appended so that the event reader's getline stops at the end of this line.
    std::istringstream is(text + "\n");
    THistoricalEvent event;
    is >> event;
    s_.historicalEvents.Add(event);
    eventLines_.push_back({event, line});
  }
  // The count includes the activation events added by readSamples.
  s_.numHistoricalEvents = s_.historicalEvents.numElems;
}

void TModelReader::checkEventLine(const std::string& text, int line, int e) {
  const std::vector<std::string> v = splitValues(text);
  const std::string event = "historical event " + std::to_string(e);
  if (v.size() < 5)
    sc_.fail(line, event + " needs at least five values (time, source, sink, migrants, new size), " +
                       std::to_string(v.size()) + " found");
  double time = checkedNumber(sc_, line, v[0], "the time of " + event);
  if (time >= kMaxTime) sc_.fail(line, "the time of " + event + " is too large");
  // The event reader stores a negative time as 0: the event moves to the present.
  if (time < 0)
    sc_.warn(line, "the time of " + event + " is negative (" + v[0] +
                       "); the event is moved to time 0, the present");
  // Source and sink must name an existing deme, from 0 to numDemes - 1.
  const long lastDeme = s_.numDemes - 1;
  const long source = checkedInteger(sc_, line, v[1], "the source deme of " + event, 0, lastDeme);
  const long sink = checkedInteger(sc_, line, v[2], "the sink deme of " + event, 0, lastDeme);
  const double migrants = checkedNumber(sc_, line, v[3], "the migrants of " + event);
  // Above 1 every lineage moves, as with 1: an estimation's search may go
  // there for a proportion without bounds, and must not stop on it.
  if (migrants < 0)
    sc_.fail(line, "the migrants of " + event + " (" + v[3] +
                       ") are a proportion of the source deme's lineages, from 0 to 1");
  bool absolute = false;
  // Words after the seventh field are checked here, while the event reader itself ignores unknown
  // ones.
  for (size_t k = 7; k < v.size(); ++k) {
    const EventWord word = eventWordOf(v[k]);
    if (word == EventWord::UNKNOWN)
      sc_.fail(line, "\"" + v[k] + "\" after the seventh field of " + event +
                         " is no word of an event line (absoluteResize, nomig, or a comment after //)");
    absolute = absolute || word == EventWord::ABSOLUTE_RESIZE;
  }
  const double size = checkedNumber(sc_, line, v[4], "the new size of " + event);
  if (size < 0)
    sc_.fail(line, "the new size of " + event + " is negative (" + v[4] + (absolute ? " genes)" : ")"));
  if (absolute && size >= kMaxTime) sc_.fail(line, "the new size of " + event + " is too large");
  // Lineages moved into a deme of no gene cannot coalesce there.
  const bool noGene = absolute ? size < 1 : size == 0;
  // An absolute size below 1 truncates to 0 genes (0.5 gives 0), while a factor must be exactly 0
  // to empty the sink. An event with source equal to sink moves nothing.
  if (noGene && migrants > 0 && source != sink)
    sc_.fail(line, event + " moves lineages into deme " + std::to_string(sink) +
                       " and gives it a size of 0");
  // Growth and matrix fields holding "keep" (or "nomig" for the matrix) are not checked as
  // numbers. The matrix index is bounded by the stored matrices, so with a count of 0 only index 0
  // passes.
  if (v.size() > 5 && lowerCase(v[5]).find("keep") == std::string::npos)
    checkedNumber(sc_, line, v[5], "the new growth rate of " + event);
  if (v.size() > 6) {
    const std::string matrix = lowerCase(v[6]);
    if (matrix.find("keep") == std::string::npos && matrix.find("nomig") == std::string::npos)
      checkedInteger(sc_, line, v[6], "the migration matrix index of " + event, 0,
                     s_.migrationMatrices.numElems - 1);
  }
}

void TModelReader::readIndependentLoci() {
  sc_.skipHeading();
  long n = sc_.integer("the number of independent loci", INT_MIN, INT_MAX);
  const int line = sc_.tokenLine();
  if (n < 1) sc_.fail(line, "no chromosome: the number of independent loci is " + std::to_string(n));
  s_.numIndependentLoci = static_cast<int>(n);
  // The flag of one structure per chromosome (0 when left out), then words only.
  const char* const what = "the flag of one structure per chromosome";
  // The flag is peeked on the count's line and then consumed with nextToken. A missing flag leaves
  // 0.
  const std::vector<std::string> rest = splitValues(sc_.peekLine());
  s_.differentStructurePerLocus = 0;
  if (!rest.empty()) {
    s_.differentStructurePerLocus =
        static_cast<int>(checkedInteger(sc_, line, rest[0], what, INT_MIN, INT_MAX));
    std::string flag;
    sc_.nextToken(flag);
  }
  sc_.endValueLine(what);
}

void TModelReader::readStructures(bool newStructures) {
  s_.outputExpSFS = false;
  if (newStructures) {
    // One structure is built per independent locus only when the flag is set; otherwise a single
    // structure is built.
    const int n = s_.differentStructurePerLocus ? s_.numIndependentLoci : 1;
    // Each structure takes at least four lines: title, block count, title, block.
    if (4L * n > sc_.remainingLines())
      sc_.fail(sc_.line(), "the model holds fewer than the " + std::to_string(n) +
                               " chromosome structures it declares");
    // This is reached only after the remaining-lines check, so a count far beyond the text fails
    // before any structures are created.
    s_.numChromStructures = n;
    s_.createNewChromStructures(n);
  } else {
    // Without new structures, the count of structures already set is kept.
    s_.resetChromStructures();
  }
  for (int k = 0; k < s_.numChromStructures; ++k) {
    readStructure(k);
    checkNoBlockLineBeyond(k, k + 1 == s_.numChromStructures);
  }
}

// A block line after the last block of a structure (where the next structure's
// heading or the end of the model stands) is a line the block count leaves
// out: refused rather than dropped. After the last structure no line may be
// a line of numbers either; text and comments may follow the model.
void TModelReader::checkNoBlockLineBeyond(int k, bool last) {
  // For any structure but the last, one line is checked. After the last, every remaining line up
  // to the end is checked and skipped.
  do {
    sc_.skipBlankLines();
    const std::string text = sc_.peekLine();
    const std::vector<std::string> values = splitValues(text);
    DataType type;
    // A block line is a first token holding a type word followed by a numeric token.
    const bool blockLine = values.size() > 1 && findDataType(upperCase(values[0]), type) &&
                           isNumber(values[1]);
    const bool numbers = !values.empty() && std::all_of(values.begin(), values.end(), isNumber);
    if (blockLine || (last && numbers))
      sc_.fail(sc_.line(), "\"" + values[0] + "\" stands after the " +
                               std::to_string(s_.numBlocks[k]) + " block line" +
                               (s_.numBlocks[k] > 1 ? "s" : "") + " of structure " +
                               std::to_string(k + 1) +
                               ": a line of values too many, or the number of blocks too small");
    if (last) sc_.skipLine();
  } while (last && !sc_.atEnd());
}

void TModelReader::readStructure(int k) {
  const std::string name = "structure " + std::to_string(k + 1);
  sc_.skipHeading();
  long n = sc_.integer("the number of linkage blocks of " + name, INT_MIN, INT_MAX);
  const int line = sc_.tokenLine();
  // The declared count is stored and echoed before the check below, so a refused count still shows
  // in the echo.
  s_.numBlocks[k] = static_cast<int>(n);
  echoNumBlocks(echo_, s_, k);
  if (n < 1) sc_.fail(line, name + " has no linkage block (" + std::to_string(n) + " declared)");
  sc_.endValueLine("the number of linkage blocks of " + name);
  sc_.skipHeading();
  for (int b = 0; b < n; ++b) {
    sc_.skipToValueLine();
    if (sc_.atEnd())
      sc_.fail(sc_.line(), "the model ends where block " + std::to_string(b + 1) + " of " + name +
                               " was expected");
    readBlockLine(k, b);
  }
  deriveTotals(k);
}

void TModelReader::readBlockLine(int k, int b) {
  const int line = sc_.line();
  // A comment is no part of the line: a type word in it names no type.
  std::string upper = upperCase(sc_.readToDelim());
  // A comment is cut before the type search; with no "//" the min keeps the whole line.
  upper.erase(std::min(upper.find("//"), upper.size()));
  DataType type;
  if (!findDataType(upper, type))
    sc_.fail(line, "no data type in the block line (MICROSAT, DNA, SNP, RFLP, STANDARD or FREQ)");
  checkFreqAlone(line, type);
  s_.dataType = type;
  double minFreq = 0;
  // Type-specific defaults are reset for each line. The recombination and mutation rates are not
  // reset, so a line leaving them out takes the previous line's values.
  switch (type) {
    case DataType::MICROSAT:
      s_.geometricParam = 0;
      s_.rangeConstraint = 0;
      break;
    case DataType::DNA:
      s_.transitionRate = 0.33;
      break;
    case DataType::FREQ:
      s_.outputExpSFS = false;
      break;
    default:
      break;
  }
  const int numLoci =
      readBlockValues(splitValues(blockValuesText(upper)), line, b, type, minFreq);
  // Loci are counted per chromosome in 32 bits.
  if (s_.totalNumLoci[k] + numLoci > INT_MAX)
    sc_.fail(line, "the blocks of structure " + std::to_string(k + 1) + " hold more than " +
                       std::to_string(INT_MAX) + " loci");
  addBlock(k, b, type, numLoci, minFreq);
  echoBlock(echo_, s_, numLoci, minFreq);
}

int TModelReader::readBlockValues(const std::vector<std::string>& v, int line, int b,
                                  DataType type, double& minFreq) {
  if (v.empty()) sc_.fail(line, "the block line gives no number of loci");
  // Loci are parsed as a number and truncated on return, so "10.9" gives 10 loci.
  double loci = checkedNumber(sc_, line, v[0], "the number of loci of the block");
  if (loci < 1) sc_.fail(line, "a block with no loci (" + v[0] + ")");
  if (loci > INT_MAX) sc_.fail(line, "the number of loci of the block is too large");
  // A missing field leaves its target unchanged, which is how defaults and inherited rates
  // survive.
  auto value = [&](size_t i, const char* what, double& target) {
    if (i >= v.size()) return;
    // A model made from an estimation's best model keeps the OUTEXP of its
    // FREQ line where a DNA, SNP or MICROSAT line has its fourth value.
    if (i == 3 && v[i] == kOutExpWord && type != DataType::FREQ) {
      // The field is skipped, so the default set above stays and notes() reports the line.
      outExpLines_.push_back({line, type});
      return;
    }
    target = checkedNumber(sc_, line, v[i], what);
  };
  value(1, "the recombination rate of the block", s_.recRate);
  if (s_.recRate < 0) sc_.fail(line, "negative recombination rate (" + numberText(s_.recRate) + ")");
  value(2, "the mutation rate of the block", s_.mutRate);
  if (s_.mutRate < 0) sc_.fail(line, "negative mutation rate (" + numberText(s_.mutRate) + ")");
  if (type != DataType::FREQ) {
    checkRatePerSite(line, b, "recombination", s_.recRate);
    checkRatePerSite(line, b, "mutation", s_.mutRate);
  }
  switch (type) {
    case DataType::MICROSAT:
      value(3, "the geometric parameter of the block", s_.geometricParam);
      // Steps are 1 + floor(ln U / ln g) repeats: g = 1 would give steps without end.
      if (s_.geometricParam < 0 || s_.geometricParam >= 1)
        sc_.fail(line, "the geometric parameter of block " + std::to_string(b + 1) + " is " +
                           rateText(s_.geometricParam) +
                           ": it lies from 0 up to, not including, 1");
      if (v.size() > 4)
        s_.rangeConstraint = static_cast<int>(
            checkedInteger(sc_, line, v[4], "the range constraint of the block", INT_MIN, INT_MAX));
      // A negative range would give a lowest allele above the highest one.
      if (s_.rangeConstraint < 0)
        sc_.fail(line, "negative range constraint of the block (" + v[4] + ")");
      // A range constraint of 1 is stored as 0.
      if (s_.rangeConstraint == 1) s_.rangeConstraint = 0;
      break;
    case DataType::DNA:
      value(3, "the transition rate of the block", s_.transitionRate);
      // The share of substitutions that are transitions.
      if (s_.transitionRate < 0 || s_.transitionRate > 1)
        sc_.fail(line, "the transition rate of block " + std::to_string(b + 1) + " is " +
                           rateText(s_.transitionRate) + ": it is a share, from 0 to 1");
      break;
    case DataType::SNP:
      value(3, "the minimum frequency of the block", minFreq);
      // A share of the sample: above 1 no branch would qualify, and any branch would be taken.
      if (minFreq < 0 || minFreq > 1)
        sc_.fail(line, "the minimum frequency of block " + std::to_string(b + 1) + " is " +
                           rateText(minFreq) + ": it is a share of the sample, from 0 to 1");
      break;
    case DataType::FREQ:
      if (v.size() > 3) {
        // The fourth value of a FREQ line must contain OUTEXP, which turns on the expected
        // spectrum output.
        if (v[3].find(kOutExpWord) == std::string::npos) failExtraBlockValue(line, v[3], type);
        s_.outputExpSFS = true;
      }
      break;
    default:
      break;
  }
  // After the fields of its type a line may keep only the OUTEXP of the FREQ
  // line it was made from; a value there has no meaning the program knows.
  for (size_t i = fieldsOf(type).size(); i < v.size(); ++i)
    if (v[i] != kOutExpWord) failExtraBlockValue(line, v[i], type);
  // The count is truncated toward zero after the checks, which bound it to the range of int.
  return static_cast<int>(loci);
}

// Frequency data are expected spectra of genealogies, not sites: a FREQ block
// makes the whole model a frequency-data model, which has no place for blocks
// of genetic data (the run would take one kind and drop the other).
void TModelReader::checkFreqAlone(int line, DataType type) {
  // The first block of each kind is remembered by its line, with 0 meaning none seen yet. The
  // error names the first block of the other kind.
  const bool freq = type == DataType::FREQ;
  std::pair<int, DataType>& first = freq ? firstFreqBlock_ : firstGeneticBlock_;
  if (first.first == 0) first = {line, type};
  const std::pair<int, DataType>& other = freq ? firstGeneticBlock_ : firstFreqBlock_;
  if (other.first == 0) return;
  sc_.fail(line, std::string("a ") + dataTypeWord(type) + " block and a " + dataTypeWord(other.second) +
                     " block (line " + std::to_string(other.first) +
                     ") in one model: FREQ blocks are simulated alone, as frequency data; "
                     "blocks of genetic data go in a model of their own");
}

void TModelReader::failExtraBlockValue(int line, const std::string& word, DataType type) {
  std::string fields;
  for (const char* field : fieldsOf(type)) fields += (fields.empty() ? "" : ", ") + std::string(field);
  sc_.fail(line, "\"" + word + "\" after the last field of a " + dataTypeWord(type) +
                     " block line is no value of it (" + fields + "; a comment goes after //)");
}

// A rate per site (or locus) and generation is a probability: above 1 it can
// only be a typing error, and it would make a data set run for minutes before
// failing. Rates inherited from an earlier block line are checked as well.
void TModelReader::checkRatePerSite(int line, int b, const char* kind, double rate) {
  if (rate > 1.0)
    sc_.fail(line, std::string("the ") + kind + " rate of block " + std::to_string(b + 1) +
                       " is " + rateText(rate) + ": a rate per site and generation is at most 1");
}

void TModelReader::addBlock(int k, int b, DataType type, int numLoci, double minFreq) {
  MY_TArrayAsVector<TBlock>& blocks = s_.blocks[k];
  TBlock block;
  block.recRate = s_.recRate;
  // Each block keeps the previous block's recombination rate, 0 for the first block.
  block.recRateToPrevious = b > 0 ? blocks[b - 1].recRate : 0;
  block.mutRate = s_.mutRate;
  block.geometricParam = type == DataType::MICROSAT ? s_.geometricParam : 0;
  block.transitionRate = type == DataType::DNA ? s_.transitionRate : 0.333;
  block.rangeConstraint = type == DataType::MICROSAT ? s_.rangeConstraint : 0;
  block.dataType = type;
  block.minFreq = type == DataType::SNP ? minFreq : 0;
  block.numLoci = numLoci;
  // Loci are numbered on through the blocks: blocks of 10 and 5 loci get 0 to 9 and 10 to 14.
  block.firstLocus = b > 0 ? blocks[b - 1].lastLocus + 1 : 0;
  block.lastLocus = block.firstLocus + numLoci - 1;
  s_.lociPerBlock[k].Add(numLoci);
  blocks.Add(block);
  s_.totalNumLoci[k] += numLoci;
  s_.totalMutRate[k] += numLoci * s_.mutRate;
}

void TModelReader::deriveTotals(int k) {
  const MY_TArrayAsVector<TBlock>& blocks = s_.blocks[k];
  double total = 0;
  bool mixed = false;
  for (int b = 0; b < blocks.numElems; ++b) {
    // Each block adds (numLoci - 1) times its rate, and each later block adds the previous block's
    // rate for the gap between them. Blocks of 10 loci at 0.01 and 5 loci at 0.02 give 0.09 + 0.08
    // + 0.01 = 0.18.
    total += (blocks[b].numLoci - 1) * blocks[b].recRate;
    if (b > 0) {
      total += blocks[b - 1].recRate;
      mixed = mixed || blocks[b].dataType != blocks[b - 1].dataType;
    }
  }
  s_.totalRecRate[k] = total;
  s_.mixedDataTypes[k] = mixed;
}

namespace {

// The echo file text of the last model read while the echo is held, with the
// stream format the echo left, and the file it goes to.
struct THeldEcho {
  bool held = false;
  std::string fileName;
  std::string text;
  std::ios::fmtflags flags{};
  std::streamsize precision = 6;
  char fill = ' ';
};

THeldEcho& heldEcho() {
  // The process holds a single echo: a later held read replaces the text of an earlier one that
  // was never written.
  static THeldEcho echo;
  return echo;
}

bool openEchoFile(const std::string& name) {
  // Closing and clearing first keeps the previous file's error state from carrying over to the new
  // one.
  if (QdlSimulConditions.is_open()) QdlSimulConditions.close();
  QdlSimulConditions.clear();
  QdlSimulConditions.open(name);
  if (QdlSimulConditions.is_open()) return true;
  std::cerr << "Unable to open the model echo file \"" << name << "\"\n";
  return false;
}

}  // namespace

int readModelStream(TSimSettings& s, std::istream& is, bool newStructures, bool echoFile,
                    const std::string& source, bool refuseIsolatedSamples,
                    const std::string& notANumberHint, bool sayNotes) {
  // A stream already in a failed state reads no model and opens no echo file.
  if (is.fail() || is.bad()) return 0;
  // The echo name is relative to the current folder at read time.
  const std::string echoName = std::string("./") + s.simparamFileName.c_str();
  const bool hold = echoFile && TSimSettings::holdModelEcho;
  // The echo file is opened before parsing, so an open failure stops before any settings change.
  if (echoFile && !hold && !openEchoFile(echoName)) return 0;
  // A held echo is collected with the format the echo file stream has now, as
  // if it were written directly.
  std::ostringstream held;
  // The buffer starts with the echo file stream's format, so held text is formatted as a direct
  // write would be.
  held.flags(QdlSimulConditions.flags());
  held.precision(QdlSimulConditions.precision());
  held.fill(QdlSimulConditions.fill());
  std::ostream* echoTarget = hold ? static_cast<std::ostream*>(&held) : &QdlSimulConditions;
  // The whole stream is read into the text that the scanner works on.
  std::string text{std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>()};
  // The console echo follows consoleOutput, and the file echo is used only when echoFile is set.
  TModelEcho echo(consoleOutput ? &std::cout : nullptr, echoFile ? echoTarget : nullptr);
  echoHeader(echo);
  try {
    TModelReader reader(s, std::move(text), source, echo, refuseIsolatedSamples);
    reader.read(newStructures);
    if (sayNotes) std::cerr << reader.notes();
  } catch (const TModelError& error) {
    std::cerr << error.what() << "\n";
    // The hint is printed only when the error names a token that is not a number and the caller
    // gave one.
    if (!error.notANumber.empty() && !notANumberHint.empty())
      std::cerr << "\"" << error.notANumber << "\" " << notANumberHint << "\n";
    return 0;
  }
  // The echo is flushed only after a complete read.
  echo.flush();
  if (hold) {
    held << "\n";
    THeldEcho& h = heldEcho();
    h.held = true;
    // Absolute: the run may write it from another folder (an estimation
    // writes from inside the output folder).
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(echoName, ec);
    // If the absolute path cannot be made, the relative name is kept.
    h.fileName = ec ? echoName : absolute.lexically_normal().string();
    h.text = held.str();
    h.flags = held.flags();
    h.precision = held.precision();
    h.fill = held.fill();
  } else if (echoFile) {
    QdlSimulConditions << "\n";
    QdlSimulConditions.flush();
  }
  return 1;
}

bool writeHeldModelEcho() {
  THeldEcho& h = heldEcho();
  // With nothing held the result is true. The flag is cleared before opening, so a failed write is
  // not tried again.
  if (!h.held) return true;
  h.held = false;
  if (!openEchoFile(h.fileName)) return false;
  QdlSimulConditions << h.text;
  // The format the echo left is restored after the text, so later writes to the file continue in
  // it.
  QdlSimulConditions.flags(h.flags);
  QdlSimulConditions.precision(h.precision);
  QdlSimulConditions.fill(h.fill);
  QdlSimulConditions.flush();
  // The result is the stream's state after the flush.
  return static_cast<bool>(QdlSimulConditions);
}

int readModelWithLines(TSimSettings& s, const std::string& text, const std::string& source,
                       TModelLines& lines) {
  // With no targets nothing is echoed. Isolated samples are always refused and new structures are
  // always built here.
  TModelEcho echo(nullptr, nullptr);
  try {
    TModelReader reader(s, text, source, echo, true);
    reader.read(true);
    lines = reader.lines();
  } catch (const TModelError& error) {
    std::cerr << error.what() << "\n";
    return 0;
  }
  return 1;
}
