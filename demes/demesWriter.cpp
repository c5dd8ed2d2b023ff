/*
 * Turns a resolved TDemesGraph into YAML text with the yaml-cpp emitter, and formats doubles so
 * that they read back as the same value. writeDemesYaml writes the graph's keys in a fixed order
 * and hands each deme, migration and pulse to its own writer. Those writers go through the member
 * overloads, which send strings to text() and numbers to number(). Metadata goes through value(),
 * which recurses over lists and maps. Epochs, migrations and pulses are written as flow mappings.
 */
#include "demes/demesWriter.h"

#include <yaml-cpp/yaml.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Words a YAML reader takes for null or a boolean (YAML 1.1 and 1.2).
bool isReservedWord(const std::string& s) {
  // A plain scalar spelled like one of these would read back as null or a boolean, so text()
  // quotes it.
  static const char* const words[] = {"null", "Null", "NULL", "true",  "True", "TRUE",
                                      "false", "False", "FALSE", "yes", "Yes", "YES",
                                      "no",    "No",    "NO",    "on",  "On",  "ON",
                                      "off",   "Off",   "OFF",   "y",   "Y",   "n", "N", "~"};
  for (const char* w : words)
    if (s == w) return true;
  return false;
}

// Only a word that starts with a letter or underscore and holds only letters, digits and
// underscores is left unquoted. "YRI" stays plain, while "10", "deme-1", "" and "yes" are quoted
// so that they read back as text.
bool isPlainName(const std::string& s) {
  if (s.empty() || isReservedWord(s)) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

void text(YAML::Emitter& out, const std::string& s) {
  if (isPlainName(s))
    out << s;
  else
    out << YAML::DoubleQuoted << s;
}

void number(YAML::Emitter& out, double v) { out << yamlNumber(v); }

// BOOL values keep their truth in number, so any nonzero value is written as true. Map keys also
// go through text(), so a key such as "on" is quoted.
void value(YAML::Emitter& out, const TDemesValue& v) {
  switch (v.kind) {
    case TDemesValue::Kind::NUL:
      out << YAML::Null;
      break;
    case TDemesValue::Kind::BOOL:
      out << (v.number != 0);
      break;
    case TDemesValue::Kind::NUMBER:
      number(out, v.number);
      break;
    case TDemesValue::Kind::TEXT:
      text(out, v.text);
      break;
    case TDemesValue::Kind::LIST:
      out << YAML::BeginSeq;
      for (const TDemesValue& item : v.items) value(out, item);
      out << YAML::EndSeq;
      break;
    case TDemesValue::Kind::MAP:
      out << YAML::BeginMap;
      for (const auto& [key, item] : v.members) {
        out << YAML::Key;
        text(out, key);
        out << YAML::Value;
        value(out, item);
      }
      out << YAML::EndMap;
      break;
  }
}

void names(YAML::Emitter& out, const std::vector<std::string>& list) {
  out << YAML::Flow << YAML::BeginSeq;
  for (const std::string& s : list) text(out, s);
  out << YAML::EndSeq;
}

void numbers(YAML::Emitter& out, const std::vector<double>& list) {
  out << YAML::Flow << YAML::BeginSeq;
  for (double v : list) number(out, v);
  out << YAML::EndSeq;
}

// One member of a mapping: its key, then the value as the writers above write it.
void member(YAML::Emitter& out, const char* key, double v) {
  out << YAML::Key << key << YAML::Value;
  number(out, v);
}
void member(YAML::Emitter& out, const char* key, const std::string& s) {
  out << YAML::Key << key << YAML::Value;
  text(out, s);
}
void member(YAML::Emitter& out, const char* key, const std::vector<std::string>& list) {
  out << YAML::Key << key << YAML::Value;
  names(out, list);
}
void member(YAML::Emitter& out, const char* key, const std::vector<double>& list) {
  out << YAML::Key << key << YAML::Value;
  numbers(out, list);
}

void epoch(YAML::Emitter& out, const TDemesEpoch& e) {
  out << YAML::Flow << YAML::BeginMap;
  member(out, "end_time", e.endTime);
  member(out, "start_size", e.startSize);
  member(out, "end_size", e.endSize);
  member(out, "size_function", e.sizeFunction);
  member(out, "selfing_rate", e.selfingRate);
  member(out, "cloning_rate", e.cloningRate);
  out << YAML::EndMap;
}

void deme(YAML::Emitter& out, const TDemesDeme& d) {
  out << YAML::BeginMap;
  member(out, "name", d.name);
  // The description is always double-quoted, so any text, an empty one included, reads back as
  // text.
  out << YAML::Key << "description" << YAML::Value << YAML::DoubleQuoted << d.description;
  member(out, "start_time", d.startTime);
  member(out, "ancestors", d.ancestors);
  member(out, "proportions", d.proportions);
  out << YAML::Key << "epochs" << YAML::Value << YAML::BeginSeq;
  for (const TDemesEpoch& e : d.epochs) epoch(out, e);
  out << YAML::EndSeq << YAML::EndMap;
}

void migration(YAML::Emitter& out, const TDemesMigration& m) {
  out << YAML::Flow << YAML::BeginMap;
  member(out, "source", m.source);
  member(out, "dest", m.dest);
  member(out, "start_time", m.startTime);
  member(out, "end_time", m.endTime);
  member(out, "rate", m.rate);
  out << YAML::EndMap;
}

void pulse(YAML::Emitter& out, const TDemesPulse& p) {
  out << YAML::Flow << YAML::BeginMap;
  member(out, "sources", p.sources);
  member(out, "dest", p.dest);
  member(out, "time", p.time);
  member(out, "proportions", p.proportions);
  out << YAML::EndMap;
}

}  // namespace

