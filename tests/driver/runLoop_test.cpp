// Frequency-data runs end to end: the run summary files, the console lines,
// the routes (plain model, repetitions, definition file, drawn priors) and the
// options that shape the spectra.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runFolder.h"

namespace {

using Args = std::vector<std::string>;

// Runs the shipped one-deme example with a fixed seed, then checks the seed file, the console
// progress lines, the likelihood table, the expected spectrum and the model echo.
TEST(RunLoop, OneDemeExampleWritesEverySummaryFile) {
  RunFolder f("oneDeme");
  f.copyExample("oneDeme");
  // The seed is given as -r -5 and is recorded below as 5, so the sign of the given seed is
  // dropped.
  RunOutput r = f.run({"-i", "oneDeme.par", "-n", "2000", "-d", "-r", "-5"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The seed file has no space after the colon, unlike the console line checked next.
  EXPECT_EQ(f.read("seed.txt"), "Random generator seed :5\n");
  EXPECT_NE(r.out.find("\nRandom generator seed : 5\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nbrimvane2 is building 2000 genealogies ...\n"), std::string::npos);
  // 12 batches and 1 thread are the values used when -B and -c are not given.
  EXPECT_NE(r.out.find("\nComputing expected SFS using 12 batches and 1 threads.\n\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\nIteration 1/1 done in "), std::string::npos);
  EXPECT_NE(r.out.find("\n\nProgram execution time: "), std::string::npos);
  EXPECT_FALSE(f.exists("MRCAs.txt"));  // made only when something goes into it

  // The table holds one label line and one row for the single run.
  std::vector<std::string> table = linesOf(f.read("oneDeme/oneDeme.lhoods"));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], "\tDAFLHood_1");
  // Exactly five characters must follow the last dot: in "\t-1234.56789" (12 characters) the dot
  // sits at index 6, which is 12 - 6.
  EXPECT_EQ(table[1].rfind('.'), table[1].size() - 6);  // fixed, 5 decimals
  // substr(1) skips the leading tab, because the row's label column is empty; the likelihood
  // itself must be negative.
  EXPECT_LT(std::stod(table[1].substr(1)), 0.0);

  // OUTEXP: the expected spectrum; the echo gets the seed and the timing.
  EXPECT_EQ(linesOf(f.read("oneDeme/oneDeme_DAFpop0.txt")).size(), 2u);
  const std::string echo = f.read("oneDeme/oneDeme_1.simparam");
  EXPECT_NE(echo.find("\nRandom generator initialized with : 5\n"), std::string::npos);
  EXPECT_NE(echo.find("\n\n\ndone in "), std::string::npos);
}

// Without -r the run picks its own seed, so only the seed's range, 0 to 999999, is checked.
TEST(RunLoop, SeedFromTheClockWhenNotGiven) {
  RunFolder f("clockSeed");
  f.copyExample("oneDeme");
  ASSERT_EQ(f.run({"-i", "oneDeme.par", "-n", "100", "-d", "-q"}).status, 0);
  const std::string text = f.read("seed.txt");
  ASSERT_EQ(text.rfind("Random generator seed :", 0), 0u);
  // "Random generator seed :" is 23 characters long, so what follows is the seed number.
  const long seed = std::stol(text.substr(23));
  EXPECT_GE(seed, 0);
  EXPECT_LE(seed, 999999);
}

// -R 3 runs the same model three times, with both -d and -m on.
TEST(RunLoop, RepetitionsAppendOneRowAndOneSpectrumPerRun) {
  RunFolder f("repetitions");
  f.copyExample("twoDemes");
  RunOutput r = f.run({"-i", "twoDemes.par", "-n", "500", "-d", "-m", "-R", "3", "-q", "-r", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The expected-SFS line is printed once for the whole invocation, not once per repetition.
  EXPECT_EQ(countOf(r.out, "\nComputing expected SFS using "), 1);
  for (const char* line : {"\nIteration 1/3 done", "\nIteration 2/3 done", "\nIteration 3/3 done"})
    EXPECT_EQ(countOf(r.out, line), 1) << line;
  std::vector<std::string> table = linesOf(f.read("twoDemes/twoDemes.lhoods"));
  ASSERT_EQ(table.size(), 4u);
  // The MAF column comes before the DAF column even though -d is given first.
  EXPECT_EQ(table[0], "\tMAFLHood_1\tDAFLHood_1");
  // Each row holds an empty label and then the two likelihoods, which makes two tabs.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(countOf(table[i], "\t"), 2) << table[i];
  // Label line once, then one table per run; joint tables keep their row labels.
  const std::vector<std::string> joint = linesOf(f.read("twoDemes/twoDemes_jointDAFpop1_0.txt"));
  // Six genes give the seven derived counts 0 to 6, so the file has 1 label line plus 3 tables of
  // 7 rows, 22 lines in all.
  EXPECT_EQ(joint.size(), 1u + 3u * 7u);  // deme 1 has 6 sampled genes
  // The column label d0_0 appears once, so the joint MAF file also carries its label line only
  // once across the three runs.
  EXPECT_EQ(countOf(f.read("twoDemes/twoDemes_jointMAFpop1_0.txt"), "\td0_0"), 1);
  // With two sampled demes the 1-D tables stay empty: no 1-D expected file.
  for (const char* name : {"twoDemes_DAFpop0.txt", "twoDemes_DAFpop1.txt", "twoDemes_MAFpop0.txt",
                           "twoDemes_MAFpop1.txt"})
    EXPECT_FALSE(f.exists(std::string("twoDemes/") + name)) << name;
  // Each repetition writes its own numbered echo, and the third one is _3.
  EXPECT_EQ(f.files().count("twoDemes/twoDemes_3.simparam"), 1u);
}

// Every shape of spectrum runs on the two-deme example and scores its data.
TEST(RunLoop, SpectrumOptionsOnTheTwoDemeExample) {
  // Each case is one run with a set of spectrum options, the header its table must have, and one
  // file that shows this shape was written.
  struct Case {
    Args options;
    const char* header;
    const char* file;  // an expected-spectrum file the run writes
  };
  const Case cases[] = {
      {{"-d"}, "\tDAFLHood_1", "twoDemes_jointDAFpop1_0.txt"},
      {{"-m"}, "\tMAFLHood_1", "twoDemes_jointMAFpop1_0.txt"},
      {{"-d", "-m", "-u"}, "\tMAFLHood_1\tDAFLHood_1", "twoDemes_DSFS.txt"},
      {{"-d", "-P"}, "\tDAFLHood_1", "twoDemes_DAFpop0.txt"},
      {{"-m", "-P", "-u"}, "\tMAFLHood_1", "twoDemes_MAFpop0.txt"},
      {{"-d", "-0", "-C", "5", "-B", "4", "-c", "2"}, "\tDAFLHood_1",
       "twoDemes_jointDAFpop1_0.txt"},
  };
  for (const Case& c : cases) {
    RunFolder f("options");
    f.copyExample("twoDemes");
    // Every case uses the same seed and number of simulations, so the cases differ only by their
    // options.
    Args args{"-i", "twoDemes.par", "-n", "400", "-q", "-r", "8"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunOutput r = f.run(args);
    // Every case has at least one option, so c.options[0] exists; the label identifies the case in
    // failure messages.
    const std::string label = c.options[0] + " " + c.file;
    ASSERT_EQ(r.status, 0) << label << r.err;
    std::vector<std::string> table = linesOf(f.read("twoDemes/twoDemes.lhoods"));
    ASSERT_EQ(table.size(), 2u) << label;
    EXPECT_EQ(table[0], c.header) << label;
    // The single row must hold finite likelihoods, so neither nan nor inf may appear in its text.
    EXPECT_EQ(table[1].find("nan"), std::string::npos) << label;
    EXPECT_EQ(table[1].find("inf"), std::string::npos) << label;
    EXPECT_TRUE(f.exists(std::string("twoDemes/") + c.file)) << label;
  }
}

// The definition file has three value rows, which give three iterations and three table rows, each
// filling the template from its row.
TEST(RunLoop, DefinitionFileGivesOneRowPerValueRow) {
  RunFolder f("definition");
  f.copyExample("splitTemplate");
  RunOutput r = f.run({"-t", "split.tpl", "-f", "split.def", "-n", "300", "-d", "-q", "-r", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countOf(r.out, "\nComputing expected SFS using "), 1);
  // The iteration counter reaches 3/3, one iteration per value row.
  EXPECT_EQ(countOf(r.out, "\nIteration 3/3 done in "), 1);
  std::vector<std::string> table = linesOf(f.read("split/split.lhoods"));
  ASSERT_EQ(table.size(), 4u);
  // The definition file's column names come first, followed by the likelihood column.
  EXPECT_EQ(table[0], "NPOP1\tTSPLIT\tDAFLHood_1");
  // Rows keep the file's order and values; the trailing "\t-" checks that each likelihood is
  // negative.
  EXPECT_EQ(table[1].rfind("4000\t2000\t-", 0), 0u) << table[1];
  EXPECT_EQ(table[2].rfind("2000\t1000\t-", 0), 0u) << table[2];
  EXPECT_EQ(table[3].rfind("8000\t4000\t-", 0), 0u) << table[3];
  EXPECT_FALSE(f.exists("split.par"));  // the models of the rows stay in memory
  // The third run's echo shows 8000, the NPOP1 value of the third row.
  EXPECT_NE(f.read("split/split_3.simparam").find("Deme 1\t8000\n"), std::string::npos);
}

// -F: the rows hold every parameter of the prior file, complex ones recomputed
// (hidden ones too), in the prior file's order; the header names the same columns.
TEST(RunLoop, RecomputedDefinitionRowsAndHeaderNameTheSameColumns) {
  // With -F and -e, the definition file lists TSPLIT before NPOP1, yet the columns follow the
  // prior file's order, and the hidden HALF is still recomputed and written.
  RunFolder f("recomputed");
  f.copyExample("splitTemplate");
  f.write("split.est", "[PARAMETERS]\n1 NPOP1 unif 1000 10000\n1 TSPLIT unif 500 5000\n"
                       "[COMPLEX PARAMETERS]\n0 HALF = TSPLIT/2 hide\n");
  f.write("swapped.def", "TSPLIT\tNPOP1\n2000\t4000\n1000\t2000\n");
  RunOutput r = f.run({"-t", "split.tpl", "-e", "split.est", "-F", "swapped.def", "-n", "300",
                       "-d", "-q", "-r", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> table = linesOf(f.read("split/split.lhoods"));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0], "NPOP1\tTSPLIT\tHALF\tDAFLHood_1");
  // HALF = TSPLIT/2 = 2000/2 = 1000; it is written in scientific notation with eight decimals,
  // while the given values stay as written.
  EXPECT_EQ(table[1].rfind("4000\t2000\t1.00000000e+03\t-", 0), 0u) << table[1];
  // Here HALF is 1000/2 = 500, written as 5.00000000e+02.
  EXPECT_EQ(table[2].rfind("2000\t1000\t5.00000000e+02\t-", 0), 0u) << table[2];
}

// -E 2 draws two parameter sets from the prior file, giving one table row each.
TEST(RunLoop, PriorFileDrawsOneRowPerEstimation) {
  RunFolder f("prior");
  f.copyExample("splitTemplate");
  RunOutput r = f.run({"-t", "split.tpl", "-e", "split.est", "-E", "2", "-n", "300", "-d", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> table = linesOf(f.read("split/split.lhoods"));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0], "NPOP1\tTSPLIT\tDAFLHood_1");
  for (int i = 1; i <= 2; ++i) {
    // stol reads the first column, NPOP1, which must lie between the checked bounds 1000 and
    // 10000.
    const long size = std::stol(table[i]);
    EXPECT_GE(size, 1000);
    EXPECT_LE(size, 10000);
    // Each row has three columns: NPOP1, TSPLIT and the likelihood.
    EXPECT_EQ(countOf(table[i], "\t"), 2);
  }
}

// A definition file with a header but no value row, or -E 0, still exits with status 0, but it
// runs nothing and says so.
TEST(RunLoop, NoValueRowMeansNoRun) {
  RunFolder f("noRows");
  f.copyExample("splitTemplate");
  f.write("empty.def", "NPOP1\tTSPLIT\n");
  for (const Args& args : {Args{"-t", "split.tpl", "-f", "empty.def", "-n", "10", "-d"},
                           Args{"-t", "split.tpl", "-e", "split.est", "-E", "0", "-n", "10", "-d"}}) {
    RunOutput r = f.run(args);
    // args[3] is the definition or prior file name, which tells which route failed.
    EXPECT_EQ(r.status, 0) << args[3] << r.err;
    EXPECT_EQ(countOf(r.out, "\nIteration "), 0) << args[3];
    EXPECT_EQ(countOf(r.out, "\n\nProgram execution time: "), 1) << args[3];
    EXPECT_EQ(countOf(r.out, "\nNote: nothing to run: "), 1) << args[3];
  }
}

}  // namespace
