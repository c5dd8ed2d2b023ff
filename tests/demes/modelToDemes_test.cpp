// The Demes model of a model file: directions of migrations and pulses,
// starts of demes with their ancestors, growth rates as exponential epochs,
// sizes in individuals, samples in the metadata; and what has no Demes form
// refused with its line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "demes/modelToDemes.h"
#include "model/globals.h"
#include "model/simSettings.h"

namespace {

// A model file's sections as strings: per deme one size and one sample line, plus one growth rate
// when growth is not empty; matrices is the whole text after //matrices.
struct Model {
  std::vector<std::string> sizes, samples, growth;
  std::string matrices = "0";
  std::vector<std::string> events;
};

std::string text(const Model& m) {
  std::string t = "//demes\n" + std::to_string(m.sizes.size()) + "\n//sizes\n";
  for (const std::string& s : m.sizes) t += s + "\n";
  t += "//samples\n";
  for (const std::string& s : m.samples) t += s + "\n";
  t += "//growth\n";
  // An empty growth writes 0 for every deme; otherwise growth needs one entry per size.
  for (size_t d = 0; d < m.sizes.size(); ++d) t += (m.growth.empty() ? "0" : m.growth[d]) + "\n";
  t += "//matrices\n" + m.matrices + "\n//events\n" + std::to_string(m.events.size()) + " events\n";
  for (const std::string& e : m.events) t += e + "\n";
  // Every model ends in the same chromosome and block tail, so line counts in refusal messages
  // depend only on the parts above.
  return t + "//chromosomes\n1 0\n//blocks\n1\n//block\nFREQ 1 0 1e-8\n";
}

// The Demes model, or the message of its refusal.
struct Converted {
  TDemesGraph graph;
  std::string error;
};

// Reads the text with console output off during the read, then converts with a ploidy of 2; a
// TDemesError becomes the message and leaves graph default, so an empty error means the conversion
// succeeded.
Converted convert(const Model& m) {
  const std::string t = text(m), source = "model file \"m.par\"", name = "m.par";
  TSimSettings s;
  TModelLines lines;
  const bool console = consoleOutput;
  consoleOutput = false;
  const int read = readModelWithLines(s, t, source, lines);
  consoleOutput = console;
  EXPECT_EQ(read, 1) << t;
  Converted c;
  try {
    c.graph = modelToDemes(TModelSource{s, lines, t, source, name}, 2);
  } catch (const TDemesError& e) {
    c.error = e.what();
  }
  return c;
}

// A linear scan for the first migration from source into dest, or nullptr when there is none.
const TDemesMigration* migration(const TDemesGraph& g, const std::string& source, const std::string& dest) {
  for (const TDemesMigration& m : g.migrations)
    if (m.source == source && m.dest == dest) return &m;
  return nullptr;
}

TEST(ModelToDemes, SplitWithBackwardMigrationIsForwardMigrationIntoTheLeavingDeme) {
  // Lineages of deme 0 move to deme 1 backward: forward migrants from 1 into 0.
  Model m{{"10000 // A", "4000 // B"}, {"8", "6"}, {}, "1\n//m0\n0 0.001\n0 0", {"2000 1 0 1 1 0 nomig"}};
  const Converted c = convert(m);
  ASSERT_EQ(c.error, "");
  ASSERT_EQ(c.graph.demes.size(), 2u);
  EXPECT_EQ(c.graph.demes[0].name, "A");
  EXPECT_TRUE(std::isinf(c.graph.demes[0].startTime));
  // Sizes in the file count genes: 10000 genes at ploidy 2 give 5000 individuals, and B's 4000
  // give 2000.
  EXPECT_EQ(c.graph.demes[0].epochs[0].startSize, 5000);
  const TDemesDeme& b = c.graph.demes[1];
  EXPECT_EQ(b.name, "B");
  EXPECT_EQ(b.startTime, 2000);
  EXPECT_EQ(b.ancestors, std::vector<std::string>{"A"});
  EXPECT_EQ(b.epochs[0].endSize, 2000);
  ASSERT_EQ(c.graph.migrations.size(), 1u);
  const TDemesMigration* ba = migration(c.graph, "B", "A");
  ASSERT_NE(ba, nullptr);
  EXPECT_EQ(ba->rate, 0.001);
  // The migration begins when B starts, at the split time 2000, and lasts to the present.
  EXPECT_EQ(ba->startTime, 2000);
  EXPECT_EQ(ba->endTime, 0);
}

// Backward, 0.2 of deme0's lineages move to deme1 at 100, so forward deme1 sends a pulse replacing
// a fifth of deme0; the full move at 3000 instead makes deme0 the ancestor of deme1.
TEST(ModelToDemes, SomeLineagesMovedAreAPulseFromTheSinkIntoTheSource) {
  Model m{{"1000", "1000"}, {"4", "4"}, {}, "0", {"100 0 1 0.2 1 keep keep", "3000 1 0 1 1 keep keep"}};
  const Converted c = convert(m);
  ASSERT_EQ(c.error, "");
  ASSERT_EQ(c.graph.pulses.size(), 1u);
  const TDemesPulse& p = c.graph.pulses[0];
  EXPECT_EQ(p.dest, "deme0");
  EXPECT_EQ(p.sources, std::vector<std::string>{"deme1"});
  EXPECT_EQ(p.time, 100);
  EXPECT_EQ(p.proportions, std::vector<double>{0.2});
  EXPECT_EQ(c.graph.deme("deme1")->ancestors, std::vector<std::string>{"deme0"});
}

// At 1000, 0.3 of deme2 goes to deme0 and then all that is left goes to deme1, so deme1's share is
// 1 - 0.3 = 0.7.
TEST(ModelToDemes, MovesOutOfOneDemeAtOneTimeAreItsAncestorsWithProportions) {
  Model m{{"1000", "1000", "1000"}, {"2", "2", "2"}, {}, "0",
          {"1000 2 0 0.3 1 keep keep", "1000 2 1 1 1 keep keep", "5000 1 0 1 1 keep keep"}};
  const Converted c = convert(m);
  ASSERT_EQ(c.error, "");
  const TDemesDeme* d = c.graph.deme("deme2");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ancestors, (std::vector<std::string>{"deme0", "deme1"}));
  ASSERT_EQ(d->proportions.size(), 2u);
  EXPECT_DOUBLE_EQ(d->proportions[0], 0.3);
  EXPECT_DOUBLE_EQ(d->proportions[1], 0.7);
}

