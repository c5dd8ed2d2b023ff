// Reader of parameter prior files (.est): simple parameters, rules and complex
// parameters, line by line, with a message naming the file, the line and the fault.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "estimation/paramText.h"
#include "support/public.h"
#include "estimation/parameters.h"
#include "model/simSettings.h"
#include "support/TException.h"
#include "model/globals.h"

using paramtext::format;
using paramtext::raise;

namespace {

std::string lineTag(int lineNumber) { return format("on line %d", lineNumber); }

// isInt must be the integer 0 or 1; anything else is reported on the error stream and thrown.
int readIsInt(std::string const& field, int lineNumber, char const* exceptionText) {
  // strtol takes an optional sign, so "+1" is accepted as 1, while "1x" or "0.5" leaves end on a
  // character other than the terminator and is refused, like any value other than 0 or 1.
  char* end = nullptr;
  long v = std::strtol(field.c_str(), &end, 10);
  if (*end != '\0' || (v != 0 && v != 1)) {
    std::cerr << "Incorrect value for isInt in parameter definition on line " << lineNumber
              << std::endl;
    raise(format("%s(\"%s\" %s; it must be 0 or 1)", exceptionText, field.c_str(),
                 lineTag(lineNumber).c_str()));
  }
  return int(v);
}

// A bound is a finite number, or else the name of another simple parameter,
// kept in boundName and checked once the whole file is read.
double readBound(std::string const& field, my_string& boundName) {
  // Anything that is not a whole finite number, a mistyped one such as "1e" included, becomes a
  // name here; min or max then stays 0 until resolveParameterBounds checks the name against the
  // simple parameters.
  double v = 0;
  if (paramtext::parseNumber(field, v)) return v;
  boundName = field.c_str();
  return 0;
}

void checkName(std::string const& name, int lineNumber) {
  std::string problem = paramtext::nameProblem(name);
  if (!problem.empty())
    raise(format("Invalid parameter name \"%s\" %s: %s (names may not contain blanks nor any "
                 "of + * / - %% ? : < > ! = ( ))", name.c_str(), lineTag(lineNumber).c_str(),
                 problem.c_str()));
}

// Each keyword is found as a substring of the lowered field, so a field that merely contains one,
// such as "outputs", passes too.
bool holdsKeyword(std::string const& lowerField) {
  static char const* const keywords[] = {"output", "hide", "reference", "bounded",
                                         "paraminrange"};
  for (char const* k : keywords)
    if (lowerField.find(k) != std::string::npos) return true;
  return false;
}

// The enumerators follow the file order of the sections: headerOf compares them with >, and each
// one after NONE indexes sectionHeaders as int(s) - 1.
enum class Section { NONE, PARAMETERS, RULES, COMPLEX };

char const* const sectionHeaders[] = {"[PARAMETERS]", "[RULES]", "[COMPLEX PARAMETERS]"};

Section sectionNamedIn(std::string const& text) {
  // Matching is case-sensitive and by substring anywhere in the text; a line naming several
  // headers counts as the latest of them because COMPLEX is tried first.
  for (Section s : {Section::COMPLEX, Section::RULES, Section::PARAMETERS})
    if (text.find(sectionHeaders[int(s) - 1]) != std::string::npos) return s;
  return Section::NONE;
}

// The later section whose header the line holds, NONE for none. A header
// outside a comment that does not open a later section is refused: its lines
// would be read as lines of another section.
Section headerOf(std::string const& line, Section current, int lineNumber, int openedOn) {
  Section const found = sectionNamedIn(line);
  // A later header is taken even inside a comment, while the refusal below looks only at the text
  // before "//". The raise is never reached while current is NONE, since any header found then is
  // later, so sectionHeaders is not indexed at -1. Example: a second "[PARAMETERS]" inside the
  // parameters section is refused.
  if (found > current) return found;
  Section const inCode = sectionNamedIn(paramtext::cutComment(line));
  if (inCode != Section::NONE)
    raise(format("The section header %s on line %d comes after %s (line %d): the sections come "
                 "once each, in the order [PARAMETERS], [RULES], [COMPLEX PARAMETERS], and a "
                 "line that holds a header opens its section, in a comment too",
                 sectionHeaders[int(inCode) - 1], lineNumber, sectionHeaders[int(current) - 1],
                 openedOn));
  return Section::NONE;
}

}  // namespace

