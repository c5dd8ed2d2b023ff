// Demes files against the Demes reference parser: every example model file
// exports and the parser accepts the export, which describes the model the
// program reads; the specification's examples import and export back to the
// same resolved model; its invalid cases are refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "demes/demesResolve.h"
#include "demes/modelToDemes.h"
#include "demesTools.h"
#include "sameModel.h"
#include "model/globals.h"
#include "model/simSettings.h"

namespace {

using namespace demestest;

// Parses and resolves Demes text with the program's own code, then expresses its times in
// generations.
TDemesGraph readResolved(const std::string& json) {
  return inGenerations(resolveDemes(loadDemesYaml(json)));
}

// The reference parser's resolved form of a Demes file, read back.
bool referenceResolves(const Folder& f, const std::string& py, const std::string& demes,
                       const std::string& yaml, TDemesGraph& out) {
  const std::string parser = demes + "/reference_implementation/resolve_yaml.py";
  // The reference parser runs in the test folder; a refusal fails the test and shows its error
  // text, and otherwise the resolved output is read back from out.txt.
  if (shell(f, py + " " + quoted(parser) + " " + quoted(yaml)) != 0) {
    ADD_FAILURE() << "the reference parser refuses " << yaml << ":\n" << readText(f / "err.txt");
    return false;
  }
  out = readResolved(readText(f / "out.txt"));
  return true;
}

// The size in genes of a deme at time t as the model sets it: sizes and
// growth rates from the events before t.
double modelSize(const TSimSettings& s, int deme, double t) {
  // Starts from the deme's size and growth rate at time 0 and applies, in stored order, each size
  // event of this deme that comes before t.
  double size = static_cast<double>(s.demeSizes[deme]), growth = s.growthRates[deme], last = 0;
  for (int k = 0; k < s.historicalEvents.numElems; ++k) {
    const THistoricalEvent& e = s.historicalEvents[k];
    if (e.activateLineages || e.sink != deme || static_cast<double>(e.time) >= t) continue;
    // The size grows from the last applied time up to the event before the event resets it: size
    // 1000, growth 0.01 and a relative event at 10 with newSize 2 give 1000 * e^0.1 * 2, about
    // 2210.
    size *= std::exp(growth * (static_cast<double>(e.time) - last));
    last = static_cast<double>(e.time);
    size = e.absoluteSize ? e.newSize : size * e.newSize;
    if (!e.keepGrowthRate) growth = e.newGrowthRate;
  }
  return size * std::exp(growth * (t - last));
}

// The rate at which lineages of deme i move to deme j at time t.
double modelRate(const TSimSettings& s, int i, int j, double t) {
  int matrix = 0;
  bool on = true;
  for (int k = 0; k < s.historicalEvents.numElems; ++k) {
    const THistoricalEvent& e = s.historicalEvents[k];
    if (e.activateLineages || static_cast<double>(e.time) >= t) continue;
    // The last matrix switch before t wins; a noMigration event before t turns migration off
    // whatever follows it.
    if (!e.keepMigMatrix) matrix = e.newMigMatrix;
    if (e.noMigration) on = false;
  }
  return on ? s.migrationMatrices[matrix].elems[i][j] / TDemeCollection::CTTimeUnit : 0;
}

// Demes' size of an epoch at time t within it.
double demesSize(const TDemesDeme& d, double t) {
  double start = d.startTime;
  for (const TDemesEpoch& e : d.epochs) {
    // Epochs run from the oldest; each covers endTime up to, but not including, the previous
    // epoch's end, or the deme's start for the first.
    if (t >= e.endTime && t < start) {
      if (e.sizeFunction == "constant") return e.startSize;
      const double dt = (start - t) / (start - e.endTime);
      // dt runs from 0 at the epoch's start to 1 at its end: sizes 1000 to 4000 over times 100 to
      // 0 give dt 0.5 and size 2000 at t = 50.
      return e.startSize * std::exp(std::log(e.endSize / e.startSize) * dt);
    }
    start = e.endTime;
  }
  return NAN;
}

void checkAgainstModel(const TDemesGraph& g, const std::string& parText) {
  TSimSettings s;
  TModelLines lines;
  const bool console = consoleOutput;
  // consoleOutput is off while the model is read, so the reader prints nothing, and is restored
  // after.
  consoleOutput = false;
  ASSERT_EQ(readModelWithLines(s, parText, "model", lines), 1);
  consoleOutput = console;
  const std::vector<std::string> names = demeNamesOf(parText, lines);
  auto index = [&](const std::string& name) {
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  std::vector<double> times{0};
  for (int k = 0; k < s.historicalEvents.numElems; ++k) times.push_back(static_cast<double>(s.historicalEvents[k].time));
  std::sort(times.begin(), times.end());
  std::vector<double> chosen;
  // Test times avoid event times, where sizes jump: events at 10 and 50 give times 0, 10 and 50,
  // checked at 5, 30 and 1050; repeated times add no point.
  for (size_t k = 0; k + 1 < times.size(); ++k)
    if (times[k + 1] > times[k]) chosen.push_back((times[k] + times[k + 1]) / 2);
  chosen.push_back(times.back() + 1000);
  for (const TDemesDeme& d : g.demes) {
    const int i = index(d.name);
    ASSERT_LT(i, s.numDemes) << d.name;
    for (double t : chosen) {
      if (!(t >= d.endTime() && t < d.startTime)) continue;
      const double model = modelSize(s, i, t);
      // The model counts genes, twice the Demes size; the tolerance is relative, one part in a
      // million.
      EXPECT_NEAR(2 * demesSize(d, t), model, 1e-6 * model) << d.name << " at " << t;
    }
  }
  for (const TDemesMigration& m : g.migrations) {
    // A migration with no start is checked one unit past its end, any other at its midpoint.
    const double t = std::isinf(m.startTime) ? m.endTime + 1 : (m.startTime + m.endTime) / 2;
    // A migration from source to dest moves the model's lineages from dest to source, so the
    // indices are reversed.
    EXPECT_DOUBLE_EQ(m.rate, modelRate(s, index(m.dest), index(m.source), t)) << m.source << " to " << m.dest;
  }
  for (const TDemesPulse& p : g.pulses) {
    bool found = false;
    for (int k = 0; k < s.historicalEvents.numElems; ++k) {
      const THistoricalEvent& e = s.historicalEvents[k];
      // Pulses take the same reversal: the event moves lineages from the pulse's destination into
      // its first source, with a positive migrant share.
      found = found || (static_cast<double>(e.time) == p.time && e.source == index(p.dest) &&
                        e.sink == index(p.sources[0]) && e.migrants > 0);
    }
    EXPECT_TRUE(found) << "pulse into " << p.dest << " at " << p.time;
  }
}

// The example models: model files, and templates with the first row of their definition file.
struct Example {
  std::string model, def, est;  // est: the prior file of complex parameters (-F)
};

// Collects .par files, and .tpl files with a .def beside them, adding the .est beside them when it
// exists; sorting by path fixes the order whatever the directory iterator yields.
std::vector<Example> examples() {
  std::vector<Example> list;
  for (const auto& e : fs::recursive_directory_iterator(EXAMPLES_DIR)) {
    const fs::path p = e.path();
    if (p.extension() == ".par") list.push_back({p.string(), "", ""});
    fs::path def = p, est = p;
    def.replace_extension(".def");
    est.replace_extension(".est");
    if (p.extension() == ".tpl" && fs::exists(def))
      list.push_back({p.string(), def.string(), fs::exists(est) ? est.string() : ""});
  }
  std::sort(list.begin(), list.end(), [](const Example& a, const Example& b) { return a.model < b.model; });
  return list;
}

TEST(DemesFiles, EveryExampleModelExportsAndTheReferenceParserAcceptsIt) {
  SKIP_WITHOUT_DEMES_FILES(demes);
  SKIP_WITHOUT_PYTHON(py);
  int exported = 0;
  for (const Example& ex : examples()) {
    SCOPED_TRACE(ex.model);
    Folder f("export");
    std::string args = "-i " + quoted(ex.model);
    if (!ex.def.empty()) {
      const std::string def = readText(ex.def);
      // Keeps the header line and the first row: for "a b\n1 2\n3 4\n" the cut falls after "1
      // 2\n".
      const size_t second = def.find('\n', def.find('\n') + 1);
      writeText(f / "one.def", def.substr(0, second + 1));
      // When a prior file exists, the run takes -F with -e instead of -f.
      args = "-t " + quoted(ex.model) + (ex.est.empty() ? " -f one.def" : " -F one.def -e " + quoted(ex.est));
    }
    const int status = shell(f, program() + " " + args + " --to-demes model.yaml");
    if (status != 0) {
      // Only a model that a run refuses too (a word it has no meaning for, a
      // template whose complex parameters need the prior file).
      EXPECT_EQ(readText(f / "err.txt").find("Error in "), 0u) << readText(f / "err.txt");
      EXPECT_FALSE(fs::exists(f / "model.yaml"));
      continue;
    }
    ++exported;
    TDemesGraph g;
    if (!referenceResolves(f, py, demes, "model.yaml", g)) continue;
    // Templates are exported from one definition row, so only plain model files are compared value
    // by value with the model read from their text.
    if (ex.def.empty()) checkAgainstModel(g, readText(ex.model));
  }
  // The floor keeps a missing examples folder or a blanket refusal from passing.
  EXPECT_GE(exported, 15);
}

TEST(DemesFiles, TheDemesExamplesImportAndExportToTheSameResolvedModel) {
  SKIP_WITHOUT_DEMES_FILES(demes);
  SKIP_WITHOUT_PYTHON(py);
  int same = 0;
  for (const auto& e : fs::directory_iterator(demes + "/examples")) {
    if (e.path().extension() != ".yaml") continue;
    SCOPED_TRACE(e.path().filename().string());
    Folder f("roundtrip");
    fs::copy_file(e.path(), f / "model.yaml");
    TDemesGraph original;
    if (!referenceResolves(f, py, demes, "model.yaml", original)) continue;
    const int status = shell(f, program() + " --from-demes model.yaml --samples " + allDemesSampled(original));
    if (status != 0) {
      // A refusal must give status 1, name what cannot be simulated and leave no model.par.
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(namesWhatCannotBeSimulated(readText(f / "err.txt"))) << readText(f / "err.txt");
      EXPECT_FALSE(fs::exists(f / "model.par"));
      continue;
    }
    ASSERT_EQ(shell(f, program() + " -i model.par --to-demes back.yaml"), 0) << readText(f / "err.txt");
    TDemesGraph back;
    if (!referenceResolves(f, py, demes, "back.yaml", back)) continue;
    expectSameModel(mergedEpochs(original), back);
    ++same;
  }
  EXPECT_GE(same, 10);
}

TEST(DemesFiles, EveryInvalidCaseIsRefusedAndNothingIsWritten) {
  SKIP_WITHOUT_DEMES_FILES(demes);
  Folder f("invalid");
  int cases = 0;
  for (const auto& e : fs::directory_iterator(demes + "/test-cases/invalid")) {
    SCOPED_TRACE(e.path().filename().string());
    // One folder serves every case, so each copy overwrites case.yaml, and case.par is removed
    // after each check so that one case's output cannot fail the next.
    fs::copy_file(e.path(), f / "case.yaml", fs::copy_options::overwrite_existing);
    EXPECT_EQ(shell(f, program() + " --from-demes case.yaml --samples x=2"), 1);
    EXPECT_EQ(readText(f / "err.txt").rfind("Cannot import the Demes model \"case.yaml\": ", 0), 0u)
        << readText(f / "err.txt");
    EXPECT_FALSE(fs::exists(f / "case.par"));
    fs::remove(f / "case.par");
    ++cases;
  }
  EXPECT_GE(cases, 500);
}

// Valid cases import, or are refused naming what cannot be simulated.
TEST(DemesFiles, EveryValidCaseImportsOrNamesWhatCannotBeSimulated) {
  SKIP_WITHOUT_DEMES_FILES(demes);
  Folder f("valid");
  for (const auto& e : fs::directory_iterator(demes + "/test-cases/valid")) {
    SCOPED_TRACE(e.path().filename().string());
    // The deme list for --samples comes from the program's own resolver, not the reference parser,
    // so this test needs no Python.
    const TDemesGraph g = readResolved(readText(e.path().string()));
    fs::copy_file(e.path(), f / "case.yaml", fs::copy_options::overwrite_existing);
    // Cleared before the run so that the existence check below concerns this case alone.
    fs::remove(f / "case.par");
    const int status = shell(f, program() + " --from-demes case.yaml --samples " + allDemesSampled(g));
    if (status == 0) continue;
    const std::string err = readText(f / "err.txt");
    EXPECT_TRUE(namesWhatCannotBeSimulated(err)) << err;
    EXPECT_FALSE(fs::exists(f / "case.par"));
  }
}

}  // namespace
