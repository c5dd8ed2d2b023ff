/*
 * Walks a model's text with a cursor (pos_) and a line counter (line_), reading lines and tokens
 * by the model's rules and refusing bad input by throwing TModelError with the source and line.
 * Value readers (skipToValueLine, valueToken) report each skipped "//" line to skippedForValue,
 * which remembers the first value commented out with no new value below it. skipTitle remembers a
 * title that is one number alone. withLikelyCause appends both hints to every refusal.
 * checkedNumber and checkedInteger turn parseDecimal's status into a value or a refusal.
 */
#include "model/modelScanner.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "model/modelReader.h"
#include "support/public.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isSpace(char c) { return isBlank(c) || c == '\n' || c == '\v' || c == '\f'; }

// Digits, an optional point and exponent: the decimal forms a model may hold.
bool looksDecimal(const std::string& t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // digits counts both sides of the point, so ".5" and "5." pass but "." or "-" alone is refused.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++expDigits;
    // An exponent needs digits: "2e" and "2e+" are refused.
    if (expDigits == 0) return false;
  }
  // Any trailing character refuses the whole word, e.g. "1,5" or "10x".
  return i == t.size();
}

// A line of values: a number first ("1000", "100 0 1 1 1 0 0"), or a block line
// (a data type word, then the number of loci).
bool readsAsValue(const std::string& text) {
  const std::vector<std::string> words = splitValues(text);
  double v = 0;
  if (words.empty()) return false;
  if (parseDecimal(words[0], v) == NumberStatus::OK) return true;
  if (words.size() < 2 || parseDecimal(words[1], v) != NumberStatus::OK) return false;
  // Case is ignored, and a data type word found anywhere inside the first word counts, since find
  // looks for a substring.
  std::string upper = words[0];
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const TDataTypeWord& type : kDataTypeWords)
    if (upper.find(type.word) != std::string::npos) return true;
  return false;
}

// The text after the "//" that begins a line (blanks before it skipped), or
// nothing when the line does not begin with "//".
bool commentOf(const std::string& line, std::string& comment) {
  const size_t first = line.find_first_not_of(" \t\r");
  // Only blanks, tabs and carriage returns may come before the "//".
  if (first == std::string::npos || line.compare(first, 2, "//") != 0) return false;
  comment = line.substr(first + 2);
  return true;
}

}  // namespace

NumberStatus parseDecimal(const std::string& text, double& value) {
  if (text.empty()) return NumberStatus::NOT_NUMBER;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  bool whole = end == text.c_str() + text.size();
  // strtod reads "inf" or "nan" whole, but they fail the decimal form, so they get NOT_FINITE
  // rather than NOT_NUMBER.
  if (!looksDecimal(text)) {
    // "nan", "inf" and the like read as numbers but are not usable ones.
    return (whole && !std::isfinite(v)) ? NumberStatus::NOT_FINITE : NumberStatus::NOT_NUMBER;
  }
  // A decimal form can still overflow, e.g. "1e999" gives infinity and is NOT_FINITE; value is
  // written only on OK.
  if (!std::isfinite(v)) return NumberStatus::NOT_FINITE;
  value = v;
  return NumberStatus::OK;
}

std::vector<std::string> splitValues(const std::string& line) {
  // The cut applies anywhere in the line, even inside a word: "10//x" splits to "10".
  std::string text = line.substr(0, line.find("//"));
  std::vector<std::string> values;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    if (i > start) values.push_back(text.substr(start, i - start));
  }
  return values;
}

TModelScanner::TModelScanner(std::string text, std::string source)
    : text_(std::move(text)), source_(std::move(source)) {}

void TModelScanner::advance() {
  // The newline is counted before stepping past it, so line_ always names the line of the
  // character at pos_.
  if (text_[pos_] == '\n') ++line_;
  ++pos_;
}

void TModelScanner::skipLine() {
  while (!atEnd()) {
    bool newline = text_[pos_] == '\n';
    advance();
    if (newline) return;
  }
}

void TModelScanner::skipBlankLines() {
  // A "//" line splits to nothing but is not blank, so it stops here for the caller to see.
  while (!atEnd() && splitValues(peekLine()).empty() && peekLine().find("//") == std::string::npos)
    skipLine();
}