bool TParameter::readSimpleParameter(my_string const& lineText, int lineNumber) {
  std::string line = lineText.c_str();
  if (paramtext::isBlankLine(line)) return false;
  std::string lower = paramtext::toLower(line);
  // The keywords are looked up anywhere in the lowered line, the name and bounds included; output
  // wins when output and hide both appear, and a line with neither is output.
  bool hasOutput = lower.find("output") != std::string::npos;
  output = hasOutput || lower.find("hide") == std::string::npos;
  isReference = lower.find("reference") != std::string::npos;
  // Reading a reference parameter sets a flag of TSimSettings that outlives this set.
  if (isReference) TSimSettings::isReferenceParameters = true;
  // paramInRange is written so that the searches stay within the prior, the
  // numeric max included: what bounded does.
  isBounded = lower.find("bounded") != std::string::npos ||
              lower.find("paraminrange") != std::string::npos;

  std::vector<std::string> fields = paramtext::splitFields(line);
  // The five required fields are isInt, name, distribution, min and max; anything beyond them must
  // be a keyword, which is checked at the end.
  if (fields.size() < 5)
    raise(format("Parameter definition %s has %d field(s); it needs isInt, name, distribution, "
                 "minimum and maximum", lineTag(lineNumber).c_str(), int(fields.size())));
  isInt = readIsInt(fields[0], lineNumber, "Incorrect value for parameter isInt ");
  checkName(fields[1], lineNumber);
  name = fields[1].c_str();
  // Example: "logunif" or "LogUniform" gives 1, and "unif" or "uniform" gives 0, while "log-unif"
  // or "normal" is refused.
  std::string distr = paramtext::toLower(fields[2]);
  // A word that speaks of a logarithm without holding logunif (log-unif,
  // unif_log) says neither prior plainly.
  if (distr.find("logunif") != std::string::npos) {
    distrType = 1;
  } else if (distr.find("unif") != std::string::npos && distr.find("log") == std::string::npos) {
    distrType = 0;
  } else {
    std::cerr << "Incorrect value for distrType in parameter definition file on line "
              << lineNumber << std::endl;
    raise(format("Incorrect value for distrType in parameter definition file (\"%s\" %s; use "
                 "unif or logunif)", fields[2].c_str(), lineTag(lineNumber).c_str()));
  }
  min = readBound(fields[3], minBoundName);
  max = readBound(fields[4], maxBoundName);
  // A bound written as a name leaves its boundName set, so the checks below that compare min and
  // max apply only to numeric sides; e.g. an integer parameter with min 0.2 and max 0.8 gives ceil
  // 1 above floor 0 and is refused, while min 0.5 and max 1 passes.
  bool const numericMin = minBoundName.is_null(), numericMax = maxBoundName.is_null();
  // Bounds written backwards are a typing error in one of them: swapped, the
  // draws would span whatever lies between the two.
  if (numericMin && numericMax && max < min)
    raise(format("The prior of %s %s is written backwards: its minimum %s lies above its "
                 "maximum %s; one of the two bounds is mistyped", name.c_str(),
                 lineTag(lineNumber).c_str(), shownWord(fields[3]).c_str(),
                 shownWord(fields[4]).c_str()));
  // log10 of the minimum is taken for the range, so a minimum of 0 or below is refused.
  if (distrType == 1 && numericMin && !(min > 0))
    raise(format("Log-uniform prior of parameter %s %s needs a minimum above 0", name.c_str(),
                 lineTag(lineNumber).c_str()));
  // An integer parameter is truncated: an interval without a whole number (a
  // rate flagged 1 by mistake) would leave it 0 in every run.
  if (isInt && numericMin && numericMax && std::ceil(min) > std::floor(max))
    raise(format("Integer parameter %s %s has no whole number between its minimum %g and its "
                 "maximum %g: write 0 as its first field for a real parameter",
                 name.c_str(), lineTag(lineNumber).c_str(), min, max));
  // A bound named by a parameter gives the width when it takes that parameter's value.
  if (numericMin && numericMax)
    range = distrType == 1 ? std::log10(max) - std::log10(min) : max - min;
  for (size_t i = 5; i < fields.size(); ++i)
    if (!holdsKeyword(paramtext::toLower(fields[i])))
      raise(format("Unknown field \"%s\" in parameter definition %s (after the five fields only "
                   "output, hide, reference, bounded or paramInRange may follow)",
                   fields[i].c_str(), lineTag(lineNumber).c_str()));
  return true;
}

