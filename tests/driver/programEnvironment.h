#pragma once
// Environment variables set for the programs a test starts while the object
// lives (an LD_PRELOAD shim and its settings).
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

class Environment {
 public:
  explicit Environment(const std::map<std::string, std::string>& vars) {
    for (const auto& [name, value] : vars) {
      setenv(name.c_str(), value.c_str(), 1);
      names_.push_back(name);
    }
  }
  ~Environment() {
    for (const std::string& name : names_) unsetenv(name.c_str());
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  std::vector<std::string> names_;
};
