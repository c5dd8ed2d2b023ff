// The values and process-wide switches an accepted command line leaves for the
// run loop, read in-process after readCommandLine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "driver/commandLine.h"
#include "driver/runFile.h"
#include "driver/runOptions.h"
#include "model/simSettings.h"
#include "sfs/AFS.h"
#include "support/anyoption.h"
#include "model/globals.h"

namespace {

namespace fs = std::filesystem;

// Saves the switches the command line sets and restores them after each case.
struct SwitchSnapshot {
  // Each member initializer copies its global's value when the object is constructed, so a
  // snapshot holds the switches as they stood at that moment.
  int numBatches = TSimSettings::numBatches, numThreads = TSimSettings::numThreads;
  int ascDeme = TSimSettings::ascertainedDeme, ascSize = TSimSettings::ascertainedSize;
  int keep = TSimSettings::numPolSitesToKeepInMemory, maxSnps = TSimSettings::maxNumSNPs;
  int infinite = TSimSettings::useInfiniteSiteModel;
  double tol = TSimSettings::brentTOL;
  bool tree = TSimSettings::outputTree, daf = TSimSettings::compDAF, maf = TSimSettings::compMAF;
  bool allSites = TSimSettings::printAllSites, asc = TSimSettings::SNPascertainment;
  bool pooled = TSimSettings::computePooledSFS, multi = TSimSettings::isMultiSFS;
  bool mono = AFS::includeMonoSites, folded = AFS::foldedSFS;
  double minEntry = AFS::minValidSFSEntry;
  bool quendrel = OUTPUT_QUENDREL, snp = OUTPUT_DNA_AS_SNP, console = consoleOutput;

