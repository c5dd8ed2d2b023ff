// Copies of a parameter set, its echo, and the rows and value texts of its parameters.
#include <cmath>
#include <iomanip>
#include <iostream>

#include "estimation/paramText.h"
#include "estimation/parameters.h"
#include "model/simSettings.h"

namespace {

// Integers are written from a 64-bit truncation; this range converts without overflow.
bool fitsInt64(double v) { return v > -9.2233720368547758e18 && v < 9.2233720368547758e18; }

// Integers that fit 64 bits are written as integers. Any other value above 10000 or below 0.001 is
// written in scientific form with 5 digits, and the rest in fixed form with 7. The negated test
// also sends negative values and NaN to scientific form, and 0.5 prints as 0.5000000.
void writeValue(std::ostream& os, TParameter const& p) {
  if (p.isInt && fitsInt64(p.value)) {
    os << static_cast<long long>(p.value);
    return;
  }
  if (p.value > 10000 || !(p.value >= 0.001))
    os << std::scientific << std::setprecision(5) << p.value;
  else
    os << std::fixed << std::setprecision(7) << p.value;
}

}  // namespace

TSampleParameters::TSampleParameters() : paramArray(0, 10), ruleArray(0, 3) {}

TSampleParameters::TSampleParameters(TSampleParameters const& other)
    : paramArray(0, 10), ruleArray(0, 3) {
  *this = other;
}

// Setting numElems to 0 empties both arrays before the other's elements are added. The copy takes
// numSimpleParams, the parameters, the rules and drawOrder.
TSampleParameters& TSampleParameters::operator=(TSampleParameters const& other) {
  if (this == &other) return *this;
  numSimpleParams = other.numSimpleParams;
  paramArray.numElems = 0;
  ruleArray.numElems = 0;
  for (int i = 0; i < other.paramArray.numElems; ++i) paramArray.Add(other.paramArray[i]);
  for (int i = 0; i < other.ruleArray.numElems; ++i) ruleArray.Add(other.ruleArray[i]);
  drawOrder = other.drawOrder;
  return *this;
}

// Writes one tab-separated definition line. A bound linked to another parameter (id >= 0) is
// written by that parameter's name instead of a number.
void TParameter::write(std::ostream& os) const {
  os << isInt << "\t" << name << "\t";
  if (isComplex) {
    os << "=\t" << equation << (output ? "\toutput" : "\thide") << "\t(complex parameter)";
    return;
  }
  os << (distrType == 1 ? "log10unif" : "unif") << "\t";
  if (minBoundId >= 0) os << minBoundName;
  else os << min;
  os << "\t";
  if (maxBoundId >= 0) os << maxBoundName;
  else os << max;
  os << (output ? "\toutput" : "\thide") << "\t(simple parameter)";
}

// Unlike writeValue, a non-integer value is always written in scientific form, at the stream's
// current precision.
std::ostream& operator<<(std::ostream& os, TParameter const& p) {
  if (p.isInt && fitsInt64(p.value)) return os << static_cast<long long>(p.value);
  return os << std::scientific << p.value;
}

void TSampleParameters::write(std::ostream& os) const {
  if (ruleArray.numElems > 0) {
    os << "[RULES]\n";
    for (int k = 0; k < ruleArray.numElems; ++k) {
      TRules const& r = ruleArray[k];
      os << "Rule " << k + 1 << ":\t" << r.leftTerm << " " << r.comparison << " " << r.rightTerm
         << "\n";
    }
  } else {
    os << "No rules defined\n";
  }
  if (paramArray.numElems == 0) {
    os << "No parameters defined\n";
    return;
  }
  os << "[PARAMETERS]\n";
  for (int k = 0; k < paramArray.numElems; ++k) {
    os << "Par. " << k + 1 << ":\t";
    paramArray[k].write(os);
    os << "\n";
  }
}

