/*
 * Turns a parsed Demes document, a tree of TDemesValue, into a TDemesGraph with every value
 * explicit, or throws TDemesError naming the line of the first fault. resolveDemes reads the
 * top-level fields and the defaults sections, then the demes in list order, so a deme can only
 * name ancestors listed before it, then the migrations and the pulses. Each mapping goes through a
 * Fields wrapper that records the keys handed out, and its done() refuses whatever was left
 * untaken; Source lays an entry's own fields over its defaults. Pulses are then sorted oldest
 * first and validateDemes checks how the parts fit; inGenerations rescales all times by the
 * generation time.
 */
#include "demes/demesResolve.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "demes/demesWriter.h"

namespace {

using Kind = TDemesValue::Kind;
// Start time of a deme without ancestors, and the value of the text "Infinity" where a field
// accepts it.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The line prefix is added only when the value carries a line number above 0.
[[noreturn]] void fail(const TDemesValue& where, const std::string& problem) {
  throw TDemesError(where.line > 0 ? "line " + std::to_string(where.line) + ": " + problem : problem);
}

std::string num(double v) { return messageNumber(v); }

// Code points of UTF-8 text; false when the text is not UTF-8.
bool codePoints(const std::string& s, std::vector<unsigned>& out) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4;
    // any other lead byte, such as a continuation byte, gives 0 and the text is refused, as is a
    // sequence running past the end.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The lead byte keeps its low 7 - n bits; e.g. é as 0xC3 0xA9: n = 2, 0xC3 & 0x1F = 0x03, then
    // (0x03 << 6) | 0x29 = 0xE9.
    unsigned cp = n == 1 ? c : c & (0x7f >> n);
    for (int k = 1; k < n; ++k) {
      const auto x = static_cast<unsigned char>(s[i + k]);
      // Every following byte must have the form 10xxxxxx and adds its low 6 bits.
      if ((x >> 6) != 2) return false;
      cp = (cp << 6) | (x & 0x3f);
    }
    // Appends without clearing out, so callers pass an empty vector.
    out.push_back(cp);
    i += n;
  }
  return true;
}

// Both ends of each range are included.
bool inRanges(unsigned cp, std::initializer_list<std::pair<unsigned, unsigned>> ranges) {
  for (const auto& r : ranges)
    if (cp >= r.first && cp <= r.second) return true;
  return false;
}

// Beyond ASCII: what no name may hold (controls, blanks, Latin-1 signs,
// private use, non-characters), and what may not start one (digits of other
// scripts, combining marks).
bool nameCharacter(unsigned cp, bool first) {
  if (cp < 0x80)
    return std::isalpha(static_cast<int>(cp)) || cp == '_' || (!first && std::isdigit(static_cast<int>(cp)));
  // These ranges are refused at any position.
  if (inRanges(cp, {{0x80, 0xA9}, {0xAB, 0xB4}, {0xB6, 0xB6}, {0xB8, 0xB9}, {0xBB, 0xBF}, {0xD7, 0xD7},
                    {0xF7, 0xF7}, {0x2000, 0x206F}, {0x3000, 0x3000}, {0xE000, 0xF8FF}, {0xFDD0, 0xFDEF},
                    {0xFFF0, 0xFFFF}, {0xF0000, 0x10FFFF}}))
    return false;
  // Code points that may follow but not lead; after the first place they are accepted.
  if (first && (cp == 0xB7 || inRanges(cp, {{0x300, 0x36F}, {0x660, 0x669}, {0x6F0, 0x6F9}, {0x7C0, 0x7C9},
                                            {0x966, 0x96F}, {0x9E6, 0x9EF}, {0xA66, 0xA6F}, {0xAE6, 0xAEF},
                                            {0xB66, 0xB6F}, {0xBE6, 0xBEF}, {0xC66, 0xC6F}, {0xCE6, 0xCEF},
                                            {0xD66, 0xD6F}, {0xE50, 0xE59}, {0xED0, 0xED9}, {0xF20, 0xF29},
                                            {0x1040, 0x1049}, {0x17E0, 0x17E9}, {0x1810, 0x1819},
                                            {0xFF10, 0xFF19}})))
    return false;
  return true;
}