bool TParameter::readComplexParameter(my_string& lineText,
                                      MY_TArrayAsVector<TParameter> const& params,
                                      int lineNumber) {
  std::string line = lineText.c_str();
  if (paramtext::isBlankLine(line)) return false;
  // The keywords are whole fields, so a name or an equation holding "hide" stays intact.
  std::vector<std::string> all = paramtext::splitFields(line), fields;
  bool hasOutput = false, hasHide = false;
  // Keyword fields are taken out before the equation is joined, so they may stand anywhere on the
  // line; the simple-parameter keywords are refused by name.
  for (std::string const& f : all) {
    std::string lower = paramtext::toLower(f);
    if (lower == "output") hasOutput = true;
    else if (lower == "hide") hasHide = true;
    else if (lower == "bounded" || lower == "reference" || lower == "paraminrange")
      raise(format("\"%s\" in the complex parameter definition %s: it applies to simple "
                   "parameters; a complex parameter takes output or hide", f.c_str(),
                   lineTag(lineNumber).c_str()));
    else fields.push_back(f);
  }
  output = hasOutput || !hasHide;
  // Reached when every field was a keyword, as in a line holding only "output".
  if (fields.size() < 1) raise(format("Complex parameter definition %s has no fields",
                                      lineTag(lineNumber).c_str()));
  isInt = readIsInt(fields[0], lineNumber, "Incorrect value for isInt in parameter definition file ");
  // name = equation, the "=" glued to either side or standing alone.
  std::string rest;
  // The other fields are joined with one blank each; e.g. "1 c = a * b" gives "c = a * b", then
  // the name "c" and, once blanks are removed, the equation "a*b".
  for (size_t i = 1; i < fields.size(); ++i) rest += (i > 1 ? " " : "") + fields[i];
  size_t const assign = rest.find('=');
  if (assign == std::string::npos) {
    std::cerr << "Missing \"=\" assignement of complex parameter on line " << lineNumber
              << std::endl;
    raise(format("Missing \"=\" assignement of complex parameter  %s (write: isInt name = "
                 "equation)", lineTag(lineNumber).c_str()));
  }
  // Only trailing blanks can occur, since rest begins with a field; a name with an inner blank,
  // such as "my c", is refused by checkName.
  std::string nameText = rest.substr(0, assign);
  while (!nameText.empty() && nameText.back() == ' ') nameText.pop_back();
  if (nameText.empty())
    raise(format("Complex parameter definition %s has no name before \"=\"",
                 lineTag(lineNumber).c_str()));
  checkName(nameText, lineNumber);
  name = nameText.c_str();
  std::string eq = paramtext::removeBlanks(rest.substr(assign + 1));
  equation = eq.c_str();
  isComplex = true;
  // params holds only the parameters read so far, so an equation can name only parameters on
  // earlier lines; the caught message is raised again with the line added.
  try {
    dissectEquation(params);
  } catch (TException& e) {
    raise(format("%s %s", e.message.c_str(), lineTag(lineNumber).c_str()));
  }
  if (!hasKnownParam) {
    // When the equation is exactly an existing name, the message suggests *1, because an equation
    // needs one operation.
    std::string const alone =
        getParamId(equation, params) >= 0
            ? format("; a parameter alone holds no operation: write %s*1", equation.c_str())
            : "";
    raise(format("Equation %s does not involve any previously defined parameter. Aborting "
                 "computations (%s%s)", equation.c_str(), lineTag(lineNumber).c_str(),
                 alone.c_str()));
  }
  return true;
}

