// The cluster scripts of the guide (examples/fromData: estimate.slurm and
// collect.sh) run as the scheduler runs an array task, without one: the
// script copied away from the folder it was submitted from and started there
// by /bin/sh, with the environment of the task and its output in the task's
// log, slurm-<job>_<task>.out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runFolder.h"

namespace fs = std::filesystem;

namespace {

const char* kSims = "-n 200 -N 200 -l 1 -L 1";
const char* kCheckSims = "-n 2000 -r 1";

// Stands for the program: tells the test that the task has reached it (on
// descriptor 5), waits for the word to go on (on 6), then runs the program.
const char* kHeldProgram =
    "#!/bin/sh\necho ready >&5\nread go <&6\nexec \"$REAL_BRIMVANE\" \"$@\"\n";

// Stands for the program in collect.sh's evaluation again: the likelihood of
// a row of the definition file is -NPOP0/1000 (its first column), plus the
// k-th of the offsets NOISE the k-th time the row comes.
const char* kStandInProgram =
    "#!/bin/sh\n"
    "while [ $# -gt 0 ]; do case $1 in -t) tpl=$2 ;; -f) def=$2 ;; esac; shift; done\n"
    "m=${tpl%.tpl}; mkdir -p $m\n"
    "awk -v noise=\"$NOISE\" 'BEGIN { n = split(noise, z, \" \") }\n"
    "  NR == 1 { print $0 \"\\tDAFLHood_1\"; next }\n"
    "  { print $0 \"\\t\" (-$1 / 1000 + z[seen[$0]++ % n + 1]) }' $def > $m/$m.lhoods\n";

// The folder a job is submitted from: the example's files and the observed
// spectrum of simulated data, as the guide makes them.
void prepareSubmitFolder(const RunFolder& submit) {
  submit.copyExample("fromData");
  ASSERT_EQ(
      submit.run({"-i", "data.par", "-n", "1", "-s", "0", "-d", "-x", "-q", "-r", "1"}).status, 0);
  submit.write("est_jointDAFpop1_0.obs", submit.read("data/data_jointDAFpop1_0.obs"));
}

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0); }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int k) {
    if (ends[k] >= 0) close(ends[k]);
    ends[k] = -1;
  }
};

// What the program that stands in the way of a task is told, and hears.
struct Hold {
  Pipe ready, go;
};

// The held program's ends of the pipes as descriptors 5 and 6 (by way of
// numbers above both, so that neither is closed before it is passed on).
void passToHeldProgram(const Hold& hold) {
  const int ready = fcntl(hold.ready.ends[1], F_DUPFD, 10);
  const int go = fcntl(hold.go.ends[0], F_DUPFD, 10);
  dup2(ready, 5);
  dup2(go, 6);
  close(ready);
  close(go);
}

class ClusterFolders {
 public:
  ClusterFolders() : submit_("submit"), spool_("spool") {
    for (const char* script : {"estimate.slurm", "collect.sh"})
      fs::copy_file(fs::path(EXAMPLES_DIR) / "fromData" / script, spool_.path() / script);
    spool_.write("held-brimvane", kHeldProgram);
    spool_.write("stand-in", kStandInProgram);
    for (const char* program : {"held-brimvane", "stand-in"})
      fs::permissions(spool_.path() / program, fs::perms::owner_all);
  }
  const RunFolder& submit() const { return submit_; }
  std::string spool(const std::string& name) const { return (spool_.path() / name).string(); }