// A name as Python reads identifiers, near enough: a letter or "_" first,
// then letters, digits and "_".
bool isIdentifier(const std::string& s) {
  std::vector<unsigned> cps;
  // Empty text and text that is not UTF-8 are no names; only the first code point is held to the
  // leading rules.
  if (s.empty() || !codePoints(s, cps)) return false;
  for (size_t k = 0; k < cps.size(); ++k)
    if (!nameCharacter(cps[k], k == 0)) return false;
  return true;
}

// Checks of single values, named as the rules name them.
enum class Check { NONE, POSITIVE_FINITE, POSITIVE_OR_INFINITE, NON_NEGATIVE_FINITE, RATE, PROPORTION };

// A NaN fails every check but NONE, since each comparison with it is false; RATE and PROPORTION
// also refuse infinity through their upper bound of 1.
bool passes(Check c, double v) {
  switch (c) {
    case Check::NONE: return true;
    case Check::POSITIVE_FINITE: return v > 0 && !std::isinf(v);
    case Check::POSITIVE_OR_INFINITE: return v > 0;
    case Check::NON_NEGATIVE_FINITE: return v >= 0 && !std::isinf(v);
    case Check::RATE: return v >= 0 && v <= 1;
    case Check::PROPORTION: return v > 0 && v <= 1;
  }
  // Reached only by a value outside the enumerators.
  return false;
}

// NONE falls to the default and reads "a number".
const char* checkName(Check c) {
  switch (c) {
    case Check::POSITIVE_FINITE: return "a positive finite number";
    case Check::POSITIVE_OR_INFINITE: return "a positive number or infinity";
    case Check::NON_NEGATIVE_FINITE: return "a finite number of at least 0";
    case Check::RATE: return "a rate from 0 to 1";
    case Check::PROPORTION: return "a proportion above 0 and at most 1";
    default: return "a number";
  }
}

// A mapping whose members are taken one by one; what is left is refused.
class Fields {
 public:
  // Keeps a reference to the mapping, which must outlive the Fields; anything that is not a
  // mapping fails at once.
  Fields(const TDemesValue& v, const std::string& what) : v_(v), what_(what) {
    if (v.kind != Kind::MAP) fail(v, what + " must be a mapping");
  }
  // The key counts as taken even when the mapping lacks it, which done() never looks at; a missing
  // key gives null.
  const TDemesValue* take(const std::string& key) {
    taken_.insert(key);
    return v_.find(key);
  }
  // Fails on the first member, in the mapping's order, whose key no take() asked for.
  void done() const {
    for (const auto& [key, value] : v_.members)
      if (!taken_.count(key)) fail(value, "\"" + key + "\" is no field of " + what_);
  }
  const TDemesValue& value() const { return v_; }
  const std::string& what() const { return what_; }

 private:
  const TDemesValue& v_;
  std::string what_;
  std::set<std::string> taken_;
};

// With infinityText the exact text "Infinity" stands for infinity; any other non-number fails
// before the range check, whose message shows the value read.
double numberValue(const TDemesValue& v, const std::string& key, Check check, bool infinityText) {
  double x = v.number;
  if (infinityText && v.kind == Kind::TEXT && v.text == "Infinity")
    x = kInf;
  else if (!v.isNumber())
    fail(v, "\"" + key + "\" must be a number");
  if (!passes(check, x)) fail(v, "\"" + key + "\" must be " + checkName(check) + ", not " + num(x));
  return x;
}

std::string textValue(const TDemesValue& v, const std::string& key, bool identifier) {
  if (v.kind != Kind::TEXT) fail(v, "\"" + key + "\" must be text");
  // identifier adds isIdentifier's name rules on top of the text kind.
  if (identifier && !isIdentifier(v.text)) fail(v, "\"" + key + "\" must be a name (an identifier), not \"" + v.text + "\"");
  return v.text;
}

// An empty list passes; each item must be a name.
std::vector<std::string> namesValue(const TDemesValue& v, const std::string& key) {
  if (v.kind != Kind::LIST) fail(v, "\"" + key + "\" must be a list");
  std::vector<std::string> out;
  for (const TDemesValue& item : v.items) out.push_back(textValue(item, key, true));
  return out;
}

std::vector<double> numbersValue(const TDemesValue& v, const std::string& key, Check check) {
  if (v.kind != Kind::LIST) fail(v, "\"" + key + "\" must be a list");
  std::vector<double> out;
  // List items never accept the text "Infinity".
  for (const TDemesValue& item : v.items) out.push_back(numberValue(item, key, check, false));
  return out;
}

