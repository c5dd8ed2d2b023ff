// Times recombining chromosomes on the library: the recorded first tree and,
// per marker, points placed by length and the replay of the tree history.
// One deme of 10000 genes; prints replays, points and markers per second and
// the mean TMRCA at the last marker (theory 2N (1 - 1/n)).
//
// usage: recBench sampleSize markers chromosomes rN [seed]
//   rN: recombination rate per interval times the deme size.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/deme.h"
#include "support/UniqueRandom.h"
#include "model/globals.h"

namespace {

// The single deme's size in genes: main divides rN by it for the rate per interval, and the TMRCA
// theory 2N (1 - 1/n) becomes 20000 (1 - 1/n).
constexpr long demeSize = 10000;

// Empties the list by setting its element count to 0, then adds value, so the list holds value
// alone.
template <class T>
void one(MY_TArrayAsVector<T>& list, T value) {
  list.numElems = 0;
  list.Add(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: recBench sampleSize markers chromosomes rN [seed]\n");
    return 1;
  }
  const int n = std::atoi(argv[1]), markers = std::atoi(argv[2]), chromosomes = std::atoi(argv[3]);
  // Rate per interval from rN: rN 0.5 gives r = 0.5 / 10000 = 5e-5.
  const double r = std::atof(argv[4]) / demeSize;
  const long seed = argc > 5 ? std::atol(argv[5]) : 1;
  // atoi and atof give 0 on text that is no number, so such a count fails these bounds, while such
  // an rN passes as 0.
  if (n < 2 || markers < 1 || chromosomes < 1 || r < 0) {
    std::fprintf(stderr, "recBench: invalid arguments\n");
    return 1;
  }
  consoleOutput = false;
  // One deme: a 1 by 1 migration matrix whose only entry is 0.
  MY_TArrayAsVector<TMigrationMatrix> matrices(1, 10);
  TMigrationMatrix m;
  m.size = 1;
  m.allocate_matrix();
  m.elems[0][0] = 0.0;
  matrices.Add(m);
  MY_TArrayAsVector<long> sizes(1, 10);
  MY_TArrayAsVector<double> rates(1, 10), zeros(1, 10);
  MY_TArrayAsVector<int> samples(1, 10);
  one(sizes, demeSize);
  one(rates, 0.0);
  one(zeros, 0.0);
  one(samples, n);
  MY_TSArrayAsVector<THistoricalEvent> events(1, 10);

  TDemeCollection c;
  c.create_demes(&matrices);
  c.initialize_deme_size(sizes);
  c.initialize_growth_rates(rates);
  c.initialize_events(events);
  c.initialize_samp_size(samples);
  c.initialize_sample_ages(zeros);
  c.initialize_inbreeding_coefficients(zeros);
  c.create_lineagesNoRec(samples, markers);
  TDemeCollection::calcInvNChoose2(n);
  TDemeCollection::iniNumLineages = c.count_all_lineages();
  // The deme size in the continuous-time unit the tree times use.
  c.demes[0].initRelSizeCT = demeSize / TDemeCollection::CTTimeUnit;
  GlobalRandom rng;
  rng.InitializeGenerator(seed);
  c.randomGenerator = &rng;
  c.isRecombining = true;

  long replays = 0, points = 0;
  double tmrca = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (int chrom = 0; chrom < chromosomes; ++chrom) {
    // Chromosomes after the first start from a reset deme state; the first uses the state just
    // built.
    if (chrom > 0) c.reset(sizes, rates);
    if (c.buildFirstTreeForRecCT(chrom) != 1) return 1;
    for (int locus = 1; locus < markers; ++locus) {
      const double length = c.tree.root->calcTreeSizeC();
      // The mean number of points is r times the tree length scaled by CTTimeUnit, as the root
      // time is below: r = 1e-4 over 40000 generations gives a mean of 4.
      const int k = static_cast<int>(rng.PoissonDistributionValue(r * length * TDemeCollection::CTTimeUnit));
      c.tree.locateRecombinationsOnTreeC(k, length, &c);
      // A marker with no point keeps the previous tree, so only markers with points count a
      // replay.
      if (k == 0) continue;
      if (!c.replayTreeWithRecs(sizes, rates, locus)) return 1;
      ++replays;
      points += c.tree.numRecs;
    }
    // Root time after the last marker, converted to generations.
    tmrca += c.tree.root->time * TDemeCollection::CTTimeUnit;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d genes, %d markers, %d chromosomes, rN %.3g: %.3f s\n", n, markers, chromosomes,
              r * demeSize, seconds);
  std::printf("%.0f replays/s, %.0f points/s, %.0f markers/s\n", replays / seconds,
              points / seconds, double(markers) * chromosomes / seconds);
  std::printf("mean TMRCA at the last marker %.1f generations (theory %.1f)\n",
              tmrca / chromosomes, 2.0 * demeSize * (1 - 1.0 / n));
  // Frees the table that calcInvNChoose2 set up.
  TDemeCollection::releaseInvNChoose2();
  return 0;
}
