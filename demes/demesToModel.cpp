/*
 * Turns a resolved Demes graph, with times in generations, into the text of a model file that is
 * read backward in time, along with rounding notes and the name of each model deme. Import::run
 * first fills demes_ from the epochs, because extra sample demes copy those sizes. It then gathers
 * events from samples, pulses, ancestor starts, epoch changes and migration-matrix switches, and
 * tags each with a whole-generation time and a rank. A stable sort by time and rank fixes the
 * event order. The file is then written from demes_, matrices_ and events_.
 */
#include "demes/demesToModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "demes/demesWriter.h"

namespace {

[[noreturn]] void fail(const std::string& problem) { throw TDemesError(problem); }

std::string num(double v) { return messageNumber(v); }

// One historical event: its time in whole generations, its rank among events at the same time (0
// to 4, as the add* methods and placeSamples assign), and its finished text line.
struct Event {
  long long time;
  int order;  // at one time: samples joining, pulses, starts, epochs, matrices
  std::string line;
};

// One migration matrix indexed by Demes deme; equality lets addMatrices reuse an identical earlier
// matrix instead of adding a new one.
struct Matrix {
  std::vector<std::vector<double>> rates;
  bool operator==(const Matrix& o) const { return rates == o.rates; }
};

// Holds a reference to the graph and appends to its events, matrices and notes without clearing
// them, so each instance serves one run call.
class Import {
 public:
  Import(const TDemesGraph& g, int ploidy) : g_(g), ploidy_(ploidy) {
    // Maps each deme name to its position in g.demes, which is also its model deme number;
    // validateDemes refuses duplicate names, so no entry is overwritten.
    for (size_t i = 0; i < g.demes.size(); ++i) index_[g.demes[i].name] = static_cast<int>(i);
  }
  TDemesImport run(const std::vector<TDemesSample>& samples, const std::string& block, const std::string& yamlName);

 private:
  long long generation(double t);
  long long genes(double individuals, const std::string& deme);
  double growth(const TDemesEpoch& e, double startTime);
  void checkFeatures() const;
  void placeSamples(const std::vector<TDemesSample>& samples);
  void addPulses();
  void addStarts();
  void addEpochs();
  void addMatrices();
  std::string fraction(double p) const { return yamlNumber(p); }