int TRules::read(my_string& lineText, MY_TArrayAsVector<TParameter> const& params,
                 int lineNumber) {
  // The stripped text is written back so that readRule quotes the rule in its messages without
  // comment or blanks.
  std::string text = paramtext::removeBlanks(paramtext::cutComment(lineText.c_str()));
  lineText = text.c_str();
  if (text.empty()) return 0;
  // Two-character comparisons are tried before their one-character prefixes: for "a>=b", cutting
  // at ">" would leave "=b" as the right term. The first comparison of this list found anywhere in
  // the text is used, and types maps each one to the ruleType code the class lists.
  static char const* const comparisons[] = {">=", ">", "<=", "<"};
  static int const types[] = {1, 0, 3, 2};
  size_t pos = std::string::npos;
  int k = 0;
  for (; k < 4; ++k) {
    pos = text.find(comparisons[k]);
    if (pos != std::string::npos) break;
  }
  if (pos == std::string::npos) {
    std::cerr << "Parameter definition rule ill-defined on line " << lineNumber << std::endl;
    raise(format("Parameter definition rule ill-defined on line %i", lineNumber));
  }
  ruleType = types[k];
  comparison = comparisons[k];
  std::string left = text.substr(0, pos), right = text.substr(pos + std::string(comparisons[k]).size());
  leftTerm = left.c_str();
  rightTerm = right.c_str();
  leftParamId = getParamId(leftTerm, params);
  rightParamId = getParamId(rightTerm, params);
  // Side holds references, so parseNumber writes straight into leftValue or rightValue; a side
  // naming a parameter keeps its value at 0.
  struct Side { std::string const& term; int id; double& value; char const* word; };
  Side sides[] = {{left, leftParamId, leftValue, "left"}, {right, rightParamId, rightValue, "right"}};
  for (Side& s : sides) {
    if (s.id >= 0) continue;
    if (!paramtext::parseNumber(s.term, s.value)) {
      std::cerr << "Problem reading " << s.word << " term of parameter definition rule listed on line "
                << lineNumber << std::endl;
      raise(format("Problem reading %s term of parameter definition rule listed on line %i: %s",
                   s.word, lineNumber,
                   s.term.empty() ? "the term is missing"
                                  : ("unknown parameter \"" + s.term + "\"" +
                                     meantParameter(s.term, params, params.numElems))
                                        .c_str()));
    }
  }
  // Two numbers, as in "3<5", are refused.
  if (leftParamId < 0 && rightParamId < 0)
    raise(format("Rule \"%s\" does not contain any previously defined parameter (%s)",
                 text.c_str(), lineTag(lineNumber).c_str()));
  return 1;
}

int TSampleParameters::readEstimationFile(my_string const& fileName) {
  if (consoleOutput) std::cout << "Reading parameter settings file " << fileName << "...\n";
  // Binary mode keeps line ends untranslated, so LineReader alone turns "\r\n" and lone "\r" into
  // line breaks.
  std::ifstream in(fileName.c_str(), std::ios::binary);
  if (!in) {
    std::cerr << "Parameter settings file \"" << fileName
              << "\" cannot be found. Aborting procedure." << std::endl;
    return 0;
  }
  if (!readEstimationStream(in, fileName)) return 0;
  if (consoleOutput) std::cout << "done reading parameter settings file!\n";
  return 1;
}

