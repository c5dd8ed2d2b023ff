/*
 * Reads YAML text with yaml-cpp into a TDemesValue tree of maps, lists and scalars, each carrying
 * its source line. plainScalar gives plain scalars a type; quoted or tagged scalars stay text. Map
 * members keep the document's order, and a key repeated within one mapping is refused.
 */
#include "demes/demesValue.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdlib>
#include <regex>

namespace {

bool isOneOf(const std::string& s, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (s == w) return true;
  return false;
}

// A plain scalar as YAML 1.2 reads it: null, boolean, integer, float or text.
TDemesValue plainScalar(const std::string& s) {
  TDemesValue v;
  v.text = s;
  // Null words leave the value in its default kind, with only its text set.
  if (isOneOf(s, {"", "~", "null", "Null", "NULL"})) return v;
  if (isOneOf(s, {"true", "True", "TRUE", "false", "False", "FALSE"})) {
    v.kind = TDemesValue::Kind::BOOL;
    v.number = (s[0] == 't' || s[0] == 'T') ? 1 : 0;
    return v;
  }
  static const std::regex decimal("[-+]?[0-9_]+");
  static const std::regex radix("0([oxb])([0-9a-fA-F_]+)");
  static const std::regex real(
      "[-+]?[0-9][0-9_]*\\.[0-9_]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*[eE][-+]?[0-9]+|"
      "[-+]?\\.[0-9_]+([eE][-+]?[0-9]+)?");
  static const std::regex infinity("[-+]?\\.(inf|Inf|INF)");
  std::string digits;
  // Underscores are dropped before conversion, so 1_000 reads as 1000 and 0b1_01 as 5.
  for (char c : s)
    if (c != '_') digits += c;
  std::smatch m;
  v.kind = TDemesValue::Kind::NUMBER;
  if (std::regex_match(s, decimal) || std::regex_match(s, real)) {
    v.number = std::strtod(digits.c_str(), nullptr);
  } else if (std::regex_match(s, m, radix)) {
    const int base = m[1] == "o" ? 8 : m[1] == "x" ? 16 : 2;
    // Skips the two-character 0o, 0x or 0b prefix: 0o17 reads as 15.
    v.number = static_cast<double>(std::strtoull(digits.c_str() + 2, nullptr, base));
  } else if (std::regex_match(s, infinity)) {
    v.number = s[0] == '-' ? -INFINITY : INFINITY;
  } else if (isOneOf(s, {".nan", ".NaN", ".NAN"})) {
    v.number = NAN;
  } else {
    v.kind = TDemesValue::Kind::TEXT;
  }
  return v;
}

TDemesValue convert(const YAML::Node& node) {
  TDemesValue v;
  // yaml-cpp counts lines from 0, hence the + 1.
  v.line = node.Mark().line + 1;
  switch (node.Type()) {
    case YAML::NodeType::Scalar: {
      const std::string tag = node.Tag();
      // yaml-cpp tags a plain scalar "?"; a quoted or tagged scalar carries another tag and stays
      // text, so "10" in quotes is the text 10.
      if (tag == "?") {
        // plainScalar returns a fresh value, so the line is saved and restored.
        const int line = v.line;
        v = plainScalar(node.Scalar());
        v.line = line;
      } else {
        v.kind = TDemesValue::Kind::TEXT;
        v.text = node.Scalar();
      }
      break;
    }
    case YAML::NodeType::Sequence:
      v.kind = TDemesValue::Kind::LIST;
      for (const YAML::Node& item : node) v.items.push_back(convert(item));
      break;
    case YAML::NodeType::Map:
      v.kind = TDemesValue::Kind::MAP;
      for (const auto& member : node) {
        // A non-scalar key stands as "?", so two such keys in one mapping count as duplicates.
        const std::string key = member.first.IsScalar() ? member.first.Scalar() : "?";
        if (v.find(key))
          throw TDemesError("line " + std::to_string(member.first.Mark().line + 1) + ": the key \"" +
                            key + "\" stands twice in one mapping");
        v.members.emplace_back(key, convert(member.second));
      }
      break;
    // Null and undefined nodes keep the default kind.
    default:
      break;
  }
  return v;
}

}  // namespace

TDemesValue TDemesValue::numberOf(double v) {
  TDemesValue x(Kind::NUMBER);
  x.number = v;
  return x;
}

TDemesValue TDemesValue::textOf(const std::string& s) {
  TDemesValue x(Kind::TEXT);
  x.text = s;
  return x;
}

// Linear search in member order; nullptr when the key is absent.
const TDemesValue* TDemesValue::find(const std::string& key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

TDemesValue loadDemesYaml(const std::string& text) {
  std::vector<YAML::Node> docs;
  try {
    docs = YAML::LoadAll(text);
  } catch (const YAML::Exception& e) {
    throw TDemesError("line " + std::to_string(e.mark.line + 1) + ": not YAML: " + e.msg);
  }
  if (docs.size() > 1) throw TDemesError("the file holds several YAML documents, a Demes model is one");
  // Text holding no document gives a default value.
  if (docs.empty()) return TDemesValue();
  return convert(docs[0]);
}
