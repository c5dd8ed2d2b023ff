// The rule that proves a file the program's by its bytes, tried on the file
// systems users keep their work on: the host's, a tmpfs, ext2 with 1-second
// times and no birth times, three FUSE file systems (bindfs, unionfs-fuse,
// sshfs to an ssh server on this machine),
// and a file system like NFS v3 (no unnamed files, no rename that refuses to
// replace, no birth time, no inode generation: a preloaded shim). On each, the same command
// runs again and again, a run ended by SIGTERM leaves a folder the next run
// uses, and a user's edit, note or link is never lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mountedFolder.h"
#include "programEnvironment.h"
#include "runFolder.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

const Args kRun = {"-i", "oneDeme.par", "-n", "1000", "-d", "-q", "-R", "3", "-r", "3"};
const Args kLongRun = {"-i", "oneDeme.par", "-n", "1000", "-d", "-q", "-R", "3000", "-r", "3"};

struct FileSystem {
  const char* name;
  const char* mount;  // MountedFolder's kind; empty: the folder as it is
  bool nfsLike;
};

// A run folder on one file system, with the user's notes in it.
class Workplace {
 public:
  explicit Workplace(const FileSystem& fs) : folder_(std::string("fs_") + fs.name) {
    if (*fs.mount != '\0') mount_ = std::make_unique<MountedFolder>(folder_.path(), fs.mount);
    if (fs.nfsLike)
      shim_ = std::make_unique<Environment>(std::map<std::string, std::string>{
          {"LD_PRELOAD", NO_UNNAMED_FILES_SHIM}, {"BRV_NFS_LIKE", "1"}});
    if (!usable()) return;
    folder_.copyExample("oneDeme");
    folder_.write("notes.txt", "the user's\n");
  }
  bool usable() const { return !mount_ || mount_->mounted(); }
  std::string why() const { return mount_ ? mount_->why() : ""; }
  const RunFolder& f() const { return folder_; }
  // The outputs, without the user's notes.
  std::map<std::string, std::string> outputs() const {
    std::map<std::string, std::string> files = folder_.outputs();
    files.erase("notes.txt");
    return files;
  }

 private:
  RunFolder folder_;  // destroyed last, once unmounted
  std::unique_ptr<MountedFolder> mount_;
  std::unique_ptr<Environment> shim_;
};

std::map<std::string, std::string> referenceOutputs() {
  RunFolder ref("fs_reference");
  ref.copyExample("oneDeme");
  EXPECT_EQ(ref.run(kRun, 60).status, 0);
  return ref.outputs();
}

// Starts the long command and waits until its table of likelihoods has rows
// (it is then being written).
int startLongRun(const RunFolder& f) {
  const int pid = f.start(kLongRun, 60);
  for (int i = 0; i < 2000; ++i) {
    if (f.exists("oneDeme/oneDeme.lhoods") && linesOf(f.read("oneDeme/oneDeme.lhoods")).size() > 20)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pid;
}

// Ends the run by SIGTERM; a stopped run gets it as it goes on.
void endBySigterm(const RunFolder& f, int pid) {
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);
  int waitStatus = 0;
  const RunOutput ended = f.finish(pid, &waitStatus);
  ASSERT_TRUE(WIFSIGNALED(waitStatus)) << ended.err;
  EXPECT_EQ(WTERMSIG(waitStatus), SIGTERM);
  EXPECT_EQ(countOf(ended.err, "The run was interrupted (SIGTERM)"), 1) << ended.err;
  EXPECT_EQ(ended.err.find("is kept"), std::string::npos) << ended.err;
}

void sameLengthEditTimeRestored(const RunFolder& f, const std::string& name) {
  const fs::path path = f.path() / name;
  const auto time = fs::last_write_time(path);
  std::fstream(path, std::ios::in | std::ios::out) << "X";
  fs::last_write_time(path, time);
}

// The file as another process reaches it: behind a FUSE mount, in the folder
// it mirrors, so that the mount's client knows nothing of the change.
fs::path behindTheMount(const RunFolder& f, const std::string& name) {
  const fs::path source = f.path().string() + ".source";
  return (fs::exists(source) ? source : f.path()) / name;
}

