// Removal of the outputs an earlier invocation left in the model's output
// folder. Each entry of the earlier list meets one fate (TFate): removed,
// gone already, or kept for a reason. A finished file goes only when it
// holds the bytes its run listed (it is read); one its run was killed while
// writing, only when it is the very inode listed. A file changed since, or
// never identified, makes the run refuse before anything is removed: the
// run would write the name again without proof that a run made the file.
// Links, write-protected files, inputs and the results of an estimation (for
// a run of another kind) are kept, and the run goes on. Everything is reached
// from the descriptor of the claimed folder, with no link followed.
#include "outputs/staleOutputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include "outputs/checkedRemoval.h"
#include "support/folderNames.h"
#include "outputs/tempFolders.h"
#include "outputs/outputFolder.h"
#include "outputs/privateLeftovers.h"

namespace fs = std::filesystem;

namespace {

// A listed entry below the folder: a name in it or in one of its folders
// (spectra of -j); empty when it is neither.
fs::path listedPath(const std::string& entry) {
  const fs::path rel = fs::path(entry).lexically_normal();
  if (rel.empty() || rel.has_root_path() || rel.string() == kOutputRecordName) return fs::path();
  int depth = 0;
  for (const fs::path& part : rel)
    if (part == ".." || part == "." || ++depth > 2) return fs::path();
  return rel;
}

// The results an estimation leaves: its tables, best model and spectra.
bool isEstimationResultName(const std::string& name) {
  for (const char* part : {".bestlhoods", ".brent_lhoods", "_maxL.", "AFpop", "AFpooled", "DSFS",
                           "MSFS", "numPolymSites"})
    if (name.find(part) != std::string::npos) return true;
  return false;
}

enum class TFate {
  REMOVED, GONE, LINK, PROTECTED, INPUT, ESTIMATION, FAILED, CHANGED, UNPROVEN, UNTOLD,
  PROTECTED_FOLDER };
constexpr int kNumFates = static_cast<int>(TFate::PROTECTED_FOLDER) + 1;
bool refuses(TFate fate) { return fate >= TFate::CHANGED; }

// Why a kept file is kept: for the line that counts them, and for a run that
// would write one of them.
const char* const kKeptWhy[kNumFates][2] = {
    {"", ""},  // removed
    {"", ""},  // gone
    {"symbolic links or in a linked folder", "it is a symbolic link or in a linked folder"},
    {"write-protected", "it is write-protected"},
    {"read by this run", "this run reads it"},
    {"results of an estimation, which only an estimation of this model removes",
     "it is a result of an estimation, which only an estimation of this model replaces (move "
     "it elsewhere to let this run write it)"},
    {"could not be removed", "it could not be removed"},
    {"changed or replaced since that run wrote them",
     "it was changed or replaced since the run that listed it wrote it"},
    {"never identified",
     "it was listed by an older version of brimvane, which did not record the bytes it wrote"},
    {"being written by a killed run, on a file system that cannot tell them from later files",
     "its run was ended outright (kill -9, a crash, a lost node) while it wrote it, and this file "
     "system keeps neither birth times nor inode generations to tell it from a file made since "
     "under its inode number; unless you put it there, it is that run's, and you may remove it"},
    {"in write-protected folders",
     "its folder is write-protected: the runs of the model keep out of it until it is writable "
     "again (chmod u+w)"}};
const char* keptWhy(TFate fate) { return kKeptWhy[static_cast<int>(fate)][1]; }

TFate fateOf(const TRecordEntry& e, int dir, const std::string& name, const struct stat& info,
             const TFileIdentity& now, const TStaleOutputs& stale) {
  if (e.route == kRouteTempFolder)  // its process is gone: this one holds the lock
    return S_ISDIR(info.st_mode) && e.identity.sameBirth(now) ? TFate::REMOVED : TFate::GONE;
  if (S_ISLNK(info.st_mode)) return TFate::LINK;
  if (!S_ISREG(info.st_mode)) return TFate::CHANGED;
  if (now.isAmong(stale.inputs)) return TFate::INPUT;
  if (!e.identity.known() || e.identity.unhashed) return TFate::UNPROVEN;
  if (e.route == kRouteEstimation && stale.route != kRouteEstimation &&
      isEstimationResultName(name))
    return TFate::ESTIMATION;
  if (isWriteProtected(info)) return TFate::PROTECTED;
  if (!e.identity.finished && !e.identity.tellsLaterFiles()) return TFate::UNTOLD;
  return isListedFile(dir, name, e.identity, nullptr, &info) ? TFate::REMOVED : TFate::CHANGED;
}

// The folder of spectra the entries being judged lie in, kept open while the
// next ones lie in it too (the list names the files of a folder one after
// the other), and removed once left when the removal took files from it and
// it is empty.
class TEntryFolder {
 public:
  TEntryFolder() = default;
  TEntryFolder(const TEntryFolder&) = delete;
  TEntryFolder& operator=(const TEntryFolder&) = delete;
  ~TEntryFolder() { leave(); }
  // The descriptor of the folder of rel (the output folder for a name in
  // it), no link followed; -1 with errno when it cannot be opened.
  int open(const fs::path& rel) {
    inside_ = rel.has_parent_path();
    if (!inside_) return outputFolderDescriptor();
    if (fd_ >= 0 && rel.parent_path() == path_) return fd_;
    leave();
    path_ = rel.parent_path();
    fd_ = openat(outputFolderDescriptor(), path_.c_str(),
                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd_;
  }
  void tookFile() { took_ = took_ || inside_; }

 private:
  void leave() {
    if (fd_ >= 0) close(fd_);
    if (took_) unlinkat(outputFolderDescriptor(), path_.c_str(), AT_REMOVEDIR);  // when empty
    fd_ = -1;
    took_ = false;
  }
  fs::path path_;
  int fd_ = -1;
  bool took_ = false, inside_ = false;  // inside_: the last entry lay in the open folder
};

// What becomes of a listed entry; removed when remove is set and it may go,
// with its folder of spectra when that is left empty. Where the claim judged
// it already (known), only a file that goes is looked at again: its removal
// checks it once moved aside, by the status it had when the claim proved it
// (proven) or else by reading it. seen: the status the entry's file has,
// when wanted.
TFate judge(const TRecordEntry& e, const fs::path& rel, const TStaleOutputs& stale,
            TEntryFolder& folders, bool remove, const TFate* known = nullptr,
            const TProvenStatus* proven = nullptr, struct stat* seen = nullptr) {
  if (known && *known != TFate::REMOVED) return *known;
  const int dir = folders.open(rel);
  if (dir < 0) return errno == ELOOP || errno == ENOTDIR ? TFate::LINK : TFate::GONE;
  const std::string name = rel.filename().string();
  struct stat info{};
  TFileIdentity now;
  // A file goes by removeCheckedFile, which checks what it moved aside against
  // the listed identity; a temporary folder is looked at again.
  const bool again = !known || e.route == kRouteTempFolder;
  TFate fate = !again                          ? *known
               : statFile(dir, name, info, now) ? fateOf(e, dir, name, info, now, stale)
                                                : TFate::GONE;
  if (seen) *seen = info;
  if (fate == TFate::REMOVED && remove) {
    const bool gone = e.route == kRouteTempFolder ? removeTempFolderAt(dir, name)
                                                  : removeCheckedFile(dir, name, e.identity, proven);
    if (!gone) fate = TFate::FAILED;
    folders.tookFile();
  }
  return fate;
}

// judge for the k-th earlier entry, from the fate the claim gave it.
TFate judgeAgain(const TStaleOutputs& stale, size_t k, const TRecordEntry& e, const fs::path& rel,
                 TEntryFolder& folders, bool remove) {
  const bool known = k < stale.fates.size();
  const TFate claimed = known ? static_cast<TFate>(stale.fates[k]) : TFate::GONE;
  const auto at = std::lower_bound(
      stale.proven.begin(), stale.proven.end(), k,
      [](const std::pair<size_t, TProvenStatus>& p, size_t entry) { return p.first < entry; });
  const bool proven = at != stale.proven.end() && at->first == k;
  return judge(e, rel, stale, folders, remove, known ? &claimed : nullptr,
               proven ? &at->second : nullptr);
}

// A file beside the folder that an earlier run listed, still as it left it:
// carried, so that this run may replace it.
bool isListedOutside(const TRecordEntry& e) {
  return !e.path.empty() && e.path[0] == '/' && holdsBytes(AT_FDCWD, e.path, e.identity);
}

void reportRemoval(const std::string& genericName, const int (&count)[kNumFates]) {
  const int removed = count[static_cast<int>(TFate::REMOVED)];
  if (removed > 0)
    std::cout << "\nRemoved " << removed << (removed == 1 ? " output file" : " output files")
              << " of an earlier run from the output folder \"" << genericName << "\"\n";
  int kept = 0;
  std::string why;
  for (int f = static_cast<int>(TFate::LINK); f < kNumFates; ++f) {
    if (count[f] == 0) continue;
    kept += count[f];
    why += std::string(why.empty() ? "" : ", ") + std::to_string(count[f]) + " " + kKeptWhy[f][0];
  }
  if (kept > 0)
    std::cout << "\nKept " << kept << (kept == 1 ? " file" : " files")
              << " that an earlier run listed in the output folder \"" << genericName
              << "\": " << why << "\n";
}

// Why the file of a path outside the output folder cannot be made: a name
// longer than its file system allows, a folder the user cannot write, a
// read-only file system; empty when it can.
std::string whyFolderUnwritable(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t length = fs::path(path).filename().string().size();
  if (longest > 0 && length > static_cast<size_t>(longest))
    return "its name has " + std::to_string(length) + " characters, more than the " +
           std::to_string(longest) + " its file system allows";
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return "";
  return std::string("no file can be made in its folder (") + std::strerror(errno) + ")";
}

// Why the run may not write a file it writes whatever happens (its tables,
// its seed file); empty when it may.
std::string whyNotOwn(const std::string& own, const std::string& rel,
                      const std::map<std::string, TFate>& fates) {
  if (rel.empty()) return whyOutsideOutputKept(own);
  const auto listed = fates.find(rel);
  struct stat info;
  if (listed == fates.end())
    return fstatat(outputFolderDescriptor(), rel.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
               ? "no run of this model made it"
               : "";
  const TFate fate = listed->second;
  return fate == TFate::REMOVED || fate == TFate::GONE || refuses(fate) ? "" : keptWhy(fate);
}

// The user's files a killed run left aside, one line each.
std::string usersFilesAside(TStaleOutputs& stale) {
  std::string lines;
  const auto shown = [&](const std::string& path) {
    return path[0] == '/' ? path : stale.genericName + "/" + path;
  };
  for (const TAsideFile& f : usersFilesLeftAside(outputFolderDescriptor(), stale.genericName,
                                                 earlierOutputs(), earlierRuns(), stale.leftovers))
    lines += "  \"" + shown(f.path) + "\": it has the name a run of the model gave \"" +
             shown(f.name) +
             "\" while it checked it, but not the bytes that run listed: a file saved or "
             "changed meanwhile, or one of yours; move it elsewhere (or back to its name, if "
             "that is free)\n";
  return lines;
}

// What makes the run refuse, one line per file; empty when nothing does.
// Keeps the fate of each entry in stale.
std::string refusals(TStaleOutputs& stale) {
  std::string lines;
  std::set<std::string> own;  // the files below the folder the run writes whatever happens
  for (const std::string& path : stale.ownNames) {
    std::string rel;
    if (insideOutputFolder(path, rel)) own.insert(rel);
  }
  std::map<std::string, TFate> fates;  // of those the list names
  const std::vector<TRecordEntry>& earlier = earlierOutputs();
  stale.fates.assign(earlier.size(), static_cast<unsigned char>(TFate::GONE));
  stale.proven.clear();
  // A write-protected folder of spectra keeps the run out, as the output
  // folder does; looked at once for the files of a folder listed together.
  fs::path folder;
  bool folderProtected = false;
  TEntryFolder folders;
  for (size_t k = 0; k < earlier.size(); ++k) {
    const fs::path rel = listedPath(earlier[k].path);
    if (rel.empty()) continue;
    if (rel.has_parent_path() && rel.parent_path() != folder) {
      folder = rel.parent_path();
      struct stat info;
      folderProtected = fstatat(outputFolderDescriptor(), folder.c_str(), &info,
                                AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(info.st_mode) && isWriteProtected(info);
    }
    struct stat seen;
    const TFate fate = rel.has_parent_path() && folderProtected
                           ? TFate::PROTECTED_FOLDER
                           : judge(earlier[k], rel, stale, folders, false, nullptr, nullptr,
                                   &seen);
    stale.fates[k] = static_cast<unsigned char>(fate);
    if (fate == TFate::REMOVED && earlier[k].route != kRouteTempFolder)
      stale.proven.emplace_back(k, provenStatus(seen));
    if (own.count(rel.string()) > 0) fates[rel.string()] = fate;
    if (refuses(fate)) lines += "  \"" + stale.genericName + "/" + rel.string() + "\": " +
                                keptWhy(fate) + "\n";
  }
  for (const std::string& own : stale.ownNames) {
    std::string rel;
    const bool inside = insideOutputFolder(own, rel);
    const std::string why = whyNotOwn(own, rel, fates);
    if (!why.empty())
      lines += "  \"" + (inside ? stale.genericName + "/" + rel : own) + "\": " + why + "\n";
  }
  return lines + usersFilesAside(stale);
}

// The files the run writes beside the folder that cannot be made, one line each.
std::string unwritableOwnFiles(const TStaleOutputs& stale) {
  std::string lines;
  for (const std::string& own : stale.ownNames) {
    std::string rel;
    const std::string why = insideOutputFolder(own, rel) ? "" : whyFolderUnwritable(own);
    if (!why.empty()) lines += "  \"" + own + "\": " + why + "\n";
  }
  return lines;
}

// The output folder that is the working folder or a folder above it (a link
// to "." or ".."): its outputs would be the inputs and the files beside it.
std::string whyFolderRefused(const TStaleOutputs& stale) {
  std::error_code ec;
  const fs::path folder = fs::canonical(stale.folder, ec);
  if (ec) return "";
  const fs::path work = fs::canonical(stale.workingFolder, ec);
  if (ec) return "";
  const fs::path rel = work.lexically_relative(folder);
  if (rel.empty() || *rel.begin() == "..") return "";
  return "is the working folder or a folder above it (a link to \"" + folder.string() +
         "\"); make it a folder of its own";
}

void refuse(TStaleOutputs const& stale, const std::string& what, const std::string& lines) {
  std::cerr << "\nThe output folder \"" << stale.genericName << "\" holds files " << what
            << ":\n"
            << lines
            << "Move them elsewhere (or remove them), then run again; nothing was removed or "
               "written. Exiting program."
            << std::endl;
  closeOutputRecord();
}

// Why an existing file that no list names stays (for a run that writes its name).
std::string whyUnlistedKept(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return whyNotPlainFile(info.st_mode);
  if (isWriteProtected(info)) return "it is write-protected";
  return "no run of this model made it";
}

// The names the run writes that are in the folder or in its folders of
// spectra ("<G>_<k>/<name>"), but for hidden ones; no link is followed.
std::set<std::string> writtenNamesThere(int folderFd, const std::string& genericName,
                                        const std::function<bool(const std::string&)>& writes) {
  std::set<std::string> names;
  const std::string spectra = genericName + "_";
  for (const std::string& name : namesIn(folderFd)) {
    if (name[0] == '.') continue;
    if (writes(name)) names.insert(name);
    if (name.rfind(spectra, 0) != 0 || !writes(name + "/x")) continue;
    for (const std::string& inside : namesIn(folderFd, name))
      if (inside[0] != '.' && writes(name + "/" + inside)) names.insert(name + "/" + inside);
  }
  return names;
}

// The files under names the run writes, in the folder or its folders of
// spectra, that no earlier run listed (the user's), one line each. The names
// there are gathered first, then those the list names struck out, so that a
// long list costs no memory of its own.
std::string unlistedWrittenNames(const TStaleOutputs& stale,
                                 const std::function<bool(const std::string&)>& writes) {
  const int folderFd = outputFolderDescriptor();
  std::set<std::string> names = writtenNamesThere(folderFd, stale.genericName, writes);
  for (const TRecordEntry& e : earlierOutputs()) {
    if (names.empty()) break;
    names.erase(e.path);
  }
  std::string lines;
  for (const std::string& rel : names) {
    const size_t slash = rel.find('/');
    const int dir = slash == std::string::npos
                        ? folderFd
                        : openat(folderFd, rel.substr(0, slash).c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    const std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    const bool file = dir >= 0 && fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      !S_ISDIR(info.st_mode);  // a folder under an output's name fails that output alone
    if (dir >= 0 && dir != folderFd) close(dir);
    if (file) lines += "  \"" + stale.genericName + "/" + rel + "\": " + whyUnlistedKept(info) + "\n";
  }
  return lines;
}

}  // namespace

bool namesAnInput(const std::string& path, const TStaleOutputs& stale) {
  for (const std::string& input : stale.inputPaths)
    if (input == absolutePath(path)) return true;
  TFileIdentity id;
  return identityOf(path, id) && id.isAmong(stale.inputs);
}

bool claimStaleOutputs(TStaleOutputs& stale) {
  if (stale.genericName.empty()) return true;
  const std::string why = whyFolderRefused(stale);
  if (!why.empty()) {
    std::cerr << "\nThe output folder \"" << stale.genericName << "\" " << why
              << ": nothing was removed or written. Exiting program." << std::endl;
    return false;
  }
  if (claimOutputFolder(stale.folder, stale.genericName, stale.route, stale.inputs) !=
      FolderClaim::CLAIMED)
    return false;
  const std::string unwritable = unwritableOwnFiles(stale);
  if (!unwritable.empty()) {
    std::cerr << "\nThis run cannot write the files it writes beside the output folder \""
              << stale.genericName << "\":\n"
              << unwritable
              << "Make their folders writable (or name others), then run again; nothing was "
                 "removed or written. Exiting program."
              << std::endl;
    closeOutputRecord();
    return false;
  }
  const std::string lines = refusals(stale);
  if (lines.empty()) return true;
  refuse(stale, "that this run would remove or write again, but that it cannot prove a run of "
                "the model made as they are now",
         lines);
  return false;
}

bool acceptKeptOutputs(const TStaleOutputs& stale,
                       const std::function<bool(const std::string&)>& writes) {
  if (stale.genericName.empty() || outputFolderDescriptor() < 0) return true;
  std::string lines;
  const std::vector<TRecordEntry>& earlier = earlierOutputs();
  TEntryFolder folders;
  for (size_t k = 0; k < earlier.size(); ++k) {
    const TRecordEntry& e = earlier[k];
    const fs::path rel = listedPath(e.path);
    if (rel.empty() || !writes(rel.generic_string())) continue;
    const TFate fate = judgeAgain(stale, k, e, rel, folders, false);
    if (fate != TFate::REMOVED && fate != TFate::GONE && !refuses(fate))
      lines += "  \"" + stale.genericName + "/" + rel.string() + "\": " + keptWhy(fate) + "\n";
  }
  lines += unlistedWrittenNames(stale, writes);
  if (lines.empty()) return true;
  refuse(stale, "that this run keeps but would have to write again", lines);
  return false;
}

int removeStaleOutputs(const TStaleOutputs& stale) {
  if (stale.genericName.empty() || outputFolderDescriptor() < 0) return 0;
  std::vector<TRecordEntry> carried;
  int count[kNumFates] = {};
  const std::vector<TRecordEntry>& earlier = earlierOutputs();
  if (!recordThisRun()) {  // no private name may be made: nothing is removed
    startOutputRecord(earlier);
    return 0;
  }
  // What killed runs left under names of their own goes first (outputs/privateLeftovers.h).
  if (stale.leftovers)
    removePrivateLeftovers(outputFolderDescriptor(), stale.genericName, earlier, earlierRuns());
  {
    TEntryFolder folders;
    for (size_t k = 0; k < earlier.size(); ++k) {
      const TRecordEntry& e = earlier[k];
      if (isPrivateName(fs::path(e.path).filename().string())) continue;  // dealt with above
      if (isListedOutside(e)) carried.push_back(e);
      const fs::path rel = listedPath(e.path);
      if (rel.empty()) continue;
      const TFate fate = judgeAgain(stale, k, e, rel, folders, true);
      ++count[static_cast<int>(fate)];
      if (fate == TFate::REMOVED || fate == TFate::GONE) continue;
      carried.push_back(e);
      carried.back().keptBecause = keptWhy(fate);
    }
  }
  startOutputRecord(carried);
  reportRemoval(stale.genericName, count);
  return count[static_cast<int>(TFate::REMOVED)];
}
