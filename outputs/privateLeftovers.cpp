#include "outputs/privateLeftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "outputs/fileIdentity.h"
#include "support/folderNames.h"
#include "outputs/tempFolders.h"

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

// The start of a listed path's name that a private name keeps, when the
// path is in the folder of prefix; empty otherwise.
std::string ownerOf(const std::string& path, const std::string& prefix) {
  if (path.compare(0, prefix.size(), prefix) != 0 ||
      path.find('/', prefix.size()) != std::string::npos)
    return "";
  return path.substr(prefix.size(), kLongestOwnPart);
}

// Whether the list names the file, under its name or the one it was moved
// from, and it is that file: the bytes of a finished one, the very inode of
// one listed while it was written.
bool isListedThere(const TSweptFolder& d, const std::string& file, const std::string& owner,
                   const std::vector<TRecordEntry>& listed) {
  for (const TRecordEntry& e : listed)
    if (e.route != kRouteTempFolder &&
        (ownerOf(e.path, d.prefix) == owner || e.path == d.prefix + file) &&
        isListedFile(d.fd, file, e.identity))
      return true;
  return false;
}

// Whether the list names the file under its own (private) name.
bool isNamedThere(const TSweptFolder& d, const std::string& file,
                  const std::vector<TRecordEntry>& listed) {
  for (const TRecordEntry& e : listed)
    if (e.route != kRouteTempFolder && e.path == d.prefix + file) return true;
  return false;
}

enum class TLeftover { GOES, USERS, STAYS };

// What becomes of a private name of a recorded process. Its new files go (in
// a folder of the run's own, or named so by the list); so does what holds no
// byte (a placeholder), and what is proven the run's. A file it moved aside
// that is none of these was saved or changed by the user while the run
// checked it: the user's.
TLeftover fateOf(const TSweptFolder& d, const std::string& file, const TPrivateParts& p,
                 const std::vector<TRecordEntry>& listed) {
  struct stat info;
  if (fstatat(d.fd, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      isWriteProtected(info))
    return TLeftover::STAYS;
  const bool made = p.tag == "new";
  if (info.st_size == 0 || (made && (d.ownFolder || isNamedThere(d, file, listed))) ||
      isListedThere(d, file, p.owner, listed) ||
      (p.owner == "seed.txt" && holdsSeedLine(d.fd, file)))
    return TLeftover::GOES;
  return made ? TLeftover::STAYS : TLeftover::USERS;
}

// The folders of the output folder that hold a listed file (an -o table
// below the output folder), found once for the whole sweep.
std::set<std::string> listedFolders(const std::vector<TRecordEntry>& listed) {
  std::set<std::string> folders;
  for (const TRecordEntry& e : listed) {
    const size_t slash = e.path.find('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < e.path.size() &&
        e.path.find('/', slash + 1) == std::string::npos)
      folders.insert(e.path.substr(0, slash));
  }
  return folders;
}

// Calls visit(folder, name, fate) for each private name of a recorded
// process in the folder, and each temporary folder of one (fate GOES) at the
// top of the output folder; then eachSubfolder for its folders of spectra
// and those the list names.
template <class Visit, class EachSubfolder>
void sweep(const TSweptFolder& d, const std::string& genericName,
           const std::vector<TRecordEntry>& listed, const std::vector<long>& runs,
           const std::set<std::string>& withListed, Visit visit, EachSubfolder eachSubfolder) {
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
    else if (top && ((name.rfind(spectra, 0) == 0 &&
                      allDigits(name, spectra.size(), name.size())) ||
                     withListed.count(name) > 0))
      subfolders.push_back(name);
  }
  for (const std::string& f : files) visit(d, f, fateOf(d, f, partsOf(f), listed), false);
  for (const std::string& f : folders) visit(d, f, TLeftover::GOES, true);
  for (const std::string& f : subfolders) eachSubfolder(f);
}

// Sweeps the output folder, its folders of spectra and of listed files, and
// the folders of the files listed beside it.
template <class Visit>
void sweepAll(int folderFd, const std::string& genericName,
              const std::vector<TRecordEntry>& listed, const std::vector<long>& runs,
              Visit visit) {
  if (runs.empty()) return;
  const auto none = [](const std::string&) {};
  const std::set<std::string> withListed = listedFolders(listed);
  sweep({folderFd, "", true}, genericName, listed, runs, withListed, visit,
        [&](const std::string& sub) {
          const int dir =
              openat(folderFd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (dir < 0) return;
          sweep({dir, sub + "/", true}, genericName, listed, runs, withListed, visit, none);
          close(dir);
        });
  std::set<std::string> beside;  // the folders of the files listed beside the folder
  for (const TRecordEntry& e : listed)
    if (!e.path.empty() && e.path[0] == '/') beside.insert(fs::path(e.path).parent_path().string());
  for (const std::string& folder : beside) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;
    sweep({dir, folder + "/", false}, genericName, listed, runs, withListed, visit, none);
    close(dir);
  }
}

}  // namespace

std::string privateName(const std::string& name, int k, const char* tag) {
  static const std::string pid = std::to_string(getpid());  // the program never forks
  return "." + name.substr(0, kLongestOwnPart) + "." + pid + "." + std::to_string(k) + "." + tag;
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
  sweepAll(folderFd, genericName, listed, runs,
           [](const TSweptFolder& d, const std::string& name, TLeftover fate, bool folder) {
             if (fate != TLeftover::GOES) return;
             if (folder) removeTempFolderAt(d.fd, name);
             if (!folder) unlinkat(d.fd, name.c_str(), 0);
           });
}

std::vector<TAsideFile> usersFilesLeftAside(int folderFd, const std::string& genericName,
                                            const std::vector<TRecordEntry>& listed,
                                            const std::vector<long>& runs, bool& leftovers) {
  std::vector<TAsideFile> found;
  leftovers = false;
  sweepAll(folderFd, genericName, listed, runs,
           [&](const TSweptFolder& d, const std::string& name, TLeftover fate, bool) {
             leftovers = leftovers || fate == TLeftover::GOES;
             if (fate != TLeftover::USERS) return;
             const std::string owner = partsOf(name).owner;
             const bool cut = owner.size() >= kLongestOwnPart;
             found.push_back({d.prefix + name, d.prefix + owner + (cut ? "..." : "")});
           });
  return found;
}