void TModelScanner::skipHeading() {
  skipBlankLines();
  const std::vector<std::string> values = splitValues(peekLine());
  double value = 0;
  if (!values.empty() && parseDecimal(values[0], value) == NumberStatus::OK) {
    std::string problem = "\"" + values[0] +
                          "\" stands where a heading line was expected: above it, a line of "
                          "values is one too many or a heading is left out";
    // The skipped-comment hint is added only when no value commented out is already named, since
    // withLikelyCause names that one.
    if (skippedComment_ > 0 && commentedOut_ == 0)
      problem += " (or a line of values is missing: line " + std::to_string(skippedComment_) +
                 ", which begins with \"//\", was skipped where a value was expected)";
    fail(line_, problem);
  }
  skipLine();
  // Cleared so a later heading refusal speaks only of "//" lines skipped since this heading.
  skippedComment_ = 0;
}

void TModelScanner::skipTitle() {
  skipBlankLines();
  const std::vector<std::string> values = splitValues(peekLine());
  double value = 0;
  // A lone-number title is read as usual and only remembered, so later refusals can name it.
  if (values.size() == 1 && parseDecimal(values[0], value) == NumberStatus::OK) {
    numberTitle_ = line_;
    numberTitleText_ = values[0];
  }
  skipLine();
  skippedComment_ = 0;
}

void TModelScanner::skipToValueLine() {
  while (!atEnd() && splitValues(peekLine()).empty()) {
    // The line is taken before skipLine moves line_ on to the next line.
    const int line = line_;
    std::string comment;
    const bool isComment = commentOf(peekLine(), comment);
    skipLine();
    if (isComment) skippedForValue(line, comment);
  }
}

void TModelScanner::skippedForValue(int line, const std::string& comment) {
  skippedComment_ = line;
  // Only the first comment that reads as a value is kept, and only when no value line follows it:
  // "//1000" then "2000" is a replaced value, while "//1000" then a heading is recorded.
  if (commentedOut_ > 0 || !readsAsValue(comment) || valueLineFollows()) return;
  commentedOut_ = line;
  commentedOutText_ = "//" + comment;
  while (!commentedOutText_.empty() &&
         std::isspace(static_cast<unsigned char>(commentedOutText_.back())))
    commentedOutText_.pop_back();
}

// Whether the next line that is neither blank nor a value commented out is a
// line of values: the new value written below the old one.
bool TModelScanner::valueLineFollows() const {
  // Scans from the cursor without moving it. Comments that read as values are passed over, so
  // "//1000", "//2000", "3000" gives true.
  size_t pos = pos_;
  while (pos < text_.size()) {
    size_t end = text_.find('\n', pos);
    if (end == std::string::npos) end = text_.size();
    const std::string line = text_.substr(pos, end - pos);
    pos = end + 1;
    std::string comment;
    if (commentOf(line, comment)) {
      if (readsAsValue(comment)) continue;
      return false;
    }
    if (splitValues(line).empty()) continue;
    return readsAsValue(line);
  }
  return false;
}

std::string TModelScanner::withLikelyCause(const std::string& problem) const {
  std::string said = problem;
  if (commentedOut_ > 0)
    said += "; line " + std::to_string(commentedOut_) + " (\"" + shownWord(commentedOutText_) +
            "\") is a value commented out and no new value follows it, so the values below it "
            "were read one place early";
  if (numberTitle_ > 0)
    said += "; line " + std::to_string(numberTitle_) + " (\"" + shownWord(numberTitleText_) +
            "\") was read as the title, which the first line of a model always is: if it is the "
            "number of demes, a title line is missing above it";
  return said;
}

void TModelScanner::endValueLine(const std::string& what) {
  // The line is taken before readToDelim moves past its newline.
  const int line = line_;
  const std::vector<std::string> words = splitValues(readToDelim());
  double value = 0;
  // Only the first word after the value is checked: "1 historical event" passes, "100 200" is
  // refused at "200".
  if (!words.empty() && parseDecimal(words[0], value) == NumberStatus::OK)
    fail(line, "\"" + words[0] + "\" follows " + what +
                   " on its line: such a line holds one value (words after it are free, a "
                   "comment goes after //)");
}

std::string TModelScanner::readToDelim() {
  size_t start = pos_;
  size_t end = text_.find('\n', pos_);
  if (end == std::string::npos) end = text_.size();
  std::string result = text_.substr(start, end - start);
  pos_ = end;
  // The cursor ends after the newline, or at the end of the text when the line is the last one.
  if (!atEnd()) advance();
  return result;
}

std::string TModelScanner::readLine() {
  while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t')) advance();
  return readToDelim();
}

