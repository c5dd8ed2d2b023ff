// Reader of definition files: a header of column names, then one row of values per run.
#include <cmath>
#include <iostream>
#include <set>

#include "estimation/paramText.h"
#include "estimation/templates.h"
#include "support/TException.h"
#include "support/public.h"

using paramtext::format;

namespace {

// Reads one definition file from start to end. The first non-blank line becomes the column header.
// Each later non-blank line becomes one row of table_. When recompute_ is set, each row also fills
// the simple parameters of params_ and evaluates every complex parameter, so the row holds a text
// for every parameter of the prior file, in parameter order.
class DefinitionReader {
 public:
  DefinitionReader(std::string const& fileName, bool recompute, TSampleParameters& params,
                   TDefinitionTable& table)
      : file_(fileName), recompute_(recompute), params_(params), table_(table) {}

  // lineNumber_ counts every physical line, blank ones included, so error messages point at the
  // real line in the file. A file that is empty or holds only blank lines raises the error after
  // the loop.
  void run(std::istream& in) {
    std::string line;
    bool haveHeader = false;
    paramtext::LineReader lines(in);
    while (lines.next(line)) {
      ++lineNumber_;
      if (paramtext::isBlankLine(line)) continue;
      std::vector<std::string> fields = paramtext::splitFields(line);
      if (!haveHeader) {
        header(fields);
        haveHeader = true;
      } else {
        row(fields);
      }
    }
    if (!haveHeader) paramtext::raise("Definition file \"" + file_ + "\" holds no column names");
  }

 private:
  // Every error of the reader names the file and the physical line just read. In the complete
  // table, that is the line of the header or of the row that failed.
  [[noreturn]] void fail(std::string const& what) const {
    paramtext::raise(format("Definition file \"%s\", line %d: %s", file_.c_str(), lineNumber_,
                            what.c_str()));
  }

  // Without recompute the header is kept as written. With recompute every column must name a
  // parameter of the prior file, and every simple parameter must have a column. A column naming a
  // complex parameter is accepted but keeps -1 in columnParam_, so its values are checked as
  // numbers and then ignored. Duplicate names are refused first, so no simple parameter can
  // receive two columns.
  void header(std::vector<std::string> const& names) {
    std::set<std::string> seen;
    for (std::string const& n : names)
      if (!seen.insert(n).second) fail("the column name \"" + n + "\" appears twice");
    columns_ = names;
    table_.names.clear();
    if (!recompute_) {
      table_.names = names;
      return;
    }
    // Map each column to a simple parameter of the prior file.
    columnParam_.assign(names.size(), -1);
    // covered[i] records that simple parameter i has a column. Parameter ids below numSimpleParams
    // are the simple ones.
    std::vector<char> covered(size_t(params_.numSimpleParams), 0);
    for (size_t c = 0; c < names.size(); ++c) {
      int id = params_.findParam(names[c]);
      if (id < 0) fail("the column \"" + names[c] + "\" names no parameter of the prior file");
      if (id < params_.numSimpleParams) {
        columnParam_[c] = id;
        covered[size_t(id)] = 1;
      }
    }
    for (int i = 0; i < params_.numSimpleParams; ++i)
      if (!covered[size_t(i)])
        fail(std::string("no column for the simple parameter ") + params_.paramArray[i].name.c_str());
    // The table names follow paramArray order, not column order, because recomputedRow writes its
    // texts by parameter id.
    for (int i = 0; i < params_.numParams(); ++i)
      table_.names.push_back(params_.paramArray[i].name.c_str());
  }

  // rowNumber_ is raised before any value is converted, so number() reports this row as 1-based.
  void row(std::vector<std::string> const& values) {
    if (values.size() != columns_.size())
      fail(format("%d value(s) for %d column(s)", int(values.size()), int(columns_.size())));
    ++rowNumber_;
    // Values stand where the model file needs numbers: a bad one is named here,
    // not later against the generated model file.
    std::vector<double> numbers(values.size());
    // Each value must parse as a finite number even when nothing is recomputed. The first bad
    // value raises its error here, naming its row, column and column name.
    for (size_t c = 0; c < values.size(); ++c) numbers[c] = number(values[c], c);
    TParamValues r;
    if (!recompute_) {
      // Without recompute the row keeps the original texts in column order.
      for (std::string const& v : values) r.add(v);
    } else {
      recomputedRow(values, r);
    }
    // The table stores a copy whose text array holds exactly the row's number of entries.
    table_.rows.push_back(*tightCopy(r));
  }

  // The column is reported 1-based with its header name. For example, a bad third value of row 2
  // reads "value row 2, column 3 (NAME)".
  double number(std::string const& value, size_t column) const {
    double v = 0;
    if (!paramtext::parseNumber(value, v))
      fail(format("value row %d, column %d (%s): the value \"%s\" is not a finite number",
                  rowNumber_, int(column) + 1, columns_[column].c_str(), value.c_str()));
    return v;
  }