std::string yamlNumber(double v) {
  if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
  if (std::isnan(v)) return ".nan";
  // Only whole values below 1e15 in magnitude are printed without a point; infinity and NaN never
  // reach this test.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return std::string(buf) == "-0" ? "0" : buf;
  }
  char buf[40];
  // Takes the fewest significant digits, from 15 to 17, that strtod reads back exactly. The loop
  // always runs, so buf is always filled. Seventeen digits are enough for any double.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string s = buf;
  const size_t e = s.find('e');
  // YAML 1.1 readers take a number as a float only when it has a point, so an exponent form
  // without one gets ".0" before the 'e'.
  if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
  return s;
}

// Used only in messages: infinity is spelled out instead of ".inf", and every other value is
// written as yamlNumber writes it.
std::string messageNumber(double v) { return std::isinf(v) ? (v > 0 ? "infinity" : "-infinity") : yamlNumber(v); }

// The keys are description, doi, time_units, generation_time, metadata, demes, migrations and
// pulses. Each doi entry is double-quoted inside a flow list.
std::string writeDemesYaml(const TDemesGraph& graph) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "description" << YAML::Value << YAML::DoubleQuoted << graph.description;
  out << YAML::Key << "doi" << YAML::Value << YAML::Flow << YAML::BeginSeq;
  for (const std::string& d : graph.doi) out << YAML::DoubleQuoted << d;
  out << YAML::EndSeq;
  member(out, "time_units", graph.timeUnits);
  member(out, "generation_time", graph.generationTime);
  out << YAML::Key << "metadata" << YAML::Value;
  // Empty metadata is written as {} in flow style; otherwise value() writes its members in their
  // stored order.
  if (graph.metadata.members.empty())
    out << YAML::Flow << YAML::BeginMap << YAML::EndMap;
  else
    value(out, graph.metadata);
  out << YAML::Key << "demes" << YAML::Value << YAML::BeginSeq;
  for (const TDemesDeme& d : graph.demes) deme(out, d);
  out << YAML::EndSeq;
  out << YAML::Key << "migrations" << YAML::Value;
  // An empty list of migrations, like an empty list of pulses, is switched to flow style so that
  // it is written as [].
  if (graph.migrations.empty()) out << YAML::Flow;
  out << YAML::BeginSeq;
  for (const TDemesMigration& m : graph.migrations) migration(out, m);
  out << YAML::EndSeq;
  out << YAML::Key << "pulses" << YAML::Value;
  if (graph.pulses.empty()) out << YAML::Flow;
  out << YAML::BeginSeq;
  for (const TDemesPulse& p : graph.pulses) pulse(out, p);
  out << YAML::EndSeq;
  out << YAML::EndMap;
  // The emitter's text gets a closing newline.
  return std::string(out.c_str()) + "\n";
}
