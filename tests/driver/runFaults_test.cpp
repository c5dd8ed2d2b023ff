// Runs that go wrong: failed genealogies, observed spectra that do not fit a
// later model, ascertainment options that do not fit the model, missing input,
// and the kinds of run that are refused or not available yet. Rows already
// computed are never lost.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "driver/shutdown.h"
#include "engine/deme.h"
#include "runFolder.h"
#include "sfs/AFS.h"
#include "support/containers.h"

namespace {

using Args = std::vector<std::string>;

// The two-deme example with migration rate MIG and no split: with MIG = 0 the
// samples of the two demes can never coalesce.
void writeMigrationTemplate(const RunFolder& f) {
  std::string model = f.read("twoDemes.par");
  auto replace = [&model](const std::string& from, const std::string& to) {
    const size_t p = model.find(from);
    ASSERT_NE(p, std::string::npos) << from;
    model.replace(p, from.size(), to);
  };
  replace("0 0.0005\n0.0005 0\n", "0 MIG\nMIG 0\n");
  replace("1 historical event\n2000 1 0 1 1 0 nomig\n", "0 historical event\n");
  f.write("mig.tpl", model);
  f.write("mig.def", "MIG\n0.001\n0\n0.001\n");
  for (const char* s : {"_DAFpop0.obs", "_DAFpop1.obs", "_jointDAFpop1_0.obs"})
    f.write(std::string("mig") + s, f.read(std::string("twoDemes") + s));
}

TEST(RunFaults, FailedGenealogyGivesNanRowAndTheOtherRowsStillRun) {
  std::string firstRow;
  for (const char* threads : {"1", "3"}) {
    RunFolder f("failed");
    f.copyExample("twoDemes");
    writeMigrationTemplate(f);
    RunOutput r = f.run({"-t", "mig.tpl", "-f", "mig.def", "-n", "600", "-d", "-q", "-r", "4",
                         "-c", threads});
    EXPECT_NE(r.status, 0) << threads;
    std::vector<std::string> table = linesOf(f.read("mig/mig.lhoods"));
    ASSERT_EQ(table.size(), 4u) << threads;
    EXPECT_EQ(table[0], "MIG\tDAFLHood_1");
    EXPECT_EQ(table[2], "0\tnan") << threads;
    for (int i : {1, 3}) {
      EXPECT_EQ(table[i].find("nan"), std::string::npos) << threads << " " << table[i];
      EXPECT_EQ(table[i].rfind("0.001\t-", 0), 0u) << threads << " " << table[i];
    }
    if (firstRow.empty()) firstRow = table[1];
    EXPECT_EQ(table[1], firstRow) << threads;
    EXPECT_EQ(countOf(r.out, "\nIteration 3/3 done in "), 1) << threads;
    EXPECT_EQ(countOf(r.err, "Bad parameters leading to non-convergent coalescent are written "
                             "in file mig_bad.par"), 1) << threads;
    // The bad-parameter file holds the model that was simulated (MIG = 0).
    EXPECT_NE(f.read("mig_bad.par").find("//Migration matrix 0\n0 0\n0 0\n"), std::string::npos);
  }
}

// The rows after a failed run must not depend on the number of threads either.
// Disabled: after a failed genealogy the batch generators have been advanced by
// different amounts on one thread and on several (the batches after the failed
// one stop at different points), so the later rows differ.
TEST(RunFaults, RowsAfterAFailedRunDoNotDependOnTheNumberOfThreads) {
  std::string first;
  for (const char* threads : {"1", "3", "0"}) {
    RunFolder f("failedThreads");
    f.copyExample("twoDemes");
    writeMigrationTemplate(f);
    f.run({"-t", "mig.tpl", "-f", "mig.def", "-n", "600", "-d", "-q", "-r", "4", "-c", threads});
    const std::string table = f.read("mig/mig.lhoods");
    if (first.empty()) first = table;
    EXPECT_EQ(table, first) << threads;
  }
}

// A one-deme template whose sample size is a parameter, with the example's
// observed spectrum of 10 genes.
void writeSampleSizeTemplate(const RunFolder& f, const std::string& rows) {
  std::string model = f.read("oneDeme.par");
  model.replace(model.find("//Sample sizes\n10\n"), 18, "//Sample sizes\nSAMPLE\n");
  f.write("ss.tpl", model);
  f.write("ss.def", "SAMPLE\n" + rows);
  f.write("ss_DAFpop0.obs", f.read("oneDeme_DAFpop0.obs"));
}

TEST(RunFaults, ObservedSpectraAreCheckedAgainstEveryLaterModel) {
  RunFolder f("mismatch");
  f.copyExample("oneDeme");
  writeSampleSizeTemplate(f, "10\n8\n10\n");
  RunOutput r = f.run({"-t", "ss.tpl", "-f", "ss.def", "-n", "200", "-d", "-q", "-r", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The observed SFS do not fit the model of run 2"), std::string::npos)
      << r.err;
  // The first row was written before the stop.
  std::vector<std::string> table = linesOf(f.read("ss/ss.lhoods"));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].rfind("10\t-", 0), 0u) << table[1];
  EXPECT_EQ(countOf(r.out, "\nIteration "), 1);
}

TEST(RunFaults, AscertainmentOptionsAreCheckedAgainstTheModel) {
  struct Case {
    Args options;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"-a", "1", "-A", "4"}, 1, "The ascertainment deme given with -a (1)"},
      {{"-A", "4"}, 1, "The ascertainment deme given with -a (-1)"},
      {{"-a", "-2", "-A", "4"}, 1, "The ascertainment deme given with -a (-2)"},
      {{"-a", "0", "-A", "1"}, 1, "The ascertainment sample size given with -A (1)"},
      {{"-a", "0", "-A", "11"}, 1, "The ascertainment sample size given with -A (11)"},
      {{"-a", "0", "-A", "4"}, 0, ""},
      {{"-a", "0", "-A", "10"}, 0, ""},
  };
  for (const Case& c : cases) {
    RunFolder f("ascertainment");
    f.copyExample("oneDeme");
    f.write("oneDeme_DAFpop0-asc4.obs", f.read("oneDeme_DAFpop0.obs"));
    f.write("oneDeme_DAFpop0-asc10.obs", f.read("oneDeme_DAFpop0.obs"));
    Args args{"-i", "oneDeme.par", "-n", "200", "-d", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunOutput r = f.run(args);
    const std::string label = c.options[c.options.size() - 1];
    EXPECT_EQ(r.status, c.status) << label << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << label << r.err;
  }
}