  // Writes back every saved switch; a switch that the command line sets but that is missing here
  // would carry over from one case into the next.
  void restore() const {
    TSimSettings::numBatches = numBatches;
    TSimSettings::numThreads = numThreads;
    TSimSettings::ascertainedDeme = ascDeme;
    TSimSettings::ascertainedSize = ascSize;
    TSimSettings::numPolSitesToKeepInMemory = keep;
    TSimSettings::maxNumSNPs = maxSnps;
    TSimSettings::useInfiniteSiteModel = infinite;
    TSimSettings::brentTOL = tol;
    TSimSettings::outputTree = tree;
    TSimSettings::compDAF = daf;
    TSimSettings::compMAF = maf;
    TSimSettings::printAllSites = allSites;
    TSimSettings::SNPascertainment = asc;
    TSimSettings::computePooledSFS = pooled;
    TSimSettings::isMultiSFS = multi;
    AFS::includeMonoSites = mono;
    AFS::foldedSFS = folded;
    AFS::minValidSFSEntry = minEntry;
    OUTPUT_QUENDREL = quendrel;
    OUTPUT_DNA_AS_SNP = snp;
    consoleOutput = console;
  }
};

// Built once at namespace scope; TearDown restores it after each case, so every case parses
// starting from the same switches, whatever order the cases run in.
SwitchSnapshot const kDefaults;  // taken before any case runs

// One parameterized case: a label that also names the test, the arguments after the program name,
// and the checks on the values they leave.
struct ValueCase {
  char const* label;
  std::vector<std::string> args;  // "@" stands for the folder holding the input files
  // Called only after readCommandLine has returned CONTINUE_RUN; dir lets the checks compare full
  // input paths.
  std::function<void(RunOptions const&, std::string const& dir)> check;
};

// Lets gtest print a case by its label instead of its raw bytes.
void PrintTo(ValueCase const& c, std::ostream* os) { *os << c.label; }

class RunValues : public testing::TestWithParam<ValueCase> {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps concurrent runs of this test binary out of each other's folder.
    dir = (fs::path(testing::TempDir()) / ("brv_values_" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    // Each of the four input files exists and holds one line of text; the cases only need these
    // names to point to existing files.
    for (char const* name : {"m.par", "t.tpl", "p.est", "d.def"})
      std::ofstream(fs::path(dir) / name) << "x\n";
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  // TearDown runs even after a failed ASSERT ends the test body, so the switches are always
  // restored.
  void TearDown() override { kDefaults.restore(); }
  static std::string dir;
};
std::string RunValues::dir;

// Parses each case's command line in-process and hands the resulting values to that case's check.
TEST_P(RunValues, AreSetForTheRunLoop) {
  ValueCase const& c = GetParam();
  // Element 0 plays the role of argv[0], the program name.
  std::vector<std::string> words{"brimvane"};
  for (std::string a : c.args) {
    // For example, "@m.par" becomes dir + "/m.par".
    if (!a.empty() && a[0] == '@') a = dir + "/" + a.substr(1);
    words.push_back(a);
  }
  std::vector<char*> argv;
  // The pointers point into words, which must not change size or go away before readCommandLine
  // returns; argv ends with a null pointer, as a real argv does.
  for (auto& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  AnyOption opt;
  ArgumentVector newArg;
  RunOptions run;
  // Both streams are captured so that a refusal's messages show up in the failure report.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int const status =
      readCommandLine(static_cast<int>(words.size()), argv.data(), opt, newArg, run);
  std::string const out = testing::internal::GetCapturedStdout();
  std::string const err = testing::internal::GetCapturedStderr();
  // Any other status means the command line was refused, and the check is then skipped.
  ASSERT_EQ(status, CONTINUE_RUN) << out << err;
  c.check(run, dir);
}

ValueCase const kCases[] = {
    {"Defaults",
     {"-i", "@m.par", "-n", "5"},
     [](RunOptions const& r, std::string const& dir) {
       // Without -t the model file is used directly, and its full path is kept.
       EXPECT_FALSE(r.useTemplate);
       EXPECT_STREQ(r.modelFileName.c_str(), (dir + "/m.par").c_str());
       // The table path is relative, built from the model's stem as both the folder and the file
       // name.
       EXPECT_STREQ(r.lhoodFileName.c_str(), "m/m.lhoods");
       EXPECT_EQ(r.numSims, 5);
       // Without -N, the maximum number of simulations equals the value of -n.
       EXPECT_EQ(r.maxNumSims, 5);
       EXPECT_EQ(r.numBoot, 0);
       EXPECT_EQ(r.numRepetitions, 1);
       EXPECT_EQ(r.numEstimations, 1);
       EXPECT_FALSE(r.seedGiven);
       EXPECT_FALSE(r.maximizeLikelihood);
       // With no -B or -c, the run uses 12 batches and 1 thread.
       EXPECT_EQ(TSimSettings::numBatches, 12);
       EXPECT_EQ(TSimSettings::numThreads, 1);
       EXPECT_EQ(TSimSettings::numPolSitesToKeepInMemory, 100000);
       EXPECT_FALSE(TSimSettings::SNPascertainment);
       EXPECT_TRUE(consoleOutput);
       EXPECT_TRUE(OUTPUT_QUENDREL);
       EXPECT_TRUE(AFS::includeMonoSites);
       // The start time and the start folder are both recorded during parsing.
       EXPECT_GT(r.startTime.tv_sec, 0);
       EXPECT_FALSE(r.startFolder.is_null());
     }},
    {"EveryOutputSwitch",
     {"-i", "@m.par", "-n", "5", "-k", "2.9", "-s", "-3", "-P", "-u", "-d", "-m", "-S", "-I",
      "-x", "-q", "-T", "-0", "-C", "2.5", "-g", "-p", "-D", "-j", "-b", "3", "-r", "-5", "-R",
      "4", "-a", "1", "-A", "6", "-o", "out.lh", "-B", "4", "-c", "0", "-H"},
     [](RunOptions const& r, std::string const&) {
       // -k 2.9 is truncated to 2.
       EXPECT_EQ(TSimSettings::numPolSitesToKeepInMemory, 2);
       EXPECT_TRUE(OUTPUT_DNA_AS_SNP);
       // -s -3 is a negative count and comes out as 0.
       EXPECT_EQ(TSimSettings::maxNumSNPs, 0);
       EXPECT_TRUE(TSimSettings::computePooledSFS);
       EXPECT_FALSE(TSimSettings::isMultiSFS);  // -P wins over -u
       EXPECT_TRUE(TSimSettings::compDAF);
       EXPECT_TRUE(TSimSettings::compMAF);
       EXPECT_TRUE(TSimSettings::printAllSites);
       // -I sets the infinite site model switch to 1.
       EXPECT_EQ(TSimSettings::useInfiniteSiteModel, 1);
       EXPECT_FALSE(OUTPUT_QUENDREL);
       EXPECT_FALSE(consoleOutput);
       EXPECT_TRUE(TSimSettings::outputTree);
       EXPECT_FALSE(AFS::includeMonoSites);
       EXPECT_DOUBLE_EQ(AFS::minValidSFSEntry, 2.5);
       EXPECT_TRUE(r.genotypic && r.phased && r.dadiOutput && r.folderPerSFS);
       EXPECT_EQ(r.numBoot, 3);
       EXPECT_TRUE(r.seedGiven);
       // -r -5 gives seed 5 and marks the seed as given; the seed is held in 64 bits, so a later
       // case turns -2147483649 into 2147483649.
       EXPECT_EQ(r.seed, 5);
       EXPECT_EQ(r.numRepetitions, 4);
       EXPECT_TRUE(TSimSettings::SNPascertainment);
       // -a 1 -A 6 sets SNP ascertainment in deme 1 with 6 genes.
       EXPECT_EQ(TSimSettings::ascertainedDeme, 1);
       EXPECT_EQ(TSimSettings::ascertainedSize, 6);
       EXPECT_STREQ(r.lhoodFileName.c_str(), "out.lh");
       // -B 4 sets 4 batches; in a later case a negative -B such as -2 is raised to 1.
       EXPECT_EQ(TSimSettings::numBatches, 4);
       // -c 0 is kept as 0 threads.
       EXPECT_EQ(TSimSettings::numThreads, 0);
     }},
    {"MultiSFSAndSnpCount",
     {"-i", "@m.par", "-n", "5", "--multiSFS", "--dnatosnp=250", "-c", "16"},
     [](RunOptions const&, std::string const&) {
       EXPECT_TRUE(TSimSettings::isMultiSFS);
       EXPECT_EQ(TSimSettings::maxNumSNPs, 250);
       // -c 16 comes out as 12, the number of batches here.
       EXPECT_EQ(TSimSettings::numThreads, 12);
     }},
    {"RepairedBatches",
     {"-i", "@m.par", "-n", "5", "-B", "-2"},
     [](RunOptions const&, std::string const&) { EXPECT_EQ(TSimSettings::numBatches, 1); }},
    {"SeedIn64Bits",
     {"-i", "@m.par", "-n", "5", "-r", "-2147483649"},
     [](RunOptions const& r, std::string const&) { EXPECT_EQ(r.seed, 2147483649LL); }},
    {"RecomputedDefinition",
     {"-t", "@t.tpl", "-F", "@d.def", "-e", "@p.est", "-E", "7", "-n", "5"},
     [](RunOptions const& r, std::string const& dir) {
       EXPECT_TRUE(r.useTemplate);
       EXPECT_TRUE(r.recomputeComplexParams && r.defFileGiven && r.priorFileGiven);
       // With a definition file -E 7 is ignored, leaving one estimation.
       EXPECT_EQ(r.numEstimations, 1);
       EXPECT_STREQ(r.lhoodFileName.c_str(), "t/t.lhoods");  // named after the template
       // The params file sits beside the template and is named after it, while the table path
       // stays relative.
       EXPECT_STREQ(r.paramFileName.c_str(), (dir + "/t.params").c_str());
       EXPECT_STREQ(r.defFileName.c_str(), (dir + "/d.def").c_str());
     }},
    {"DefinitionOnly",
     {"-t", "@t.tpl", "-f", "@d.def", "-n", "5", "-E", "9"},
     [](RunOptions const& r, std::string const&) {
       // -f without -e means no prior file and no recomputation; -E 9 again gives one estimation.
       EXPECT_FALSE(r.priorFileGiven);
       EXPECT_FALSE(r.recomputeComplexParams);
       EXPECT_EQ(r.numEstimations, 1);
       EXPECT_STREQ(r.lhoodFileName.c_str(), "t/t.lhoods");
     }},
    {"TruncatedEstimations",
     {"-t", "@t.tpl", "-e", "@p.est", "-E", "2.9", "-n", "5"},
     [](RunOptions const& r, std::string const&) { EXPECT_EQ(r.numEstimations, 2); }},
    {"Estimation",
     {"-t", "@t.tpl", "-e", "@p.est", "-n", "5", "-M", "0.02", "-d", "-N", "100.8", "-l", "3",
      "-L", "7", "-w", "0.05"},
     [](RunOptions const& r, std::string const&) {
       // -M 0.02 turns on maximization and sets the stop criterion; -N 100.8 is truncated to 100,
       // just as -E 2.9 gives 2 in the case above.
       EXPECT_TRUE(r.maximizeLikelihood);
       EXPECT_DOUBLE_EQ(r.stopCriterion, 0.02);
       EXPECT_EQ(r.numEstimations, 1);
       EXPECT_EQ(r.maxNumSims, 100);
       EXPECT_EQ(r.minLoops, 3);
       EXPECT_EQ(r.maxLoops, 7);
       // -w sets brentTOL here, where an estimation runs; the last case shows it ignored without
       // one.
       EXPECT_DOUBLE_EQ(TSimSettings::brentTOL, 0.05);
     }},
    // -M written as published: a switch before an option, at the end, before a
    // long name or before -0; a number after it is its value.
    {"EstimationSwitchBeforeAnOption",
     {"-t", "@t.tpl", "-e", "@p.est", "-d", "-n", "5", "-M", "-L", "40"},
     [](RunOptions const& r, std::string const&) {
       // When -M is followed by another option it takes no value: the criterion stays 0, and -L
       // still reads 40.
       EXPECT_TRUE(r.maximizeLikelihood);
       EXPECT_EQ(r.stopCriterion, 0.0);
       EXPECT_EQ(r.maxLoops, 40);
     }},
    {"EstimationSwitchInACluster",
     {"-t", "@t.tpl", "-e", "@p.est", "-n100000", "-m", "-M", "-L", "50", "-q"},
     [](RunOptions const& r, std::string const&) {
       EXPECT_TRUE(r.maximizeLikelihood);
       // -n100000 carries its value attached, and the -M between -m and -L stays a plain switch.
       EXPECT_EQ(r.numSims, 100000);
       EXPECT_TRUE(TSimSettings::compMAF);
       EXPECT_EQ(r.maxLoops, 50);
       // -q, the last word, still turns console output off.
       EXPECT_FALSE(consoleOutput);
     }},
    {"EstimationSwitchLast",
     {"-t", "@t.tpl", "-e", "@p.est", "-d", "-n", "5", "-c8", "-M"},
     [](RunOptions const& r, std::string const&) {
       // -M as the last word is read as a switch, and -c8 is read with its value attached.
       EXPECT_TRUE(r.maximizeLikelihood);
       EXPECT_EQ(TSimSettings::numThreads, 8);
     }},
    {"EstimationSwitchBeforeALongName",
     {"-t", "@t.tpl", "-e", "@p.est", "-d", "-n", "5", "-M", "--multiSFS"},
     [](RunOptions const& r, std::string const&) {
       EXPECT_TRUE(r.maximizeLikelihood);
       // --multiSFS after -M stays a long option rather than becoming -M's value.
       EXPECT_TRUE(TSimSettings::isMultiSFS);
     }},
    {"EstimationWithItsNumber",
     {"-t", "@t.tpl", "-e", "@p.est", "-d", "-n", "5", "-M", "0.001"},
     [](RunOptions const& r, std::string const&) {
       EXPECT_TRUE(r.maximizeLikelihood);
       // A number right after -M becomes its stop criterion.
       EXPECT_DOUBLE_EQ(r.stopCriterion, 0.001);
     }},
    {"EstimationSwitchBeforeRemoveZero",
     {"-t", "@t.tpl", "-e", "@p.est", "-m", "-n", "1000", "-l", "1", "-L", "1", "-r", "1", "-M",
      "-0"},
     [](RunOptions const& r, std::string const&) {
       EXPECT_TRUE(r.maximizeLikelihood);
       EXPECT_FALSE(AFS::includeMonoSites);  // -0 stays the option it is
       // -0 is not taken as a number for -M, so the criterion stays 0.
       EXPECT_EQ(r.stopCriterion, 0.0);
       EXPECT_EQ(r.seed, 1);
     }},
    {"LoopsUnderTheirLongNames",
     {"-t", "@t.tpl", "-e", "@p.est", "-d", "-n", "5", "-M", "--numloops", "150",
      "--minnumloops", "20"},
     [](RunOptions const& r, std::string const&) {
       // --minnumloops and --numloops set the same values as -l and -L.
       EXPECT_EQ(r.minLoops, 20);
       EXPECT_EQ(r.maxLoops, 150);
     }},
    {"FoldedSpectra",
     {"-i", "@m.par", "-n", "5", "-d", "--foldedSFS"},
     [](RunOptions const&, std::string const&) { EXPECT_TRUE(AFS::foldedSFS); }},
    {"UnfoldedByDefault",
     {"-i", "@m.par", "-n", "5", "-d"},
     [](RunOptions const&, std::string const&) { EXPECT_FALSE(AFS::foldedSFS); }},
    {"ToleranceIgnoredWithoutEstimation",
     {"-i", "@m.par", "-n", "5", "-w", "0.05", "-l", "3"},
     [](RunOptions const& r, std::string const&) {
       // Without a template and a prior file, -w and -l are ignored: brentTOL stays 0.01 and
       // minLoops stays 10.
       EXPECT_DOUBLE_EQ(TSimSettings::brentTOL, 0.01);
       EXPECT_EQ(r.minLoops, 10);
     }},
};

// Each label becomes the test name, so labels must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RunValues, testing::ValuesIn(kCases),
                         [](testing::TestParamInfo<ValueCase> const& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
