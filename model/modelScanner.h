#pragma once
// Cursor over the text of a model, with the line reading rules of the model
// reader and error messages that name the source and the line.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A model that cannot be read; what() is the full message.
class TModelError : public std::runtime_error {
 public:
  explicit TModelError(const std::string& message, std::string notANumber = "")
      : std::runtime_error(message), notANumber(std::move(notANumber)) {}
  // The word that stood where a number belongs, when that is the problem (in
  // a model made from a template: often a name no value replaced).
  std::string notANumber;
};

// Result of reading a text as a decimal number.
enum class NumberStatus { OK, NOT_NUMBER, NOT_FINITE };

// Reads the whole text as a decimal number (sign, digits, point, exponent).
NumberStatus parseDecimal(const std::string& text, double& value);

// Splits a line at blanks, tabs and carriage returns, after cutting it at "//".
std::vector<std::string> splitValues(const std::string& line);

class TModelScanner {
 public:
  // source names the model in messages, e.g. model file "a.par".
  TModelScanner(std::string text, std::string source);

  void skipLine();                 // up to and including the next newline
  // Where a heading belongs: blank lines, then the heading line. A line that
  // starts with a number is a value, not a heading: refused (a value line too
  // many, or a heading left out, above it).
  void skipHeading();
  // The title, the first line of the model that is not blank: any text, a
  // line of numbers written by another program or a title such as "2024 run 3".
  void skipTitle();
  void skipBlankLines();           // lines of blanks, tabs and carriage returns only
  // Where a line of values belongs: skips blank lines and lines that begin
  // with "//" (commented-out values, extra titles).
  void skipToValueLine();
  std::string readLine();          // blanks and tabs skipped, then up to the newline
  std::string readToDelim();       // up to the newline, nothing skipped
  // The rest of a line of one value: words ("1 historical event", "2 samples:
  // 1 modern, 1 ancient") are free, a second number right after the value is
  // refused (a value the model would otherwise drop).
  void endValueLine(const std::string& what);
  std::string peekLine() const;    // the text up to the next newline, nothing consumed
  // Skips white space (line ends included) and takes the next run of other
  // characters, cut at "//". False at the end of the text.
  bool nextToken(std::string& token);
  bool atEnd() const { return pos_ >= text_.size(); }
  int line() const { return line_; }         // line of the cursor, from 1
  int tokenLine() const { return tokenLine_; }  // line of the last token
  long remainingLines() const;
  const std::string& source() const { return source_; }

  // A required number at the cursor (blank lines and "//" lines before it
  // skipped); refused with a message naming the line.
  double number(const std::string& what);
  // A required whole number in [min, max].
  long integer(const std::string& what, long min, long max);

  [[noreturn]] void fail(int line, const std::string& problem) const;
  [[noreturn]] void fail(const std::string& problem) const;
  // A word where a number belongs.
  [[noreturn]] void failNotANumber(int line, const std::string& token,
                                   const std::string& what) const;
  // A value that is read all the same, reported on the standard error stream.
  void warn(int line, const std::string& problem) const;

 private:
  void advance();
  std::string valueToken(const std::string& what);
  std::string text_;
  std::string source_;
  size_t pos_ = 0;
  int line_ = 1;
  int tokenLine_ = 1;
  int skippedComment_ = 0;  // last "//" line skipped for a value since the last heading
  // The first "//" line skipped for a value that holds a value itself ("//1000")
  // and that no new value follows: a value commented out and not replaced,
  // after which every value is read one place early. Named by every refusal.
  int commentedOut_ = 0;
  std::string commentedOutText_;
  void skippedForValue(int line, const std::string& comment);
  bool valueLineFollows() const;
  // A title that is one number alone ("1"): maybe the number of demes of a
  // model written without a title. Named by every refusal.
  int numberTitle_ = 0;
  std::string numberTitleText_;
  // The problem, with what above makes a refusal likely (a value commented
  // out, a title that is one number).
  std::string withLikelyCause(const std::string& problem) const;
};

// A value as messages show it ("%g").
std::string numberText(double v);

// Checks the text of one value; the messages name the line and what was expected.
double checkedNumber(const TModelScanner& sc, int line, const std::string& token,
                     const std::string& what);
long checkedInteger(const TModelScanner& sc, int line, const std::string& token,
                    const std::string& what, long min, long max);
