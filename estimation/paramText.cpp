/*
 * Helpers the prior-file readers use to turn stream text into lines, blank-separated fields, and
 * checked numbers and names. LineReader is the only part that keeps state: it splits each getline
 * result on any carriage returns left inside and hands the pieces out one per call, so a file with
 * lone CR line ends still yields one line at a time. parseNumber accepts a field only when
 * numberLength spans all of it, and nameProblem reuses parseNumber to refuse a name that reads as
 * a number.
 */
#include "estimation/paramText.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <utility>

#include "support/TException.h"

namespace paramtext {

bool LineReader::next(std::string& line) {
  if (pending_.empty()) {
    std::string text;
    // The stream is read only when the queue is empty. The final CR of a CRLF line is dropped
    // first; left in place, it would add an empty piece after the last CR.
    if (!std::getline(in_, text)) return false;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t start = 0;
    // Example: a getline result "a\rb\rc" queues "a", "b" and "c", which this call and the next
    // two return before the stream is read again.
    for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', start)) {
      pending_.push_back(text.substr(start, cr - start));
      start = cr + 1;
    }
    pending_.push_back(text.substr(start));
  }
  line = std::move(pending_.front());
  pending_.pop_front();
  // A no-break space (UTF-8), as text copied from a document holds, separates fields.
  for (size_t nbsp = line.find("\xc2\xa0"); nbsp != std::string::npos; nbsp = line.find("\xc2\xa0"))
    line.replace(nbsp, 2, " ");
  return true;
}

std::vector<std::string> splitFields(std::string const& line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::string removeBlanks(std::string const& text) {
  std::string out;
  for (char c : text)
    if (!isBlank(c)) out += c;
  return out;
}

std::string toLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::string cutComment(std::string const& line) {
  size_t pos = line.find("//");
  return pos == std::string::npos ? line : line.substr(0, pos);
}

bool isBlankLine(std::string const& line) {
  for (char c : line)
    if (!isBlank(c)) return false;
  return true;
}

static size_t digitsAt(std::string const& text, size_t pos) {
  size_t n = 0;
  while (pos + n < text.size() && std::isdigit(static_cast<unsigned char>(text[pos + n]))) ++n;
  return n;
}

// Example: "1.5e-3" gives 6, "12." gives 3, ".5" gives 2, "." gives 0, and "2e" gives 1, because
// an exponent with no digits is left outside the length.
size_t numberLength(std::string const& text, size_t pos) {
  size_t p = pos;
  size_t intDigits = digitsAt(text, p);
  p += intDigits;
  size_t fracDigits = 0;
  if (p < text.size() && text[p] == '.') {
    fracDigits = digitsAt(text, p + 1);
    if (intDigits + fracDigits > 0) p += 1 + fracDigits;
  }
  if (intDigits + fracDigits == 0) return 0;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    size_t q = p + 1;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
    size_t expDigits = digitsAt(text, q);
    if (expDigits > 0) p = q + expDigits;
  }
  return p - pos;
}

bool parseNumber(std::string const& text, double& value) {
  size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  size_t len = numberLength(text, start);
  // The number must fill the whole text, so "1.5x" or "2e" fails and strtod only ever parses
  // checked text; "1e999" has the right shape, but strtod returns infinity, which isfinite
  // refuses.
  if (len == 0 || start + len != text.size()) return false;
  value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value);
}

bool isOperatorChar(char c) { return c != '\0' && std::strchr("+*/-%?:<>!=()", c) != nullptr; }

std::string nameProblem(std::string const& name) {
  if (name.empty()) return "the name is empty";
  for (char c : name) {
    if (isBlank(c)) return "the name contains a blank";
    if (isOperatorChar(c)) return std::string("the name contains the character '") + c + "'";
  }
  double v;
  if (parseNumber(name, v)) return "the name is a number";
  return "";
}

std::string format(char const* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list copy;
  va_copy(copy, args);
  // The first call, on a copy of the arguments, only measures the text; the second writes n
  // characters plus the terminator that vsnprintf stores.
  int n = std::vsnprintf(nullptr, 0, pattern, copy);
  va_end(copy);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(&out[0], size_t(n) + 1, pattern, args);
  va_end(args);
  return out;
}

void raise(std::string const& message) {
  throw TException(my_string(message.c_str()), EXCEPTION::ERROR);
}

}  // namespace paramtext