  // Simple parameters take their column's number as value and its original text as output text.
  // The complex parameters are then evaluated in index order, so each can use the simple values
  // and the complex parameters before it. params_ keeps the values of the last row read. A
  // TException from evaluation or from writing the text is raised again with the file and line
  // prefixed.
  void recomputedRow(std::vector<std::string> const& values, TParamValues& r) {
    std::vector<std::string> texts(size_t(params_.numParams()));
    for (size_t c = 0; c < values.size(); ++c) {
      int id = columnParam_[c];
      if (id < 0) continue;
      params_.paramArray[id].value = number(values[c], c);
      texts[size_t(id)] = values[c];
    }
    for (int i = params_.numSimpleParams; i < params_.numParams(); ++i) {
      TParameter& p = params_.paramArray[i];
      try {
        p.calcEquation(params_.paramArray);
      } catch (TException& e) {
        fail(e.message.c_str());
      }
      // A complex value that comes out infinite or NaN, such as a division by zero, stops the read
      // here. It does not become a text of the table.
      if (!std::isfinite(p.value))
        fail(format("the complex parameter %s = %s is %g, not a finite number", p.name.c_str(),
                    p.equation.c_str(), p.value));
      try {
        texts[size_t(i)] = paramValueText(p);
      } catch (TException& e) {
        fail(e.message.c_str());
      }
    }
    for (std::string const& t : texts) r.add(t);
  }

  std::string file_;
  bool recompute_;
  TSampleParameters& params_;
  TDefinitionTable& table_;
  int lineNumber_ = 0;
  int rowNumber_ = 0;  // value rows read, the current one included
  std::vector<std::string> columns_;
  std::vector<int> columnParam_;  // recompute: simple parameter of each column, -1 none
};

}  // namespace

// Both table parts are cleared here and names again in header(), so a failed read never leaves
// rows from an earlier file.
void readDefinitionTable(std::istream& in, std::string const& fileName, bool recompute,
                         TSampleParameters& params, TDefinitionTable& table) {
  table.names.clear();
  table.rows.clear();
  skipByteOrderMark(in);
  DefinitionReader(fileName, recompute, params, table).run(in);
}

// Each name and value is followed by a tab, the last one included, and each row ends its own line.
// The parameter definitions follow the table.
void echoDefinitionTable(std::ostream& os, TDefinitionTable const& table,
                         TSampleParameters const& params) {
  os << "\n\nDefinition file contains...\n";
  for (std::string const& n : table.names) os << n << "\t";
  os << "\n";
  for (TParamValues const& r : table.rows) {
    for (int i = 0; i < r.size(); ++i) os << r.values[i] << "\t";
    os << "\n";
  }
  os << "\n";
  params.write(os);
}

// Row texts are taken by position as the first numSimpleParams parameters. This fits rows that are
// in parameter order, as recomputed rows are. A shorter row sets only its leading parameters.
// Truncation toward zero applies only when the text parsed. All complex parameters are recomputed
// afterwards.
void TSampleParameters::takeRowValues(TParamValues const& row) {
  for (int i = 0; i < numSimpleParams && i < row.size(); ++i) {
    TParameter& p = paramArray[i];
    if (paramtext::parseNumber(row.values[i].c_str(), p.value) && p.isInt)
      p.value = std::trunc(p.value);
  }
  computeComplexParameters();
}

// The expression is the entry without its first two characters and its last one, with blanks
// removed. Entries of three characters or fewer give empty text. Terms are evaluated strictly from
// left to right with no precedence. For example, "A+2*3" with A = 1 gives (1+2)*3 = 9. A term that
// equals one of the first n names takes that name's value text; otherwise it must itself be a
// number.
my_string computeParamValue(MY_TArrayAsVector<my_string> const& names, int index,
                            my_string* valueTexts, int n) {
  std::string entry = names[index].c_str();
  std::string text = entry.size() > 3 ? paramtext::removeBlanks(entry.substr(2, entry.size() - 3))
                                      : std::string();
  double result = 0;
  char op = '+';
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of("*+-/", pos);
    if (end == std::string::npos) end = text.size();
    std::string term = text.substr(pos, end - pos);
    double v = 0;
    int column = -1;
    for (int j = 0; j < n && column < 0; ++j)
      if (term == names[j].c_str()) column = j;
    bool ok = column >= 0 ? paramtext::parseNumber(valueTexts[column].c_str(), v)
                          : paramtext::parseNumber(term, v);
    if (!ok)
      paramtext::raise(format("Invalid keyword %s in complex parameter %s", term.c_str(),
                              entry.c_str()));
    // Any operator other than +, - and * is the '/' found by find_first_of. Division by zero
    // follows floating-point rules.
    switch (op) {
      case '+': result += v; break;
      case '-': result -= v; break;
      case '*': result *= v; break;
      default: result /= v; break;
    }
    // The loop ends after the term that reaches the end of the text. The pos <= size() condition
    // only guards against moving past it.
    if (end == text.size()) break;
    op = text[end];
    pos = end + 1;
  }
  // The result is returned as text in "%.8e" form, the same form paramValueText uses for
  // non-integer values.
  return my_string(format("%.8e", result).c_str());
}