// A model whose first block cannot be ascertained runs without ascertainment
// (and reads the spectra without the "-asc" suffix).
TEST(RunFaults, AscertainmentIsSwitchedOffForABlockThatCannotBeAscertained) {
  RunFolder f("unascertainable");
  f.copyExample("oneDeme");
  std::string model = f.read("oneDeme.par");
  model.replace(model.find("FREQ 1 0 2.5e-8 OUTEXP"), 22, "MICROSAT 1 0 0.0005 0 0");
  f.write("mixed.par", model);
  RunOutput r = f.run({"-i", "mixed.par", "-n", "3", "-q", "-a", "0", "-A", "4"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\nImpossible to generate ascertained data for non-SNP or non-DNA data "
                       "types\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(f.read("mixed/mixed_1_3.qdp").find("[Data]"), std::string::npos);
}

TEST(RunFaults, InputProblemsStopWithStatusOne) {
  struct Case {
    const char* label;
    Args args;
    const char* message;
    int runsDone = 0;  // runs of earlier value rows, written before the refusal
  };
  const Case cases[] = {
      {"no observed file", {"-i", "oneDeme.par", "-n", "10", "-m", "-u"},
       "Unable to read observed SFS, quitting program"},
      {"model not readable", {"-i", "broken.par", "-n", "10", "-d"},
       "Unable to read input files. Exit program."},
      {"odd genotypic sample", {"-i", "odd.par", "-n", "10", "-g"},
       "has an odd sample size (9 genes)"},
      {"estimation", {"-t", "split.tpl", "-e", "split.est", "-M", "0.01", "-n", "10", "-m"},
       "Unable to read observed SFS, the estimation of run 1 cannot start"},
      {"estimation names the missing file as in its folder",
       {"-t", "split.tpl", "-e", "split.est", "-M", "-n", "10", "-m"},
       "Observed data file (\"split_jointMAFpop1_0.obs\") does not seem to be present"},
      {"bad prior", {"-t", "split.tpl", "-e", "bad.est", "-E", "2", "-n", "10", "-d"},
       "Problems in reading estimation file \"bad.est\", aborting computations\n"},
      {"bad definition", {"-t", "split.tpl", "-f", "bad.def", "-n", "10", "-d"},
       "Problems in reading definition file \"bad.def\", aborting computations\n"},
      // Rates above 1 per site and generation, from a definition row or a prior draw.
      {"rate above 1 in a definition row", {"-t", "rates.tpl", "-f", "rates.def", "-n", "10"},
       "Error in template \"rates.tpl\", line 25: the recombination rate of block 1 is 17: "
       "a rate per site and generation is at most 1\n"},
      {"rate above 1 drawn", {"-t", "rates.tpl", "-e", "rates.est", "-E", "2", "-n", "10"},
       "Error in template \"rates.tpl\", line 25: the mutation rate of block 1 is "},
      {"second definition row refused", {"-t", "rates.tpl", "-f", "rates2.def", "-n", "10", "-q"},
       "Unable to read input files of run 2 (value row 2 of the definition file \"rates2.def\"; "
       "the runs before it are written). Exit program.\n",
       1},
  };
  for (const Case& c : cases) {
    RunFolder f("input");
    f.copyExample("oneDeme");
    f.copyExample("splitTemplate");
    f.write("broken.par", "//Number of population samples (demes)\n1\n//sizes\nmany\n");
    std::string dna = f.read("oneDeme.par");
    dna.replace(dna.find("FREQ 1 0 2.5e-8 OUTEXP"), 22, "DNA 100 0 2.5e-8 0.33");
    f.write("dna.par", dna);
    dna.replace(dna.find("//Sample sizes\n10\n"), 18, "//Sample sizes\n9\n");
    f.write("odd.par", dna);
    f.write("bad.est", "[PARAMETERS]\n1 NPOP1 unif 1000\n");
    f.write("bad.def", "NPOP1\tTSPLIT\n4000\n");
    std::string rates = f.read("split.tpl");
    rates.replace(rates.find("FREQ 1 0 2.5e-8 OUTEXP"), 22, "DNA 100 REC MU 0.33");
    f.write("rates.tpl", rates);
    f.write("rates.def", "NPOP1\tTSPLIT\tREC\tMU\n4000\t1000\t17\t1e-8\n");
    f.write("rates2.def", "NPOP1\tTSPLIT\tREC\tMU\n4000\t1000\t0\t1e-8\n4000\t1000\t17\t1e-8\n");
    f.write("rates.est", "[PARAMETERS]\n1 NPOP1 unif 1000 10000\n1 TSPLIT unif 500 5000\n"
                         "0 REC unif 0 1e-8\n0 MU unif 2 5\n");
    RunOutput r = f.run(c.args);
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
    EXPECT_EQ(countOf(r.out, "\nIteration "), c.runsDone) << c.label;
  }
}

// Rules that no draw can obey stop the program after the messages that say so;
// the input files, which were read, are not blamed.
TEST(RunFaults, ImpossibleRuleIsTheOnlyReason) {
  RunFolder f("impossible_rule");
  f.copyExample("splitTemplate");
  f.write("rule.est", "[PARAMETERS]\n1 NPOP1 unif 1000 10000\n1 TSPLIT unif 500 5000\n"
                      "[RULES]\nTSPLIT > 6000\n");
  const RunOutput r = f.run({"-t", "split.tpl", "-e", "rule.est", "-E", "2", "-n", "10", "-d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Impossible to obey rules after 100 attempts,  stopping computations (rule(s) failed "
            "on the last attempt: TSPLIT>6000)\n"
            "Impossible to draw parameter values... exiting program\n");
}

// A tree file that cannot be opened (a folder has its name) is a lost output:
// the run writes its other files and the process ends with status 1.
TEST(RunFaults, TreeFileThatCannotBeOpenedGivesStatusOne) {
  struct Case {
    const char* label;
    Args args;
    const char* treeFile;
    const char* keptFile;  // written all the same
  };
  const Case cases[] = {
      {"genetic data", {"-i", "dna.par", "-n", "2", "-T"}, "dna/dna_1_true_trees.trees",
       "dna/dna_1_2.qdp"},
      {"mutation trees", {"-i", "dna.par", "-n", "2", "-T"}, "dna/dna_1_mut_trees.trees",
       "dna/dna_1_true_trees.trees"},
      {"frequency data", {"-i", "oneDeme.par", "-n", "100", "-d", "-T"},
       "oneDeme/oneDeme_1_true_trees.trees", "oneDeme/oneDeme.lhoods"},
  };
  for (const Case& c : cases) {
    RunFolder f("trees");
    f.copyExample("oneDeme");
    std::string dna = f.read("oneDeme.par");
    dna.replace(dna.find("FREQ 1 0 2.5e-8 OUTEXP"), 22, "DNA 100 0 2.5e-8 0.33");
    f.write("dna.par", dna);
    f.write(std::string(c.treeFile) + "/blocked", "");
    Args args = c.args;
    args.insert(args.end(), {"-q", "-r", "4"});
    const RunOutput r = f.run(args);
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_NE(r.err.find("Unable to open tree file \"" + std::string(c.treeFile) + "\""),
              std::string::npos)
        << c.label << ": " << r.err;
    EXPECT_NE(r.err.find("Some outputs could not be written"), std::string::npos) << c.label;
    EXPECT_TRUE(f.exists(c.keptFile)) << c.label;
    EXPECT_EQ(countOf(r.out, "\nIteration 1/1 done"), 1) << c.label;
  }
}

// The shared arrays of one run are freed after it; the valid-entry list of the
// observed multi-dimensional spectra stays for the whole process.
TEST(RunFaults, CleanStaticArraysKeepsTheValidEntryList) {
  TDemeCollection::calcInvNChoose2(10);
  TDemeCollection::validDemes = new int[2]{0, 1};
  TDemeCollection::numValidDemes = 2;
  MY_TArrayAsVector<int>* entries = multiSFS::validSFSEntries;
  if (!entries) multiSFS::validSFSEntries = entries = new MY_TArrayAsVector<int>(4, 4);
  cleanStaticArrays();
  EXPECT_EQ(TDemeCollection::invNChoose2, nullptr);
  EXPECT_EQ(TDemeCollection::validDemes, nullptr);
  EXPECT_EQ(TDemeCollection::polSitesInfo, nullptr);
  EXPECT_EQ(multiSFS::validSFSEntries, entries);
}

}  // namespace
