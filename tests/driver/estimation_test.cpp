// Parameter estimation (-M) run by the program: the files it leaves, their
// independence from the number of threads, the recovery of known parameter
// values, and the estimations that must stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runFolder.h"
#include "outputs/fileIdentity.h"

namespace {

using Args = std::vector<std::string>;

Args splitEstimation(const std::string& threads) {
  return {"-t", "split.tpl", "-e", "split.est", "-n", "2000", "-d", "-M", "0.01", "-l", "1",
          "-L", "2", "-r", "3", "-q", "-c", threads};
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

// The model of examples/oneDeme (copied into f) as a template: its deme size
// the parameter size, and one event line in place of none.
std::string oneDemeTemplate(const RunFolder& f, const std::string& size, const std::string& event) {
  std::string model = f.read("oneDeme.par");
  model.replace(model.find("\n10000\n"), 7, "\n" + size + "\n");
  model.replace(model.find("0 historical event"), 18, "1 historical event\n" + event);
  return model;
}

TEST(Estimation, FilesDoNotDependOnTheNumberOfThreads) {
  std::map<std::string, std::string> first;
  for (const char* threads : {"1", "4"}) {
    RunFolder f("estimation_threads");
    f.copyExample("splitTemplate");
    const RunOutput r = f.run(splitEstimation(threads));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(countOf(r.out, "\nEstimating model parameters using 12 batches and "), 1);
    EXPECT_EQ(countOf(r.out, "\nEstimation of parameters by conditional maximization via Brent "
                             "algorithm\n"),
              1);
    EXPECT_EQ(countOf(r.out, "\nIter "), 2);
    EXPECT_EQ(countOf(r.out, "\nIteration "), 0);
    std::map<std::string, std::string> files;
    for (const char* name : {"split/split.brent_lhoods", "split/split.bestlhoods",
                             "split/split_maxL.par"})
      files[name] = f.read(name);
    const std::vector<std::string> rows = linesOf(files["split/split.brent_lhoods"]);
    ASSERT_EQ(rows.size(), 6u);  // header, 2 cycles x 2 parameters, empty line
    EXPECT_EQ(rows[0], "Param#\tNPOP1\tTSPLIT\tMaxEstLhood\tMaxObsLhood\tDAFLHood_1");
    EXPECT_EQ(rows[1].rfind("0\t", 0), 0u);
    EXPECT_EQ(rows[2].rfind("1\t", 0), 0u);
    EXPECT_EQ(fieldsOf(rows[4]).size(), 4u);
    EXPECT_EQ(rows[5], "");
    const std::vector<std::string> best = linesOf(files["split/split.bestlhoods"]);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0], "NPOP1\tTSPLIT\tMaxEstLhood\tMaxObsLhood");
    const std::vector<std::string> values = fieldsOf(best[1]);
    ASSERT_EQ(values.size(), 4u);
    // The model file of the best values holds them.
    EXPECT_NE(files["split/split_maxL.par"].find("\n" + values[0] + "\n"), std::string::npos);
    EXPECT_NE(files["split/split_maxL.par"].find("\n" + values[1] + " 1 0 1 1 0 nomig"),
              std::string::npos);
    // The best likelihood is one of the rows, and no better than the observation itself.
    EXPECT_NE(files["split/split.brent_lhoods"].find(values[0] + "\t" + values[1] + "\t" +
                                                     values[2].substr(0, values[2].size() - 1)),
              std::string::npos);
    EXPECT_LT(std::stod(values[2]), std::stod(values[3]));
    if (first.empty()) first = files;
    EXPECT_EQ(files, first) << threads;
  }
}

TEST(Estimation, SeveralEstimationsShareTheirTables) {
  RunFolder f("estimation_several");
  f.copyExample("splitTemplate");
  Args args = splitEstimation("2");
  args.insert(args.end(), {"-E", "2"});
  const RunOutput r = f.run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countOf(r.out, "\nEstimating model parameters using "), 1);
  const std::vector<std::string> best = linesOf(f.read("split/split.bestlhoods"));
  ASSERT_EQ(best.size(), 3u);  // one header, one line per estimation
  EXPECT_EQ(best[0], "NPOP1\tTSPLIT\tMaxEstLhood\tMaxObsLhood");
  EXPECT_EQ(countOf(f.read("split/split.brent_lhoods"), "Param#\t"), 2);
  EXPECT_EQ(linesOf(f.read("split/split.brent_lhoods")).size(), 12u);
}

// With several estimations the files of best values (model file, rescaling
// factor, expected spectra) are those of the highest line of the table of
// best values, not of the last estimation. Seed 5 gives its highest line
// first, seed 7 second; the first estimation of -E 3 is the one -E 1 makes
// with the same seed, so with seed 5 the files equal those of -E 1.
struct BestOfSeveral {
  const char* seed;
  size_t bestLine;  // of the table, the header being line 0
};