// A non-negative index adds a leading "Param#" or index column. Only parameters marked output are
// written. With reference parameters, a value row ends with the rescaling factor. The likelihood
// header columns follow only in a header row when lhoodColumns is set.
void TSampleParameters::writeParameters(int index, std::ostream& os, bool header,
                                        bool lhoodColumns) const {
  if (index >= 0) {
    if (header) os << "Param#\t";
    else os << index << "\t";
  }
  bool first = true;
  for (int i = 0; i < paramArray.numElems; ++i) {
    TParameter const& p = paramArray[i];
    if (!p.output) continue;
    if (!first) os << "\t";
    first = false;
    if (header) os << p.name;
    else writeValue(os, p);
  }
  if (TSimSettings::isReferenceParameters) {
    if (header) os << "\tRescaling_Factor";
    else {
      os << "\t" << rescalingFactor;
      return;
    }
  }
  if (header && lhoodColumns) os << "\tMaxEstLhood\tMaxObsLhood";
}

// Writes every parameter, whether marked output or not, in array order.
void TSampleParameters::writeAllParameters(std::ostream& os, bool header, bool lhoodColumns) const {
  for (int i = 0; i < paramArray.numElems; ++i) {
    if (i > 0) os << "\t";
    if (header) os << paramArray[i].name;
    else writeValue(os, paramArray[i]);
  }
  if (header && lhoodColumns) os << "\tMaxEstLhood\tMaxObsLhood";
}

// For a log10-uniform parameter the span is measured in decades. For example, min 1, max 1000 and
// factor 0.5 give 0.5 * 3 = 1.5. Other parameters scale their range.
void TSampleParameters::setInitialParameterRanges(double const& factor) {
  for (int i = 0; i < paramArray.numElems; ++i) {
    TParameter& p = paramArray[i];
    p.searchSpan = p.distrType == 1 ? factor * (std::log10(p.max) - std::log10(p.min))
                                    : factor * p.range;
  }
}

// Copies values by index, up to the shorter of the two arrays.
void TSampleParameters::resetParamValues(TSampleParameters const& other) {
  for (int i = 0; i < paramArray.numElems && i < other.paramArray.numElems; ++i)
    paramArray[i].value = other.paramArray[i].value;
}

// Non-integer values use "%.8e". An integer parameter outside the 64-bit range raises an error.
// Otherwise it is truncated toward zero by the cast.
std::string paramValueText(TParameter const& p) {
  if (!p.isInt) return paramtext::format("%.8e", p.value);
  if (!fitsInt64(p.value))
    paramtext::raise(paramtext::format("Value %g of integer parameter %s cannot be written as a "
                                       "64-bit integer", p.value, p.name.c_str()));
  return paramtext::format("%lld", static_cast<long long>(p.value));
}

TParamValues::TParamValues() : values(0, 10) {}

// Makes numColumns empty texts, so tightCopy can assign them by index.
TParamValues::TParamValues(int numColumns) : values(numColumns > 0 ? numColumns - 1 : 0, 10) {
  for (int i = 0; i < numColumns; ++i) values.Add(my_string());
}

// Holds one value text per parameter, in parameter order, which is the column layout textToColumn
// writes into.
TParamValues::TParamValues(MY_TArrayAsVector<TParameter> const& params)
    : values(params.numElems > 0 ? params.numElems - 1 : 0, 10) {
  for (int i = 0; i < params.numElems; ++i) add(paramValueText(params[i]));
}

TParamValues::TParamValues(TParamValues const& other) : values(0, 10) { values = other.values; }

TParamValues& TParamValues::operator=(TParamValues const& other) {
  if (this != &other) values = other.values;
  return *this;
}

void TParamValues::add(std::string const& text) { values.Add(my_string(text.c_str())); }

// The copy has exactly row.size() slots, and each text is assigned into its slot by index.
std::unique_ptr<TParamValues> tightCopy(TParamValues const& row) {
  auto copy = std::make_unique<TParamValues>(row.size());
  for (int i = 0; i < row.size(); ++i) copy->values[i] = row.values[i];
  return copy;
}