// A member of an entry, or of the defaults in force for it.
struct Source {
  Fields& fields;
  const TDemesValue* defaults;  // a mapping or null
  // The entry's own field wins; otherwise the defaults mapping supplies it, whose values
  // checkDefaults validates separately.
  const TDemesValue* get(const std::string& key) {
    if (const TDemesValue* v = fields.take(key)) return v;
    return defaults ? defaults->find(key) : nullptr;
  }
  std::optional<double> number(const std::string& key, Check check, bool infinity = false) {
    const TDemesValue* v = get(key);
    // Missing from both the entry and the defaults gives nullopt, leaving the caller to supply a
    // default or fail.
    if (!v) return std::nullopt;
    return numberValue(*v, key, check, infinity);
  }
  std::optional<std::string> text(const std::string& key, bool identifier) {
    const TDemesValue* v = get(key);
    if (!v) return std::nullopt;
    return textValue(*v, key, identifier);
  }
};

// The fields a defaults section may give, with their checks.
struct Allowed {
  const char* key;
  // type chooses the reader checkDefaults runs on the value: INF_NUMBER also accepts "Infinity",
  // NAME and NAMES require identifiers.
  enum { NUMBER, INF_NUMBER, TEXT, NAME, NAMES, NONEMPTY_NAMES, PROPORTIONS, PULSE_PROPORTIONS } type;
  Check check;
};

const std::vector<Allowed> kEpochDefaults = {
    {"end_time", Allowed::NUMBER, Check::NON_NEGATIVE_FINITE},
    {"start_size", Allowed::NUMBER, Check::POSITIVE_FINITE},
    {"end_size", Allowed::NUMBER, Check::POSITIVE_FINITE},
    {"selfing_rate", Allowed::NUMBER, Check::RATE},
    {"cloning_rate", Allowed::NUMBER, Check::RATE},
    {"size_function", Allowed::TEXT, Check::NONE}};

const std::vector<Allowed> kDemeDefaults = {{"description", Allowed::TEXT, Check::NONE},
                                            {"start_time", Allowed::INF_NUMBER, Check::POSITIVE_OR_INFINITE},
                                            {"ancestors", Allowed::NAMES, Check::NONE},
                                            {"proportions", Allowed::PROPORTIONS, Check::NONE}};

const std::vector<Allowed> kMigrationDefaults = {
    {"rate", Allowed::NUMBER, Check::RATE},
    {"start_time", Allowed::INF_NUMBER, Check::POSITIVE_OR_INFINITE},
    {"end_time", Allowed::NUMBER, Check::NON_NEGATIVE_FINITE},
    {"source", Allowed::NAME, Check::NONE},
    {"dest", Allowed::NAME, Check::NONE},
    {"demes", Allowed::NAMES, Check::NONE}};

const std::vector<Allowed> kPulseDefaults = {{"sources", Allowed::NONEMPTY_NAMES, Check::NONE},
                                             {"dest", Allowed::NAME, Check::NONE},
                                             {"time", Allowed::NUMBER, Check::POSITIVE_FINITE},
                                             {"proportions", Allowed::PULSE_PROPORTIONS, Check::NONE}};

// Every member of a defaults mapping must be an allowed key and pass the same reader an entry's
// field would, so a bad default fails here even when no entry uses it; a null pointer checks
// nothing.
void checkDefaults(const TDemesValue* defaults, const std::vector<Allowed>& allowed, const std::string& what) {
  if (!defaults) return;
  for (const auto& [key, v] : defaults->members) {
    const Allowed* a = nullptr;
    for (const Allowed& x : allowed)
      if (key == x.key) a = &x;
    if (!a) fail(v, "\"" + key + "\" cannot be given in " + what);
    switch (a->type) {
      case Allowed::NUMBER: numberValue(v, key, a->check, false); break;
      case Allowed::INF_NUMBER: numberValue(v, key, a->check, true); break;
      case Allowed::TEXT: textValue(v, key, false); break;
      case Allowed::NAME: textValue(v, key, true); break;
      case Allowed::NAMES: namesValue(v, key); break;
      case Allowed::NONEMPTY_NAMES:
        if (namesValue(v, key).empty()) fail(v, "\"" + key + "\" must name at least one deme");
        break;
      case Allowed::PROPORTIONS: numbersValue(v, key, Check::PROPORTION); break;
      case Allowed::PULSE_PROPORTIONS: {
        double sum = 0;
        for (double p : numbersValue(v, key, Check::PROPORTION)) sum += p;
        // Each proportion in (0, 1], at least one, summing to at most 1: [0.6, 0.5] sums to 1.1
        // and is refused.
        if (v.items.empty() || sum > 1) fail(v, "\"" + key + "\" must be proportions summing to at most 1");
        break;
      }
    }
  }
}

