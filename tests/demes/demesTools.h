#pragma once
// What the Demes tests share: a fresh folder to work in, the program run by
// the shell, the Demes specification's files (examples, test cases, reference
// parser) when this machine has them, and Debian's python3 with ruamel.yaml.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace demestest {

namespace fs = std::filesystem;

// A fresh folder, removed with what it holds when the object goes.
class Folder {
 public:
  explicit Folder(const std::string& tag) {
    static int counter = 0;
    path_ = fs::path(testing::TempDir()) /
            ("bv_demes_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string readText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Exit status of a shell command run in a folder, its output and errors in files there.
inline int shell(const Folder& f, const std::string& command) {
  const int status = std::system(("cd " + quoted(f.path().string()) + " && " + command + " >" +
                                  quoted(f / "out.txt") + " 2>" + quoted(f / "err.txt")).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string program() { return quoted(BRIMVANE_EXE); }

// The Demes specification's folder: ../shared/demes-spec beside the
// repository, or /work/shared/demes-spec; empty when neither exists.
inline std::string demesFolder() {
  const fs::path repo = fs::path(EXAMPLES_DIR).parent_path();
  for (const fs::path& p : {repo.parent_path() / "shared" / "demes-spec", fs::path("/work/shared/demes-spec")})
    if (fs::exists(p / "examples") && fs::exists(p / "reference_implementation")) return p.string();
  return "";
}

// A python3 that imports ruamel.yaml (Debian's python3-ruamel.yaml); empty when none.
inline std::string python() {
  for (const char* p : {"/usr/bin/python3", "python3"})
    if (std::system((std::string(p) + " -c 'import ruamel.yaml' >/dev/null 2>&1").c_str()) == 0) return p;
  return "";
}

}  // namespace demestest

#define SKIP_WITHOUT_DEMES_FILES(folder)                                                                  \
  const std::string folder = demestest::demesFolder();                                           \
  if (folder.empty())                                                                            \
  GTEST_SKIP() << "skipped: the Demes specification's files (../shared/demes-spec) are not on this " \
                  "machine"

#define SKIP_WITHOUT_PYTHON(py)                                                                   \
  const std::string py = demestest::python();                                                     \
  if (py.empty())                                                                                 \
  GTEST_SKIP() << "skipped: no python3 with ruamel.yaml (Debian's python3-ruamel.yaml) for the " \
                  "Demes reference parser"
