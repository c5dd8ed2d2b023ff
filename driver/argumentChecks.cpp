// Option values that cannot be what the user meant, refused before any other
// check.
#include <iostream>
#include <string>

#include "driver/optionChecks.h"
#include "driver/optionNumbers.h"
#include "driver/usageText.h"
#include "support/anyoption.h"

namespace {

// The options whose value is a number. Integer options take digits only; the
// others any number (read with strtod). Where the option's own check answers a
// value that is not a number with its own message (-n, -s) or repairs it (-B),
// only a missing value is refused here.
struct NumericOption {
  char letter;
  bool integer;
  bool ownCheck;
  bool optional = false;  // given without a value, the option keeps its default
};

NumericOption const kNumericOptions[] = {
    {'n', true, true},   {'s', true, true},   {'B', true, true},   {'a', true, false},
    {'A', true, false},  {'b', true, false},  {'c', true, false},  {'l', true, false},
    {'L', true, false},  {'R', true, false},  {'k', false, false}, {'E', false, false},
    {'N', false, false}, {'M', false, false, true}, {'w', false, false}, {'C', false, false},
    {'r', false, false},
};

bool checkNumericValue(AnyOption& opt, NumericOption const& o) {
  char const* text = optionValue(opt, o.letter);
  if (text == nullptr || (o.optional && text[0] == '\0')) return true;
  if (!o.ownCheck) return checkNumberForm(o.letter, text, o.integer);
  NumberForm const form = numberFormOf(text, o.integer);
  if (form != NumberForm::EMPTY && form != NumberForm::NEXT_OPTION) return true;
  return checkNumberForm(o.letter, text, o.integer);
}

}  // namespace

bool checkOptionValues(AnyOption& opt) {
  if (!opt.optionWithoutValue().empty()) {
    std::string const& next = opt.optionAfterMissingValue();
    refuseMissingValue(opt.optionWithoutValue().c_str(),
                       next.empty() ? "it is the last argument"
                                    : ("it is followed by the option " + next).c_str());
    return false;
  }
  for (NumericOption const& o : kNumericOptions)
    if (!checkNumericValue(opt, o)) return false;
  return true;
}