// Takes the key; absent gives null, present but not a mapping fails.
const TDemesValue* mapping(Fields& f, const std::string& key) {
  const TDemesValue* v = f.take(key);
  if (v && v->kind != Kind::MAP) fail(*v, "\"" + key + "\" must be a mapping");
  return v;
}

// An epoch of a deme: what it gives, the defaults for the rest; sizes and
// times left out are resolved with the deme.
struct RawEpoch {
  std::optional<double> endTime, startSize, endSize;
  std::optional<std::string> sizeFunction;
  // Selfing and cloning rates are 0 when neither the epoch nor the defaults give them.
  double selfing = 0, cloning = 0;
};

RawEpoch readEpoch(const TDemesValue& v, const TDemesValue* defaults, const std::string& deme) {
  Fields f(v, "an epoch of deme " + deme);
  Source s{f, defaults};
  RawEpoch e;
  e.endTime = s.number("end_time", Check::NON_NEGATIVE_FINITE);
  e.startSize = s.number("start_size", Check::POSITIVE_FINITE);
  e.endSize = s.number("end_size", Check::POSITIVE_FINITE);
  e.selfing = s.number("selfing_rate", Check::RATE).value_or(0);
  e.cloning = s.number("cloning_rate", Check::RATE).value_or(0);
  e.sizeFunction = s.text("size_function", false);
  // Unknown epoch fields are refused once the known ones are taken.
  f.done();
  return e;
}

// A deme lives over the half-open span from its end time up to but not including its start time:
// start 100 and end 20 exists at 20 and 99, not at 100.
bool existsAt(const TDemesDeme& d, double t) { return d.startTime > t && t >= d.endTime(); }

void resolveDeme(TDemesDeme& deme, std::optional<double> startTime, std::optional<std::vector<double>> proportions,
                 std::vector<RawEpoch>& raw, const TDemesGraph& g, const TDemesValue& where) {
  const std::string name = "deme " + deme.name;
  // A missing start time is the end time of the sole ancestor, or infinity with none; g.deme is
  // not null here since readDeme checked every ancestor.
  if (!startTime) {
    if (deme.ancestors.size() > 1) fail(where, name + " has several ancestors: its start_time must be given");
    startTime = deme.ancestors.size() == 1 ? g.deme(deme.ancestors[0])->endTime() : kInf;
  }
  deme.startTime = *startTime;
  // A finite start without ancestors fails here, and an infinite start with ancestors fails the
  // existence check below, as no start time exceeds infinity.
  if (deme.ancestors.empty() && !std::isinf(deme.startTime))
    fail(where, name + " has a finite start_time but no ancestors");
  for (const std::string& a : deme.ancestors)
    if (!existsAt(*g.deme(a), deme.startTime))
      fail(where, "ancestor " + a + " of " + name + " does not exist at its start_time " + num(deme.startTime));
  if (raw.empty()) fail(where, name + " has no epoch");
  // The last epoch ends at 0 when no end time is given; earlier epochs must give theirs.
  if (!raw.back().endTime) raw.back().endTime = 0;
  // End times must fall strictly from the start time: start 100 with ends 50, 20, 0 passes, ends
  // 50, 50 fail.
  double last = deme.startTime;
  for (const RawEpoch& e : raw) {
    if (!e.endTime) fail(where, "an epoch of " + name + " other than the last has no end_time");
    if (*e.endTime >= last) fail(where, "the end_time of the epochs of " + name + " must decrease, below its start_time");
    last = *e.endTime;
  }
  // Missing sizes fill forward: a first epoch's missing start_size takes its end_size, a later
  // one's takes the previous end size, and a missing end_size copies start_size. Only end_size 500
  // in the first epoch and nothing in the second gives 500 to 500 in both.
  if (!raw[0].startSize && !raw[0].endSize) fail(where, "the first epoch of " + name + " has neither start_size nor end_size");
  for (size_t k = 0; k < raw.size(); ++k) {
    RawEpoch& e = raw[k];
    if (!e.startSize) e.startSize = k == 0 ? *e.endSize : *raw[k - 1].endSize;
    if (!e.endSize) e.endSize = *e.startSize;
    TDemesEpoch out;
    out.endTime = *e.endTime;
    out.startSize = *e.startSize;
    out.endSize = *e.endSize;
    // Without a given size_function, equal sizes are constant and unequal ones exponential.
    out.sizeFunction = e.sizeFunction ? *e.sizeFunction : out.startSize == out.endSize ? "constant" : "exponential";
    out.selfingRate = e.selfing;
    out.cloningRate = e.cloning;
    deme.epochs.push_back(out);
  }
  // An infinite start has no start point for a size change, so the first epoch must keep one size.
  if (std::isinf(deme.startTime) && deme.epochs[0].startSize != deme.epochs[0].endSize)
    fail(where, "the first epoch of " + name + " has no start, so its size must be constant");
  // Proportions default to none without ancestors and to {1.0} for a sole ancestor; several
  // ancestors need them given.
  if (!proportions) {
    if (deme.ancestors.size() > 1) fail(where, name + " has several ancestors: their proportions must be given");
    proportions = deme.ancestors.empty() ? std::vector<double>{} : std::vector<double>{1.0};
  }
  deme.proportions = *proportions;
}