  const TDemesGraph& g_;
  const int ploidy_;
  std::map<std::string, int> index_;
  std::vector<Event> events_;
  std::vector<Matrix> matrices_;
  // Rounding notes as text, possibly repeated; run keeps the first of each.
  std::vector<std::string> roundedTimes_, roundedSizes_;
  // Model demes: the Demes demes, then one per extra sample.
  struct ModelDeme {
    // The deme's name followed by any description; run takes the text before the first space as
    // the deme's name.
    std::string comment;
    // Size in genes at the present, or at the end time of a deme that ends earlier.
    long long size = 0;
    // Growth rate at the present; addEpochs leaves it 0 unless the deme's last epoch reaches time
    // 0.
    double growth = 0;
    // Genes sampled from this deme; 0 for a deme with no sample.
    int genes = 0;
    // Sampling time in generations; run writes it only when nonzero.
    long long age = 0;
  };
  std::vector<ModelDeme> demes_;
};

// Rounds to the nearest whole generation, halves away from zero as std::llround does; a change
// above a relative 1e-9 (of the time, or of 1 for times below 1) is noted, so 12.5 becomes 13 with
// a note while 12.0000000001 becomes 12 silently.
long long Import::generation(double t) {
  const long long r = std::llround(t);
  if (std::fabs(t - static_cast<double>(r)) > 1e-9 * std::max(1.0, std::fabs(t)))
    roundedTimes_.push_back(num(t) + " to " + std::to_string(r));
  return r;
}

// Converts individuals to genes by the ploidy and rounds; below 1 gene is refused, so with ploidy
// 2 a size of 0.4 gives 0.8 and rounds to 1, while 0.2 gives 0.4, rounds to 0 and fails.
long long Import::genes(double individuals, const std::string& deme) {
  const double exact = individuals * ploidy_;
  const long long r = std::llround(exact);
  if (r < 1) fail("deme " + deme + ": a size of " + num(individuals) + " individuals is below one gene");
  if (std::fabs(exact - static_cast<double>(r)) > 1e-9 * exact)
    roundedSizes_.push_back(deme + " " + num(exact) + " to " + std::to_string(r));
  return r;
}

// Per generation, going back in time: the size is multiplied by exp(r t).
double Import::growth(const TDemesEpoch& e, double startTime) {
  // Returning here for constant epochs also keeps an infinite start time, which validation allows
  // only for a constant first epoch, from being rounded.
  if (e.sizeFunction != "exponential" || e.startSize == e.endSize) return 0;
  // The span uses the same rounded times as the events, so the size reached at the rounded start
  // is startSize: startSize 1000, endSize 4000 and 100 generations give r = ln(0.25)/100, about
  // -0.0139.
  const double span = static_cast<double>(std::llround(startTime) - std::llround(e.endTime));
  return std::log(e.startSize / e.endSize) / span;
}

// Refuses, before anything is built, each epoch the simulator cannot run; epoch numbers in the
// messages count from 0.
void Import::checkFeatures() const {
  for (const TDemesDeme& d : g_.demes)
    for (size_t k = 0; k < d.epochs.size(); ++k) {
      const TDemesEpoch& e = d.epochs[k];
      const std::string where = " of deme " + d.name + " (epoch " + std::to_string(k) + ")";
      if (e.sizeFunction != "constant" && e.sizeFunction != "exponential")
        fail("the size_function \"" + e.sizeFunction + "\"" + where +
             " cannot be simulated: sizes are constant or exponential");
      if (e.selfingRate > 0)
        fail("the selfing_rate " + num(e.selfingRate) + where + " cannot be simulated: selfing rates are 0");
      if (e.cloningRate > 0)
        fail("the cloning_rate " + num(e.cloningRate) + where + " cannot be simulated: cloning rates are 0");
    }
}

// Must run after addEpochs, because an older sample of a deme copies that deme's size into its
// holder deme.
void Import::placeSamples(const std::vector<TDemesSample>& samples) {
  // Keyed by deme position, so demes are handled in graph order and holder demes are numbered in
  // that order.
  std::map<int, std::vector<TDemesSample>> byDeme;
  for (const TDemesSample& s : samples) {
    auto it = index_.find(s.deme);
    if (it == index_.end()) {
      std::string known;
      for (const TDemesDeme& d : g_.demes) known += (known.empty() ? "" : ", ") + d.name;
      fail("--samples names " + s.deme + ", which is no deme of the model (its demes: " + known + ")");
    }
    const TDemesDeme& d = g_.demes[it->second];
    // A sample must fall within endTime <= time < startTime of its deme.
    if (!(s.time >= d.endTime() && s.time < d.startTime))
      fail("--samples: deme " + s.deme + " exists from " + num(d.startTime) + " to " + num(d.endTime()) +
           " generations ago, not at " + num(s.time));
    // A deme named twice at one time is refused, which also leaves the sort below with no ties.
    for (const TDemesSample& o : byDeme[it->second])
      if (o.time == s.time) fail("--samples names deme " + s.deme + " twice at " + num(s.time) + " generations");
    byDeme[it->second].push_back(s);
  }
  for (auto& [i, list] : byDeme) {
    std::sort(list.begin(), list.end(), [](const TDemesSample& a, const TDemesSample& b) { return a.time < b.time; });
    // The youngest sample of each deme is taken in the deme itself.
    demes_[i].genes = list[0].genes;
    demes_[i].age = generation(list[0].time);
    // Each older sample gets a holder deme appended after all Demes demes; at its sampling time,
    // an event with rank 0 moves all of the holder's lineages (fraction 1) into the deme before
    // any other event at that time.
    for (size_t k = 1; k < list.size(); ++k) {
      const long long age = generation(list[k].time);
      ModelDeme holder;
      holder.comment = list[k].deme + "_at_" + std::to_string(age) + " (the sample of " + list[k].deme +
                       " taken " + std::to_string(age) + " generations ago, which joins it at once)";
      holder.size = demes_[i].size;
      holder.genes = list[k].genes;
      holder.age = age;
      const int h = static_cast<int>(demes_.size());
      demes_.push_back(holder);
      events_.push_back({age, 0, std::to_string(age) + " " + std::to_string(h) + " " + std::to_string(i) +
                                     " 1 1 keep keep // the sample joins " + list[k].deme});
    }
  }
}

// Forward in time, a pulse replaces proportions of dest by migrants from its
// sources; backward, the lineages of dest move to each source in turn, each
// time a share of those left.
void Import::addPulses() {
  // Pulses come sorted from the oldest and are walked from the last; the stable sort keeps this
  // order among pulses at one time, so backward in time the later-listed pulse acts first.
  for (auto p = g_.pulses.rbegin(); p != g_.pulses.rend(); ++p) {
    const long long t = generation(p->time);
    const int dest = index_.at(p->dest);
    double left = 1;
    for (size_t k = 0; k < p->sources.size(); ++k) {
      // Each source takes its share of the lineages still in dest: proportions 0.2 and 0.3 give
      // fractions 0.2 and 0.3/0.8 = 0.375, which leaves 0.8 × 0.625 = 0.5 in dest. The cap at 1
      // keeps a rounding excess from producing a fraction above 1.
      const double q = std::min(1.0, p->proportions[k] / left);
      left -= p->proportions[k];
      // In the line, dest is the event's source and the Demes source is its sink, because lineages
      // move from dest backward.
      events_.push_back({t, 1, std::to_string(t) + " " + std::to_string(dest) + " " +
                                   std::to_string(index_.at(p->sources[k])) + " " + fraction(q) +
                                   " 1 keep keep // pulse from " + p->sources[k] + " into " + p->dest});
    }
  }
}

// A deme starts from its ancestors: backward, all its lineages move to them.
void Import::addStarts() {
  // Start events rank 2, after joining samples and pulses at the same time.
  for (size_t i = 0; i < g_.demes.size(); ++i) {
    const TDemesDeme& d = g_.demes[i];
    if (d.ancestors.empty()) continue;
    const long long t = generation(d.startTime);
    double left = 1;
    for (size_t k = 0; k < d.ancestors.size(); ++k) {
      const bool last = k + 1 == d.ancestors.size();
      // The last ancestor always takes fraction 1, so no lineage stays behind even when the
      // proportions sum to 1 only within rounding; ancestors A 0.5 and B 0.5 give fractions 0.5
      // and 1.
      const double q = last ? 1.0 : std::min(1.0, d.proportions[k] / left);
      left -= d.proportions[k];
      events_.push_back({t, 2, std::to_string(t) + " " + std::to_string(i) + " " +
                                   std::to_string(index_.at(d.ancestors[k])) + " " + fraction(q) +
                                   " 1 keep keep // " + d.name + " starts from " + d.ancestors[k]});
    }
  }
}

// From the youngest epoch back: at the end time of each older epoch its size
// and growth rate take over; a deme that ends before the present holds no
// lineage, at its last size, until then.
void Import::addEpochs() {
  // Also sets each deme's size, present growth rate and comment, which placeSamples and run read.
  for (size_t i = 0; i < g_.demes.size(); ++i) {
    const TDemesDeme& d = g_.demes[i];
    // Source and sink are both the deme itself, with 0 migrants: these events change only its size
    // and growth.
    const std::string sink = std::to_string(i) + " " + std::to_string(i);
    const size_t n = d.epochs.size();
    std::vector<double> rates(n);
    // Each epoch's rate covers its own span, starting at the previous epoch's end time, or at the
    // deme's start time for the first epoch.
    for (size_t k = 0; k < n; ++k) rates[k] = growth(d.epochs[k], k == 0 ? d.startTime : d.epochs[k - 1].endTime);
    const TDemesEpoch& last = d.epochs.back();
    demes_[i].size = genes(last.endSize, d.name);
    // A deme that ends before the present keeps growth 0 until its end time, where an event sets
    // its last epoch's rate if that rate is nonzero.
    demes_[i].growth = last.endTime == 0 ? rates[n - 1] : 0;
    demes_[i].comment = d.name + (d.description.empty() ? "" : " (" + d.description + ")");
    if (last.endTime > 0 && rates[n - 1] != 0) {
      const long long t = generation(last.endTime);
      events_.push_back({t, 3, std::to_string(t) + " " + sink + " 0 1 " + yamlNumber(rates[n - 1]) +
                                   " keep // " + d.name + ": growth of its last epoch"});
    }
    // k runs from n-2 down to 0, so a one-epoch deme gets no such event; an older epoch needs one
    // only when its end size or its rate differs from the younger epoch's.
    for (size_t k = n - 1; k-- > 0;) {
      const TDemesEpoch &older = d.epochs[k], &younger = d.epochs[k + 1];
      const bool sameSize = older.endSize == younger.startSize;
      if (sameSize && rates[k] == rates[k + 1]) continue;
      const long long t = generation(older.endTime);
      // When the sizes meet, the size field is 1 with no absoluteResize and only the rate changes;
      // otherwise the older end size in genes is set with absoluteResize.
      const std::string size = sameSize ? "1" : std::to_string(genes(older.endSize, d.name));
      events_.push_back({t, 3, std::to_string(t) + " " + sink + " 0 " + size + " " + yamlNumber(rates[k]) +
                                   " keep" + (sameSize ? "" : " absoluteResize") + " // " + d.name +
                                   ": epoch " + std::to_string(k)});
    }
  }
}

// Entry [i][j] of a matrix: lineages of deme i moving to deme j per
// generation backward in time, the rate of the migration from j into i.
void Import::addMatrices() {
  // Cuts time at 0 and at each rounded finite start and end of a migration into intervals
  // [bounds[b], bounds[b+1]), the last of which reaches infinity; one migration from 100 to 50
  // gives bounds 0, 50 and 100.
  std::vector<long long> bounds{0};
  for (const TDemesMigration& m : g_.migrations) {
    if (!std::isinf(m.startTime)) bounds.push_back(generation(m.startTime));
    bounds.push_back(generation(m.endTime));
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  const size_t n = g_.demes.size();
  int current = -1;
  for (size_t b = 0; b < bounds.size(); ++b) {
    const long long from = bounds[b];
    const double to = b + 1 < bounds.size() ? static_cast<double>(bounds[b + 1]) : INFINITY;
    Matrix m{std::vector<std::vector<double>>(n, std::vector<double>(n, 0.0))};
    // A migration counts only in the intervals it covers fully; because the bounds include its own
    // rounded times, it covers whole intervals only. An infinite start_time reaches the last
    // interval.
    for (const TDemesMigration& mig : g_.migrations) {
      const double start = std::isinf(mig.startTime) ? INFINITY : static_cast<double>(std::llround(mig.startTime));
      if (std::llround(mig.endTime) <= from && start >= to)
        m.rates[index_.at(mig.dest)][index_.at(mig.source)] += mig.rate;
    }
    // An identical earlier matrix is reused: in the example, [0,50) is zero matrix 0, [50,100) is
    // matrix 1 with an event at 50, and [100, infinity) is zero again, so an event at 100 switches
    // back to matrix 0.
    auto found = std::find(matrices_.begin(), matrices_.end(), m);
    const int k = static_cast<int>(found - matrices_.begin());
    if (found == matrices_.end()) matrices_.push_back(m);
    // The first interval starts at the present and always yields matrix 0, so it needs no event;
    // later intervals get one only when the matrix changes.
    if (k != current && b > 0)
      events_.push_back({from, 4, std::to_string(from) + " 0 0 0 1 keep " + std::to_string(k) +
                                      " // migration matrix " + std::to_string(k) + " from here on"});
    current = k;
  }
}

TDemesImport Import::run(const std::vector<TDemesSample>& samples, const std::string& block,
                         const std::string& yamlName) {
  // The call order matters: addEpochs must precede placeSamples for the holder sizes, and every
  // event must be gathered before the sort.
  checkFeatures();
  demes_.assign(g_.demes.size(), ModelDeme());
  addEpochs();
  placeSamples(samples);
  addPulses();
  addStarts();
  addMatrices();
  // Ties in time are broken by rank; stable_sort keeps the insertion order within one rank, and
  // with it the pulse order set in addPulses.
  std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
    return a.time != b.time ? a.time < b.time : a.order < b.order;
  });
  // A single all-zero matrix is written as no matrix at all; no event then switches matrices,
  // since only one exists.
  const bool noMigration = matrices_.size() == 1 && std::all_of(matrices_[0].rates.begin(), matrices_[0].rates.end(),
                                                               [](const std::vector<double>& r) {
                                                                 return std::all_of(r.begin(), r.end(),
                                                                                    [](double x) { return x == 0; });
                                                               });
  std::ostringstream out;
  out << "//Demes model \"" << yamlName << "\": sizes in genes (" << ploidy_
      << " per individual), times in generations\n";
  out << "//Number of demes\n" << demes_.size() << "\n";
  out << "//Deme sizes in genes (at the present, or at the end time of a deme that ends before it)\n";
  for (const ModelDeme& d : demes_) out << d.size << " // " << d.comment << "\n";
  out << "//Sample sizes in genes, then the sampling time in generations\n";
  for (const ModelDeme& d : demes_) {
    out << d.genes;
    if (d.age != 0) out << " " << d.age;
    out << "\n";
  }
  out << "//Growth rates per generation (going back in time the size is multiplied by exp(r t))\n";
  for (const ModelDeme& d : demes_) out << yamlNumber(d.growth) << "\n";
  out << "//Number of migration matrices\n" << (noMigration ? 0 : matrices_.size()) << "\n";
  if (!noMigration)
    for (size_t k = 0; k < matrices_.size(); ++k) {
      out << "//Migration matrix " << k << ": row i, column j: lineages of deme i moving to deme j per generation\n";
      for (size_t i = 0; i < demes_.size(); ++i) {
        for (size_t j = 0; j < demes_.size(); ++j) {
          // Holder demes take no part in migration: their rows and columns are written as zeros.
          const double r = i < g_.demes.size() && j < g_.demes.size() ? matrices_[k].rates[i][j] : 0;
          out << (j ? " " : "") << yamlNumber(r);
        }
        out << "\n";
      }
    }
  out << "//Historical events: time, source, sink, migrants, new size, new growth rate, migration matrix\n";
  out << events_.size() << " historical event" << (events_.size() == 1 ? "" : "s") << "\n";
  for (const Event& e : events_) out << e.line << "\n";
  out << "//Number of independent chromosomes\n1 0\n";
  out << "//Per chromosome: number of blocks\n1\n";
  out << "//Per block: data type, loci, recombination rate, mutation rate\n" << block << "\n";
  // Builds at most two notes, one for times and one for sizes, each listing every distinct
  // rounding once in the order first met; a kind with no rounding gives no note.
  std::vector<std::string> notes;
  for (auto [list, what] : {std::make_pair(&roundedTimes_, "times rounded to whole generations: "),
                            std::make_pair(&roundedSizes_, "sizes rounded to whole genes: ")}) {
    std::vector<std::string> seen;
    std::string note = what;
    for (const std::string& r : *list) {
      if (std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
      note += (seen.empty() ? "" : ", ") + r;
      seen.push_back(r);
    }
    if (!seen.empty()) notes.push_back(note);
  }
  std::vector<std::string> names;
  // A holder's name is the part ending in _at_ and its sampling age.
  for (const ModelDeme& d : demes_) names.push_back(d.comment.substr(0, d.comment.find(' ')));
  return {out.str(), notes, names};
}

}  // namespace

