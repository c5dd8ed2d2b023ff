#pragma once
// Two resolved Demes models describe the same model: demes in the same order
// with the same ancestors, proportions and epochs (times within half a
// generation, as imports round them; sizes within 1e-6), the same
// migrations in any order, the same pulses in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "demes/demesGraph.h"

namespace demestest {

// Every deme of a resolved model sampled at its end time, two genes each.
inline std::string allDemesSampled(const TDemesGraph& g) {
  std::string samples;
  for (const TDemesDeme& d : g.demes)
    samples += (samples.empty() ? "" : ",") + d.name + "=2@" + std::to_string(std::llround(d.endTime()));
  return samples;
}

// Adjacent constant epochs of one size are one epoch.
inline TDemesGraph mergedEpochs(TDemesGraph g) {
  for (TDemesDeme& d : g.demes) {
    std::vector<TDemesEpoch> merged;
    for (const TDemesEpoch& e : d.epochs) {
      const bool same = !merged.empty() && merged.back().sizeFunction == "constant" &&
                        e.sizeFunction == "constant" && merged.back().endSize == e.startSize;
      if (same)
        merged.back().endTime = e.endTime;
      else
        merged.push_back(e);
    }
    d.epochs = merged;
  }
  return g;
}

// What the program cannot simulate, named in the refusal.
inline bool namesWhatCannotBeSimulated(const std::string& err) {
  for (const char* what : {"cannot be simulated", "below one gene", "can never meet"})
    if (err.find(what) != std::string::npos) return true;
  return false;
}

inline void expectSameModel(const TDemesGraph& a, const TDemesGraph& b) {
  auto sameTime = [](double x, double y) { return std::isinf(x) ? std::isinf(y) : std::fabs(x - y) <= 0.5; };
  auto sameSize = [](double x, double y) { return std::fabs(x - y) <= 1e-6 * x; };
  ASSERT_EQ(a.demes.size(), b.demes.size());
  for (size_t k = 0; k < a.demes.size(); ++k) {
    const TDemesDeme &x = a.demes[k], &y = b.demes[k];
    SCOPED_TRACE(x.name);
    EXPECT_EQ(x.name, y.name);
    EXPECT_TRUE(sameTime(x.startTime, y.startTime)) << x.startTime << " " << y.startTime;
    EXPECT_EQ(x.ancestors, y.ancestors);
    ASSERT_EQ(x.proportions.size(), y.proportions.size());
    for (size_t p = 0; p < x.proportions.size(); ++p) EXPECT_NEAR(x.proportions[p], y.proportions[p], 1e-12);
    ASSERT_EQ(x.epochs.size(), y.epochs.size());
    for (size_t e = 0; e < x.epochs.size(); ++e) {
      EXPECT_TRUE(sameTime(x.epochs[e].endTime, y.epochs[e].endTime));
      EXPECT_TRUE(sameSize(x.epochs[e].startSize, y.epochs[e].startSize)) << x.epochs[e].startSize << " " << y.epochs[e].startSize;
      EXPECT_TRUE(sameSize(x.epochs[e].endSize, y.epochs[e].endSize));
      EXPECT_EQ(x.epochs[e].sizeFunction, y.epochs[e].sizeFunction);
    }
  }
  auto key = [](const TDemesMigration& m) { return std::make_tuple(m.source, m.dest, std::llround(m.endTime)); };
  std::vector<TDemesMigration> ma = a.migrations, mb = b.migrations;
  auto order = [&](const TDemesMigration& x, const TDemesMigration& y) { return key(x) < key(y); };
  std::sort(ma.begin(), ma.end(), order);
  std::sort(mb.begin(), mb.end(), order);
  ASSERT_EQ(ma.size(), mb.size());
  for (size_t k = 0; k < ma.size(); ++k) {
    EXPECT_EQ(key(ma[k]), key(mb[k]));
    EXPECT_TRUE(sameTime(ma[k].startTime, mb[k].startTime));
    EXPECT_DOUBLE_EQ(ma[k].rate, mb[k].rate);
  }
  ASSERT_EQ(a.pulses.size(), b.pulses.size());
  for (size_t k = 0; k < a.pulses.size(); ++k) {
    EXPECT_EQ(a.pulses[k].dest, b.pulses[k].dest);
    EXPECT_EQ(a.pulses[k].sources, b.pulses[k].sources);
    EXPECT_TRUE(sameTime(a.pulses[k].time, b.pulses[k].time));
    ASSERT_EQ(a.pulses[k].proportions.size(), b.pulses[k].proportions.size());
    for (size_t p = 0; p < a.pulses[k].proportions.size(); ++p)
      EXPECT_NEAR(a.pulses[k].proportions[p], b.pulses[k].proportions[p], 1e-12);
  }
}

}  // namespace demestest