int TSampleParameters::readEstimationStream(std::istream& in, my_string const& fileName) {
  Section section = Section::NONE;
  int sectionLine = 0;  // the line that opened the current section
  int lineNumber = 0;
  std::string line;
  // Prefilled with one entry per simple parameter the set already holds, so that after the
  // push_backs below, entry i is the line of simple parameter i.
  std::vector<int> simpleLines(size_t(numSimpleParams), 0);  // the line of each simple parameter
  std::vector<std::pair<std::string, int>> ruleLines;           // text and line of each rule
  paramtext::LineReader lines(in);
  try {
    while (lines.next(line)) {
      ++lineNumber;
      // A header line opens its section and is not read as a parameter or rule.
      Section header = headerOf(line, section, lineNumber, sectionLine);
      if (header != Section::NONE) {
        section = header;
        sectionLine = lineNumber;
        continue;
      }
      // Lines before the first header, while section is NONE, are ignored.
      if (section == Section::PARAMETERS || section == Section::COMPLEX) {
        TParameter p;
        // The comment is cut here for parameters; rule lines are stored whole, and TRules::read
        // cuts their comment.
        my_string text(paramtext::cutComment(line).c_str());
        bool read = section == Section::PARAMETERS
                        ? p.readSimpleParameter(text, lineNumber)
                        : p.readComplexParameter(text, paramArray, lineNumber);
        if (!read) continue;
        // Names are compared exactly, so a complex parameter may not reuse a simple one's name,
        // while names differing only in case are both kept.
        if (findParam(p.name.c_str()) >= 0)
          raise(format("Parameter name \"%s\" on line %d is already used by another parameter",
                       p.name.c_str(), lineNumber));
        paramArray.Add(p);
        // Only simple parameters are counted. Since headerOf forces the sections into order, every
        // simple parameter precedes every complex one in paramArray, which readRule and the bound
        // checks rely on when they treat an index at or above numSimpleParams as complex.
        if (section == Section::PARAMETERS) {
          ++numSimpleParams;
          simpleLines.push_back(lineNumber);
        }
      } else if (section == Section::RULES) {
        ruleLines.emplace_back(line, lineNumber);
      }
    }
    // Rules are read once every parameter is known, so that one naming a
    // complex parameter (defined below them) is told apart from a misspelling.
    for (auto const& [ruleLine, ruleLineNumber] : ruleLines) readRule(ruleLine, ruleLineNumber);
    // Bounds are resolved after the whole file is read, so a bound may name a parameter defined on
    // a later line.
    resolveParameterBounds(simpleLines);
  } catch (TException& e) {
    // Every refusal raised while reading ends here, with the message on the error stream and a
    // return of 0; parameters and rules added before it stay in the set.
    std::cerr << "\nProblem reading the parameter settings file \"" << fileName << "\"\n"
              << "Error message : " << e.message << "\n"
              << "...exiting" << std::endl;
    return 0;
  }
  if (paramArray.numElems == 0) {
    // A missing or misspelled section header would otherwise leave nothing to draw.
    std::cerr << "\nProblem reading the parameter settings file \"" << fileName << "\"\n"
              << "Error message : the file defines no parameter (it needs a [PARAMETERS] "
                 "section with at least one parameter line)\n"
              << "...exiting" << std::endl;
    return 0;
  }
  return 1;
}

void TSampleParameters::readRule(std::string const& line, int lineNumber) {
  TRules r;
  my_string text(line.c_str());
  if (!r.read(text, paramArray, lineNumber)) return;
  // A side given as a number has id -1 and passes; a complex parameter is recognised by its index
  // alone.
  for (int id : {r.leftParamId, r.rightParamId})
    if (id >= numSimpleParams)
      raise(format("Rule \"%s\" on line %d names the complex parameter \"%s\": a rule compares "
                   "simple parameters, or a simple parameter and a number",
                   text.c_str(), lineNumber, paramArray[id].name.c_str()));
  ruleArray.Add(r);
}

int TSampleParameters::findParam(std::string const& paramName) const {
  for (int i = 0; i < paramArray.numElems; ++i)
    if (paramName == paramArray[i].name.c_str()) return i;
  return -1;
}

int getParamId(my_string const& text, MY_TArrayAsVector<TParameter> const& params) {
  for (int i = 0; i < params.numElems; ++i)
    if (params[i].name == text) return i;
  return -1;
}