// Splits at commas; an empty name, a count that is not a whole number from 1 to 1000000, or a time
// that is negative, NaN or infinite refuses the whole list.
std::vector<TDemesSample> parseDemesSamples(const std::string& text) {
  std::vector<TDemesSample> out;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    const size_t eq = item.find('=');
    const std::string bad = "--samples: \"" + item + "\" is not name=genes or name=genes@generations";
    if (eq == std::string::npos || eq == 0) fail(bad);
    TDemesSample s;
    s.deme = item.substr(0, eq);
    const std::string rest = item.substr(eq + 1);
    const size_t at = rest.find('@');
    // Without @, at is npos, so the whole rest is the count and the time stays 0, the present.
    const std::string count = rest.substr(0, at);
    char* end = nullptr;
    const long genes = std::strtol(count.c_str(), &end, 10);
    // *end must be the terminating null, so trailing text such as 5x is refused.
    if (count.empty() || *end != '\0' || genes < 1 || genes > 1000000) fail(bad + " (genes: a whole number from 1)");
    s.genes = static_cast<int>(genes);
    if (at != std::string::npos) {
      const std::string time = rest.substr(at + 1);
      s.time = std::strtod(time.c_str(), &end);
      // !(s.time >= 0) catches NaN as well.
      if (time.empty() || *end != '\0' || !(s.time >= 0) || std::isinf(s.time))
        fail(bad + " (the sampling time: generations ago, 0 or more)");
    }
    out.push_back(s);
  }
  // Empty text yields no item and is refused.
  if (out.empty()) fail("--samples names no sample");
  return out;
}

TDemesImport demesToModel(const TDemesGraph& g, const std::vector<TDemesSample>& samples,
                          const std::string& blockLine, int ploidy, const std::string& yamlName) {
  // The temporary Import refers to g only for this single run call.
  return Import(g, ploidy).run(samples, blockLine, yamlName);
}
