// Reading Demes models without the specification's files: defaults and the
// values resolved from the rest of the model, models refused with the reason
// and the line, and the Demes examples of the repository imported and
// exported back to the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "demes/demesResolve.h"
#include "demesTools.h"
#include "sameModel.h"

namespace {

using namespace demestest;

// Parses and resolves without converting times, so the values keep the model's time_units.
TDemesGraph resolve(const std::string& yaml) { return resolveDemes(loadDemesYaml(yaml)); }

// Returns empty when the model is accepted; only TDemesError is caught, so any other exception
// fails the calling test.
std::string refusal(const std::string& yaml) {
  try {
    resolve(yaml);
  } catch (const TDemesError& e) {
    return e.what();
  }
  return "";
}

TEST(DemesResolve, DefaultsOfTheDemeOverThoseOfTheModelAndSizesFromEarlierEpochs) {
  // A ends its first epoch at 1000 and then grows to 300; B splits from A at 1000, with a change
  // at 500.
  const TDemesGraph g = resolve(
      "time_units: years\ngeneration_time: 25\n"
      "defaults:\n  epoch: {start_size: 100}\n  migration: {rate: 0.01}\n"
      "demes:\n- name: A\n  epochs: [{end_time: 1000}, {end_size: 300}]\n"
      "- name: B\n  defaults: {epoch: {start_size: 50}}\n  ancestors: [A]\n  start_time: 1000\n"
      "  epochs: [{end_time: 500}, {}]\n"
      "migrations:\n- demes: [A, B]\n"
      "pulses:\n- {sources: [A], dest: B, time: 100, proportions: [0.1]}\n"
      "- {sources: [A], dest: B, time: 700, proportions: [0.2]}\n");
  const TDemesDeme& a = g.demes[0];
  ASSERT_EQ(a.epochs.size(), 2u);
  EXPECT_EQ(a.epochs[1].startSize, 100);  // the default, not the earlier epoch's end
  EXPECT_EQ(a.epochs[1].endSize, 300);
  EXPECT_EQ(a.epochs[1].sizeFunction, "exponential");
  const TDemesDeme& b = g.demes[1];
  EXPECT_EQ(b.proportions, std::vector<double>{1});  // its only ancestor
  // B's own default of 50 overrides the model-wide 100.
  EXPECT_EQ(b.epochs[0].startSize, 50);
  // demes: [A, B] gives a symmetric migration, one entry for each direction, starting at 1000,
  // when B begins.
  ASSERT_EQ(g.migrations.size(), 2u);  // both directions
  EXPECT_EQ(g.migrations[0].startTime, 1000);
  EXPECT_EQ(g.migrations[1].source, "B");
  // Pulses come out oldest first, so the one at 700 precedes the one at 100 though it is written
  // after it.
  EXPECT_EQ(g.pulses[0].time, 700);  // the oldest first
  // A generation_time of 25 turns years into generations: 1000 / 25 = 40 and 100 / 25 = 4.
  const TDemesGraph gen = inGenerations(g);
  EXPECT_EQ(gen.demes[1].startTime, 40);
  EXPECT_EQ(gen.pulses[1].time, 4);
}

struct Refused {
  const char* name;
  std::string yaml;
  std::vector<std::string> words;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class DemesRefused : public testing::TestWithParam<Refused> {};

TEST_P(DemesRefused, SaysWhyAndWhere) {
  const std::string message = refusal(GetParam().yaml);
  // An accepted model fails here, so the word checks never run against an empty message.
  ASSERT_FALSE(message.empty());
  // Each expected word must appear somewhere in the message, in any order.
  for (const std::string& w : GetParam().words) EXPECT_NE(message.find(w), std::string::npos) << message;
}

const std::string kDeme = "time_units: generations\ndemes:\n- name: A\n  epochs: [{start_size: 100}]\n";

// The last argument names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemesRefused,
    testing::Values(
        Refused{"unknownField", kDeme + "extra: 1\n", {"line 5", "\"extra\" is no field"}},
        Refused{"sizeAsText", "time_units: generations\ndemes:\n- name: A\n  epochs: [{start_size: \"100\"}]\n",
                {"line 4", "start_size", "number"}},
        Refused{"unknownAncestor", kDeme + "- name: B\n  ancestors: [C]\n  epochs: [{start_size: 1}]\n",
                {"line 5", "ancestor C"}},
        Refused{"startAfterAncestorsEnd",
                "time_units: generations\ndemes:\n- name: A\n  epochs: [{start_size: 100, end_time: 50}]\n"
                "- name: B\n  ancestors: [A]\n  start_time: 10\n  epochs: [{start_size: 1}]\n",
                {"line 5", "does not exist at its start_time 10"}},
        Refused{"yearsWithoutGenerationTime", "time_units: years\n" + kDeme.substr(kDeme.find('\n') + 1),
                {"generation_time"}},
        Refused{"ratesIntoOneDemeAboveOne",
                kDeme + "- name: B\n  epochs: [{start_size: 1}]\n- name: C\n  epochs: [{start_size: 1}]\n"
                        "migrations:\n- {source: B, dest: A, rate: 0.6}\n- {source: C, dest: A, rate: 0.6}\n",
                {"sum to more than 1"}},
        Refused{"repeatedKey", kDeme + "time_units: years\n", {"line 5", "twice"}},
        Refused{"notYaml", "demes: [\n", {"not YAML"}}),
    [](const testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

// The examples of examples/demes, imported with every deme sampled and exported again.
TEST(DemesResolve, TheRepositorysExamplesImportAndExportToTheSameModel) {
  int done = 0;
  for (const auto& e : fs::directory_iterator(fs::path(EXAMPLES_DIR) / "demes")) {
    if (e.path().extension() != ".yaml") continue;
    SCOPED_TRACE(e.path().filename().string());
    Folder f("repo");
    fs::copy_file(e.path(), f / "model.yaml");
    const TDemesGraph original = inGenerations(resolve(readText(e.path().string())));
    // Every deme is sampled so that the import keeps all of them; the re-export is resolved again
    // and compared after mergedEpochs.
    ASSERT_EQ(shell(f, program() + " --from-demes model.yaml --samples " + allDemesSampled(original)), 0)
        << readText(f / "err.txt");
    ASSERT_EQ(shell(f, program() + " -i model.par --to-demes back.yaml"), 0) << readText(f / "err.txt");
    expectSameModel(mergedEpochs(original), resolve(readText(f / "back.yaml")));
    ++done;
  }
  // Exactly four examples are expected, so adding or removing one there means changing this count.
  EXPECT_EQ(done, 4);
}

TEST(DemesResolve, NoFileIsReplacedAndNothingIsWrittenForARefusedModel) {
  Folder f("replace");
  // With m.par already holding known text, the import must fail with status 1, leave "mine\n"
  // intact and say the file was not replaced.
  writeText(f / "m.yaml", kDeme);
  writeText(f / "m.par", "mine\n");
  EXPECT_EQ(shell(f, program() + " --from-demes m.yaml --samples A=4"), 1);
  EXPECT_EQ(readText(f / "m.par"), "mine\n");
  EXPECT_NE(readText(f / "err.txt").find("not replaced"), std::string::npos);
  // The appended defaults belong to deme A; the model is refused naming the selfing rate's value,
  // and no n.par is written.
  writeText(f / "n.yaml", kDeme + "  defaults: {epoch: {selfing_rate: 0.5}}\n");
  EXPECT_EQ(shell(f, program() + " --from-demes n.yaml --samples A=4"), 1);
  EXPECT_NE(readText(f / "err.txt").find("selfing_rate 0.5"), std::string::npos) << readText(f / "err.txt");
  EXPECT_FALSE(fs::exists(f / "n.par"));
}

// A command the user mistypes: status 1, the message names the fault, and no file is written.
TEST(DemesResolve, MistypedCommandsNameTheirFault) {
  const struct {
    const char* args;
    const char* words;
  } cases[] = {
      {"--from-demes missing.yaml --samples A=4", "\"missing.yaml\": No such file or directory"},
      {"--from-demes folder.yaml --samples A=4", "\"folder.yaml\": Is a directory"},
      {"--from-demes m.yaml --samples B=4", "names B, which is no deme of the model (its demes: A)"},
      {"--from-demes m.yaml --samples A=4 --block DNA", "its block line is that of --block"},
      {"-i m.yaml --to-demes o.yaml", "--from-demes makes a model file of it"},
  };
  // Each case gets a Folder holding m.yaml and a folder named folder.yaml, so the missing-file and
  // is-a-directory cases meet real conditions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Folder f("mistyped");
    writeText(f / "m.yaml", kDeme);
    fs::create_directory(f / "folder.yaml");
    EXPECT_EQ(shell(f, program() + " " + c.args), 1);
    EXPECT_NE(readText(f / "err.txt").find(c.words), std::string::npos) << readText(f / "err.txt");
    // Checked for every case, so no command leaves an output, whichever its target would have
    // been.
    EXPECT_FALSE(fs::exists(f / "m.par") || fs::exists(f / "missing.par") || fs::exists(f / "o.yaml"));
  }
}

}  // namespace
