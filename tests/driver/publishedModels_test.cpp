// Model files as researchers publish them, run through the program: what is
// read as meant runs the model written, what is not is refused before
// anything is written, naming the file, the line and the word. Messages that
// trees repeat come once per run, and tree names are unique in a file.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "runFolder.h"

namespace {

// A one-deme model of 1000 genes with its events and block line.
std::string oneDeme(const std::string& events, const std::string& block) {
  return "//Number of population samples (demes)\n1\n//Population effective sizes (number of "
         "genes)\n1000\n//Sample sizes\n10\n//Growth rates\n0\n//Number of migration matrices\n0\n"
         "//historical event\n" +
         events + "\n//Number of independent loci [chromosome]\n1 0\n"
                  "//Per chromosome: Number of linkage blocks\n1\n//per Block\n" +
         block + "\n";
}

// The one-deme model of DNA with a part of its text replaced.
std::string oneDemeEdited(const char* pattern, const char* replacement) {
  return std::regex_replace(oneDeme("0 historical event", "DNA 100 0 1e-7"), std::regex(pattern),
                            replacement);
}

struct RefusedModel {
  const char* label;
  std::string model;
  const char* said;
};

TEST(PublishedModels, RefusedBeforeAnythingIsWrittenNamingFileLineAndWord) {
  const RefusedModel cases[] = {
      {"an event word the program does not have",
       oneDeme("1 historical event\n100 0 0 0 1 0 0 instbot", "DNA 100 0 1e-7"),
       "Error in model file \"m.par\", line 13: \"instbot\" after the seventh field of historical "
       "event 0 is no word of an event line (absoluteResize, nomig, or a comment after //)"},
      {"a line of values where a title belongs",
       oneDeme("0 historical event\n100 0 0 0 1 0 0", "DNA 100 0 1e-7"),
       "Error in model file \"m.par\", line 13: \"100\" stands where a heading line was expected"},
      {"a block line beyond the block count",
       oneDeme("0 historical event", "DNA 100 0 1e-7\nMICROSAT 1 0 5e-4"),
       "Error in model file \"m.par\", line 19: \"MICROSAT\" stands after the 1 block line of "
       "structure 1"},
      // A value commented out and not replaced: the message names its line.
      {"the sample size commented out",
       oneDemeEdited("Sample sizes\n10\n", "Sample sizes\n//10\n"),
       "Error in model file \"m.par\": no sampled gene: every sample size is 0; line 6 (\"//10\") "
       "is a value commented out and no new value follows it, so the values below it were read "
       "one place early"},
      {"the deme size commented out",
       oneDemeEdited("genes\\)\n1000\n", "genes)\n//1000\n"),
       "Error in model file \"m.par\": no sampled gene: every sample size is 0; line 4 "
       "(\"//1000\") is a value commented out and no new value follows it"},
      {"a block line commented out",
       oneDemeEdited("\nDNA 100", "\n//DNA 100"),
       "Error in model file \"m.par\", line 19: the model ends where block 1 of structure 1 was "
       "expected; line 18 (\"//DNA 100 0 1e-7\") is a value commented out and no new value "
       "follows it"},
      // The first line is the title whatever it holds: without one, the
      // number of demes is taken for it, and the refusal says so.
      {"no title line",
       oneDemeEdited("^//Number of population samples \\(demes\\)\n", ""),
       "; line 1 (\"1\") was read as the title, which the first line of a model always is: if "
       "it is the number of demes, a title line is missing above it"},
      {"a FREQ block beside a DNA block",
       std::regex_replace(oneDeme("0 historical event", "DNA 100 0 1e-7\nFREQ 1 0 1e-8"),
                          std::regex("linkage blocks\n1\n"), "linkage blocks\n2\n"),
       "Error in model file \"m.par\", line 19: a FREQ block and a DNA block (line 18) in one model"},
  };
  for (const RefusedModel& c : cases) {
    SCOPED_TRACE(c.label);
    RunFolder f("published_refused");
    f.write("m.par", c.model);
    const std::map<std::string, std::string> before = f.files();
    const RunOutput r = f.run({"-i", "m.par", "-n", "2", "-q", "-r", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(f.files(), before) << "a refused model writes nothing";
  }
}

// The outputs of a run of the model text as m.par, without the model file.
std::map<std::string, std::string> outputsOfRun(const std::string& model, RunOutput& r) {
  RunFolder f("published_meant");
  f.write("m.par", model);
  r = f.run({"-i", "m.par", "-n", "2", "-q", "-r", "1"});
  std::map<std::string, std::string> outputs = f.outputs();
  outputs.erase("m.par");
  return outputs;
}

struct MeantModel {
  const char* label;
  std::string model;
};

// Layouts of published files that run the model written: the same outputs as
// the plain file, and nothing on the error stream.
TEST(PublishedModels, ReadAsMeantRunTheModelWritten) {
  const std::string plain = oneDeme("0 historical event", "DNA 100 0 1e-7");
  const std::string belowTitle = plain.substr(plain.find('\n') + 1);
  const MeantModel cases[] = {
      {"a title of numbers, as older programs write it",
       "250000  0 3 0.2 1 0 0 //Parameters of the simulation\n" + belowTitle},
      {"a title that begins with a year", "2024 model run 3\n" + belowTitle},
      {"values commented out above the values in use",
       std::regex_replace(std::regex_replace(plain, std::regex("genes\\)\n"), "$&//0\n// 20\n"),
                          std::regex("\nDNA"), "\n//FREQ 1 0 2.5e-8\n$&")},
  };
  RunOutput r;
  const std::map<std::string, std::string> expected = outputsOfRun(plain, r);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const MeantModel& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(outputsOfRun(c.model, r), expected);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

// The prior files of a template of one deme whose size is NPOP and mutation
// rate MUTR: a refused one names its line and words before anything is
// written; a line of any length is read whole.
const char* const kTemplate =
    "//Number of population samples (demes)\n1\n//Population effective sizes (number of genes)\n"
    "NPOP\n//Sample sizes\n10\n//Growth rates\n0\n//Number of migration matrices\n0\n"
    "//historical event\n0 historical event\n//Number of independent loci [chromosome]\n1 0\n"
    "//Per chromosome: Number of linkage blocks\n1\n//per Block\nFREQ 1 0 MUTR\n";

struct RefusedPrior {
  const char* label;
  std::string prior;
  std::string said;
};

TEST(PublishedPriors, RefusedBeforeAnythingIsWrittenNamingLineAndBounds) {
  const std::string digits(300000, '1');
  const RefusedPrior cases[] = {
      {"a range written backwards",
       "[PARAMETERS]\n1 NPOP unif 1000 10000\n0 MUTR unif 1 1e-7 hide\n",
       "The prior of MUTR on line 3 is written backwards: its minimum 1 lies above its maximum "
       "1e-7; one of the two bounds is mistyped"},
      {"a range closed by the value of another parameter",
       "[PARAMETERS]\n1 NPOP unif 1000 10000\n0 MINR unif 1e-6 1e-5 hide\n"
       "0 MUTR unif MINR 1e-7 hide\n",
       "The prior of MUTR on line 4 is empty in every draw: its minimum MINR (drawn at least "
       "1e-06) lies above its maximum 1e-07; the value of MINR closes it, so one of the bounds is "
       "mistyped"},
      {"a bound written with 300000 digits",
       "[PARAMETERS]\n1 NPOP unif 1000 " + digits + "\n0 MUTR unif 1e-8 1e-7 hide\n",
       "Incorrect value for max in parameter definition file on line 2: \"" + digits.substr(0, 40) +
           "... (300000 characters)\" is neither a finite number nor the name of a simple "
           "parameter of the file"},
  };
  for (const RefusedPrior& c : cases) {
    SCOPED_TRACE(c.label);
    RunFolder f("published_prior");
    f.write("m.tpl", kTemplate);
    f.write("m.est", c.prior);
    const std::map<std::string, std::string> before = f.files();
    const RunOutput r =
        f.run({"-t", "m.tpl", "-e", "m.est", "-E", "3", "-n", "2", "-q", "-r", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_EQ(f.files(), before) << "a refused prior writes nothing";
  }
}

// The upper bound of NPOP written with 300000 digits, most of them leading
// zeros: the line is read whole, and every draw lies within 1000 and 10000.
TEST(PublishedPriors, ALongLineIsReadWhole) {
  RunFolder f("published_prior_long");
  f.copyExample("oneDeme");
  f.write("m_DAFpop0.obs", f.read("oneDeme_DAFpop0.obs"));
  f.write("m.tpl", kTemplate);
  f.write("m.est", "[PARAMETERS]\n1 NPOP unif 1000 " + std::string(299995, '0') +
                       "10000\n0 MUTR unif 1e-8 1e-7 hide\n");
  const RunOutput r =
      f.run({"-t", "m.tpl", "-e", "m.est", "-E", "5", "-n", "2", "-d", "-q", "-r", "1"});
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  const std::vector<std::string> rows = linesOf(f.read("m/m.lhoods"));
  ASSERT_EQ(rows.size(), 6u);
  for (size_t i = 1; i < rows.size(); ++i) {
    const double npop = std::stod(rows[i]);
    EXPECT_GE(npop, 1000) << rows[i];
    EXPECT_LE(npop, 10000) << rows[i];
  }
}

// A parametric-bootstrap file made from an estimation's best model: OUTEXP
// left on the DNA line stands for the transition rate left out, said once.
TEST(PublishedModels, OutexpOnADnaLineIsTheTransitionRateLeftOut) {
  RunFolder f("published_outexp");
  f.write("m.par", oneDeme("0 historical event", "DNA 1000 0 5.8e-09 OUTEXP"));
  f.write("n.par", oneDeme("0 historical event", "DNA 1000 0 5.8e-09"));
  for (const char* model : {"m.par", "n.par"}) {
    const RunOutput r = f.run({"-i", model, "-n", "3", "-R", "2", "-q", "-r", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(countOf(r.err, "OUTEXP"), model[0] == 'm' ? 1 : 0) << r.err;
    if (model[0] == 'm') {
      EXPECT_NE(r.err.find("model file \"m.par\", \"OUTEXP\" in the fifth field of a DNA, SNP or "
                           "MICROSAT block line (line 18) is read as that field left out, which "
                           "takes its default: the transition rate of DNA 0.33\n"),
                std::string::npos)
          << r.err;
    }
  }
  for (int s = 1; s <= 3; ++s) {
    const std::string k = "_1_" + std::to_string(s) + ".qdp";
    std::string withOutexp = f.read("m/m" + k), without = f.read("n/n" + k);
    EXPECT_EQ(withOutexp.substr(withOutexp.find("[Data]")), without.substr(without.find("[Data]")));
  }
}

// The likelihood column of a frequency-data run of model m.
double likelihoodOf(const RunFolder& f, const std::string& model) {
  const std::vector<std::string> lines = linesOf(f.read(model + "/" + model + ".lhoods"));
  return lines.size() < 2 ? NAN : std::stod(lines[1]);
}

// The one-deme model of 1000 genes with an event that gives it 1000 genes at
// generation 100 is the model without change: the same likelihood as a
// resize by the factor 1 (same draws), and that of the model without event
// (equal in law).
TEST(PublishedModels, AbsoluteResizeToTheDemeSizeIsNoChange) {
  RunFolder f("published_absolute");
  f.copyExample("oneDeme");
  const std::string block = "FREQ 1 0 2.5e-8";
  const std::map<std::string, std::string> models = {
      {"abs", oneDeme("1 historical event\n100 0 0 0 1000 0 0 absoluteResize", block)},
      {"factor", oneDeme("1 historical event\n100 0 0 0 1 0 0", block)},
      {"none", oneDeme("0 historical event", block)}};
  for (const auto& [name, text] : models) {
    f.write(name + ".par", text);
    f.write(name + "_MAFpop0.obs", f.read("oneDeme_MAFpop0.obs"));
    const RunOutput r = f.run({"-i", name + ".par", "-n", "20000", "-m", "-q", "-r", "7"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const double absolute = likelihoodOf(f, "abs");
  EXPECT_EQ(absolute, likelihoodOf(f, "factor"));
  // Read as a factor, 1000 would make the deme 10^6 times larger.
  EXPECT_NEAR(absolute, likelihoodOf(f, "none"), 0.005 * std::fabs(absolute));
}

// Two demes: deme 1 shrinks to nothing going back (a growth rate of -0.01)
// while the genealogy of deme 0 takes far longer.
std::string shrinkingDemes() {
  return "//Number of population samples (demes)\n2\n//Population effective sizes (number of "
         "genes)\n100000\n1000\n//Sample sizes\n6\n0\n//Growth rates\n0\n-0.01\n"
         "//Number of migration matrices\n0\n//historical event\n0 historical event\n"
         "//Number of independent loci [chromosome]\n1 0\n"
         "//Per chromosome: Number of linkage blocks\n1\n//per Block\nDNA 100 0 1e-7\n";
}

TEST(PublishedModels, ARepeatedMessageIsWrittenOncePerRunAndCounted) {
  RunFolder f("published_notice");
  f.write("m.par", shrinkingDemes());
  std::string counts;
  for (const char* threads : {"1", "3"}) {
    const RunOutput r =
        f.run({"-i", "m.par", "-n", "30", "-R", "2", "-q", "-r", "3", "-x", "-c", threads});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(countOf(r.err, "Sample size set to 1 in deme 1 at time"), 2) << r.err;
    EXPECT_EQ(countOf(r.err, "Check your par file"), 2);
    const std::regex count("Sample size set to 1 in deme 1: (\\d+) times in this run\n");
    std::string lines;
    for (std::sregex_iterator it(r.err.begin(), r.err.end(), count), end; it != end; ++it) {
      EXPECT_GT(std::stol((*it)[1]), 30) << "a message at every growth step of every tree";
      lines += it->str();
    }
    EXPECT_EQ(countOf(lines, "times in this run"), 2) << r.err;
    if (counts.empty()) counts = lines;
    EXPECT_EQ(lines, counts) << "the counts do not depend on the threads";
  }
}

// Every tree of a trees block has its own name: the tree number runs on
// through the chromosomes of a data set, whatever the batches and threads.
TEST(PublishedModels, TreeNamesAreUniqueInATreeFile) {
  RunFolder f("published_trees");
  std::string model = oneDeme("0 historical event", "DNA 500 1e-5 1e-6");
  model.replace(model.find("\n1 0\n"), 5, "\n5 0\n");
  f.write("m.par", model);
  std::string first;
  for (const char* threads : {"1", "2"}) {
    const RunOutput r =
        f.run({"-i", "m.par", "-n", "2", "-T", "-q", "-r", "9", "-B", "3", "-c", threads});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string trees = f.read("m/m_1_true_trees.trees");
    const std::regex name("\ttree (NumGen_tree_(\\d+)_(\\d+)_pos_(\\d+)) = ");
    std::set<std::string> names;
    std::map<int, int> last;  // data set -> last tree number
    int chromosomes = 0, lines = 0;
    for (const std::string& line : linesOf(trees)) {
      std::smatch m;
      if (!std::regex_search(line, m, name)) continue;
      ++lines;
      names.insert(m[1]);
      const int sim = std::stoi(m[2]), number = std::stoi(m[3]);
      EXPECT_EQ(number, last[sim] + 1) << line.substr(0, 40);
      last[sim] = number;
      chromosomes += m[4] == "0";
    }
    EXPECT_EQ(static_cast<int>(names.size()), lines);
    EXPECT_EQ(chromosomes, 2 * 5);
    EXPECT_GT(lines, chromosomes) << "the chromosomes recombine";
    if (first.empty()) first = trees;
    EXPECT_EQ(trees, first);
  }
}

}  // namespace