  // Starts a task of an array job in its own process group, its log named
  // after both; "BRIMVANE=..." and the like are added to its environment;
  // with a hold, the task stops where it would start the program. Task 0
  // runs the script without a task number, as a check of the folder.
  int startTask(int job, int task, const std::vector<std::string>& extra,
                Hold* hold = nullptr) const {
    const std::string id = std::to_string(job) + "_" + std::to_string(task);
    std::vector<std::string> env = {
        "PATH=" + fs::path(BRIMVANE_EXE).parent_path().string() + ":/usr/bin:/bin",
        "SLURM_JOB_ID=" + std::to_string(job + task),
        "SLURM_ARRAY_JOB_ID=" + std::to_string(job),
        "SLURM_CPUS_PER_TASK=2",
        "SLURM_JOB_NAME=est",
        "SLURM_SUBMIT_DIR=" + submit_.path().string(),
        std::string("SIMS=") + kSims,
        std::string("REAL_BRIMVANE=") + BRIMVANE_EXE};
    if (task > 0) env.push_back("SLURM_ARRAY_TASK_ID=" + std::to_string(task));
    if (hold) env.push_back("BRIMVANE=" + spool("held-brimvane"));
    env.insert(env.end(), extra.begin(), extra.end());
    const int pid = start({"/bin/sh", spool("estimate.slurm")}, env, "slurm-" + id + ".out", hold);
    if (hold) {
      hold->ready.closeEnd(1);
      hold->go.closeEnd(0);
    }
    return pid;
  }
  int runTask(int job, int task, const std::vector<std::string>& extra = {}) const {
    return finish(startTask(job, task, extra));
  }
  // collect.sh evaluates again from few genealogies, with a fixed seed;
  // "CHECK_BEST=..." and the like are added to its environment.
  int runCollect(const std::string& array, const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {
        "PATH=" + fs::path(BRIMVANE_EXE).parent_path().string() + ":/usr/bin:/bin",
        std::string("CHECK_SIMS=") + kCheckSims};
    env.insert(env.end(), extra.begin(), extra.end());
    return finish(start({"/bin/sh", spool("collect.sh"), array}, env, "collect.out", nullptr));
  }
  static int finish(int pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int start(std::vector<std::string> words, std::vector<std::string> env, const std::string& log,
            Hold* hold) const {
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(&w[0]);
    for (std::string& e : env) envp.push_back(&e[0]);
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string logPath = (submit_.path() / log).string();
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (in < 0 || out < 0 || chdir(submit_.path().c_str()) != 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      if (hold) passToHeldProgram(*hold);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return child;
  }

  RunFolder submit_, spool_;
};

// Waits until the held task has reached the program: its folder is locked
// and its inputs copied.
bool reachedTheProgram(Hold& hold) {
  char word[8] = {};
  return read(hold.ready.ends[0], word, sizeof word - 1) > 0 && std::string(word) == "ready\n";
}

void letGo(Hold& hold) {
  EXPECT_EQ(write(hold.go.ends[1], "go\n", 3), 3);
  hold.go.closeEnd(1);
}

TEST(EstimateSlurm, ASecondTaskOfOneNumberRefusesAndLeavesTheRunningOnesInputs) {
  ClusterFolders folders;
  const RunFolder& submit = folders.submit();
  prepareSubmitFolder(submit);
  if (HasFatalFailure()) return;
  const std::string tpl = submit.read("est.tpl"), est = submit.read("est.est");
  Hold hold;
  const int first = folders.startTask(77, 1, {}, &hold);
  ASSERT_TRUE(reachedTheProgram(hold)) << submit.read("slurm-77_1.out");
  // A second array submitted from the folder, with other inputs, runs task 1 too.
  submit.write("est.tpl", tpl + "// the template of the second array\n");
  submit.write("est.est", est + "// the priors of the second array\n");
  EXPECT_EQ(folders.runTask(90, 1), 1);
  EXPECT_NE(submit.read("slurm-90_1.out").find("rep1 is in use by another task 1"),
            std::string::npos)
      << submit.read("slurm-90_1.out");
  EXPECT_EQ(submit.read("rep1/est.tpl"), tpl);
  EXPECT_EQ(submit.read("rep1/est.est"), est);
  letGo(hold);
  EXPECT_EQ(ClusterFolders::finish(first), 0) << submit.read("slurm-77_1.out");
  EXPECT_EQ(linesOf(submit.read("rep1/est/est.bestlhoods")).size(), 2u);
  EXPECT_EQ(submit.read("rep1/est/est_maxL.par").find("second array"), std::string::npos);
  EXPECT_EQ(submit.read("rep1/est.tpl"), tpl);
}

// Whether a process of the group still runs: a zombie has let go of its
// files, and with them of its locks.
bool groupRuns(pid_t group) {
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(it->path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const size_t name = stat.rfind(')');  // the command name may hold blanks
    if (name == std::string::npos) continue;
    std::istringstream fields(stat.substr(name + 1));
    char state = 0;
    long parent = 0, processGroup = 0;
    if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z' &&
        state != 'X')
      return true;
  }
  return false;
}

// Waits, as a scheduler does before it starts a killed task again, until
// every process of the task has ended (the signal takes effect when each is
// next scheduled, which under load can be late); false after the time limit.
bool waitUntilEnded(pid_t group) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (groupRuns(group)) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(EstimateSlurm, ATaskKilledOutrightRunsAgainWhenSubmittedAgain) {
  ClusterFolders folders;
  const RunFolder& submit = folders.submit();
  prepareSubmitFolder(submit);
  if (HasFatalFailure()) return;
  Hold hold;
  const int first = folders.startTask(77, 3, {}, &hold);
  ASSERT_TRUE(reachedTheProgram(hold)) << submit.read("slurm-77_3.out");
  ASSERT_TRUE(groupRuns(first));
  ASSERT_EQ(kill(-first, SIGKILL), 0);  // the task and the program it started
  EXPECT_EQ(ClusterFolders::finish(first), -1);
  ASSERT_TRUE(waitUntilEnded(first)) << "the program the killed task started still runs";
  EXPECT_EQ(folders.runTask(91, 3), 0) << submit.read("slurm-91_3.out");
  EXPECT_EQ(linesOf(submit.read("rep3/est/est.bestlhoods")).size(), 2u);
}

// BRIMVANE names the program: on the PATH by default, a path relative to the
// folder the job was submitted from, or a path from the root.
TEST(EstimateSlurm, RunsTheProgramThatBrimvaneNames) {
  const struct {
    const char* name;
    const char* variable;  // added to the task's environment, if any
    int status;
    const char* message;
  } cases[] = {
      {"the PATH", nullptr, 0, "brimvane was invoked"},
      {"relative", "BRIMVANE=bin/brimvane", 0, "brimvane was invoked"},
      {"from the root", "BRIMVANE=" BRIMVANE_EXE, 0, "brimvane was invoked"},
      {"missing", "BRIMVANE=bin/none", 1, "task 1: no program "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterFolders folders;
    const RunFolder& submit = folders.submit();
    prepareSubmitFolder(submit);
    fs::create_directories(submit.path() / "bin");
    fs::create_symlink(BRIMVANE_EXE, submit.path() / "bin/brimvane");
    std::vector<std::string> env;
    if (c.variable) env.push_back(c.variable);
    EXPECT_EQ(folders.runTask(77, 1, env), c.status);
    const std::string log = submit.read("slurm-77_1.out");
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(submit.exists("rep1/est/est.bestlhoods"), c.status == 0) << log;
    EXPECT_EQ(submit.exists("rep1"), c.status == 0) << log;
  }
}

// The result of a task, as its estimation wrote it: the best values with
// their MaxEstLhood, and the model file of these values; and the options the
// task recorded.
void finished(const RunFolder& submit, int task, const std::string& values,
              const std::string& maxEstLhood, const std::string& options = "-d") {
  submit.write("rep" + std::to_string(task) + "/options.txt", options + "\n");
  const std::string rep = "rep" + std::to_string(task) + "/est/";
  submit.write(rep + "est.bestlhoods", "NPOP0\tNPOP1\tMIG\tTDIV\tMaxEstLhood\tMaxObsLhood\n" +
                                           values + "\t" + maxEstLhood + "\t-16700.000\n");
  submit.write(rep + "est_maxL.par", "model of task " + std::to_string(task) + "\n");
}

// Values of task k nearer those of data.par the higher k (deme 1 halved at
// each step below task 5), MaxEstLhood in the same order.
void finishedInOrder(const RunFolder& submit, int task) {
  finished(submit, task, "20000\t" + std::to_string(5000 >> (5 - task)) + "\t1e-4\t3000",
           std::to_string(-17000 + task) + ".000");
}

TEST(CollectSh, CountsTheTasksThatGaveAResultAndNamesTheOthers) {
  const struct {
    const char* array;
    std::vector<int> finished;
    int running;  // a task whose folder is locked, or 0
    int status;
    std::vector<std::string> report;
    const char* best;
  } cases[] = {
      {"1-3", {1, 2, 3}, 0, 0, {"3 of 3 tasks gave a result"}, "model of task 3\n"},
      {"1-5:2,6", {3, 5}, 0, 0,
       {"2 of 4 tasks gave a result",
        "no result from 1,6; to run them again: sbatch --array=1,6 estimate.slurm"},
       "model of task 5\n"},
      {"1-4%2", {1}, 2, 0,
       {"1 of 4 tasks gave a result", "still running: 2",
        "no result from 3,4; to run them again: sbatch --array=3,4 estimate.slurm"},
       "model of task 1\n"},
      {"7", {}, 0, 1,
       {"0 of 1 tasks gave a result",
        "no result from 7; to run them again: sbatch --array=7 estimate.slurm"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.array);
    ClusterFolders folders;
    const RunFolder& submit = folders.submit();
    prepareSubmitFolder(submit);
    if (HasFatalFailure()) return;
    for (int task : c.finished) finishedInOrder(submit, task);
    int lock = -1;
    if (c.running) {
      submit.write("rep" + std::to_string(c.running) + "/task.lock", "");
      lock = open((submit.path() / ("rep" + std::to_string(c.running)) / "task.lock").c_str(),
                  O_WRONLY | O_CLOEXEC);
      ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    EXPECT_EQ(folders.runCollect(c.array), c.status) << submit.read("collect.out");
    if (lock >= 0) close(lock);
    const std::vector<std::string> out = linesOf(submit.read("collect.out"));
    ASSERT_GE(out.size(), c.report.size());
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + c.report.size()), c.report);
    if (c.best) {
      EXPECT_EQ(submit.read("best_maxL.par"), c.best);
      EXPECT_EQ(linesOf(submit.read("all.bestlhoods")).size(), c.finished.size() + 1);
    } else {
      EXPECT_FALSE(submit.exists("best_maxL.par"));
    }
  }
}

// The task of each line of all.bestlhoods, the mean of its likelihoods
// computed again and their standard error (NaN for NA), in the order of the
// table.
struct CollectedLine {
  std::string file;
  double again, se;
};

double numberOrNan(const std::string& text) {
  return text == "NA" ? std::nan("") : std::strtod(text.c_str(), nullptr);
}

std::vector<CollectedLine> collectedLines(const RunFolder& submit,
                                          const std::string& table = "all.bestlhoods") {
  std::vector<CollectedLine> lines;
  for (const std::string& line : linesOf(submit.read(table))) {
    const size_t last = line.rfind('\t'), before = line.rfind('\t', last - 1);
    lines.push_back({line.substr(0, line.find('\t')),
                     numberOrNan(line.substr(before + 1, last - before - 1)),
                     numberOrNan(line.substr(last + 1))});
  }
  return lines;
}

// Three results whose MaxEstLhood misleads: the highest is the farthest from
// the values of data.par, the lowest is those values. Ranked by likelihoods
// computed again, the order turns round; lines not evaluated again stay in
// the order of MaxEstLhood, above those that were.
TEST(CollectSh, RanksTheBestByTheirLikelihoodComputedAgain) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    int status;
    std::vector<std::string> order;  // files of the lines, after the header
    int evaluated;                   // the last lines, evaluated again
    const char* best;                // model file copied to best_maxL.par, or none
  } cases[] = {
      {"all three evaluated", {"CHECK_BEST=3"}, 0, {"rep2", "rep3", "rep1"}, 3,
       "model of task 1\n"},
      {"the default of ten", {}, 0, {"rep2", "rep3", "rep1"}, 3, "model of task 1\n"},
      {"the best two by MaxEstLhood", {"CHECK_BEST=2"}, 0, {"rep1", "rep2", "rep3"}, 2,
       "model of task 3\n"},
      {"the best one by MaxEstLhood", {"CHECK_BEST=1"}, 0, {"rep1", "rep3", "rep2"}, 1,
       "model of task 2\n"},
      {"no program", {"BRIMVANE=bin/none"}, 1, {"rep1", "rep3", "rep2"}, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterFolders folders;
    const RunFolder& submit = folders.submit();
    prepareSubmitFolder(submit);
    if (HasFatalFailure()) return;
    finished(submit, 1, "20000\t5000\t1e-4\t3000", "-17000.000");   // data.par's values
    finished(submit, 2, "5000\t5000\t1e-3\t600", "-16000.000");     // far from them
    finished(submit, 3, "10000\t10000\t1e-5\t1000", "-16500.000");  // between
    EXPECT_EQ(folders.runCollect("1-3", c.env), c.status) << submit.read("collect.out");
    const std::vector<CollectedLine> lines = collectedLines(submit);
    ASSERT_EQ(lines.size(), 4u) << submit.read("all.bestlhoods");
    EXPECT_EQ(lines[0].file, "File");
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].file, c.order[i - 1] + "/est/est.bestlhoods");
      const bool evaluated = i + c.evaluated >= lines.size();
      EXPECT_EQ(std::isnan(lines[i].again), !evaluated) << lines[i].file;
      EXPECT_EQ(std::isnan(lines[i].se), !evaluated) << lines[i].file;
      if (evaluated && i + 1 < lines.size()) {
        EXPECT_LT(lines[i].again, lines[i + 1].again);
      }
    }
    if (c.best) {
      EXPECT_EQ(submit.read("best_maxL.par"), c.best);
      // Computed again, data.par's values score as the data's own run did.
      if (c.evaluated == 3) {
        EXPECT_NEAR(lines.back().again, -16762.7, 30);
      }
    } else {
      EXPECT_FALSE(submit.exists("best_maxL.par"));
    }
  }
}