TEST(ModelToDemes, GrowthRatesAreExponentialEpochsAndResizesNewEpochs) {
  // r < 0: smaller back in time, an expansion towards the present.
  Model m{{"20000"}, {"10"}, {"-0.001"}, "0", {"1000 0 0 0 1 0 keep", "3000 0 0 0 6000 0 keep absoluteResize"}};
  const Converted c = convert(m);
  ASSERT_EQ(c.error, "");
  const std::vector<TDemesEpoch>& e = c.graph.demes[0].epochs;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2].sizeFunction, "exponential");
  EXPECT_EQ(e[2].endTime, 0);
  EXPECT_EQ(e[2].endSize, 10000);
  // Back from the present, 10000 individuals shrink at 0.001 per generation until the event at
  // 1000 stops growth: 10000 e^(-0.001 x 1000) = 10000 e^-1.
  EXPECT_NEAR(e[2].startSize, 10000 * std::exp(-1.0), 1e-9);
  EXPECT_EQ(e[1].sizeFunction, "constant");
  EXPECT_EQ(e[1].endTime, 1000);
  EXPECT_NEAR(e[1].endSize, 10000 * std::exp(-1.0), 1e-9);
  // Epochs run oldest first; the absolute resize at 3000 to 6000 genes gives 3000 individuals.
  EXPECT_EQ(e[0].endTime, 3000);
  EXPECT_EQ(e[0].startSize, 3000);
}

// Deme1 holds only a sample of 10 genes taken at 5000, the time it joins deme0, so deme1 is
// dropped and its sample is recorded against deme0.
TEST(ModelToDemes, ASampleOfADemeThatOnlyHoldsItIsTheSampleOfItsAncestor) {
  Model m{{"10000", "10000"}, {"10", "10 5000"}, {}, "0", {"5000 1 0 1 1 keep keep"}};
  const Converted c = convert(m);
  ASSERT_EQ(c.error, "");
  ASSERT_EQ(c.graph.demes.size(), 1u);
  const TDemesValue* samples = c.graph.metadata.find("samples");
  ASSERT_NE(samples, nullptr);
  ASSERT_EQ(samples->items.size(), 2u);
  EXPECT_EQ(samples->items[1].find("deme")->text, "deme0");
  EXPECT_EQ(samples->items[1].find("time")->number, 5000);
  EXPECT_EQ(samples->items[1].find("genes")->number, 10);
  EXPECT_EQ(c.graph.metadata.find("ploidy")->number, 2);
}

TEST(ModelToDemes, ADemeReachedAgainAfterItWasEmptiedIsEmptiedByAPulse) {
  // The migration matrix stays in force after the join, as in ms.
  Model m{{"1000", "1000"}, {"4", "4"}, {}, "1\n//m0\n0 0.001\n0.001 0", {"1000 1 0 1 1 keep keep"}};
  const Converted c = convert(m);
  ASSERT_EQ(c.error, "");
  // Migration keeps bringing lineages into deme1 after the join, so deme1 reaches back forever and
  // the join becomes a pulse replacing all of deme1.
  EXPECT_TRUE(std::isinf(c.graph.demes[1].startTime));
  ASSERT_EQ(c.graph.pulses.size(), 1u);
  EXPECT_EQ(c.graph.pulses[0].dest, "deme1");
  EXPECT_EQ(c.graph.pulses[0].proportions, std::vector<double>{1});
  EXPECT_TRUE(std::isinf(migration(c.graph, "deme0", "deme1")->startTime));
}

// A model that must be refused and the words its message must hold.
struct Refusal {
  const char* name;
  Model model;
  std::vector<std::string> words;  // in the message
};

class ModelToDemesRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ModelToDemesRefusal, NamesTheFeatureAndTheLine) {
  const Converted c = convert(GetParam().model);
  for (const std::string& w : GetParam().words) EXPECT_NE(c.error.find(w), std::string::npos) << c.error;
}

// Lines of the built text: the sixth is the first sample with an inbreeding value, the eighth a
// growth rate that, with no event, lasts into the infinite past, and the thirteenth an event
// resizing to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelToDemesRefusal,
    testing::Values(Refusal{"inbreeding", {{"1000"}, {"10 0 0.5"}, {}, "0", {}}, {"line 6", "inbreeding"}},
                    Refusal{"growthForever", {{"1000"}, {"10"}, {"-0.01"}, "0", {}}, {"line 8", "infinite past"}},
                    Refusal{"sizeZero", {{"1000"}, {"10"}, {}, "0", {"50 0 0 0 0 keep keep"}}, {"line 13", "size of 0"}}),
    [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace
