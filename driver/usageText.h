#pragma once
// The program's version line, its usage text and the registration of its
// command-line options with the option parser.
#include <string>
#include <vector>

class AnyOption;

// Major version as it appears in the version line and the progress lines.
extern char const* const BRIMVANE_MAJOR_VERSION;

// "Brimvane<major> (ver <a>.<b>.<c> - <release date>)".
std::string const& versionLine();

// Registers the usage lines, then the options (each letter with its long name;
// -L also under --numloops, --foldedSFS without a letter); -M's value is optional.
void registerUsageAndOptions(AnyOption& opt);

// One name of an option: its letter ('\0' for a long name only) and a long name.
struct OptionName {
  char letter;
  char const* name;
};

// Every option name of the program, second long names included.
std::vector<OptionName> const& optionNames();

// The long name registered with a letter; null for a letter that is not an option.
char const* longNameOf(char letter);

// An option's value text, looked up by letter first and then by long name; null
// when the option was not given.
char* optionValue(AnyOption& opt, char letter);

// A flag given by its letter or its long name.
bool optionFlag(AnyOption& opt, char letter);