void readDeme(const TDemesValue& v, const TDemesValue* demeDefaults, const TDemesValue* epochDefaults,
              TDemesGraph& g) {
  Fields f(v, "a deme");
  const TDemesValue* nameValue = f.take("name");
  // name is required and must be an identifier.
  if (!nameValue) fail(v, "a deme has no name");
  TDemesDeme deme;
  deme.name = textValue(*nameValue, "name", true);
  Source sd{f, demeDefaults};
  deme.description = sd.text("description", false).value_or("");
  std::optional<double> startTime = sd.number("start_time", Check::POSITIVE_OR_INFINITE, true);
  if (const TDemesValue* a = sd.get("ancestors")) deme.ancestors = namesValue(*a, "ancestors");
  std::optional<std::vector<double>> proportions;
  if (const TDemesValue* p = sd.get("proportions")) proportions = numbersValue(*p, "proportions", Check::PROPORTION);
  // Ancestors are looked up among the demes already read, so they must precede the deme in the
  // list, and a deme cannot be its own ancestor; its own name must be new.
  for (const std::string& a : deme.ancestors)
    if (!g.deme(a)) fail(v, "ancestor " + a + " of deme " + deme.name + " is not a deme listed before it");
  if (g.deme(deme.name)) fail(*nameValue, "two demes are named " + deme.name);
  // Epoch defaults: the deme's own over the document's.
  TDemesValue local(Kind::MAP);
  if (epochDefaults) local = *epochDefaults;
  if (const TDemesValue* d = mapping(f, "defaults")) {
    Fields df(*d, "the defaults of deme " + deme.name);
    const TDemesValue* e = mapping(df, "epoch");
    // A deme's defaults may hold only an epoch mapping.
    df.done();
    if (e) {
      checkDefaults(e, kEpochDefaults, "the epoch defaults of deme " + deme.name);
      for (const auto& [key, value] : e->members) {
        bool replaced = false;
        for (auto& m : local.members)
          if (m.first == key) m.second = value, replaced = true;
        if (!replaced) local.members.emplace_back(key, value);
      }
    }
  }
  std::vector<RawEpoch> raw;
  const TDemesValue* epochs = f.take("epochs");
  // Without an epochs list the deme gets one epoch built from the defaults alone, read against an
  // empty mapping.
  if (!epochs) {
    raw.push_back(readEpoch(TDemesValue(Kind::MAP), &local, deme.name));
  } else {
    if (epochs->kind != Kind::LIST) fail(*epochs, "\"epochs\" must be a list");
    for (const TDemesValue& e : epochs->items) raw.push_back(readEpoch(e, &local, deme.name));
  }
  f.done();
  // Resolved against the demes before it, then appended, which keeps ancestors before descendants
  // in g.demes.
  resolveDeme(deme, startTime, proportions, raw, g, v);
  g.demes.push_back(deme);
}

