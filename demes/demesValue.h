#pragma once
// A YAML document as the Demes rules see it: null, booleans, numbers, text,
// lists and mappings (keys in file order). Quoted scalars are always text; a
// plain scalar is null, a boolean or a number when YAML 1.2 reads it so.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A Demes model that cannot be read, converted or written; what() is the message.
class TDemesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TDemesValue {
  enum class Kind { NUL, BOOL, NUMBER, TEXT, LIST, MAP };
  Kind kind = Kind::NUL;
  double number = 0;  // NUMBER and BOOL (1 or 0)
  std::string text;   // TEXT, and the scalar as written for messages
  std::vector<TDemesValue> items;                             // LIST
  std::vector<std::pair<std::string, TDemesValue>> members;  // MAP
  int line = 0;  // from 1

  TDemesValue() = default;
  explicit TDemesValue(Kind k) : kind(k) {}
  static TDemesValue numberOf(double v);
  static TDemesValue textOf(const std::string& s);

  bool isNumber() const { return kind == Kind::NUMBER || kind == Kind::BOOL; }
  const TDemesValue* find(const std::string& key) const;
};

// Parses YAML text; a syntax error, a repeated key or a document of several
// parts is refused with its line.
TDemesValue loadDemesYaml(const std::string& text);
