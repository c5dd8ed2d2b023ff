#include "demes/modelToDemes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>

#include "demes/demesWriter.h"
#include "model/simSettings.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Backward in time a deme first holds no lineage (IDLE) until lineages reach
// it, holds them (LIVE) and, once an event has moved all of them away, is
// empty for good (DEAD). Forward in time that is a deme which starts from its
// ancestors at the time it is emptied and exists until the time it is reached.
enum class State { IDLE, LIVE, DEAD };

// The size and growth rate of a deme from `time` on, back to the next segment.
struct Segment {
  double time;
  double size;  // genes
  double growth;
};

struct Move {
  int sink;
  double fraction;
};

struct Track {
  State state = State::IDLE;
  double liveFrom = 0;
  double death = kInf;
  int deathLine = 0;
  double size = 0;  // genes at sizeTime
  double sizeTime = 0;
  double growth = 0;
  int sizeLine = 0;    // the line that set the size
  int growthLine = 0;  // the line that set the growth rate
  std::vector<Segment> segments;
  std::vector<Move> ancestors;  // proportions of the whole deme
};

struct Sample {
  int deme;
  int genes;
  double time;
};

// The migration regime from `from` on: a matrix index, or -1 for none.
struct Regime {
  double from;
  int matrix;
};

struct TimedEvent {
  THistoricalEvent event;
  int line;
};

// Lineages reach a deme after an event moved all of them away: that event is
// a pulse of proportion 1 into the deme, which goes on, rather than its start.
struct ReachedAgain {
  int deme;
};

std::string generations(double t) { return messageNumber(t) + " generations"; }

// Proportions of the whole from moves of fractions of what is left.
std::vector<Move> combine(const std::vector<Move>& moves) {
  std::vector<Move> out;
  double left = 1;
  for (const Move& m : moves) {
    const double p = left * std::min(1.0, m.fraction);
    left -= p;
    if (!(p > 0)) continue;
    auto same = std::find_if(out.begin(), out.end(), [&](const Move& o) { return o.sink == m.sink; });
    if (same != out.end())
      same->fraction += p;
    else
      out.push_back({m.sink, p});
  }
  return out;
}

class Sweep {
 public:
  Sweep(const TModelSource& m, int ploidy, const std::vector<char>& continues)
      : m_(m), s_(m.settings), ploidy_(ploidy), continues_(continues) {}
  TDemesGraph run();

 private:
  [[noreturn]] void fail(int line, const std::string& problem) const {
    throw TDemesError("Cannot write " + m_.source + " as a Demes model: line " +
                      std::to_string(line) + ": " + problem);
  }
  std::string deme(int i) const { return "deme " + std::to_string(i) + " (" + names_[i] + ")"; }
  void start();
  std::vector<TimedEvent> sortedEvents() const;
  void advance(int i, double t);
  void makeLive(int i, double t);
  void apply(const TimedEvent& e, double t);
  void moveLineages(const THistoricalEvent& e, int line, double t);
  void flush(double t);
  void closeGroup(double t, const std::vector<Segment>& before);
  void closure(double t);
  TDemesGraph build() const;
  std::vector<int> demeOrder(const std::vector<char>& kept) const;
  TDemesDeme demeOf(int i) const;
  void addMigrations(TDemesGraph& g, const std::vector<char>& kept) const;
  TDemesValue metadata(const std::vector<char>& kept) const;

  const TModelSource& m_;
  const TSimSettings& s_;
  const int ploidy_;
  const std::vector<char>& continues_;  // per deme: emptied by pulses, never started
  int n_ = 0;
  std::vector<std::string> names_;
  std::vector<Track> d_;
  std::vector<std::vector<std::vector<double>>> matrices_;
  int matrix_ = 0;
  bool migrationOn_ = true;
  std::vector<Regime> regimes_;
  int pendingDeme_ = -1;  // moves out of one deme at the current time, not yet a pulse
  std::vector<Move> pending_;
  std::vector<TDemesPulse> pulses_;  // in the order the model applies them (backward)
  std::vector<Sample> samples_;
};

void Sweep::start() {
  n_ = s_.numDemes;
  names_ = demeNamesOf(m_.text, m_.lines);
  d_.assign(n_, Track());
  for (int m = 0; m < s_.migrationMatrices.numElems; ++m) {
    const TMigrationMatrix& mm = s_.migrationMatrices[m];
    std::vector<std::vector<double>> rows(n_, std::vector<double>(n_, 0.0));
    for (int i = 0; i < n_ && i < mm.size; ++i)
      for (int j = 0; j < n_ && j < mm.size; ++j)
        rows[i][j] = mm.elems[i][j] / TDemeCollection::CTTimeUnit;
    matrices_.push_back(rows);
  }
}


