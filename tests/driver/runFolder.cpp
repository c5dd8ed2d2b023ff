/*
 * Runs the built program in a fresh temporary folder and reads back what it wrote. The constructor
 * creates the folder and the destructor removes it. write and copyExample prepare the inputs.
 * start forks a child that sends its output to .stdout and .stderr files beside the folder and
 * then execs the program inside the folder. finish waits for that child, reads both files and
 * deletes them, so every start needs a matching finish. read, files and outputs all read through
 * slurp.
 */
#include "runFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
  // A FUSE file system may still give the size it cached before the program
  // wrote the file: asked afresh, the whole file is read.
  struct statx fresh;
  statx(AT_FDCWD, path.c_str(), AT_STATX_FORCE_SYNC, STATX_SIZE, &fresh);
  // Binary mode returns the bytes unchanged; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RunFolder::RunFolder(const std::string& label) {
  static int counter = 0;
  // The label, process id and counter keep names apart, e.g. label "recpart" in process 4321 gives
  // brv_run_recpart_4321_0, then _1.
  dir_ = fs::path(testing::TempDir()) /
         ("brv_run_" + label + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  // Clears any folder of the same name left by an earlier process that had the same pid.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

RunFolder::~RunFolder() {
  // The error_code overload keeps the destructor from throwing.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void RunFolder::write(const std::string& name, const std::string& text) const {
  const fs::path p = dir_ / name;
  // Names may contain subfolders; the tests also use this to put a folder where the program
  // expects a file.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void RunFolder::copyExample(const std::string& example) const {
  for (const auto& entry : fs::directory_iterator(fs::path(EXAMPLES_DIR) / example))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir_ / entry.path().filename());
}

RunOutput RunFolder::run(const std::vector<std::string>& args, unsigned timeLimit) const {
  return finish(start(args, timeLimit));
}

int RunFolder::start(const std::vector<std::string>& args, unsigned timeLimit) const {
  // These sit beside the folder rather than inside it, so files() and outputs() never list them.
  const fs::path outPath = dir_.string() + ".stdout";
  const fs::path errPath = dir_.string() + ".stderr";
  std::vector<std::string> words{BRIMVANE_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = argvOf(words);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Setup failures exit with 127, just as a failed execv does, so finish reports 127.
    if (out < 0 || err < 0 || chdir(dir_.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGXCPU, SIGALRM})
      signal(sig, SIG_DFL);
    const struct rlimit noCore = {0, 0};  // SIGQUIT and SIGXCPU leave no core file
    setrlimit(RLIMIT_CORE, &noCore);
    // When the alarm fires, SIGALRM's default action ends the child, and finish reports -1.
    if (timeLimit > 0) alarm(timeLimit);  // kept across execv
    execv(BRIMVANE_EXE, argv.data());
    _exit(127);
  }
  return child;
}

RunOutput RunFolder::finish(int pid, int* waitStatus) const {
  const fs::path outPath = dir_.string() + ".stdout";
  const fs::path errPath = dir_.string() + ".stderr";
  int status = 0;
  waitpid(pid, &status, 0);
  if (waitStatus) *waitStatus = status;
  RunOutput result;
  // Any end other than a normal exit, such as a signal, becomes -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

std::string RunFolder::read(const std::string& name) const { return slurp(dir_ / name); }

bool RunFolder::exists(const std::string& name) const { return fs::exists(dir_ / name); }

std::map<std::string, std::string> RunFolder::files() const {
  std::map<std::string, std::string> all;
  for (const auto& entry : fs::recursive_directory_iterator(dir_))
    if (entry.is_regular_file())
      all[fs::relative(entry.path(), dir_).string()] = slurp(entry.path());
  return all;
}

std::map<std::string, std::string> RunFolder::outputs() const {
  std::map<std::string, std::string> all = files();
  // The list of outputs holds the files' identities (inodes, times): no output.
  for (auto it = all.begin(); it != all.end();)
    it = it->first.find("written_by_brimvane.txt") != std::string::npos ? all.erase(it) : ++it;
  for (auto& [name, text] : all) {
    if (name.find(".simparam") == std::string::npos) continue;
    std::string kept;
    for (const std::string& line : linesOf(text))
      if (line.find("done in ") == std::string::npos) kept += line + "\n";
    text = kept;
  }
  return all;
}

std::vector<char*> argvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  // The pointers are non-const, as execv needs, and stay valid only while words is unchanged.
  for (auto& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  return argv;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  // Searching resumes after each match, so matches never overlap: "aa" in "aaaa" counts 2.
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size()))
    ++n;
  return n;
}
