// Runs under a umask that takes the owner's write bit (0222) or more (0377),
// as root and as a normal user: what the run makes is still its own, so the
// next runs of the same command replace it, while a file the user
// write-protects stays; and a folder the run made but could not use is not
// left behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mountedFolder.h"
#include "runFolder.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

const Args kRun = {"-i", "oneDeme.par", "-n", "1000", "-d", "-q", "-R", "3", "-r", "3"};
// Spilled sites in temporary folders, a folder of spectra per data set.
const Args kGeneticRun = {"-i", "dnaTwoDemes.par", "-n", "3", "-T", "-k", "10",
                          "-s", "0", "-d", "-j", "-q", "-r", "3"};
constexpr uid_t kNobody = 65534;
constexpr int kNotAsNobody = 126, kNotStarted = 127;

// Runs the program in the folder under the umask, as nobody when asked (as
// `umask` and `setpriv` would in a shell); its messages are out and err together.
RunOutput runAs(const RunFolder& f, const Args& args, mode_t mask, bool asNobody) {
  const std::string messages = f.path().string() + ".messages";
  std::vector<std::string> words{BRIMVANE_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = argvOf(words);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(kNotStarted);
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(kNotAsNobody);
    umask(mask);
    if (chdir(f.path().c_str()) != 0) _exit(kNotStarted);
    execv(BRIMVANE_EXE, argv.data());
    _exit(kNotStarted);
  }
  int status = 0;
  waitpid(child, &status, 0);
  RunOutput r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(messages);
  std::ostringstream text;
  text << in.rdbuf();
  r.err = text.str();
  fs::remove(messages);
  return r;
}

struct Runner {
  const char* name;
  mode_t umask;
  bool asNobody;
  const char* example;
  Args args;
};

void PrintTo(const Runner& r, std::ostream* os) { *os << r.name; }

const Runner kRunners[] = {
    {"Root0222", 0222, false, "oneDeme", kRun},
    {"Nobody0222", 0222, true, "oneDeme", kRun},
    {"Root0377Genetic", 0377, false, "dnaTwoDemes", kGeneticRun},
    {"Nobody0377Genetic", 0377, true, "dnaTwoDemes", kGeneticRun},
};

class UmaskRuns : public testing::TestWithParam<Runner> {};

TEST_P(UmaskRuns, TheRunsOwnFilesAreReplacedAndAUsersWriteProtectedFileStays) {
  const Runner& u = GetParam();
  const std::string model = u.example;
  RunFolder ref("umask_reference");
  ref.copyExample(model);
  ASSERT_EQ(ref.run(u.args, 60).status, 0);
  RunFolder f("umask");
  f.copyExample(model);
  fs::permissions(f.path(), fs::perms::all);  // nobody writes the seed file there
  for (int run = 1; run <= 3; ++run) {
    const RunOutput r = runAs(f, u.args, u.umask, u.asNobody);
    if (r.status == kNotAsNobody) GTEST_SKIP() << "the test cannot run the program as nobody (root needed)";
    if (r.status == kNotStarted)
      GTEST_SKIP() << "nobody cannot start the program here (a folder on its path is closed to others)";
    ASSERT_EQ(r.status, 0) << "run " << run << ":\n" << r.err;
  }
  EXPECT_EQ(f.outputs(), ref.outputs());
  // What the run made has the owner's permissions it asked for.
  for (const auto& e : fs::recursive_directory_iterator(f.path() / model)) {
    const fs::perms p = e.status().permissions();
    const fs::perms owner = e.is_directory() ? fs::perms::owner_all
                                             : fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(p & owner, owner) << e.path();
  }
  const std::string echo = model + "/" + model + "_1.simparam";
  const std::string bytes = f.read(echo);
  fs::permissions(f.path() / echo, fs::perms::owner_write, fs::perm_options::remove);
  const RunOutput refused = runAs(f, u.args, u.umask, u.asNobody);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("\"" + echo + "\": it is write-protected"), std::string::npos)
      << refused.err;
  EXPECT_EQ(f.read(echo), bytes);
  // A folder the user write-protects keeps the runs out, whoever runs them.
  fs::permissions(f.path() / echo, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(f.path() / model, fs::perms::owner_write, fs::perm_options::remove);
  const RunOutput kept = runAs(f, u.args, u.umask, u.asNobody);
  fs::permissions(f.path() / model, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("\"" + model + "\": is write-protected"), std::string::npos) << kept.err;
  EXPECT_EQ(f.outputs(), ref.outputs());
  // And so does one of its folders of spectra (-j).
  const fs::path spectra = f.path() / model / (model + "_2");
  if (!fs::is_directory(spectra)) return;
  fs::permissions(spectra, fs::perms::owner_write, fs::perm_options::remove);
  const RunOutput inside = runAs(f, u.args, u.umask, u.asNobody);
  const bool stillProtected = (fs::status(spectra).permissions() & fs::perms::owner_write) == fs::perms::none;
  fs::permissions(spectra, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(inside.status, 1);
  EXPECT_NE(inside.err.find("its folder is write-protected"), std::string::npos) << inside.err;
  EXPECT_TRUE(stillProtected);
  EXPECT_EQ(f.outputs(), ref.outputs());
}

INSTANTIATE_TEST_SUITE_P(Users, UmaskRuns, testing::ValuesIn(kRunners),
                         [](const testing::TestParamInfo<Runner>& info) {
                           return std::string(info.param.name);
                         });

// A full file system: the run makes its output folder but cannot start its
// list there, so it makes nothing in it, and removes it again.
TEST(UnusableFolder, IsNotLeftBehindAndTheSameCommandEndsWellOnceThereIsRoom) {
  RunFolder f("unusable_folder");
  MountedFolder disk(f.path(), "tmpfs:256k");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  f.copyExample("oneDeme");
  struct statvfs space;
  ASSERT_EQ(statvfs(f.path().c_str(), &space), 0);
  f.write("filler", std::string(static_cast<size_t>(space.f_bavail * space.f_frsize), 'x'));
  const RunOutput full = f.run(kRun, 60);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("Unable to write the list of output files"), std::string::npos)
      << full.err;
  EXPECT_FALSE(fs::exists(f.path() / "oneDeme"));
  fs::remove(f.path() / "filler");
  const RunOutput again = f.run(kRun, 60);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(fs::exists(f.path() / "oneDeme/oneDeme.lhoods"));
}

}  // namespace