std::vector<TimedEvent> Sweep::sortedEvents() const {
  // Activation events of ancient samples first, then the event lines; sorted
  // by time with equal times in this order, as the model reader sorts them.
  std::vector<TimedEvent> events;
  for (int i = 0; i < n_; ++i) {
    if (s_.sampleAges[i] == 0 || s_.sampleSizes[i] == 0) continue;
    THistoricalEvent e;
    e.time = static_cast<int64_t>(s_.sampleAges[i]);
    e.source = e.sink = i;
    e.newSize = 1;
    e.keepGrowthRate = e.keepMigMatrix = true;
    e.activateLineages = true;
    events.push_back({e, m_.lines.samples[i]});
  }
  for (const auto& [e, line] : m_.lines.events) events.push_back({e, line});
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.event.time < b.event.time; });
  return events;
}

void Sweep::advance(int i, double t) {
  Track& d = d_[i];
  if (d.growth != 0 && t != d.sizeTime) d.size *= std::exp(d.growth * (t - d.sizeTime));
  d.sizeTime = t;
}

void Sweep::makeLive(int i, double t) {
  d_[i].state = State::LIVE;
  d_[i].liveFrom = t;
}

void Sweep::flush(double t) {
  if (pendingDeme_ >= 0 && !pending_.empty()) {
    TDemesPulse p;
    p.dest = names_[pendingDeme_];
    p.time = t;
    for (const Move& m : combine(pending_)) {
      p.sources.push_back(names_[m.sink]);
      p.proportions.push_back(m.fraction);
    }
    pulses_.push_back(p);
  }
  pendingDeme_ = -1;
  pending_.clear();
}

// The lineage part of an event: a fraction of the source's lineages moves to
// the sink. Moves out of one deme at one time make one pulse, or, when the
// last moves all that is left, the deme's ancestors.
void Sweep::moveLineages(const THistoricalEvent& e, int line, double t) {
  const int source = e.source, sink = e.sink;
  if (source != pendingDeme_) flush(t);
  if (source == sink || e.migrants <= 0 || d_[source].state != State::LIVE) return;
  if (d_[sink].state == State::DEAD) throw ReachedAgain{sink};
  if (d_[sink].state == State::IDLE) makeLive(sink, t);
  pendingDeme_ = source;
  pending_.push_back({sink, e.migrants});
  if (e.migrants < 1 || continues_[source]) return;
  Track& d = d_[source];
  d.ancestors = combine(pending_);
  d.state = State::DEAD;
  d.death = t;
  d.deathLine = line;
  pendingDeme_ = -1;
  pending_.clear();
}

void Sweep::apply(const TimedEvent& te, double t) {
  const THistoricalEvent& e = te.event;
  if (e.activateLineages) {
    flush(t);
    Track& d = d_[e.source];
    if (d.state == State::DEAD) throw ReachedAgain{e.source};
    if (d.state == State::IDLE) makeLive(e.source, t);
    return;
  }
  moveLineages(e, te.line, t);
  Track& sink = d_[e.sink];
  advance(e.sink, t);
  const double size = e.absoluteSize ? e.newSize : sink.size * e.newSize;
  if (size != sink.size) sink.sizeLine = te.line;
  sink.size = size;
  if (!e.keepGrowthRate) {
    if (e.newGrowthRate != sink.growth) sink.growthLine = te.line;
    sink.growth = e.newGrowthRate;
  }
  if (!e.keepMigMatrix) matrix_ = e.newMigMatrix;
  if (e.noMigration) migrationOn_ = false;
}

// Demes that lineages reach by migration from demes that hold lineages hold
// lineages too; a deme emptied for good cannot be reached again.
void Sweep::closure(double t) {
  if (!migrationOn_) return;
  const auto& M = matrices_[matrix_];
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < n_; ++i) {
      if (d_[i].state != State::LIVE) continue;
      for (int j = 0; j < n_; ++j) {
        if (j == i || !(M[i][j] > 0)) continue;
        if (d_[j].state == State::DEAD) throw ReachedAgain{j};
        if (d_[j].state == State::IDLE) {
          makeLive(j, t);
          changed = true;
        }
      }
    }
  }
}