// The fields of a line of a table.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

void copyHelper(const RunFolder& submit) {
  fs::copy_file(fs::path(EXAMPLES_DIR) / "fromData" / "model_files.sh",
                submit.path() / "model_files.sh");
}

// A model of one deme, "solo", alone in its folder: 10 genes, the size the
// one parameter, 100000 sites with no derived allele and about 2800 with one.
void writeSoloModel(const RunFolder& submit) {
  copyHelper(submit);
  submit.write("solo.tpl",
               "//Number of demes\n1\n//Deme size in genes\nNPOP\n//Sample size in genes\n10\n"
               "//Growth rate\n0\n//Number of migration matrices\n0\n//Historical events\n"
               "0 historical event\n//Number of independent chromosomes\n1 0\n"
               "//Per chromosome: number of blocks\n1\n"
               "//Per block: FREQ, 1, recombination rate, mutation rate per site\n"
               "FREQ 1 0 2.5e-8 OUTEXP\n");
  submit.write("solo.est", "[PARAMETERS]\n//#isInt? #name #dist. #min #max\n"
                           "1 NPOP logunif 1000 100000\n");
  submit.write("solo_DAFpop0.obs",
               "1 observations\nd0_0\td0_1\td0_2\td0_3\td0_4\td0_5\td0_6\td0_7\td0_8\td0_9\td0_10\n"
               "100000\t1000\t500\t333\t250\t200\t167\t143\t125\t111\t0\n");
}

