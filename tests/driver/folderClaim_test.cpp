// A run refused after it made the output folder removes the folder again,
// but only the one it made, and never under a run that opened it meanwhile:
// each window is opened by holding one call of a run (a preloaded shim).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "programEnvironment.h"
#include "runFolder.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

const Args kRefused = {"-i", "oneDeme.par", "-n", "2000", "-d", "-q", "-r", "1", "-o", "mine.lhoods"};
const Args kAccepted = {"-i", "oneDeme.par", "-n", "2000", "-d", "-q", "-r", "2"};

// Starts the program with its first call of that kind held from the moment
// it would be made until the path exists ("!path": until it is gone); the
// file mark is made when the hold starts.
int startHeld(const RunFolder& f, const Args& args, const char* call, const std::string& mark,
              const std::string& until) {
  Environment held({{"LD_PRELOAD", CALL_FAULTS_SHIM},
                    {"BRV_HOLD_CALL", call},
                    {"BRV_HOLD_MARK", mark},
                    {"BRV_HOLD_UNTIL", until}});
  return f.start(args, 60);
}

bool waitFor(const std::string& path) {
  for (int i = 0; i < 2000 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return fs::exists(path);
}

class FolderClaim : public testing::Test {
 protected:
  FolderClaim() {
    f_.copyExample("oneDeme");
    f_.write("mine.lhoods", "user table\n");
  }
  ~FolderClaim() override {
    for (const char* m : {".a", ".b", ".user"}) fs::remove(mark(m));
  }
  std::string mark(const char* which) const { return f_.path().string() + which; }
  RunFolder f_{"claim"};
};

// Run A, refused for its -o table, removes the folder it made while run B,
// which opened the folder, waits for its lock: B makes the folder anew and
// ends well.
TEST_F(FolderClaim, ARunThatOpenedTheFolderARefusedRunRemovesMakesItAgain) {
  const int a = startHeld(f_, kRefused, "rmdir", mark(".a"), mark(".b"));
  ASSERT_TRUE(waitFor(mark(".a")));
  const int b = startHeld(f_, kAccepted, "flock", mark(".b"), "!" + (f_.path() / "oneDeme").string());
  const RunOutput refused = f_.finish(a);
  const RunOutput accepted = f_.finish(b);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(linesOf(f_.read("oneDeme/oneDeme.lhoods")).size(), 2u);
  EXPECT_EQ(f_.read("mine.lhoods"), "user table\n");
}

// An empty folder the user makes between the run's look and its mkdir is the
// user's: the refused run leaves it.
TEST_F(FolderClaim, AFolderTheUserMadeMeanwhileStays) {
  const int a = startHeld(f_, kRefused, "mkdir", mark(".a"), mark(".user"));
  ASSERT_TRUE(waitFor(mark(".a")));
  fs::create_directory(f_.path() / "oneDeme");
  f_.write("../" + f_.path().filename().string() + ".user", "");
  const RunOutput refused = f_.finish(a);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_TRUE(fs::is_directory(f_.path() / "oneDeme"));
}

}  // namespace