// After the events of one time: the migration regime, and a new epoch for
// every deme that holds lineages and whose size or growth rate changed.
void Sweep::closeGroup(double t, const std::vector<Segment>& before) {
  flush(t);
  closure(t);
  const int matrix = migrationOn_ ? matrix_ : -1;
  if (!regimes_.empty() && regimes_.back().from == t)
    regimes_.back() = {t, matrix};
  else if (regimes_.empty() || regimes_.back().matrix != matrix)
    regimes_.push_back({t, matrix});
  for (int i = 0; i < n_; ++i) {
    Track& d = d_[i];
    if (d.state != State::LIVE) continue;
    const bool fresh = d.segments.empty();
    if (!fresh && d.size == before[i].size && d.growth == before[i].growth) continue;
    if (!(d.size >= 1))
      fail(d.sizeLine, deme(i) + " has a size of " + messageNumber(d.size) +
                           " genes from " + generations(t) +
                           " on while it holds lineages: Demes sizes are positive");
    if (!fresh && d.segments.back().time == t)
      d.segments.back() = {t, d.size, d.growth};
    else
      d.segments.push_back({t, d.size, d.growth});
  }
}

TDemesGraph Sweep::run() {
  start();
  for (int i = 0; i < n_; ++i) {
    Track& d = d_[i];
    d.size = static_cast<double>(s_.demeSizes[i]);
    d.growth = s_.growthRates[i];
    d.sizeLine = m_.lines.demeSizes[i];
    d.growthLine = m_.lines.growthRates[i];
    if (s_.inbreedingCoefs[i] > 0)
      fail(m_.lines.samples[i], "the inbreeding coefficient of " + deme(i) +
                                    " has no Demes form (Demes models have no samples)");
    if (s_.sampleSizes[i] > 0) samples_.push_back({i, s_.sampleSizes[i], s_.sampleAges[i]});
    if (s_.sampleSizes[i] > 0 && s_.sampleAges[i] == 0) makeLive(i, 0);
  }
  std::vector<Segment> before(n_, Segment{0, 0, 0});
  closeGroup(0, before);
  const std::vector<TimedEvent> events = sortedEvents();
  for (size_t k = 0; k < events.size();) {
    const double t = static_cast<double>(events[k].event.time);
    for (int i = 0; i < n_; ++i) {
      advance(i, t);
      before[i] = {t, d_[i].size, d_[i].growth};
    }
    for (; k < events.size() && static_cast<double>(events[k].event.time) == t; ++k) apply(events[k], t);
    closeGroup(t, before);
  }
  for (int i = 0; i < n_; ++i)
    if (d_[i].state == State::LIVE && d_[i].growth != 0)
      fail(d_[i].growthLine, deme(i) + " keeps the growth rate " + messageNumber(d_[i].growth) +
                                 " into the infinite past: Demes needs a constant size before the "
                                 "oldest event (add an event that sets its growth rate to 0)");
  return build();
}

// Ancestors before their descendants, otherwise in the model's order.
std::vector<int> Sweep::demeOrder(const std::vector<char>& kept) const {
  std::vector<int> order;
  std::vector<char> placed(n_, 0);
  for (bool progress = true; progress;) {
    progress = false;
    for (int i = 0; i < n_; ++i) {
      if (!kept[i] || placed[i]) continue;
      bool ready = true;
      for (const Move& a : d_[i].ancestors) ready = ready && (placed[a.sink] || !kept[a.sink]);
      if (!ready) continue;
      placed[i] = 1;
      order.push_back(i);
      progress = true;
      break;
    }
  }
  return order;
}

TDemesDeme Sweep::demeOf(int i) const {
  const Track& d = d_[i];
  TDemesDeme out;
  out.name = names_[i];
  out.startTime = d.death;
  for (const Move& a : d.ancestors) {
    out.ancestors.push_back(names_[a.sink]);
    out.proportions.push_back(a.fraction);
  }
  for (size_t k = d.segments.size(); k-- > 0;) {
    const Segment& seg = d.segments[k];
    const double older = k + 1 < d.segments.size() ? d.segments[k + 1].time : d.death;
    TDemesEpoch e;
    e.endTime = seg.time;
    e.endSize = seg.size / ploidy_;
    e.startSize = seg.growth == 0 ? e.endSize : seg.size * std::exp(seg.growth * (older - seg.time)) / ploidy_;
    e.sizeFunction = seg.growth == 0 ? "constant" : "exponential";
    out.epochs.push_back(e);
  }
  return out;
}