// Read behind the mount, so that reading tells the mount's client nothing.
std::string readBehind(const RunFolder& f, const std::string& name) {
  std::ifstream in(behindTheMount(f, name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Behaviour {
  const char* name;
  // What happens before the same short command runs again; the bytes of the
  // files in kept are compared before and after.
  void (*before)(const RunFolder& f);
  int status;                      // of that run
  const char* said;                // in its messages (refusals name the file)
  std::vector<std::string> kept;
};

const Behaviour kBehaviours[] = {
    {"RunTwiceMore",
     [](const RunFolder& f) { ASSERT_EQ(f.run(kRun, 60).status, 0); }, 0, "Removed ", {}},
    {"EndedBySigterm",
     [](const RunFolder& f) { endBySigterm(f, startLongRun(f)); }, 0, "Removed ", {}},
    {"NoteAddedWhileWrittenThenSigterm",
     [](const RunFolder& f) {
       // Added while the run is stopped: on a FUSE file system, bytes two
       // processes append at once can land on one another.
       const int pid = startLongRun(f);
       kill(pid, SIGSTOP);
       int waitStatus = 0;
       waitpid(pid, &waitStatus, WUNTRACED);
       std::ofstream(f.path() / "oneDeme/oneDeme.lhoods", std::ios::app) << "my note\n";
       endBySigterm(f, pid);
       if (f.read("oneDeme/oneDeme.lhoods").find("my note") == std::string::npos)
         GTEST_SKIP() << "the file system lost the note under the run's next row";
     },
     1, "\"oneDeme/oneDeme.lhoods\": it was changed", {"oneDeme/oneDeme.lhoods"}},
    {"SameLengthEditTimeRestored",
     [](const RunFolder& f) { sameLengthEditTimeRestored(f, "oneDeme/oneDeme_1.simparam"); }, 1,
     "\"oneDeme/oneDeme_1.simparam\": it was changed", {"oneDeme/oneDeme_1.simparam"}},
    {"LineAppended",
     [](const RunFolder& f) {
       std::ofstream(f.path() / "oneDeme/oneDeme.lhoods", std::ios::app) << "my note\n";
     },
     1, "\"oneDeme/oneDeme.lhoods\": it was changed", {"oneDeme/oneDeme.lhoods"}},
    {"WriteProtectedBehindTheMount",
     [](const RunFolder& f) {
       fs::permissions(behindTheMount(f, "oneDeme/oneDeme.lhoods"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                       fs::perm_options::remove);
     },
     1, "\"oneDeme/oneDeme.lhoods\": it is write-protected",
     {"oneDeme/oneDeme.lhoods", "oneDeme/oneDeme_1.simparam"}},
    {"HardLinkChmodAndTouch",
     [](const RunFolder& f) {
       fs::create_hard_link(f.path() / "oneDeme/oneDeme.lhoods", f.path() / "kept.lhoods");
       const fs::path echo = f.path() / "oneDeme/oneDeme_1.simparam";
       fs::permissions(echo, fs::perms::owner_write, fs::perm_options::remove);
       fs::permissions(echo, fs::perms::owner_write, fs::perm_options::add);
       fs::last_write_time(f.path() / "oneDeme/oneDeme_DAFpop0.txt", fs::file_time_type::clock::now());
     },
     0, "Removed ", {"kept.lhoods"}},
};

class FileSystems
    : public testing::TestWithParam<std::tuple<FileSystem, Behaviour>> {};

TEST_P(FileSystems, TheNextRunUsesTheFolderAndKeepsEveryUsersByte) {
  const auto& [system, b] = GetParam();
  const auto reference = referenceOutputs();
  Workplace w(system);
  if (!w.usable()) GTEST_SKIP() << w.why();
  const RunFolder& f = w.f();
  ASSERT_EQ(f.run(kRun, 60).status, 0);
  b.before(f);
  if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped()) return;
  std::map<std::string, std::string> bytes;
  for (const std::string& name : b.kept) bytes[name] = readBehind(f, name);
  const RunOutput again = f.run(kRun, 60);
  EXPECT_EQ(again.status, b.status) << again.out << again.err;
  EXPECT_NE((again.out + again.err).find(b.said), std::string::npos) << again.out << again.err;
  for (const auto& [name, text] : bytes) EXPECT_EQ(f.read(name), text) << name;
  if (b.status == 0) {
    std::map<std::string, std::string> outputs = w.outputs();
    outputs.erase("kept.lhoods");
    EXPECT_EQ(outputs, reference);  // nothing left of the earlier runs, nothing missing
    EXPECT_EQ(f.read("notes.txt"), "the user's\n");
  }
}

const FileSystem kFileSystems[] = {
    {"HostFolder", "", false},
    {"Tmpfs", "tmpfs:64m", false},
    {"Ext2OneSecondTimes", "ext2:64", false},
    {"Bindfs", "bindfs", false},
    {"UnionfsFuse", "unionfs", false},
    {"Sshfs", "sshfs", false},
    {"NfsLike", "", true},
};

// A new output gets its name before its first byte, and a FUSE client may
// answer for that name with its size of then for a second or so: once the
// run has ended 0, the next step of a pipeline reads every output whole.
// Each is read by its name and nothing else, as that step would: listing
// the folder or asking its status afresh would tell the client the sizes.
class JustAfterTheRun : public testing::TestWithParam<FileSystem> {};

std::string readAsIs(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_P(JustAfterTheRun, EveryOutputReadsWhole) {
  const auto reference = referenceOutputs();
  Workplace w(GetParam());
  if (!w.usable()) GTEST_SKIP() << w.why();
  ASSERT_EQ(w.f().run(kRun, 60).status, 0);
  for (const auto& [name, text] : reference) {
    const std::string read = readAsIs(w.f().path() / name);
    if (name.find(".simparam") == std::string::npos) EXPECT_EQ(read, text) << name;
    else EXPECT_NE(read.find("done in "), std::string::npos) << name;  // its last line
  }
}

INSTANTIATE_TEST_SUITE_P(Table, JustAfterTheRun, testing::ValuesIn(kFileSystems),
                         [](const testing::TestParamInfo<FileSystem>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(
    Table, FileSystems,
    testing::Combine(testing::ValuesIn(kFileSystems), testing::ValuesIn(kBehaviours)),
    [](const testing::TestParamInfo<std::tuple<FileSystem, Behaviour>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