class EstimationBestOfSeveral : public testing::TestWithParam<BestOfSeveral> {};

TEST_P(EstimationBestOfSeveral, FilesOfBestValuesFollowTheHighestLine) {
  const auto estimations = [](const char* seed, const char* numEst) {
    return Args{"-t", "split.tpl", "-e", "split.est", "-n", "1000", "-d", "-M", "0.01", "-l", "1",
                "-L", "2", "-q", "-c", "2", "-r", seed, "-E", numEst};
  };
  const std::string prior =
      "[PARAMETERS]\n1 NPOP1 unif 1000 10000 reference\n1 TSPLIT unif 500 5000\n";
  const std::vector<std::string> bestFiles = {"split/split_maxL.par", "split/split_maxL.rsf",
                                              "split/split_jointDAFpop1_0.txt"};
  RunFolder f("estimation_best_of_several");
  f.copyExample("splitTemplate");
  f.write("split.est", prior);
  const RunOutput r = f.run(estimations(GetParam().seed, "3"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = linesOf(f.read("split/split.bestlhoods"));
  ASSERT_EQ(lines.size(), 4u);
  size_t best = 1;
  for (size_t i = 2; i < lines.size(); ++i)
    if (std::stod(fieldsOf(lines[i]).at(3)) > std::stod(fieldsOf(lines[best]).at(3))) best = i;
  ASSERT_EQ(best, GetParam().bestLine) << "the seed no longer gives the case tested";
  const std::vector<std::string> values = fieldsOf(lines[best]);
  const std::string model = f.read("split/split_maxL.par");
  EXPECT_NE(model.find("\n" + values[0] + "\n"), std::string::npos) << model;
  EXPECT_NE(model.find("\n" + values[1] + " 1 0 1 1 0 nomig"), std::string::npos) << model;
  EXPECT_EQ(linesOf(f.read("split/split_maxL.rsf")).at(1), values[2]);
  if (best != 1) return;
  RunFolder one("estimation_best_of_one");
  one.copyExample("splitTemplate");
  one.write("split.est", prior);
  ASSERT_EQ(one.run(estimations(GetParam().seed, "1")).status, 0);
  for (const std::string& name : bestFiles) EXPECT_EQ(f.read(name), one.read(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Estimation, EstimationBestOfSeveral,
                         testing::Values(BestOfSeveral{"5", 1}, BestOfSeveral{"7", 2}),
                         [](const testing::TestParamInfo<BestOfSeveral>& info) {
                           return std::string("BestLine") + std::to_string(info.param.bestLine);
                         });

// The tree files of an estimation are opened where every other run opens
// them, although the estimation starts its outputs inside the output folder.
TEST(Estimation, TreeFilesAreWrittenInTheOutputFolder) {
  RunFolder f("estimation_trees");
  f.copyExample("splitTemplate");
  Args args = splitEstimation("1");
  args.insert(args.end(), {"-T", "-L", "1"});
  const RunOutput r = f.run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"split/split_1_true_trees.trees", "split/split_1_mut_trees.trees"})
    EXPECT_EQ(f.read(name).rfind("#NEXUS", 0), 0u) << name;
}

// Cycles use n, n + 5000, then the cap; reference parameters are searched in
// the first -l cycles only, after which monomorphic sites are dropped and the
// rescaling factor is written.
TEST(Estimation, CyclesRaiseTheSimulationsAndDropReferenceParameters) {
  RunFolder f("estimation_cycles");
  f.copyExample("splitTemplate");
  f.write("split.est", "[PARAMETERS]\n1 NPOP1 unif 1000 10000 reference\n"
                       "1 TSPLIT unif 500 5000\n");
  const RunOutput r = f.run({"-t", "split.tpl", "-e", "split.est", "-n", "1000", "-N", "8500",
                             "-d", "-M", "0.01", "-l", "2", "-L", "4", "-r", "5", "-c", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countOf(r.out, "\n1000 simulations per lhood estimation\n"), 1);
  EXPECT_EQ(countOf(r.out, "\n6000 simulations per lhood estimation\n"), 1);
  EXPECT_EQ(countOf(r.out, "\n8500 simulations per lhood estimation\n"), 2);
  const std::vector<std::string> rows = linesOf(f.read("split/split.brent_lhoods"));
  ASSERT_EQ(rows.size(), 1u + 2 + 2 + 1 + 1 + 1);
  EXPECT_EQ(rows[0],
            "Param#\tNPOP1\tTSPLIT\tRescaling_Factor\tMaxEstLhood\tMaxObsLhood\tDAFLHood_1");
  for (int i : {5, 6}) EXPECT_EQ(rows[i].rfind("1\t", 0), 0u) << rows[i];  // TSPLIT only
  const std::vector<std::string> rsf = linesOf(f.read("split/split_maxL.rsf"));
  ASSERT_EQ(rsf.size(), 2u);
  EXPECT_EQ(rsf[0], "Rescale_Factor");
  EXPECT_GT(std::stod(rsf[1]), 0.0);
  const std::vector<std::string> best = linesOf(f.read("split/split.bestlhoods"));
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(fieldsOf(best[1])[2], rsf[1]);
}

// One sampled deme: the rescaling factor matches the model to the observed
// number of polymorphic sites. The spectrum comes from 10000 genes; the size
// of the reference parameter is fixed at 1000, so the factor is about 10.
TEST(Estimation, RescalingFactorOfOneSampledDeme) {
  RunFolder f("estimation_rescale_one_deme");
  f.copyExample("oneDeme");
  f.write("one.tpl", oneDemeTemplate(f, "NPOP", "TCH 0 0 0 1 0 0"));
  f.write("one_DAFpop0.obs", f.read("oneDeme_DAFpop0.obs"));
  f.write("one.est", "[PARAMETERS]\n1 NPOP unif 1000 1000 reference\n1 TCH unif 100 1000\n");
  const RunOutput r = f.run({"-t", "one.tpl", "-e", "one.est", "-n", "2000", "-d", "-M", "-l",
                             "1", "-L", "2", "-r", "1", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rsf = linesOf(f.read("one/one_maxL.rsf"));
  ASSERT_EQ(rsf.size(), 2u);
  EXPECT_NEAR(std::stod(rsf[1]), 10.0, 0.7);  // five standard errors of 2000 genealogies
}

// An observed spectrum of zeros: the likelihood is flat, and the search of a
// time whose prior starts at 0 wanders to 0, where its tolerance shrinks to
// nothing. It stops at its best point after its last evaluation, with a
// warning naming the parameter and the cycle, and the estimation goes on to
// the next parameter and ends with its best values.
TEST(Estimation, ASearchThatDoesNotConvergeEndsAtItsBestPoint) {
  RunFolder f("estimation_flat");
  f.copyExample("oneDeme");
  f.write("flat.tpl", oneDemeTemplate(f, "NPOP", "TEV 0 0 0 2 0 0"));
  f.write("flat.est", "[PARAMETERS]\n0 TEV unif 0 100000\n1 NPOP unif 1000 10000\n");
  f.write("flat_MSFS.obs", "1 observations. No. of demes and sample sizes are on next line\n"
                           "1\t10\n0 0 0 0 0 0 0 0 0 0 0\n");
  const RunOutput r = f.run({"-t", "flat.tpl", "-e", "flat.est", "-n500", "-M", "-l1", "-L1",
                             "-s0", "-u", "--msfs", "-q", "-r", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Warning: the search of parameter TEV in cycle 1 did not converge after "
                       "100 evaluations; it stops at its best point so far (TEV = "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(", lhood = 0) and the estimation goes on\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  const std::vector<std::string> rows = linesOf(f.read("flat/flat.brent_lhoods"));
  ASSERT_EQ(rows.size(), 4u);  // header, the rows of TEV and NPOP, end
  const std::vector<std::string> best = fieldsOf(linesOf(f.read("flat/flat.bestlhoods"))[1]);
  EXPECT_EQ(best[0], fieldsOf(rows[2])[1]);
  EXPECT_LT(std::stod(best[0]), 1.0) << "the best point of the search of TEV, near 0";
  EXPECT_TRUE(f.exists("flat/flat_maxL.par"));
}

// The first number of the spectrum's row (after the label of a joint table's
// first row): the monomorphic cell, set to 0.
std::string withoutMonomorphicCount(const std::string& obs, bool labelled) {
  std::vector<std::string> lines = linesOf(obs);
  std::string& row = lines[2];
  const size_t start = labelled ? row.find('\t') + 1 : 0;
  row.replace(start, row.find('\t', start) - start, "0");
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Observed spectra whose monomorphic cell is 0 give no observed number of
// sites to match: the factor is 1 for one sampled deme as for two, and the
// console says that the parameters are relative to the reference.
TEST(Estimation, RescalingFactorWithoutAMonomorphicCountIsOne) {
  const char* const note =
      "Note: the observed spectra count no monomorphic site (their monomorphic cell is 0), so "
      "the model cannot be matched to the observed number of sites: the rescaling factor is 1, "
      "and the estimated parameters are relative to the reference (";
  {
    RunFolder f("estimation_rescale_no_mono");
    f.copyExample("oneDeme");
    f.write("one.tpl", oneDemeTemplate(f, "NCUR", "TCH 0 0 0 1 0 0"));
    f.write("one_DAFpop0.obs", withoutMonomorphicCount(f.read("oneDeme_DAFpop0.obs"), false));
    f.write("one.est", "[PARAMETERS]\n1 NCUR unif 1000 1000 reference\n1 TCH unif 100 1000\n");
    const RunOutput r = f.run({"-t", "one.tpl", "-e", "one.est", "-n", "2000", "-d", "-M", "-l",
                               "1", "-L", "2", "-r", "1", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.read("one/one_maxL.rsf"), "Rescale_Factor\n1\n");
    EXPECT_EQ(fieldsOf(linesOf(f.read("one/one.bestlhoods"))[1])[2], "1");
    EXPECT_NE(r.out.find(std::string(note) + "NCUR)\n"), std::string::npos) << r.out;
  }
  RunFolder f("estimation_rescale_no_mono_split");
  f.copyExample("splitTemplate");
  f.write("split.est", "[PARAMETERS]\n1 NPOP1 unif 1000 10000 reference\n"
                       "1 TSPLIT unif 500 5000\n");
  for (const char* name : {"split_DAFpop0.obs", "split_DAFpop1.obs"})
    f.write(name, withoutMonomorphicCount(f.read(name), false));
  f.write("split_jointDAFpop1_0.obs",
          withoutMonomorphicCount(f.read("split_jointDAFpop1_0.obs"), true));
  const RunOutput r = f.run({"-t", "split.tpl", "-e", "split.est", "-n", "500", "-d", "-M", "-l",
                             "1", "-L", "2", "-r", "1", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(f.read("split/split_maxL.rsf"), "Rescale_Factor\n1\n");
  EXPECT_NE(r.out.find(std::string(note) + "NPOP1)\n"), std::string::npos) << r.out;
}

// A file of several data sets: the console says that the last one is fitted.
TEST(Estimation, SeveralObservedDataSetsAreNamedOnTheConsole) {
  RunFolder f("estimation_several_data_sets");
  f.copyExample("splitTemplate");
  for (const char* name : {"split_jointDAFpop1_0.obs", "split_DAFpop0.obs", "split_DAFpop1.obs"}) {
    const std::string one = f.read(name);
    const std::string table = one.substr(one.find('\n') + 1);  // its header, then its rows
    f.write(name, "2 observations\n" + table + table.substr(table.find('\n') + 1));
  }
  const RunOutput r = f.run({"-t", "split.tpl", "-e", "split.est", "-n", "500", "-d", "-M",
                             "-l", "1", "-L", "1", "-r", "1", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Note: the observed spectra hold 2 data sets; the estimation fits the "
                       "last one (data set 2)"),
            std::string::npos)
      << r.out;
}

// A parameter fixed by its prior is not searched: its row repeats its value
// with the likelihood last measured for the current set, the one of the
// search just before it.
TEST(Estimation, FixedParameterTakesTheLastLikelihoodOfTheSet) {
  RunFolder f("estimation_fixed");
  f.copyExample("splitTemplate");
  f.write("split.est", "[PARAMETERS]\n1 NPOP1 unif 1000 10000\n1 TSPLIT unif 2000 2000\n");
  const RunOutput r = f.run(splitEstimation("2"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = linesOf(f.read("split/split.brent_lhoods"));
  ASSERT_EQ(rows.size(), 6u);
  for (int i : {1, 3}) {
    const std::vector<std::string> searched = fieldsOf(rows[i]), fixed = fieldsOf(rows[i + 1]);
    EXPECT_EQ(fixed[0], "1");
    EXPECT_EQ(fixed[1], searched[1]);
    EXPECT_EQ(fixed[2], "2000");
    EXPECT_EQ(fixed[3], searched[3]) << rows[i] << "\n" << rows[i + 1];
  }
}

// Every parameter fixed, the first a reference: once the monomorphic sites
// leave the likelihood the set is measured again, so that later rows and
// MaxEstLhood are on the scale of MaxObsLhood.
TEST(Estimation, FixedParametersAreMeasuredAgainWithoutMonomorphicSites) {
  RunFolder f("estimation_fixed_reference");
  f.copyExample("splitTemplate");
  f.write("split.est", "[PARAMETERS]\n1 NPOP1 unif 4000 4000 reference\n"
                       "1 TSPLIT unif 2000 2000\n");
  const RunOutput r = f.run({"-t", "split.tpl", "-e", "split.est", "-n", "1000", "-d", "-M",
                             "-l", "1", "-L", "2", "-q", "-r", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = linesOf(f.read("split/split.brent_lhoods"));
  ASSERT_EQ(rows.size(), 5u);  // header, two rows of cycle 1, the TSPLIT row of cycle 2, end
  const double withMono = std::stod(fieldsOf(rows[2]).back());
  const double without = std::stod(fieldsOf(rows[3]).back());
  const std::vector<std::string> best = fieldsOf(linesOf(f.read("split/split.bestlhoods"))[1]);
  EXPECT_GT(without, withMono + 100);
  EXPECT_DOUBLE_EQ(std::stod(best[best.size() - 2]), std::round(without * 1000) / 1000);
  EXPECT_GT(std::stod(best.back()), without);  // MaxObsLhood, without monomorphic sites too
}

// A template in another folder: the best-value model file goes into the
// output folder all the same.
TEST(Estimation, TemplateInAnotherFolder) {
  RunFolder f("estimation_folder");
  f.copyExample("splitTemplate");
  f.write("models/split.tpl", f.read("split.tpl"));
  f.write("models/split.est", f.read("split.est"));
  const RunOutput r = f.run({"-t", "models/split.tpl", "-e", "models/split.est", "-n", "1000",
                             "-d", "-M", "0.01", "-l", "1", "-L", "1", "-q", "-r", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(f.exists("split/split_maxL.par"));
  EXPECT_TRUE(f.exists("split/split.bestlhoods"));
}

// --------------------------------------------------------------- recovery

// One deme of N genes with n sampled: the expected derived spectrum is
// (1/k) / a_n among polymorphic sites whatever N, and a site is monomorphic
// with probability exp(-2 N a_n mu). An observation holding exactly these
// proportions of S sites has its maximum at N.
TEST(EstimationRecovery, ConstantDemeSizeIsRecovered) {
  const int n = 10;
  const double N = 20000, mu = 1e-7, S = 1e7;
  double an = 0;
  for (int i = 1; i < n; ++i) an += 1.0 / i;
  const double f0 = std::exp(-2 * N * an * mu);
  std::string header, counts;
  for (int k = 0; k <= n; ++k) {
    char cell[64];
    const double c = k == 0 ? S * f0 : k == n ? 0.0 : S * (1 - f0) * (1.0 / k) / an;
    std::snprintf(cell, sizeof cell, "%s%.6f", k ? "\t" : "", c);
    counts += cell;
    header += (k ? "\td0_" : "d0_") + std::to_string(k);
  }
  RunFolder f("estimation_recovery_deme");
  f.write("deme.tpl",
          "//Number of population samples (demes)\n1\n//Population effective sizes\nNPOP\n"
          "//Sample sizes\n10\n//Growth rates\n0\n//Number of migration matrices\n0\n"
          "//historical event\n0 historical event\n//Number of independent loci\n1 0\n"
          "//Per chromosome: Number of linkage blocks\n1\n"
          "//per Block: data type, num loci, rec. rate and mut rate\nFREQ 1 0 1e-7\n");
  f.write("deme.est", "[PARAMETERS]\n1 NPOP unif 2000 60000\n");
  f.write("deme_DAFpop0.obs", "1 observations\n" + header + "\n" + counts + "\n");
  const RunOutput r = f.run({"-t", "deme.tpl", "-e", "deme.est", "-n", "50000", "-d", "-M",
                             "0.01", "-w", "0.002", "-l", "1", "-L", "1", "-q", "-r", "7", "-c",
                             "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> best = linesOf(f.read("deme/deme.bestlhoods"));
  ASSERT_EQ(best.size(), 2u);
  const double estimate = std::stod(fieldsOf(best[1])[0]);
  EXPECT_NEAR(estimate, N, 0.02 * N);
}

// The joint spectrum of the split model at known values, as the program
// writes it, scaled to a number of polymorphic sites.
std::string observedJointSpectrum(const std::string& expected, double sites) {
  const std::vector<std::string> lines = linesOf(expected);
  std::string out = "1 observations\n" + lines.at(0) + "\n";
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields = fieldsOf(lines[i]);
    out += fields.at(0);
    for (size_t k = 1; k < fields.size(); ++k) {
      char cell[64];
      std::snprintf(cell, sizeof cell, "\t%.4f", std::stod(fields[k]) * sites);
      out += cell;
    }
    out += "\n";
  }
  return out;
}

// The best likelihood of the estimation is at least the maximum of a grid of
// parameter values around the true ones, to within the noise of one
// likelihood (measured from repeated rows at the true values).
TEST(EstimationRecovery, SplitModelReachesTheGridMaximum) {
  RunFolder f("estimation_recovery_split");
  f.copyExample("splitTemplate");
  f.write("truth.def", "NPOP1\tTSPLIT\n4000\t2000\n");
  RunOutput r = f.run({"-t", "split.tpl", "-f", "truth.def", "-n", "100000", "-d", "-q", "-r",
                       "11", "-c", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected = f.read("split/split_jointDAFpop1_0.txt");
  ASSERT_FALSE(expected.empty());

  RunFolder g("estimation_recovery_grid");
  g.write("split.tpl", f.read("split.tpl"));
  g.write("split.est", f.read("split.est"));
  g.write("split_jointDAFpop1_0.obs", observedJointSpectrum(expected, 50000));
  std::string grid = "NPOP1\tTSPLIT\n";
  for (int npop : {3000, 3500, 4000, 4500, 5000})
    for (int t : {1500, 1750, 2000, 2250, 2500})
      grid += std::to_string(npop) + "\t" + std::to_string(t) + "\n";
  const int repeats = 8;
  for (int i = 0; i < repeats; ++i) grid += "4000\t2000\n";
  g.write("grid.def", grid);
  g.write("grid.tpl", f.read("split.tpl"));
  g.write("grid_jointDAFpop1_0.obs", observedJointSpectrum(expected, 50000));
  r = g.run({"-t", "grid.tpl", "-f", "grid.def", "-n", "20000", "-d", "-0", "-q", "-r", "12",
             "-c", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = linesOf(g.read("grid/grid.lhoods"));
  ASSERT_EQ(rows.size(), 1u + 25 + repeats);
  double gridMax = -1e300, sum = 0, sum2 = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    const double L = std::stod(fieldsOf(rows[i]).at(2));
    if (i <= 25) gridMax = std::max(gridMax, L);
    if (i > 25) sum += L, sum2 += L * L;
  }
  const double mean = sum / repeats;
  const double sd = std::sqrt(std::max(0.0, (sum2 - repeats * mean * mean) / (repeats - 1)));

  r = g.run({"-t", "split.tpl", "-e", "split.est", "-n", "20000", "-d", "-0", "-M", "0.01", "-l",
             "2", "-L", "2", "-q", "-r", "13", "-c", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> best = linesOf(g.read("split/split.bestlhoods"));
  ASSERT_EQ(best.size(), 2u);
  const std::vector<std::string> values = fieldsOf(best[1]);
  const double estimated = std::stod(values.at(2)), maxObs = std::stod(values.at(3));
  const double noise = std::max(5 * sd, 0.5);
  EXPECT_GE(estimated, gridMax - noise) << "grid maximum " << gridMax << ", sd " << sd;
  EXPECT_LE(estimated, maxObs + noise);
}

// --------------------------------------------------------------- stopping

// The split template with migration MIG (prior 0..0: fixed) and no split: the
// samples of the two demes can never meet.
void writeIsolatedTemplate(const RunFolder& f) {
  std::string model = f.read("split.tpl");
  auto replace = [&model](const std::string& from, const std::string& to) {
    const size_t p = model.find(from);
    ASSERT_NE(p, std::string::npos) << from;
    model.replace(p, from.size(), to);
  };
  replace("0 0.0005\n0.0005 0\n", "0 MIG\nMIG 0\n");
  replace("1 historical event\nTSPLIT 1 0 1 1 0 nomig\n", "0 historical event\n");
  f.write("iso.tpl", model);
  f.write("iso.est", "[PARAMETERS]\n1 NPOP1 unif 1000 10000\n0 MIG unif 0 0\n");
  for (const char* s : {"_DAFpop0.obs", "_DAFpop1.obs", "_jointDAFpop1_0.obs"})
    f.write(std::string("iso") + s, f.read(std::string("split") + s));
}

// The split template whose split moves the fraction PM of the lineages: with
// SW below 1.5 all of them, otherwise half, which leaves lineages that can
// never meet the others. With seed 1 the first values have SW below 1.5, so
// the estimation fails in its search of SW. S1, the sample size of deme 1,
// changes to 7 in the same way.
void writeConditionalTemplate(const RunFolder& f, const std::string& name, bool sampleSize) {
  std::string model = f.read("split.tpl");
  if (sampleSize)
    model.replace(model.find("//Sample sizes\n8\n6\n"), 19, "//Sample sizes\n8\nS1\n");
  else
    model.replace(model.find("TSPLIT 1 0 1 1 0 nomig"), 22, "2000 1 0 PM 1 0 nomig");
  f.write(name + ".tpl", model);
  f.write(name + ".est", std::string("[PARAMETERS]\n1 NPOP1 unif 1000 10000\n0 SW unif 1 3\n") +
                             (sampleSize ? "1 TSPLIT unif 500 5000\n" : "") +
                             "[COMPLEX PARAMETERS]\n" +
                             (sampleSize ? "1 S1 = SW<1.5?6:7\n" : "0 PM = SW<1.5?1:0.5\n"));
  for (const char* s : {"_DAFpop0.obs", "_DAFpop1.obs", "_jointDAFpop1_0.obs"})
    f.write(name + s, f.read(std::string("split") + s));
}

struct StopCase {
  const char* label;
  Args args;
  std::vector<const char*> messages;
  int rows;            // rows of the likelihood table kept (-1: no table)
  bool badParameters;  // the model that failed is saved
  std::vector<const char*> absent = {};  // texts the error stream must not hold
};

class EstimationStops : public testing::TestWithParam<StopCase> {};

TEST_P(EstimationStops, WithStatusOneKeepingTheRowsAlreadyWritten) {
  const StopCase& c = GetParam();
  RunFolder f("estimation_stop");
  f.copyExample("splitTemplate");
  writeIsolatedTemplate(f);
  writeConditionalTemplate(f, "cond", false);
  writeConditionalTemplate(f, "size", true);
  const RunOutput r = f.run(c.args);
  EXPECT_EQ(r.status, 1) << r.err;
  for (const char* m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
  for (const char* m : c.absent) EXPECT_EQ(r.err.find(m), std::string::npos) << m << "\n" << r.err;
  const std::string name = c.args[1].substr(0, c.args[1].size() - 4);
  const std::string folder = name + "/" + name;
  EXPECT_FALSE(f.exists(folder + ".bestlhoods"));
  EXPECT_FALSE(f.exists(folder + "_maxL.par"));
  EXPECT_EQ(f.exists(folder + "_bad.par"), c.badParameters);
  if (c.rows < 0) {
    EXPECT_FALSE(f.exists(folder + ".brent_lhoods"));
    return;
  }
  const std::vector<std::string> rows = linesOf(f.read(folder + ".brent_lhoods"));
  ASSERT_EQ(rows.size(), static_cast<size_t>(c.rows) + 2) << c.label;  // header, empty line
  EXPECT_EQ(rows.back(), "");
}

Args estimation(const std::string& name, std::initializer_list<const char*> more) {
  Args a{"-t", name + ".tpl", "-e", name + ".est", "-n", "500", "-d", "-M", "0.01",
         "-l", "1", "-L", "2", "-q"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimationStops,
    testing::Values(
        StopCase{"initial values cannot finish",
                 estimation("iso", {"-r", "3"}),
                 {"Bad parameters leading to non-convergent coalescent are written in file "
                  "iso_bad.par",
                  "the evaluation of the initial parameter values failed: a genealogy could not "
                  "be completed",
                  "Stopping Brent parameter optimization", "1 of 1 estimations did not complete"},
                 0, true},
        StopCase{"a search cannot finish",
                 estimation("cond", {"-r", "1"}),
                 {"an evaluation of the search of parameter SW failed: a genealogy could not be "
                  "completed",
                  "Stopping Brent parameter optimization"},
                 1, true},
        StopCase{"a search changes a sample size",
                 estimation("size", {"-r", "1"}),
                 {"does not fit the observed spectra: its sample sizes are 8 7 instead of 8 6",
                  "Stopping Brent parameter optimization"},
                 1, true},
        StopCase{"a search changes a sample size: the saved model says why",
                 estimation("size", {"-r", "1"}),
                 {"\nThe evaluation at ",
                  " failed (the model built from the template does not fit the observed "
                  "spectra: its sample sizes are 8 7 instead of 8 6); its model is written in "
                  "file size_bad.par\n"},
                 1, true, {"non-convergent"}},
        StopCase{"no observed spectra, every estimation tried",
                 estimation("split", {"-m", "-E", "2", "-r", "1"}),
                 {"Unable to read observed SFS, the estimation of run 1 cannot start",
                  "Unable to read observed SFS, the estimation of run 2 cannot start",
                  "2 of 2 estimations did not complete"},
                 -1, false}),
    [](const testing::TestParamInfo<StopCase>& info) {
      std::string name = info.param.label;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });


// The model that failed is saved in the output folder, also for a template
// that lies in another folder.
TEST(EstimationStopped, BadParameterFileGoesToTheOutputFolder) {
  RunFolder f("estimation_stop_folder");
  f.copyExample("splitTemplate");
  writeIsolatedTemplate(f);
  f.write("models/iso.tpl", f.read("iso.tpl"));
  f.write("models/iso.est", f.read("iso.est"));
  const RunOutput r = f.run(estimation("models/iso", {"-r", "3"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("written in file iso_bad.par"), std::string::npos) << r.err;
  EXPECT_TRUE(f.exists("iso/iso_bad.par"));
  EXPECT_NE(f.read("iso/iso_bad.par").find("//Migration matrix 0\n0 0.00000000e+00\n"),
            std::string::npos);
}


// A best-value file that cannot be written ends the estimation with status 1;
// the other files are written.
TEST(EstimationFiles, UnwritableFileGivesStatusOne) {
  RunFolder f("estimation_unwritable");
  f.copyExample("splitTemplate");
  f.write("split/split.bestlhoods/blocked", "");  // a folder where the file should go
  const RunOutput r = f.run(splitEstimation("1"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unable to write the file \"split.bestlhoods\""), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("1 of 1 estimations did not complete"), std::string::npos);
  EXPECT_TRUE(f.exists("split/split_maxL.par"));
  EXPECT_EQ(linesOf(f.read("split/split.brent_lhoods")).size(), 6u);
}


// Each estimation of a definition file (-F) starts from its own row, not from
// the row read last: its first step searches NPOP1 with TSPLIT at the row's value.
TEST(EstimationStart, EachRowOfADefinitionFileStartsItsOwnEstimation) {
  RunFolder f("estimation_rows");
  f.copyExample("splitTemplate");  // split.def: TSPLIT 2000, 1000 and 4000
  const RunOutput r = f.run({"-t", "split.tpl", "-e", "split.est", "-F", "split.def", "-n", "500",
                             "-d", "-M", "0.01", "-l", "1", "-L", "1", "-q", "-r", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> firstSplits;
  for (const std::string& line : linesOf(f.read("split/split.brent_lhoods")))
    if (line.rfind("0\t", 0) == 0) firstSplits.push_back(fieldsOf(line).at(2));
  EXPECT_EQ(firstSplits, (std::vector<std::string>{"2000", "1000", "4000"}));
}

// Starting values from a definition file (-F): the first row gives deme 1 a
// sample of 7 genes, which the observed spectra do not fit, so the first
// estimation stops; the second one completes. The table of best values holds
// the header and the second estimation's line only, not the lines of the file an
// earlier invocation left (and listed).
TEST(EstimationStopped, FirstCompletedEstimationStartsTheTableOfBestValues) {
  RunFolder f("estimation_first_best");
  f.copyExample("splitTemplate");
  std::string model = f.read("split.tpl");
  model.replace(model.find("//Sample sizes\n8\n6\n"), 19, "//Sample sizes\n8\nS1\n");
  f.write("size.tpl", model);
  f.write("size.est", "[PARAMETERS]\n1 NPOP1 unif 1000 10000\n0 SW unif 1 1.4\n"
                      "1 TSPLIT unif 500 5000\n[COMPLEX PARAMETERS]\n1 S1 = SW<1.5?6:7\n");
  f.write("size.def", "NPOP1\tSW\tTSPLIT\n4000\t2\t2000\n4000\t1.2\t2000\n");
  for (const char* s : {"_DAFpop0.obs", "_DAFpop1.obs", "_jointDAFpop1_0.obs"})
    f.write(std::string("size") + s, f.read(std::string("split") + s));
  f.write("size/size.bestlhoods", "NPOP1\tSW\tTSPLIT\tS1\tMaxEstLhood\tMaxObsLhood\n1\t2\t3\t4\t5\t6\n");
  TFileIdentity left;  // listed by the earlier estimation that wrote it
  ASSERT_TRUE(identityOf((f.path() / "size/size.bestlhoods").string(), left));
  f.write("size/written_by_brimvane.txt",
          "# Files brimvane wrote in this folder for the model \"size\", one per line.\n#\nE\t" +
              left.text() + "\tsize.bestlhoods\n");
  const RunOutput r = f.run({"-t", "size.tpl", "-e", "size.est", "-F", "size.def", "-n", "500",
                             "-d", "-M", "0.01", "-l", "1", "-L", "1", "-q", "-r", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the estimation of run 1 cannot start"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 of 2 estimations did not complete"), std::string::npos) << r.err;
  const std::vector<std::string> best = linesOf(f.read("size/size.bestlhoods"));
  ASSERT_EQ(best.size(), 2u) << f.read("size/size.bestlhoods");
  EXPECT_EQ(best[0], "NPOP1\tSW\tTSPLIT\tS1\tMaxEstLhood\tMaxObsLhood");
  EXPECT_EQ(fieldsOf(best[1]).at(3), "6");
}

// A stopped estimation does not end the process: the next one still runs and
// writes its header and rows into the same table.
TEST(EstimationStopped, LaterEstimationsStillRun) {
  RunFolder f("estimation_stop_several");
  f.copyExample("splitTemplate");
  writeConditionalTemplate(f, "cond", false);
  const RunOutput r = f.run(estimation("cond", {"-r", "1", "-E", "2"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The estimation of run 1 stops"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("The estimation of run 2 stops"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 of 2 estimations did not complete"), std::string::npos);
  EXPECT_EQ(countOf(f.read("cond/cond.brent_lhoods"), "Param#\t"), 2);
}

}  // namespace