// The example's model of two demes as "pair", beside the example's own
// est.tpl: template, priors and a definition file, the joint spectrum of the
// example's data and both 1-D spectra.
void writePairModel(const RunFolder& submit) {
  prepareSubmitFolder(submit);
  submit.write("pair.tpl", submit.read("est.tpl"));
  submit.write("pair.est", submit.read("est.est"));
  submit.write("pair.def", "NPOP0\tNPOP1\tMIG\tTDIV\n20000\t5000\t1e-4\t3000\n");
  for (const char* spectrum : {"jointDAFpop1_0", "DAFpop0", "DAFpop1"})
    submit.write(std::string("pair_") + spectrum + ".obs",
                 submit.read(std::string("data/data_") + spectrum + ".obs"));
}

// Both scripts on models of other names, without a scheduler: the check of
// the folder, two tasks and the ranking. OPTIONS leave the monomorphic sites
// out (-0): computed again with the options the tasks recorded, the
// likelihoods stand on the scale of MaxEstLhood (within 150 units at these
// few genealogies), 7000 log10 units and more from those that score these
// sites.
TEST(ClusterScripts, RunAnyModelWithTheOptionsOfItsLikelihood) {
  const struct {
    const char* name;
    void (*write)(const RunFolder&);
    const char* model;  // MODEL, or none
    const char* options;
    std::vector<std::string> copied;  // the files a task copies
    const char* columns;              // the header of all.bestlhoods up to MaxEstLhood
  } cases[] = {
      {"one deme, the one template", writeSoloModel, nullptr, "-d -0 -C 0",
       {"solo.tpl", "solo.est", "solo_DAFpop0.obs"}, "File\tNPOP\tMaxEstLhood"},
      {"two demes, named beside another", writePairModel, "pair", "-d -0",
       {"pair.tpl", "pair.est", "pair.def", "pair_jointDAFpop1_0.obs", "pair_DAFpop0.obs",
        "pair_DAFpop1.obs"},
       "File\tNPOP0\tNPOP1\tMIG\tTDIV\tMaxEstLhood"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterFolders folders;
    const RunFolder& submit = folders.submit();
    c.write(submit);
    if (HasFatalFailure()) return;
    const std::string model = c.model ? c.model : std::string(c.copied[0], 0, c.copied[0].size() - 4);
    std::vector<std::string> env = {std::string("OPTIONS=") + c.options};
    if (c.model) env.push_back(std::string("MODEL=") + c.model);
    EXPECT_EQ(folders.runTask(5, 0, env), 0) << submit.read("slurm-5_0.out");
    EXPECT_NE(submit.read("slurm-5_0.out").find("ready: each task R copies"), std::string::npos);
    EXPECT_FALSE(submit.exists("rep")) << "the check made a folder";
    for (int task : {1, 2}) {
      const std::string log = "slurm-5_" + std::to_string(task) + ".out";
      ASSERT_EQ(folders.runTask(5, task, env), 0) << submit.read(log);
    }
    for (const std::string& file : c.copied)
      EXPECT_EQ(submit.read("rep1/" + file), submit.read(file)) << file;
    EXPECT_EQ(submit.read("rep2/options.txt"), std::string(c.options) + "\n");
    // collect.sh takes the options from the tasks' records, not from OPTIONS.
    std::vector<std::string> collectEnv;
    if (c.model) collectEnv.push_back(std::string("MODEL=") + c.model);
    EXPECT_EQ(folders.runCollect("1-2", collectEnv), 0) << submit.read("collect.out");
    const std::vector<std::string> table = linesOf(submit.read("all.bestlhoods"));
    ASSERT_EQ(table.size(), 3u) << submit.read("collect.out");
    EXPECT_EQ(table[0].rfind(std::string(c.columns) + "\t", 0), 0u) << table[0];
    const std::vector<std::string> header = fieldsOf(table[0]);
    const size_t maxEst = std::find(header.begin(), header.end(), "MaxEstLhood") - header.begin();
    const std::vector<CollectedLine> lines = collectedLines(submit);
    for (size_t i = 1; i < table.size(); ++i) {
      const double estimated = std::strtod(fieldsOf(table[i]).at(maxEst).c_str(), nullptr);
      EXPECT_NEAR(lines[i].again, estimated, 1000) << table[i];
      EXPECT_GT(lines[i].se, 0) << table[i];
    }
    EXPECT_EQ(linesOf(submit.read("check_best/" + model + ".def")).size(), 1u + 2 * 3);
    const std::string best = lines.back().file.substr(0, lines.back().file.find('/'));
    EXPECT_EQ(submit.read("best_maxL.par"),
              submit.read(best + "/" + model + "/" + model + "_maxL.par"));
  }
}

// What is missing or ambiguous stops a task, the check of the folder and
// collect.sh before they make anything, with a message that names the files
// expected.
TEST(ClusterScripts, RefuseMissingOrAmbiguousInputs) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> env;
    const char* message;
    bool collectToo;  // collect.sh reads no OPTIONS
  } cases[] = {
      {"no template", {"solo.est", "solo_DAFpop0.obs"}, {}, "no template (*.tpl) in ", true},
      {"two templates", {"a.tpl", "a.est", "a_DAFpop0.obs", "b.tpl"}, {}, "2 templates in ",
       true},
      {"no priors", {"solo.tpl", "solo_DAFpop0.obs"}, {},
       ": solo.est; expected: solo.tpl (the template), solo.est (the priors), one or more "
       "solo_<spectrum>.obs",
       true},
      {"no observed spectrum", {"solo.tpl", "solo.est", "solo.def"}, {},
       ": solo_<spectrum>.obs; expected: ", true},
      {"a model named that is not there", {"solo.tpl", "solo.est", "solo_DAFpop0.obs"},
       {"MODEL=duo"}, ": duo.tpl duo.est duo_<spectrum>.obs; expected: ", true},
      {"no spectrum in the options", {"solo.tpl", "solo.est", "solo_DAFpop0.obs"},
       {"OPTIONS=-0 -C 0"}, "OPTIONS=\"-0 -C 0\" holds neither -d (derived alleles) nor -m",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterFolders folders;
    const RunFolder& submit = folders.submit();
    copyHelper(submit);
    for (const std::string& file : c.files) submit.write(file, "its content\n");
    EXPECT_EQ(folders.runTask(8, 1, c.env), 1);
    const std::string log = submit.read("slurm-8_1.out");
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_NE(log.find("task 1: nothing copied, nothing run"), std::string::npos) << log;
    EXPECT_FALSE(submit.exists("rep1"));
    EXPECT_EQ(folders.runTask(8, 0, c.env), 1);
    EXPECT_NE(submit.read("slurm-8_0.out").find(c.message), std::string::npos);
    if (!c.collectToo) continue;
    EXPECT_EQ(folders.runCollect("1", c.env), 1);
    EXPECT_NE(submit.read("collect.out").find(c.message), std::string::npos)
        << submit.read("collect.out");
    EXPECT_FALSE(submit.exists("all.bestlhoods"));
    EXPECT_FALSE(submit.exists("check_best"));
  }
}

