// Command lines as published scripts write them, on a model that runs: options
// the program does not have and arguments that are no option's value end the
// run with status 1 before anything is written, naming the option (and the
// nearest one of the program); -M without a number estimates as -M with one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runFolder.h"

namespace {

std::vector<std::string> const kRun{"-i", "oneDeme.par", "-n", "10", "-d", "-q", "-r", "3"};

struct RefusedCase {
  char const* label;
  std::vector<std::string> extra;  // added to kRun
  std::vector<std::string> err;    // lines of the error stream, in order
};

void PrintTo(RefusedCase const& c, std::ostream* os) { *os << c.label; }

char const* const kAborted = "Aborting program: nothing was run (brimvane -h lists the options)";

// Every expected line stands, whole and in this order, among the lines.
void expectLines(std::vector<std::string> const& lines, std::vector<std::string> const& expected) {
  size_t next = 0;
  for (std::string const& line : expected) {
    while (next < lines.size() && lines[next] != line) ++next;
    ASSERT_LT(next, lines.size()) << "missing, in order: " << line;
    ++next;
  }
}

// Writes the arguments as the options line of f's brv_run.txt.
void writeRunFile(RunFolder const& f, std::vector<std::string> const& args) {
  std::string line;
  for (std::string const& a : args) line += a + " ";
  f.write("brv_run.txt", ".\n" + line + "\n");
}

// Runs the arguments in f, on the command line or from brv_run.txt.
RunOutput runWritten(RunFolder const& f, std::vector<std::string> const& args, bool runFile) {
  if (!runFile) return f.run(args);
  writeRunFile(f, args);
  return f.run({});
}

class RefusedCommandLine : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommandLine, EndsBeforeAnythingIsWritten) {
  RefusedCase const& c = GetParam();
  for (bool runFile : {false, true}) {
    SCOPED_TRACE(runFile ? "from brv_run.txt" : "on the command line");
    RunFolder f("refused");
    f.copyExample("oneDeme");
    std::vector<std::string> args = kRun;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    if (runFile) writeRunFile(f, args);
    std::map<std::string, std::string> const before = f.files();
    RunOutput const r = runWritten(f, args, runFile);
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> err = c.err;
    err.push_back(kAborted);
    expectLines(linesOf(r.err), err);
    EXPECT_EQ(f.files(), before) << "a refused run wrote or removed files";
  }
}

RefusedCase const kRefused[] = {
    // A letter in the other case is another option: it is never proposed.
    {"UnknownLetterOfAnotherCase", {"-X"}, {"Unknown option -X: the program has no such option"}},
    {"UnknownLetterWithAValue", {"-G", "0.5"},
     {"Unknown option -G: the program has no such option",
      "Unexpected argument \"0.5\" after the unknown option -G"}},
    {"UnknownLetterWithNoNearOne", {"-y", "4"},
     {"Unknown option -y: the program has no such option",
      "Unexpected argument \"4\" after the unknown option -y"}},
    {"UnknownLongName", {"--logprecision", "18"},
     {"Unknown option --logprecision: the program has no such option",
      "Unexpected argument \"18\" after the unknown option --logprecision"}},
    {"UnknownLongNameWithAFile", {"--initValues", "start.pv"},
     {"Unknown option --initValues: the program has no such option",
      "Unexpected argument \"start.pv\" after the unknown option --initValues"}},
    {"UnknownGluedLongName", {"--logprecision=18"},
     {"Unknown option --logprecision in --logprecision=18: the program has no such option"}},
    {"LongNameMistyped", {"--numsim", "20"},
     {"Unknown option --numsim (did you mean --numsims?): the program has no such option"}},
    {"LongNameInAnotherCase", {"--foldedsfs"},
     {"Unknown option --foldedsfs (did you mean --foldedSFS?): the program has no such option"}},
    {"LetterAfterTwoDashes", {"--g"},
     {"Unknown option --g (did you mean -g?): the program has no such option"}},
    {"UnknownLetterInACluster", {"-gZ"},
     {"Unknown option -Z in -gZ: the program has no such option"}},
    {"LongNameAfterOneDash", {"-quiet"},
     {"Unknown option -quiet (did you mean --quiet?): the program has no such option"}},
    {"LongNameWithAValueAfterOneDash", {"-numsims", "10"},
     {"Unknown option -numsims (did you mean --numsims?): the program has no such option",
      "Unexpected argument \"10\" after the unknown option -numsims"}},
    {"ZeroAfterASwitch", {"-g", "0"},
     {"Unexpected argument \"0\" after -g, which takes no value: a switch is off when it is left "
      "out, so leave -g out"}},
    {"ZeroAfterASwitchInACluster", {"-qg", "0"},
     {"Unexpected argument \"0\" after -qg, which takes no value: a switch is off when it is "
      "left out, so leave -g out"}},
    {"ValueAfterASwitch", {"-g", "2"},
     {"Unexpected argument \"2\" after -g, which takes no value"}},
    {"WordAfterTheEstimationSwitch", {"-M", "fast"},
     {"Unexpected argument \"fast\" after -M, whose value can only be a number"}},
    {"WordAfterAValue", {"-b", "2", "extra"},
     {"Unexpected argument \"extra\": it is the value of no option"}},
    {"SeveralAtOnce", {"-X", "--logprecision", "18", "-g", "0"},
     {"Unknown option -X: the program has no such option",
      "Unknown option --logprecision: the program has no such option",
      "Unexpected argument \"18\" after the unknown option --logprecision",
      "Unexpected argument \"0\" after -g, which takes no value: a switch is off when it is left "
      "out, so leave -g out"}},
};