std::string TModelScanner::peekLine() const {
  size_t end = text_.find('\n', pos_);
  if (end == std::string::npos) end = text_.size();
  return text_.substr(pos_, end - pos_);
}

bool TModelScanner::nextToken(std::string& token) {
  while (!atEnd() && isSpace(text_[pos_])) advance();
  // Set after the white space is skipped, so it is the token's own line, or the last line when the
  // text has ended.
  tokenLine_ = line_;
  if (atEnd()) return false;
  size_t start = pos_;
  while (!atEnd() && !isSpace(text_[pos_])) advance();
  token = text_.substr(start, pos_ - start);
  size_t comment = token.find("//");
  // A token that begins with "//" stays whole so valueToken can tell it is a comment; "10//x"
  // becomes "10".
  if (comment != std::string::npos && comment > 0) token.resize(comment);
  return true;
}

long TModelScanner::remainingLines() const {
  long lines = 0;
  for (size_t i = pos_; i < text_.size(); ++i)
    if (text_[i] == '\n') ++lines;
  // Counts newlines from the cursor plus one, so the last line without a newline still counts, and
  // at the end of the text the result is 1.
  return lines + 1;
}

// The next token that does not begin a comment; a comment is skipped with
// the rest of its line.
std::string TModelScanner::valueToken(const std::string& what) {
  std::string token;
  while (true) {
    if (!nextToken(token)) fail(tokenLine_, "the model ends where " + what + " was expected");
    // The loop ends only by returning a token or by fail, which always throws.
    if (token.rfind("//", 0) != 0) return token;
    const int line = tokenLine_;
    // The rest of the comment's line is consumed so none of its words are read as values.
    const std::string comment = token.substr(2) + readToDelim();
    skippedForValue(line, comment);
  }
}

double TModelScanner::number(const std::string& what) {
  const std::string token = valueToken(what);
  return checkedNumber(*this, tokenLine_, token, what);
}

long TModelScanner::integer(const std::string& what, long min, long max) {
  const std::string token = valueToken(what);
  return checkedInteger(*this, tokenLine_, token, what, min, max);
}

void TModelScanner::fail(int line, const std::string& problem) const {
  throw TModelError("Error in " + source_ + ", line " + std::to_string(line) + ": " +
                    withLikelyCause(problem));
}

void TModelScanner::fail(const std::string& problem) const {
  throw TModelError("Error in " + source_ + ": " + withLikelyCause(problem));
}

void TModelScanner::failNotANumber(int line, const std::string& token,
                                   const std::string& what) const {
  // The offending word also goes into notANumber, so the caller can add a hint about it.
  throw TModelError("Error in " + source_ + ", line " + std::to_string(line) + ": " +
                        withLikelyCause("\"" + shownWord(token) + "\" is not a number (" + what +
                                         " expected)"),
                    token);
}

void TModelScanner::warn(int line, const std::string& problem) const {
  std::cerr << "Warning in " << source_ << ", line " << line << ": " << problem << std::endl;
}

double checkedNumber(const TModelScanner& sc, int line, const std::string& token,
                     const std::string& what) {
  double value = 0;
  // Each failing case ends in a throw, so control never leaves the switch without a value.
  switch (parseDecimal(token, value)) {
    case NumberStatus::OK:
      return value;
    case NumberStatus::NOT_FINITE:
      sc.fail(line, "\"" + shownWord(token) + "\" is not a finite number (" + what + ")");
    case NumberStatus::NOT_NUMBER:
    default:
      sc.failNotANumber(line, token, what);
  }
}

long checkedInteger(const TModelScanner& sc, int line, const std::string& token,
                    const std::string& what, long min, long max) {
  double value = checkedNumber(sc, line, token, what);
  // "2.5" is refused, while "2.0" and "2e3" pass as whole numbers.
  if (value != std::floor(value))
    sc.fail(line, "\"" + shownWord(token) + "\" is not a whole number (" + what + " expected)");
  // The range is checked in doubles before the cast, so a huge value such as "1e30" is refused
  // rather than wrapped.
  if (value < static_cast<double>(min) || value > static_cast<double>(max))
    sc.fail(line, "\"" + shownWord(token) + "\" is out of range for " + what + " (" +
                      std::to_string(min) + " to " + std::to_string(max) + ")");
  return static_cast<long>(value);
}

std::string numberText(double v) {
  char buf[64];
  // %g keeps six significant digits, e.g. 1234567 shows as "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
