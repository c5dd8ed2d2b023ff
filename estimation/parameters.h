#pragma once
// Parameters of a prior file (.est): simple parameters with their priors, complex
// parameters defined by a one-operation equation, rules between parameters, and
// rows of parameter values as text for template substitution.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "support/containers.h"
#include "support/cstring.h"

class GlobalRandom;
class TDemeCollection;
class TParamValues;

// The one operation of a complex parameter's equation, found by the parser.
enum class EquationOp {
  NONE, ADD, MULTIPLY, DIVIDE, SUBTRACT, LOG10, LOG, POW10, EXP, ABS, MIN, MAX, CONDITIONAL
};

class TParameter {
 public:
  my_string name;
  my_string lowerName;
  int leftParamId = -1;
  int rightParamId = -1;
  double leftValue = 0;
  double rightValue = 0;
  int distrType = 0;  // 0 uniform, 1 log-uniform
  double min = 0;
  double max = 1.0;
  double searchMin = 0;
  double searchMax = 1.0;
  bool isLessCondition = false;
  bool isNotEqualCondition = false;
  int trueParamId = -1;
  int falseParamId = -1;
  double trueValue = 0;
  double falseValue = 0;
  double value = 0;
  double range = 0;
  double searchSpan = 0;
  int isInt = 0;
  bool output = true;
  bool isReference = false;
  bool isBounded = false;
  bool isComplex = false;
  my_string equation;
  bool isDissected = false;
  bool hasKnownParam = false;
  bool lowerFromRule = false;
  bool upperFromRule = false;
  double ruleLowerBound = 0;
  double ruleUpperBound = 0;
  EquationOp operation = EquationOp::NONE;  // set by dissectEquation
  // A min or max that names another simple parameter of the file: the name as
  // written (empty for a number) and, once the file is read, that parameter's
  // index. min or max then holds its value as last taken (takeBoundValues).
  my_string minBoundName;
  my_string maxBoundName;
  int minBoundId = -1;
  int maxBoundId = -1;

  TParameter() = default;
  TParameter(TParameter const&) = default;
  TParameter& operator=(TParameter const&) = default;

  // One line of the [PARAMETERS] section (comment already cut). False for a blank line;
  // throws TException on a bad field.
  bool readSimpleParameter(my_string const& line, int lineNumber);
  // One line of the [COMPLEX PARAMETERS] section against the parameters read so far.
  bool readComplexParameter(my_string& line, MY_TArrayAsVector<TParameter> const& params,
                            int lineNumber);
  // Parses the equation; throws TException when it cannot be read in full. Returns 1.
  int dissectEquation(MY_TArrayAsVector<TParameter> const& params);
  // Parses when needed, evaluates, stores and returns the value.
  double calcEquation(MY_TArrayAsVector<TParameter> const& params);
  // Draws the value of a simple parameter from its prior.
  void generateRandomValue(TDemeCollection* demes);
  void generateRandomValue(GlobalRandom& generator);
  void write(std::ostream& os) const;
  // v as a value of [lo, hi]: kept inside it; an integer parameter's value is
  // truncated toward zero, or the nearest integer inside when truncation leaves it.
  double valueIn(double v, double lo, double hi) const;

 private:
  double evaluate(MY_TArrayAsVector<TParameter> const& params) const;
  bool checkEquationUsable() const;
};

std::ostream& operator<<(std::ostream& os, TParameter const& p);

class TRules {
 public:
  my_string leftTerm;
  my_string rightTerm;
  my_string comparison;
  int leftParamId = -1;
  int rightParamId = -1;
  double leftValue = 0;
  double rightValue = 0;
  int ruleType = 4;  // 0 ">", 1 ">=", 2 "<", 3 "<="

  // One line of the [RULES] section; 1 for a rule, 0 for a blank line; throws TException.
  int read(my_string& line, MY_TArrayAsVector<TParameter> const& params, int lineNumber);
  bool isOkay(MY_TArrayAsVector<TParameter> const& params) const;
};

class TSampleParameters {
 public:
  MY_TArrayAsVector<TParameter> paramArray;
  int numSimpleParams = 0;
  MY_TArrayAsVector<TRules> ruleArray;
  double rescalingFactor = 1.0;
  // The simple parameters in the order they are drawn: each after those that
  // bound it, otherwise in file order (empty: file order).
  std::vector<int> drawOrder;

