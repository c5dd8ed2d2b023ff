#include "demes/demesWriter.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Words a YAML reader takes for null or a boolean (YAML 1.1 and 1.2).
bool isReservedWord(const std::string& s) {
  static const char* const words[] = {"null", "Null", "NULL", "true",  "True", "TRUE",
                                      "false", "False", "FALSE", "yes", "Yes", "YES",
                                      "no",    "No",    "NO",    "on",  "On",  "ON",
                                      "off",   "Off",   "OFF",   "y",   "Y",   "n", "N", "~"};
  for (const char* w : words)
    if (s == w) return true;
  return false;
}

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

void epoch(YAML::Emitter& out, const TDemesEpoch& e) {
  out << YAML::Flow << YAML::BeginMap;
  out << YAML::Key << "end_time" << YAML::Value;
  number(out, e.endTime);
  out << YAML::Key << "start_size" << YAML::Value;
  number(out, e.startSize);
  out << YAML::Key << "end_size" << YAML::Value;
  number(out, e.endSize);
  out << YAML::Key << "size_function" << YAML::Value;
  text(out, e.sizeFunction);
  out << YAML::Key << "selfing_rate" << YAML::Value;
  number(out, e.selfingRate);
  out << YAML::Key << "cloning_rate" << YAML::Value;
  number(out, e.cloningRate);
  out << YAML::EndMap;
}

void deme(YAML::Emitter& out, const TDemesDeme& d) {
  out << YAML::BeginMap;
  out << YAML::Key << "name" << YAML::Value;
  text(out, d.name);
  out << YAML::Key << "description" << YAML::Value << YAML::DoubleQuoted << d.description;
  out << YAML::Key << "start_time" << YAML::Value;
  number(out, d.startTime);
  out << YAML::Key << "ancestors" << YAML::Value;
  names(out, d.ancestors);
  out << YAML::Key << "proportions" << YAML::Value;
  numbers(out, d.proportions);
  out << YAML::Key << "epochs" << YAML::Value << YAML::BeginSeq;
  for (const TDemesEpoch& e : d.epochs) epoch(out, e);
  out << YAML::EndSeq << YAML::EndMap;
}

void migration(YAML::Emitter& out, const TDemesMigration& m) {
  out << YAML::Flow << YAML::BeginMap;
  out << YAML::Key << "source" << YAML::Value;
  text(out, m.source);
  out << YAML::Key << "dest" << YAML::Value;
  text(out, m.dest);
  out << YAML::Key << "start_time" << YAML::Value;
  number(out, m.startTime);
  out << YAML::Key << "end_time" << YAML::Value;
  number(out, m.endTime);
  out << YAML::Key << "rate" << YAML::Value;
  number(out, m.rate);
  out << YAML::EndMap;
}

void pulse(YAML::Emitter& out, const TDemesPulse& p) {
  out << YAML::Flow << YAML::BeginMap;
  out << YAML::Key << "sources" << YAML::Value;
  names(out, p.sources);
  out << YAML::Key << "dest" << YAML::Value;
  text(out, p.dest);
  out << YAML::Key << "time" << YAML::Value;
  number(out, p.time);
  out << YAML::Key << "proportions" << YAML::Value;
  numbers(out, p.proportions);
  out << YAML::EndMap;
}

}  // namespace

std::string yamlNumber(double v) {
  if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
  if (std::isnan(v)) return ".nan";
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return std::string(buf) == "-0" ? "0" : buf;
  }
  char buf[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string s = buf;
  const size_t e = s.find('e');
  if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
  return s;
}

std::string writeDemesYaml(const TDemesGraph& graph) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "description" << YAML::Value << YAML::DoubleQuoted << graph.description;
  out << YAML::Key << "doi" << YAML::Value << YAML::Flow << YAML::BeginSeq;
  for (const std::string& d : graph.doi) out << YAML::DoubleQuoted << d;
  out << YAML::EndSeq;
  out << YAML::Key << "time_units" << YAML::Value;
  text(out, graph.timeUnits);
  out << YAML::Key << "generation_time" << YAML::Value;
  number(out, graph.generationTime);
  out << YAML::Key << "metadata" << YAML::Value;
  if (graph.metadata.members.empty())
    out << YAML::Flow << YAML::BeginMap << YAML::EndMap;
  else
    value(out, graph.metadata);
  out << YAML::Key << "demes" << YAML::Value << YAML::BeginSeq;
  for (const TDemesDeme& d : graph.demes) deme(out, d);
  out << YAML::EndSeq;
  out << YAML::Key << "migrations" << YAML::Value;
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
  return std::string(out.c_str()) + "\n";
}
