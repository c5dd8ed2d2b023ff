/*
 * Checks a resolved Demes graph against the model's rules and throws TDemesError at the first rule
 * broken. validateDemes walks the demes in order: it checks each deme's ancestors against the
 * demes listed before it, then checks the deme's own fields through validateDeme. It then checks
 * pulses, each migration, overlaps between migrations of one pair, and the sum of rates into each
 * deme over every interval. Demes are looked up by name through TDemesGraph::deme.
 */
#include <cmath>
#include <map>
#include <set>

#include "demes/demesGraph.h"
#include "demes/demesWriter.h"

namespace {

// Allowed excess over 1 for sums of pulse proportions and of migration rates into one deme.
constexpr double kEpsilon = 1e-6;

std::string num(double v) { return messageNumber(v); }

[[noreturn]] void fail(const std::string& problem) { throw TDemesError(problem); }

// A deme exists over (start_time, end_time]: older than end_time, not older
// than start_time... in Demes' words, times t with end_time <= t < start_time.
bool existsAt(const TDemesDeme& d, double t) { return d.startTime > t && t >= d.endTime(); }

void validateDeme(const TDemesDeme& d) {
  if (d.epochs.empty()) fail("deme " + d.name + " has no epoch");
  if (d.proportions.size() != d.ancestors.size())
    fail("deme " + d.name + ": proportions and ancestors differ in length");
  if (!d.ancestors.empty()) {
    double sum = 0;
    for (double p : d.proportions) sum += p;
    // Ancestor proportions must sum to 1 within a relative 1e-9.
    if (std::fabs(sum - 1) > 1e-9 * std::max(1.0, std::fabs(sum)))
      fail("deme " + d.name + ": the proportions of its ancestors sum to " + num(sum) + ", not 1");
  }
  if (std::set<std::string>(d.ancestors.begin(), d.ancestors.end()).size() != d.ancestors.size())
    fail("deme " + d.name + " names an ancestor twice");
  if (std::isinf(d.startTime) != d.ancestors.empty())
    fail("deme " + d.name + (d.ancestors.empty() ? " has a finite start_time but no ancestors"
                                                  : " has ancestors but an infinite start_time"));
  // End times must fall strictly from the start time: with start_time 100, epochs ending at 50 and
  // then 0 pass, while 50 then 50 fail; NaN fails too, because the comparison is false.
  double last = d.startTime;
  for (const TDemesEpoch& e : d.epochs) {
    if (!(e.endTime < last))
      fail("deme " + d.name + ": the end_time of its epochs must decrease, and be below its start_time");
    last = e.endTime;
    if (e.sizeFunction != "constant" && e.sizeFunction != "exponential" && e.sizeFunction != "linear")
      fail("deme " + d.name + ": unknown size_function \"" + e.sizeFunction + "\"");
    if (e.sizeFunction == "constant" && e.startSize != e.endSize)
      fail("deme " + d.name + ": a constant epoch with start_size " + num(e.startSize) +
           " and end_size " + num(e.endSize));
    // Written as !(x > 0) so that NaN sizes fail as well.
    if (!(e.startSize > 0) || !(e.endSize > 0) || std::isinf(e.startSize) || std::isinf(e.endSize))
      fail("deme " + d.name + ": epoch sizes must be positive and finite");
  }
  // With no start, the first epoch has no span to grow over, so it must be constant.
  if (std::isinf(d.startTime) && d.epochs.front().startSize != d.epochs.front().endSize)
    fail("deme " + d.name + ": the size of its first epoch must be constant, as it has no start");
}

}  // namespace

// Linear search; returns the first deme with that name, or nullptr.
const TDemesDeme* TDemesGraph::deme(const std::string& name) const {
  for (const TDemesDeme& d : demes)
    if (d.name == name) return &d;
  return nullptr;
}