void readMigration(const TDemesValue& v, const TDemesValue* defaults, TDemesGraph& g) {
  Fields f(v, "a migration");
  Source s{f, defaults};
  const std::optional<double> rate = s.number("rate", Check::RATE);
  if (!rate) fail(v, "a migration has no rate");
  const std::optional<double> start = s.number("start_time", Check::POSITIVE_OR_INFINITE, true);
  const std::optional<double> end = s.number("end_time", Check::NON_NEGATIVE_FINITE);
  // source and dest are plain text here, not checked as names; an empty one is refused and any
  // other is looked up below.
  std::optional<std::string> source = s.text("source", false), dest = s.text("dest", false);
  std::optional<std::vector<std::string>> demes;
  if (const TDemesValue* d = s.get("demes")) demes = namesValue(*d, "demes");
  f.done();
  if (source && source->empty()) fail(v, "\"source\" of a migration is empty");
  if (dest && dest->empty()) fail(v, "\"dest\" of a migration is empty");
  // Exactly one form: demes alone, or source and dest without demes; mixing them, from the entry
  // or the defaults, fails.
  const bool symmetric = demes && !source && !dest, asymmetric = !demes && source && dest;
  if (!symmetric && !asymmetric) fail(v, "a migration needs either source and dest, or demes");
  std::vector<std::pair<std::string, std::string>> pairs;
  if (asymmetric) {
    pairs.emplace_back(*source, *dest);
  } else {
    // A symmetric migration expands to both directions of every pair: demes [A, B, C] give A to B,
    // B to A, A to C, C to A, B to C and C to B.
    if (demes->size() < 2) fail(v, "a symmetric migration needs two demes or more");
    for (size_t a = 0; a < demes->size(); ++a)
      for (size_t b = a + 1; b < demes->size(); ++b) {
        pairs.emplace_back((*demes)[a], (*demes)[b]);
        pairs.emplace_back((*demes)[b], (*demes)[a]);
      }
  }
  // Missing times default to the span both demes live, the smaller start time and the larger end
  // time: A from infinity to 0 with B from 100 to 20 gives 100 to 20.
  for (const auto& [from, to] : pairs) {
    const TDemesDeme *x = g.deme(from), *y = g.deme(to);
    // The unknown name reported is from when it is missing, else to.
    if (!x || !y) fail(v, "a migration names " + (x ? to : from) + ", which is no deme");
    TDemesMigration m{from, to, start.value_or(std::min(x->startTime, y->startTime)),
                      end.value_or(std::max(x->endTime(), y->endTime())), *rate};
    g.migrations.push_back(m);
  }
}

void readPulse(const TDemesValue& v, const TDemesValue* defaults, TDemesGraph& g) {
  Fields f(v, "a pulse");
  Source s{f, defaults};
  TDemesPulse p;
  // sources may be absent, leaving an empty list; dest must be a name and time a positive finite
  // number.
  if (const TDemesValue* x = s.get("sources")) p.sources = namesValue(*x, "sources");
  const std::optional<std::string> dest = s.text("dest", true);
  if (!dest) fail(v, "a pulse has no dest");
  p.dest = *dest;
  const std::optional<double> time = s.number("time", Check::POSITIVE_FINITE);
  if (!time) fail(v, "a pulse has no time");
  p.time = *time;
  if (const TDemesValue* x = s.get("proportions")) p.proportions = numbersValue(*x, "proportions", Check::PROPORTION);
  f.done();
  // Names are looked up only after every field is read and unknown fields refused.
  for (const std::string& name : p.sources)
    if (!g.deme(name)) fail(v, "a pulse names " + name + ", which is no deme");
  if (!g.deme(p.dest)) fail(v, "a pulse names " + p.dest + ", which is no deme");
  g.pulses.push_back(p);
}

}  // namespace