INSTANTIATE_TEST_SUITE_P(Published, RefusedCommandLine, testing::ValuesIn(kRefused),
                         [](testing::TestParamInfo<RefusedCase> const& info) {
                           return std::string(info.param.label);
                         });

// "1" after a switch, as other versions write it, is the switch on: the run
// is the run with the switch, with a note, on the command line and from
// brv_run.txt.
TEST(PublishedCommandLine, OneAfterASwitchIsTheSwitchOn) {
  auto outputsOf = [](std::vector<std::string> const& extra, bool runFile, RunOutput& r) {
    RunFolder f("switchOne");
    f.copyExample("dnaTwoDemes");
    std::vector<std::string> args{"-i", "dnaTwoDemes.par", "-n", "2", "-q", "-r", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    r = runWritten(f, args, runFile);
    std::map<std::string, std::string> outputs = f.outputs();
    outputs.erase("brv_run.txt");
    return outputs;
  };
  RunOutput r;
  std::map<std::string, std::string> const meant = outputsOf({"-g"}, false, r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(outputsOf({}, false, r), meant) << "-g changes the project files";
  for (bool runFile : {false, true}) {
    EXPECT_EQ(outputsOf({"-g", "1"}, runFile, r), meant);
    EXPECT_EQ(r.status, 0) << r.err;
    expectLines(linesOf(r.err),
                {"Note: \"1\" after -g is read as -g on (a switch takes no value)"});
  }
  EXPECT_EQ(outputsOf({"--genotypic", "1"}, false, r), meant);
  expectLines(linesOf(r.err),
              {"Note: \"1\" after --genotypic is read as --genotypic on (a switch takes no "
               "value)"});
}

// A value option never takes an option of the program as its value: it is
// refused as missing, and nothing is written.
TEST(PublishedCommandLine, AnOptionIsNeverAnotherOptionsValue) {
  RunFolder f("optionAsValue");
  f.copyExample("oneDeme");
  std::map<std::string, std::string> const before = f.files();
  RunOutput const r = f.run({"-i", "oneDeme.par", "-d", "-n", "-0"});
  EXPECT_EQ(r.status, 1);
  expectLines(linesOf(r.err),
              {"Missing value after -n option: it is followed by the option -0. Aborting program"});
  EXPECT_EQ(f.files(), before);
}

// The estimation of the published form `-M -0` is the estimation of `-0 -M
// 0.001`, on the command line and from brv_run.txt; with the monomorphic
// class kept the likelihoods differ.
TEST(PublishedCommandLine, EstimationSwitchBeforeRemoveZeroKeepsIt) {
  std::vector<std::string> const base{"-t", "split.tpl", "-e", "split.est", "-d", "-n", "1000",
                                      "-l", "1",         "-L", "1",         "-r", "1", "-q"};
  auto bestLine = [&](std::vector<std::string> const& extra, bool runFile) {
    RunFolder f("switchM");
    f.copyExample("splitTemplate");
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    RunOutput const r = runWritten(f, args, runFile);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> const lines = linesOf(f.read("split/split.bestlhoods"));
    return lines.size() == 2 ? lines[1] : std::string("no estimation");
  };
  std::string const meant = bestLine({"-0", "-M", "0.001"}, false);
  EXPECT_NE(meant, "no estimation");
  EXPECT_EQ(bestLine({"-M", "-0"}, false), meant);
  EXPECT_EQ(bestLine({"-M", "-0"}, true), meant);
  EXPECT_NE(bestLine({"-M", "0.001"}, false), meant);
}

}  // namespace