void validateDemes(const TDemesGraph& g) {
  if (g.demes.empty()) fail("the model has no deme");
  if (g.timeUnits == "generations" && g.generationTime != 1)
    fail("time_units are generations but generation_time is " + num(g.generationTime) + ", not 1");
  std::set<std::string> seen;
  for (const TDemesDeme& d : g.demes) {
    // The name enters seen before the ancestor loop, so the self-ancestor check must come first,
    // because the deme's own name would pass the seen check.
    if (!seen.insert(d.name).second) fail("two demes are named " + d.name);
    for (const std::string& a : d.ancestors) {
      if (a == d.name) fail("deme " + d.name + " is its own ancestor");
      // An ancestor listed earlier has already passed validateDeme, so g.deme(a) is not null and
      // its epochs exist when existsAt reads its end time.
      if (!seen.count(a)) fail("deme " + d.name + ": ancestor " + a + " is not a deme listed before it");
      if (!existsAt(*g.deme(a), d.startTime))
        fail("deme " + d.name + ": its ancestor " + a + " does not exist at its start_time " +
             num(d.startTime));
    }
    validateDeme(d);
  }
  for (const TDemesPulse& p : g.pulses) {
    const std::string at = "the pulse into " + p.dest + " at time " + num(p.time);
    if (p.sources.empty()) fail(at + " has no source");
    if (p.sources.size() != p.proportions.size()) fail(at + ": sources and proportions differ in length");
    if (std::set<std::string>(p.sources.begin(), p.sources.end()).size() != p.sources.size())
      fail(at + " names a source twice");
    const TDemesDeme* dest = g.deme(p.dest);
    if (!dest) fail(at + ": " + p.dest + " is no deme");
    double sum = 0;
    for (size_t k = 0; k < p.sources.size(); ++k) {
      if (p.sources[k] == p.dest) fail(at + " has its destination among its sources");
      const TDemesDeme* s = g.deme(p.sources[k]);
      if (!s) fail(at + ": " + p.sources[k] + " is no deme");
      if (!existsAt(*s, p.time)) fail(at + ": source " + s->name + " does not exist at that time");
      if (!(p.proportions[k] > 0 && p.proportions[k] <= 1))
        fail(at + ": a proportion must be above 0 and at most 1");
      sum += p.proportions[k];
    }
    // The destination must exist over endTime < time <= startTime, unlike the sources, which are
    // checked with existsAt.
    if (!(dest->startTime >= p.time && p.time > dest->endTime()))
      fail(at + ": " + p.dest + " does not exist at that time");
    if (sum > 1 + kEpsilon) fail(at + ": its proportions sum to more than 1");
  }
  for (const TDemesMigration& m : g.migrations) {
    const std::string what = "the migration from " + m.source + " to " + m.dest;
    if (!(m.startTime > m.endTime)) fail(what + ": start_time must be above end_time");
    if (m.source == m.dest) fail(what + " goes from a deme to itself");
    for (const std::string& name : {m.source, m.dest}) {
      const TDemesDeme* d = g.deme(name);
      if (!d) fail(what + ": " + name + " is no deme");
      // The migration interval must lie within [end_time, start_time] of both demes.
      if (!(m.startTime <= d->startTime && m.endTime >= d->endTime()))
        fail(what + ": its time interval is not within the time " + name + " exists");
    }
    if (!(m.rate >= 0 && m.rate <= 1)) fail(what + ": its rate must be between 0 and 1");
  }
  for (size_t a = 0; a < g.migrations.size(); ++a)
    for (size_t b = a + 1; b < g.migrations.size(); ++b) {
      const TDemesMigration &x = g.migrations[a], &y = g.migrations[b];
      // They are apart when one ends at or after the other starts: migrations over 100 to 50 and
      // 50 to 0 share only the bound 50 and pass.
      if (x.source == y.source && x.dest == y.dest &&
          !(x.endTime >= y.startTime || y.endTime >= x.startTime))
        fail("two migrations from " + x.source + " to " + x.dest + " overlap in time");
    }
  // The rates into one deme sum to at most 1 in every interval.
  std::set<double> bounds;
  for (const TDemesMigration& m : g.migrations) {
    if (!std::isinf(m.startTime)) bounds.insert(m.startTime);
    bounds.insert(m.endTime);
  }
  double upper = INFINITY;
  // Walks the bounds from the oldest; each interval runs from lower up to the previous bound
  // (infinity at first), and the rates of overlapping migrations are summed per destination, so
  // rates 0.6 and 0.5 into one deme sum to 1.1 and fail.
  for (auto it = bounds.rbegin(); it != bounds.rend(); ++it) {
    const double lower = *it;
    std::map<std::string, double> into;
    for (const TDemesMigration& m : g.migrations)
      if (!(m.endTime >= upper || lower >= m.startTime) && (into[m.dest] += m.rate) > 1 + kEpsilon)
        fail("the migration rates into " + m.dest + " sum to more than 1 between times " + num(lower) +
             " and " + num(upper));
    upper = lower;
  }
}
