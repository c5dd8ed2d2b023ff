// Substitution of value texts for parameter names in template texts, and the file
// helpers of the template routes.
#include "estimation/templates.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>

// Names are bucketed by their first byte so each position only tries names that could start there.
// Inside a bucket the longest name is tried first, and after a match the scan jumps past the whole
// name. For names "N" and "NPOP" over "NPOP1", "NPOP" matches at 0 and the scan resumes at 4. The
// "N" inside it is never reported.
void forEachReplacement(std::string const& text, std::vector<std::string> const& names,
                        std::function<void(size_t, size_t)> const& replaced) {
  // Candidate columns per first character, longest name first; among equal names
  // the later column wins.
  std::vector<std::vector<size_t>> byFirst(256);
  for (size_t i = 0; i < names.size(); ++i)
    if (!names[i].empty()) byFirst[static_cast<unsigned char>(names[i][0])].push_back(i);
  for (std::vector<size_t>& list : byFirst)
    std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) {
      if (names[a].size() != names[b].size()) return names[a].size() > names[b].size();
      // Equal lengths order by descending index. This only matters for duplicate names, where the
      // higher column matches first.
      return a > b;
    });
  size_t pos = 0;
  while (pos < text.size()) {
    // With no match the scan moves on by one byte.
    size_t next = pos + 1;
    for (size_t i : byFirst[static_cast<unsigned char>(text[pos])]) {
      if (text.compare(pos, names[i].size(), names[i]) != 0) continue;
      replaced(pos, i);
      next = pos + names[i].size();
      break;
    }
    pos = next;
  }
}

std::string substituteParameters(std::string const& text, std::vector<std::string> const& names,
                                 std::vector<std::string> const& values) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t copied = 0;  // text before this position is in out
  forEachReplacement(text, names, [&](size_t pos, size_t column) {
    out.append(text, copied, pos - copied);
    // A column with no value removes its name from the text and inserts nothing.
    if (column < values.size()) out += values[column];
    copied = pos + names[column].size();
  });
  // This copies the text after the last replacement, or the whole text when nothing matched.
  out.append(text, copied, std::string::npos);
  return out;
}

std::string substituteParameters(std::string const& text, MY_TArrayAsVector<my_string> const& names,
                                 int numColumns, TParamValues const& row) {
  std::vector<std::string> n, v;
  // Names beyond numColumns are left out. The value row may hold more or fewer entries than there
  // are names.
  for (int i = 0; i < numColumns && i < names.numElems; ++i) n.push_back(names[i].c_str());
  for (int i = 0; i < row.size(); ++i) v.push_back(row.values[i].c_str());
  return substituteParameters(text, n, v);
}

bool readTextFile(std::string const& path, std::string& text) {
  std::error_code ec;
  // The error_code overload does not throw. When the check itself fails, the function falls
  // through to opening the file.
  if (std::filesystem::is_directory(path, ec)) {  // opens, then reads as nothing
    errno = EISDIR;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  // An empty file gives true with empty text. Only a hard read error makes it false.
  return !in.bad();
}

std::string maxLParFileName(std::string const& tplParFileName) {
  std::string name = tplParFileName;
  // Both separators count, so "dir\\model.tpl" becomes "model" and then "model_maxL.par". A dot
  // inside a folder name is cut off with the folder before the extension is searched.
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return name + "_maxL.par";
}

bool textHoldsFreq(std::istream& in) {
  std::string line;
  // The stream is consumed up to the matching line. The match is case-sensitive and counts "FREQ"
  // inside any word.
  while (std::getline(in, line))
    if (line.find("FREQ") != std::string::npos) return true;
  return false;
}