  TSampleParameters();
  TSampleParameters(TSampleParameters const& other);
  TSampleParameters& operator=(TSampleParameters const& other);

  // Reads a prior file; 1 on success, 0 on failure (message on the error stream).
  int readEstimationFile(my_string const& fileName);
  // The same from an open stream; fileName only names the file in messages.
  int readEstimationStream(std::istream& in, my_string const& fileName);

  void write(std::ostream& os) const;
  void writeParameters(int index, std::ostream& os, bool header, bool lhoodColumns) const;
  void writeAllParameters(std::ostream& os, bool header, bool lhoodColumns) const;
  void setInitialParameterRanges(double const& factor);
  void resetParamValues(TSampleParameters const& other);
  // Mean over the simple parameters of |a - b| / ((|a| + |b|) / 2) against
  // another set of the same layout; a pair whose mean is 0 adds 0.
  double relativeDifference(TSampleParameters const& other) const;

  void computeComplexParameters();
  bool drawParameterValues(TDemeCollection* demes);
  bool drawParameterValues(GlobalRandom& generator);
  void defineSearchRangesBoundariesAccordingToRules();

  // Bounds named by parameters, once every line is read: their indices and the
  // order of draws. Throws TException naming the line (lineNumbers: the line of
  // each simple parameter) for a bound that names no simple parameter or the
  // parameter itself, and for a cycle of bounds.
  void resolveParameterBounds(std::vector<int> const& lineNumbers);
  // min and max of simple parameter i set to the current values of the
  // parameters that bound it; false when its interval is then empty.
  bool takeBoundValues(int i);
  void takeBoundValues();
  // The values of a row of a definition file read with this prior file (-F:
  // every parameter's text, in array order) made current: those of the simple
  // parameters, from which the complex ones are computed again.
  void takeRowValues(TParamValues const& row);
  // Empty when every simple parameter lies within the bounds that other
  // parameters set; otherwise the first that does not, with the values.
  std::string brokenBoundText() const;
  // Empty when every rule holds for the current values; otherwise the first
  // that does not, with the values it compares.
  std::string firstBrokenRuleText() const;

  int numParams() const { return paramArray.numElems; }
  // Index of the parameter with exactly this name, -1 when none.
  int findParam(std::string const& name) const;

 private:
  // One line of the [RULES] section, once the whole file is read; throws TException.
  void readRule(std::string const& line, int lineNumber);
  bool drawOnce(GlobalRandom& generator);
  bool rulesHold() const;
  std::string brokenRulesText() const;
  int drawnAt(int k) const;  // the simple parameter drawn k-th
  // Parameter i's interval [lo, hi] from the current values of its bounds;
  // empty text when it can be drawn from, otherwise why not.
  std::string intervalOf(int i, double& lo, double& hi) const;
};

// Index of the parameter whose name is exactly the given text, -1 when none.
int getParamId(my_string const& text, MY_TArrayAsVector<TParameter> const& params);
// " (did you mean "X"?)" for the first of the first count parameters whose name
// differs from the word only by case or dollars; empty when none does.
std::string meantParameter(std::string const& word, MY_TArrayAsVector<TParameter> const& params,
                           int count);

// The text of a parameter value: integers from a 64-bit truncation, others "%.8e".
// Throws TException when an integer value is not finite or out of the 64-bit range.
std::string paramValueText(TParameter const& p);

// One row of parameter values as text, in column order.
class TParamValues {
 public:
  MY_TArrayAsVector<my_string> values;

  TParamValues();
  explicit TParamValues(int numColumns);  // numColumns empty texts
  explicit TParamValues(MY_TArrayAsVector<TParameter> const& params);  // may throw TException
  TParamValues(TParamValues const& other);
  TParamValues& operator=(TParamValues const& other);

  int size() const { return values.numElems; }
  void add(std::string const& text);
};

// A copy of a row with room for its values only (a copy of it is as tight): a
// definition file may hold hundreds of thousands of rows, which stay in memory
// for the whole process.
std::unique_ptr<TParamValues> tightCopy(TParamValues const& row);

// Evaluates a term list such as "x=a*b+c" over the first n names (see definition).
my_string computeParamValue(MY_TArrayAsVector<my_string> const& names, int index,
                            my_string* valueTexts, int n);
