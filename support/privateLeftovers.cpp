#include "support/privateLeftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "support/fileIdentity.h"
#include "support/folderNames.h"
#include "support/tempFolders.h"

namespace fs = std::filesystem;

namespace {

// Room left in a file name for what follows <name> in a private name.
constexpr size_t kLongestOwnPart = 220;

bool allDigits(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// What a private name of a file is made of; empty owner when it is none.
struct TPrivateParts {
  std::string owner, tag;
  long pid = 0;
};

TPrivateParts partsOf(const std::string& file) {
  TPrivateParts p;
  const size_t tagDot = file.rfind('.');
  if (file.size() < 2 || file[0] != '.' || tagDot == std::string::npos || tagDot == 0) return p;
  const std::string tag = file.substr(tagDot + 1);
  if (tag != "new" && tag != "old" && tag != "removed") return p;
  const size_t kDot = file.rfind('.', tagDot - 1);
  if (kDot == std::string::npos || kDot == 0 || !allDigits(file, kDot + 1, tagDot)) return p;
  const size_t pidDot = file.rfind('.', kDot - 1);
  if (pidDot == std::string::npos || pidDot < 2 || !allDigits(file, pidDot + 1, kDot)) return p;
  p.owner = file.substr(1, pidDot - 1);
  p.tag = tag;
  p.pid = std::strtol(file.c_str() + pidDot + 1, nullptr, 10);
  return p;
}

// "garbage<batch>.<pid>.XXXXXX": the process that made it, 0 when it is no such name.
long tempFolderPid(const std::string& name) {
  const size_t first = name.find('.'), second = name.find('.', first + 1);
  if (name.rfind("garbage", 0) != 0 || second == std::string::npos ||
      name.size() != second + 7 || !allDigits(name, 7, first) ||
      !allDigits(name, first + 1, second))
    return 0;
  return std::strtol(name.c_str() + first + 1, nullptr, 10);
}

// Where a sweep looks: a folder, the path its files are listed under (with
// "/"; empty for the output folder), and whether it is the output folder or
// one of its folders, which this run alone writes in.
struct TSweptFolder {
  int fd;
  std::string prefix;
  bool ownFolder;
};

// Whether the list names the file, under its name or the one it was moved
// from, and it is that file: the bytes of a finished one, the very inode of
// one listed while it was written.
bool isListedThere(const TSweptFolder& d, const std::string& file, const std::string& owner,
                   const std::vector<TRecordEntry>& listed) {
  for (const TRecordEntry& e : listed)
    if (e.route != kRouteTempFolder && (e.path == d.prefix + owner || e.path == d.prefix + file) &&
        isListedFile(d.fd, file, e.identity))
      return true;
  return false;
}

bool isLeftover(const TSweptFolder& d, const std::string& file, const TPrivateParts& p,
                const std::vector<TRecordEntry>& listed) {
  struct stat info;
  if (fstatat(d.fd, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      isWriteProtected(info))
    return false;
  return (d.ownFolder && p.tag == "new") || isListedThere(d, file, p.owner, listed);
}

// Removes the leftovers of one folder; calls back for each folder of spectra
// in the output folder.
template <class EachSubfolder>
void sweep(const TSweptFolder& d, const std::string& genericName,
           const std::vector<TRecordEntry>& listed, const std::vector<long>& runs,
           EachSubfolder eachSubfolder) {
  const auto recorded = [&](long pid) {
    return pid > 0 && std::find(runs.begin(), runs.end(), pid) != runs.end();
  };
  std::vector<std::string> files, folders, subfolders;
  const std::string spectra = genericName + "_";
  const bool top = d.ownFolder && d.prefix.empty();
  for (const std::string& name : namesIn(d.fd)) {
    if (recorded(partsOf(name).pid))
      files.push_back(name);
    else if (top && recorded(tempFolderPid(name)))
      folders.push_back(name);
    else if (top && name.rfind(spectra, 0) == 0 && allDigits(name, spectra.size(), name.size()))
      subfolders.push_back(name);
  }
  for (const std::string& f : files)
    if (isLeftover(d, f, partsOf(f), listed)) unlinkat(d.fd, f.c_str(), 0);
  for (const std::string& f : folders) removeTempFolderAt(d.fd, f);
  for (const std::string& f : subfolders) eachSubfolder(f);
}

}  // namespace

std::string privateName(const std::string& name, int k, const char* tag) {
  return "." + name.substr(0, kLongestOwnPart) + "." + std::to_string(getpid()) + "." +
         std::to_string(k) + "." + tag;
}

std::string asideName(const std::string& privateNameOfNew) {
  return privateNameOfNew.substr(0, privateNameOfNew.size() - 4) + ".old";
}

std::string tempFolderTemplate(int batch) {
  return "garbage" + std::to_string(batch) + "." + std::to_string(getpid()) + ".XXXXXX";
}

bool isPrivateName(const std::string& name) { return !partsOf(name).owner.empty(); }

void removePrivateLeftovers(int folderFd, const std::string& genericName,
                            const std::vector<TRecordEntry>& listed,
                            const std::vector<long>& runs) {
  if (runs.empty()) return;
  sweep({folderFd, "", true}, genericName, listed, runs, [&](const std::string& sub) {
    const int dir = openat(folderFd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    sweep({dir, sub + "/", true}, genericName, listed, runs, [](const std::string&) {});
    close(dir);
  });
  std::set<std::string> beside;  // the folders of the files listed beside the folder
  for (const TRecordEntry& e : listed)
    if (!e.path.empty() && e.path[0] == '/') beside.insert(fs::path(e.path).parent_path().string());
  for (const std::string& folder : beside) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;
    sweep({dir, folder + "/", false}, genericName, listed, runs, [](const std::string&) {});
    close(dir);
  }
}