// Matrix entry [i][j], lineages of deme i moving to deme j backward in time,
// is forward in time migration from j (source) into i (dest), while deme i
// holds lineages and the matrix is in force; equal rates of one pair in
// adjacent intervals make one migration.
void Sweep::addMigrations(TDemesGraph& g, const std::vector<char>& kept) const {
  std::vector<std::vector<int>> last(n_, std::vector<int>(n_, -1));
  for (size_t r = 0; r < regimes_.size(); ++r) {
    if (regimes_[r].matrix < 0) continue;
    const double from = regimes_[r].from;
    const double to = r + 1 < regimes_.size() ? regimes_[r + 1].from : kInf;
    const auto& M = matrices_[regimes_[r].matrix];
    for (int i = 0; i < n_; ++i) {
      if (!kept[i]) continue;
      const double end = std::max(from, d_[i].liveFrom), start = std::min(to, d_[i].death);
      if (!(start > end)) continue;
      for (int j = 0; j < n_; ++j) {
        if (j == i || !(M[i][j] > 0)) continue;
        const int k = last[i][j];
        if (k >= 0 && g.migrations[k].startTime == end && g.migrations[k].rate == M[i][j]) {
          g.migrations[k].startTime = start;
          continue;
        }
        last[i][j] = static_cast<int>(g.migrations.size());
        g.migrations.push_back({names_[j], names_[i], start, end, M[i][j]});
      }
    }
  }
}

TDemesValue Sweep::metadata(const std::vector<char>& kept) const {
  const auto number = TDemesValue::numberOf;
  const auto text = TDemesValue::textOf;
  TDemesValue list{TDemesValue::Kind::LIST};
  for (const Sample& sample : samples_) {
    int i = sample.deme;
    // A deme that exists only at the time of its sample holds a sample of its ancestor.
    while (!kept[i] && d_[i].ancestors.size() == 1) i = d_[i].ancestors[0].sink;
    TDemesValue entry{TDemesValue::Kind::MAP};
    entry.members.push_back({"deme", text(names_[i])});
    entry.members.push_back({"genes", number(sample.genes)});
    entry.members.push_back({"time", number(sample.time)});
    list.items.push_back(entry);
  }
  TDemesValue meta{TDemesValue::Kind::MAP};
  meta.members.push_back({"ploidy", number(ploidy_)});
  meta.members.push_back({"samples", list});
  return meta;
}

TDemesGraph Sweep::build() const {
  std::vector<char> kept(n_, 0);
  for (int i = 0; i < n_; ++i) {
    const Track& d = d_[i];
    const bool instant = d.state == State::DEAD && d.liveFrom == d.death;
    if (instant && d.ancestors.size() != 1)
      fail(d.deathLine, deme(i) + " holds lineages only at " + generations(d.death) +
                            " and moves them to several demes: Demes has no deme without a "
                            "time span");
    kept[i] = d.state != State::IDLE && !instant;
  }
  TDemesGraph g;
  g.description = "Converted from " + m_.fileName + ": times in generations, sizes in " +
                  "individuals (genes / " + std::to_string(ploidy_) + ")";
  for (int i : demeOrder(kept)) g.demes.push_back(demeOf(i));
  addMigrations(g, kept);
  for (size_t k = pulses_.size(); k-- > 0;) g.pulses.push_back(pulses_[k]);
  g.metadata = metadata(kept);
  try {
    validateDemes(g);
  } catch (const TDemesError& e) {
    throw TDemesError("Cannot write " + m_.source + " as a Demes model: " + e.what());
  }
  return g;
}

}  // namespace

std::vector<std::string> demeNamesOf(const std::string& text, const TModelLines& lines) {
  std::vector<std::string> lineTexts;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lineTexts.push_back(l);
  std::vector<std::string> names;
  for (size_t i = 0; i < lines.demeSizes.size(); ++i) {
    std::string name;
    const int line = lines.demeSizes[i];
    if (line >= 1 && line <= static_cast<int>(lineTexts.size())) {
      const std::string& l = lineTexts[line - 1];
      const size_t c = l.find("//");
      if (c != std::string::npos) std::istringstream(l.substr(c + 2)) >> name;
    }
    bool ok = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char ch : name) ok = ok && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
    ok = ok && std::find(names.begin(), names.end(), name) == names.end();
    if (!ok) name = "deme" + std::to_string(i);
    while (std::find(names.begin(), names.end(), name) != names.end()) name += "_";
    names.push_back(name);
  }
  return names;
}

TDemesGraph modelToDemes(const TModelSource& model, int ploidy) {
  std::vector<char> continues(model.settings.numDemes, 0);
  for (;;) {
    try {
      return Sweep(model, ploidy, continues).run();
    } catch (const ReachedAgain& r) {
      continues[r.deme] = 1;
    }
  }
}
