// An event whose new size is absolute gives the sink that many genes,
// whatever size it had reached: mean TMRCA of two genes against the
// coalescent, E[T] = integral over t of P(no coalescence by t).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "coalModel.h"

namespace {

THistoricalEvent absoluteResize(long time, int source, int sink, double migrants, double genes) {
  THistoricalEvent e = makeEvent(time, source, sink, migrants, genes, 0.0, false);
  e.absoluteSize = true;
  return e;
}

// Mean TMRCA of two genes in one deme whose coalescence rate before the event
// at T has the integral rate(t) from 0 to t, and whose size is M from T on.
double pairMean(double T, double M, const std::function<double(double)>& integral) {
  const int steps = 20000;  // Simpson's rule on [0, T]
  double sum = 0.0;
  for (int k = 0; k <= steps; ++k) {
    const double w = (k == 0 || k == steps) ? 1 : (k % 2 ? 4 : 2);
    sum += w * std::exp(-integral(T * k / steps));
  }
  return sum * T / (3.0 * steps) + std::exp(-integral(T)) * M;
}

TEST(AbsoluteResize, TwoGenesCoalesceUnderTheSizeGiven) {
  const double N = 1000, T = 100;
  const double r = 0.002;  // growth: N exp(r t) genes t generations back
  const auto constant = [&](double t) { return t / N; };
  const auto growing = [&](double t) { return (1 - std::exp(-r * t)) / (r * N); };
  struct Case {
    const char* name;
    std::vector<double> growth;
    double genes;
    double expected;
  } cases[] = {
      // The one-deme model of 1000 genes resized to 1000 genes: no change.
      {"to its own size", {}, 1000, N},
      {"to five times its size", {}, 5000, pairMean(T, 5000, constant)},
      // The growth before the event does not change the size after it.
      {"after growth, to its first size", {r}, 1000, pairMean(T, 1000, growing)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDesc desc{{1000}, {2}, c.growth};
    desc.events = {absoluteResize(100, 0, 0, 0.0, c.genes)};
    CoalModel model(desc, 71);
    const MeanSE tmrca = tmrcaOfTrees(model, 40000);
    EXPECT_NEAR(tmrca.mean(), c.expected, 5 * tmrca.se());
  }
}

// Two isolated demes joined at generation 500 into an ancestral deme of 3000
// genes, whatever the size of deme 0: E[T between] = 500 + 3000.
TEST(AbsoluteResize, SplitIntoAnAncestralDemeOfTheSizeGiven) {
  ModelDesc desc{{1000, 4000}, {1, 1}};
  desc.events = {absoluteResize(500, 1, 0, 1.0, 3000)};
  CoalModel model(desc, 73);
  const MeanSE tmrca = tmrcaOfTrees(model, 20000);
  EXPECT_NEAR(tmrca.mean(), 500 + 3000, 5 * tmrca.se());
}

}  // namespace