// Likelihoods of tasks that recorded other options, or none, are not ranked
// together: collect.sh names each set and evaluates nothing.
TEST(CollectSh, RefusesToRankTasksOfOtherOptions) {
  const struct {
    std::vector<std::string> options;  // of tasks 1, 2, ...; "" for no record
    std::vector<std::string> sets;
  } cases[] = {
      {{"-d", "-d -0"}, {"  tasks 1: -d", "  tasks 2: -d -0"}},
      {{"-d -0 -C 0", "-d -0 -C 0", "-d"}, {"  tasks 1,2: -d -0 -C 0", "  tasks 3: -d"}},
      {{"-d", ""}, {"  tasks 1: -d", "  tasks 2: no rep2/options.txt"}},
      {{""}, {"  tasks 1: no rep1/options.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sets.back());
    ClusterFolders folders;
    const RunFolder& submit = folders.submit();
    prepareSubmitFolder(submit);
    if (HasFatalFailure()) return;
    for (size_t k = 0; k < c.options.size(); ++k) {
      finishedInOrder(submit, static_cast<int>(k + 1));
      const std::string record = "rep" + std::to_string(k + 1) + "/options.txt";
      if (c.options[k].empty()) fs::remove(submit.path() / record);
      else submit.write(record, c.options[k] + "\n");
    }
    EXPECT_EQ(folders.runCollect("1-" + std::to_string(c.options.size())), 1);
    const std::string out = submit.read("collect.out");
    EXPECT_NE(out.find("the tasks did not all record the same OPTIONS"), std::string::npos) << out;
    for (const std::string& set : c.sets) EXPECT_NE(out.find(set + "\n"), std::string::npos) << out;
    EXPECT_FALSE(submit.exists("all.bestlhoods"));
    EXPECT_FALSE(submit.exists("check_best"));
  }
}

// The verdict on crafted candidates, evaluated by the stand-in program: the
// offsets +0.1, -0.1 and 0 leave each mean at -NPOP0/1000, with a standard
// error of 0.0577, so that twice the standard error of a difference of two
// is 0.163.
TEST(CollectSh, SaysWhenItCannotTellTheBest) {
  const struct {
    const char* name;
    int npop0[2];  // of tasks 1 and 2
    bool cannotTell;
  } cases[] = {
      {"ahead by 1", {21000, 20000}, false},
      {"ahead by 0.2", {20000, 20200}, false},
      {"ahead by 0.1", {20100, 20000}, true},
      {"equal", {20000, 20000}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterFolders folders;
    const RunFolder& submit = folders.submit();
    prepareSubmitFolder(submit);
    if (HasFatalFailure()) return;
    for (int task : {1, 2})
      finished(submit, task, std::to_string(c.npop0[task - 1]) + "\t5000\t1e-4\t3000",
               std::to_string(-16000 - task) + ".000");
    EXPECT_EQ(folders.runCollect("1-2", {"BRIMVANE=" + folders.spool("stand-in"),
                                         "NOISE=0.1 -0.1 0"}),
              0)
        << submit.read("collect.out");
    const std::vector<CollectedLine> lines = collectedLines(submit);
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
      const int task = lines[i].file[3] - '0';
      EXPECT_NEAR(lines[i].again, -c.npop0[task - 1] / 1000.0, 1e-5) << lines[i].file;
      EXPECT_NEAR(lines[i].se, 0.05774, 1e-5) << lines[i].file;
    }
    const std::string out = submit.read("collect.out");
    EXPECT_EQ(out.find("cannot tell the best: rep") != std::string::npos, c.cannotTell) << out;
    EXPECT_EQ(out.find("CHECK_SIMS=\"-n 8000 -r 1\" sh collect.sh 1-2") != std::string::npos,
              c.cannotTell)
        << out;
    EXPECT_EQ(out.find("\nbest: rep") != std::string::npos, !c.cannotTell) << out;
    if (!c.cannotTell) {
      const int best = c.npop0[0] < c.npop0[1] ? 1 : 2;
      EXPECT_EQ(submit.read("best_maxL.par"), "model of task " + std::to_string(best) + "\n");
    }
  }
}

}  // namespace