TDemesGraph resolveDemes(const TDemesValue& doc) {
  // Checked before Fields so that a non-mapping gets this message rather than the generic one.
  if (doc.kind != Kind::MAP) fail(doc, "a Demes model is a mapping of its fields (time_units, demes, ...)");
  Fields top(doc, "a Demes model");
  TDemesGraph g;
  // The defaults section may hold only deme, migration, pulse and epoch mappings, each optional.
  const TDemesValue* defaults = mapping(top, "defaults");
  const TDemesValue *demeDefaults = nullptr, *migrationDefaults = nullptr, *pulseDefaults = nullptr,
                    *epochDefaults = nullptr;
  std::optional<Fields> df;
  if (defaults) {
    df.emplace(*defaults, "the defaults");
    demeDefaults = mapping(*df, "deme");
    migrationDefaults = mapping(*df, "migration");
    pulseDefaults = mapping(*df, "pulse");
    epochDefaults = mapping(*df, "epoch");
    df->done();
  }
  const std::optional<std::string> description = Source{top, nullptr}.text("description", false);
  g.description = description.value_or("");
  const TDemesValue* units = top.take("time_units");
  // time_units is required; each doi must be non-empty text.
  if (!units) fail(doc, "\"time_units\" must be given");
  g.timeUnits = textValue(*units, "time_units", false);
  if (const TDemesValue* doi = top.take("doi")) {
    if (doi->kind != Kind::LIST) fail(*doi, "\"doi\" must be a list");
    for (const TDemesValue& d : doi->items) {
      if (textValue(d, "doi", false).empty()) fail(d, "a doi is empty");
      g.doi.push_back(d.text);
    }
  }
  const std::optional<double> generationTime = Source{top, nullptr}.number("generation_time", Check::POSITIVE_FINITE);
  if (const TDemesValue* meta = mapping(top, "metadata")) g.metadata = *meta;
  // Deme and epoch defaults are checked before any deme is read, migration and pulse defaults
  // before their own lists.
  checkDefaults(demeDefaults, kDemeDefaults, "the deme defaults");
  checkDefaults(epochDefaults, kEpochDefaults, "the epoch defaults");
  const TDemesValue* demes = top.take("demes");
  if (!demes) fail(doc, "\"demes\" must be given");
  if (demes->kind != Kind::LIST) fail(*demes, "\"demes\" must be a list");
  for (const TDemesValue& d : demes->items) readDeme(d, demeDefaults, epochDefaults, g);
  if (g.demes.empty()) fail(*demes, "the model has no deme");
  checkDefaults(migrationDefaults, kMigrationDefaults, "the migration defaults");
  if (const TDemesValue* list = top.take("migrations")) {
    if (list->kind != Kind::LIST) fail(*list, "\"migrations\" must be a list");
    for (const TDemesValue& m : list->items) readMigration(m, migrationDefaults, g);
  }
  checkDefaults(pulseDefaults, kPulseDefaults, "the pulse defaults");
  if (const TDemesValue* list = top.take("pulses")) {
    if (list->kind != Kind::LIST) fail(*list, "\"pulses\" must be a list");
    for (const TDemesValue& p : list->items) readPulse(p, pulseDefaults, g);
  }
  // Every known top-level field has been taken by now, so any left is unknown.
  top.done();
  // Pulses ordered by time, largest first, i.e. oldest first; the stable sort keeps equal times in
  // file order.
  std::stable_sort(g.pulses.begin(), g.pulses.end(),
                   [](const TDemesPulse& a, const TDemesPulse& b) { return a.time > b.time; });
  // generation_time stays 1 when absent, which is allowed only with time_units generations.
  if (generationTime)
    g.generationTime = *generationTime;
  else if (g.timeUnits != "generations")
    fail(doc, "time_units are " + g.timeUnits + ": generation_time must be given");
  // Cross-checks run last, on the complete resolved graph.
  validateDemes(g);
  return g;
}

// Works on a copy and divides every time by generation_time; infinite start times stay infinite.
// With time_units years and generation_time 25, a pulse at 1000 moves to 40.
TDemesGraph inGenerations(TDemesGraph g) {
  const double t = g.generationTime;
  // Already in generations with a generation time of 1: nothing to scale.
  if (g.timeUnits == "generations" && t == 1) return g;
  for (TDemesDeme& d : g.demes) {
    d.startTime /= t;
    for (TDemesEpoch& e : d.epochs) e.endTime /= t;
  }
  for (TDemesMigration& m : g.migrations) {
    m.startTime /= t;
    m.endTime /= t;
  }
  for (TDemesPulse& p : g.pulses) p.time /= t;
  g.timeUnits = "generations";
  g.generationTime = 1;
  return g;
}
