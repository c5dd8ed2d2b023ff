// Options the program does not have and arguments that are no option's value end
// the run before anything is written: run without them, the run would not be the
// one asked for. Each is named, with the option of the program it is closest to.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "driver/optionChecks.h"
#include "driver/usageText.h"
#include "support/anyoption.h"

namespace {

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Edits (insertions, deletions, substitutions) from one text to the other.
size_t editDistance(std::string const& a, std::string const& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t const above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The long name closest to the one written, ignoring case: at most one edit for
// short names, two for longer ones. A one-letter name may be a letter given two
// dashes ("--n": "-n"), never a letter in the other case.
std::string nearestLongName(std::string const& written) {
  if (written.size() == 1) {
    for (OptionName const& o : optionNames())
      if (o.letter == written[0]) return std::string("-") + o.letter;
    return "";
  }
  size_t const allowed = written.size() <= 4 ? 1 : 2;
  size_t best = allowed + 1;
  std::string nearest;
  for (OptionName const& o : optionNames()) {
    size_t const d = editDistance(lowered(written), lowered(o.name));
    if (d < best) {
      best = d;
      nearest = std::string("--") + o.name;
    }
  }
  return nearest;
}

// The option as written ("--logprecision", "-quiet"), without a glued value.
// An unknown letter ("-X") has none: the letter in the other case ("-x") is
// another option, and proposing it would invite a run other than the one meant.
std::string nearestOption(std::string const& option) {
  if (option.size() > 2 && option[0] == '-') {
    size_t const dashes = option[1] == '-' ? 2 : 1;
    std::string const name = option.substr(dashes, option.find('=') - dashes);
    return name.empty() ? "" : nearestLongName(name);
  }
  return "";
}

void reportUnknownOption(AnyOption::UnknownOption const& u) {
  std::string const option = u.option.substr(0, u.option.find('=', 2));
  std::cerr << "Unknown option " << option;
  if (u.argument != option) std::cerr << " in " << u.argument;
  std::string const nearest = nearestOption(option);
  if (!nearest.empty()) std::cerr << " (did you mean " << nearest << "?)";
  std::cerr << ": the program has no such option" << std::endl;
}

// The switch that ends an argument: the long name, or the last letter of a cluster.
std::string switchOf(AnyOption::StrayArgument const& s) {
  return s.after.rfind("--", 0) == 0 ? s.after : std::string("-") + s.after.back();
}

// "1" after a switch ("-g 1", as other versions write it) is the switch on.
bool isSwitchOn(AnyOption::StrayArgument const& s) {
  return s.follows == AnyOption::Follows::FLAG && s.text == "1";
}

void reportStray(AnyOption::StrayArgument const& s) {
  std::cerr << "Unexpected argument \"" << s.text << "\"";
  switch (s.follows) {
    case AnyOption::Follows::FLAG:
      std::cerr << " after " << s.after << ", which takes no value";
      if (s.text == "0")
        std::cerr << ": a switch is off when it is left out, so leave " << switchOf(s) << " out";
      break;
    case AnyOption::Follows::OPTIONAL_VALUE:
      std::cerr << " after " << s.after << ", whose value can only be a number";
      break;
    case AnyOption::Follows::UNKNOWN_OPTION:
      std::cerr << " after the unknown option " << s.after;
      break;
    case AnyOption::Follows::NOTHING:
    default:
      std::cerr << ": it is the value of no option";
      break;
  }
  std::cerr << std::endl;
}

}  // namespace

bool refuseUnknownArguments(AnyOption& opt) {
  std::vector<AnyOption::StrayArgument> strays;
  for (AnyOption::StrayArgument const& s : opt.strayArguments()) {
    if (!isSwitchOn(s)) {
      strays.push_back(s);
      continue;
    }
    std::cerr << "Note: \"1\" after " << s.after << " is read as " << switchOf(s)
              << " on (a switch takes no value)" << std::endl;
  }
  if (opt.unknownOptions().empty() && strays.empty()) return true;
  for (AnyOption::UnknownOption const& u : opt.unknownOptions()) reportUnknownOption(u);
  for (AnyOption::StrayArgument const& s : strays) reportStray(s);
  std::cerr << "Aborting program: nothing was run (brimvane -h lists the options)" << std::endl;
  return false;
}
