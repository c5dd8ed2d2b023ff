// The gate through which every output file is opened (outputs/outputFolder.h).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "outputs/checkedRemoval.h"
#include "outputs/outputFolder.h"
#include "outputs/outputFolderState.h"
#include "outputs/privateLeftovers.h"

namespace fs = std::filesystem;

namespace {

// Appending from the open on: bytes another process adds go after the run's,
// not under them, also where a FUSE server sees only the flags of the open.
// Readable, so that a file whose name comes to reach another one can be
// copied.
constexpr int kCreate = O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
using Guard = std::lock_guard<std::timed_mutex>;

// Why the run may not write over the existing file dir/name (key: its path as
// listed); empty when this process made and closed a file of that name
// (whose bytes the caller reads before it writes over them), or, outside the
// folder, when an earlier run of the model listed it and it holds the bytes
// listed, or it is a seed file. proof: the identity the file must hold
// (unknown for a seed file).
std::string whyKept(const TFolderState& s, int dir, const std::string& name,
                    const std::string& key, TFileIdentity& proof) {
  struct stat info;
  TFileIdentity now;
  if (!statFile(dir, name, info, now)) return "it cannot be looked at";
  if (!S_ISREG(info.st_mode)) return whyNotPlainFile(info.st_mode);
  if (now.isAmong(s.inputs)) return "this run reads it";
  if (isWriteProtected(info)) return "it is write-protected";
  proof = TFileIdentity();
  if (const TFileIdentity* made = madeIdentity(s, key)) {  // its bytes are read where it is written
    proof = *made;
    return made->finished ? "" : "it is being written by this run";
  }
  if (key[0] != '/') {
    const TRecordEntry* listed = listedEntry(s, key);
    if (listed && *listed->keptBecause != '\0') return listed->keptBecause;
    return "this run did not make it";
  }
  bool listed = false;
  for (const TRecordEntry& e : s.earlier) {
    if (e.path != key) continue;
    listed = true;
    if (!holdsBytes(dir, name, e.identity)) continue;
    proof = e.identity;
    return "";
  }
  if (name == "seed.txt" && holdsSeedLine(dir, name)) return "";
  return listed ? "it was changed since the run that listed it wrote it"
                : "no run of this model made it";
}

// Records the file just opened on fd as open, with what it holds (written
// anew: nothing), and lists it as being written under key; false, with
// errno, when its line cannot be written.
bool listOpened(TFolderState& s, const std::string& key, int fd,
                const std::shared_ptr<TWrittenBytes>& bytes) {
  struct stat info;
  TFileIdentity now;
  if (!statFile(fd, "", info, now)) return false;
  TRecordEntry e;
  e.path = key;
  e.route = s.route;
  e.identity = now;
  if (!s.folder.empty() && !listEntry(s, e)) return false;
  setMade(s, key, now);
  TOpenOutput& o = s.open[fd];
  o = TOpenOutput();
  o.key = key;
  o.opened = now;
  o.bytes = bytes;
  return true;
}

// Takes back the entry of a file that could not be given its name: the line
// the entry had before, or a line that names no file.
void unlist(TFolderState& s, const std::string& key, int fd, const TRecordEntry* before) {
  s.open.erase(fd);
  forgetMade(s, key);
  TRecordEntry e = before ? *before : TRecordEntry();
  e.path = key;
  e.dropped = before == nullptr;
  listEntry(s, e);
}

int failWith(int fd, int error) {
  if (fd >= 0) close(fd);
  errno = error;
  return -1;
}

// Made unnamed (O_TMPFILE), listed, then linked under its name, which fails
// when a file has it; -2 where the file system makes no unnamed files.
int createUnnamed(int dir, const std::string& name, TFolderState& s, const std::string& key,
                  const TRecordEntry* before, const std::shared_ptr<TWrittenBytes>& bytes) {
  const int fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return -2;
  if (!listOpened(s, key, fd, bytes)) return failWith(fd, errno);  // goes with its descriptor
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
  const int error = errno;
  unlist(s, key, fd, before);
  failWith(fd, error);
  return error == ENOENT ? -2 : -1;  // ENOENT: no /proc to name it through
}

// Made under a private name of this process's, listed, then given its name
// (outputs/privateLeftovers.h says what a kill in between leaves).
int createPrivate(int dir, const std::string& name, TFolderState& s, const std::string& key,
                  const TRecordEntry* before, const std::shared_ptr<TWrittenBytes>& bytes) {
  for (int k = 0; k < 100; ++k) {
    const std::string temporary = privateName(name, k);
    const int fd = openat(dir, temporary.c_str(), kCreate, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    const bool listed = listOpened(s, key, fd, bytes);
    if (listed && renameNoReplace(dir, temporary, name)) return fd;
    const int error = errno;
    if (listed) unlist(s, key, fd, before);
    unlinkat(dir, temporary.c_str(), 0);
    return failWith(fd, error);
  }
  return -1;
}

// A new file in the folder, listed before it has a name: a run killed at any
// moment leaves no file under an output's name that its list does not name.
// -1 with errno EEXIST when a file has the name.
int createListed(int dir, const std::string& name, TFolderState& s, const std::string& key,
                 const std::shared_ptr<TWrittenBytes>& bytes) {
  struct stat info;
  if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return failWith(-1, EEXIST);
  const TRecordEntry* listed = listedEntry(s, key);
  const TRecordEntry before = listed ? *listed : TRecordEntry();
  const TRecordEntry* had = listed ? &before : nullptr;
  const int fd = createUnnamed(dir, name, s, key, had, bytes);
  if (fd != -2) return fd;
  return createPrivate(dir, name, s, key, had, bytes);
}

// Whether the file open on fd holds the bytes of proof; held takes them.
bool holdsWritten(int fd, const TFileIdentity& proof, TContentHasher& held) {
  long long size = 0;
  TContentHash hash;
  return hashFileContent(fd, size, hash, &held) && size == proof.size && hash == proof.hash;
}

// Makes a FUSE file system forget the status it cached of the file open on
// fd (sshfs keeps a size from before the run's last writes for seconds), by
// setting its mode to what it is; true when it could.
bool dropCachedStatus(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && fchmod(fd, info.st_mode & 07777) == 0;
}

// What the run wrote to a file it appends to again, when the file open on
// fd is as the run left it (proof): the same inode, of the size written,
// and that is what the run wrote last under the path. It is then not read
// back; bytes anyone else wrote meanwhile under that size make the next run
// keep the file.
std::shared_ptr<TWrittenBytes> appendedAsLeft(const TFolderState& s, const std::string& key,
                                              const TFileIdentity& proof,
                                              const struct statx& fresh) {
  const auto found = s.appendedBytes.find(key);
  if (found == s.appendedBytes.end() || !proof.finished) return nullptr;
  long long size = 0;
  TContentHash hash;
  const bool same = makedev(fresh.stx_dev_major, fresh.stx_dev_minor) == proof.device &&
                    fresh.stx_ino == proof.inode &&
                    static_cast<long long>(fresh.stx_size) == proof.size &&
                    found->second->total(size, hash) && size == proof.size && hash == proof.hash;
  return same ? found->second : nullptr;
}

// The existing file opened again, without truncation and following no link,
// and kept only when this process made it and it holds the bytes the process
// wrote: then emptied, or read on to be appended to (unless it is as the run
// left it after appending to it). The name is looked at first (O_PATH) and
// opened only when it is a plain file, without waiting: a named pipe or a
// device is never opened.
int reopen(int dir, const std::string& name, bool append, TFolderState& s, const std::string& key,
           std::shared_ptr<TWrittenBytes>& bytes, std::string& problem) {
  const int look = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  const bool seen = look >= 0 && fstat(look, &info) == 0;
  if (look >= 0) close(look);
  if (!seen) return -1;
  if (S_ISDIR(info.st_mode)) return failWith(-1, EISDIR);  // cannot be written, as a folder
  if (!S_ISREG(info.st_mode)) {
    problem = whyNotPlainFile(info.st_mode);
    return failWith(-1, EPERM);
  }
  TFileIdentity proof;
  problem = whyKept(s, dir, name, key, proof);
  if (!problem.empty()) return failWith(-1, EPERM);
  const int fd =
      openat(dir, name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && (errno == ELOOP || errno == ENXIO)) problem = "it was replaced while this run looked at it";
  if (fd < 0) return -1;
  // A second name (a user's hard link) would see the run's writes.
  struct statx fresh;
  if (!freshStatus(fd, fresh) || fresh.stx_nlink > 1) {
    problem = "it has another name too (a hard link)";
    return failWith(fd, EPERM);
  }
  // Else what it holds is read once more through the descriptor that writes it.
  std::shared_ptr<TWrittenBytes> left = append ? appendedAsLeft(s, key, proof, fresh) : nullptr;
  TContentHasher held;
  if (!left && !holdsWritten(fd, proof, held) &&
      !(dropCachedStatus(fd) && holdsWritten(fd, proof, held))) {
    problem = "it was changed since this run wrote it";
    return failWith(fd, EPERM);
  }
  if (append && lseek(fd, 0, SEEK_END) < 0) return failWith(fd, errno);
  if (left) bytes = left;
  if (append && !left) bytes->start(held, proof.size);
  // Listed as being written before it changes: where the line cannot be
  // written, the file keeps the bytes its listed line gives.
  if (!listOpened(s, key, fd, bytes)) return failWith(fd, errno);
  if (!append && ftruncate(fd, 0) != 0) {
    s.open.erase(fd);  // listed as being written, as a killed run leaves it
    return failWith(fd, errno);
  }
  s.open[fd].appended = append;
  return fd;
}

// Opens the folder of a path below the claimed folder, making it when absent,
// and following no link: for a name in the folder, the folder's own
// descriptor (not to be closed); -1 with errno ELOOP or ENOTDIR for a link
// on the way.
int openParent(int folderFd, const std::string& rel, std::string& name) {
  int dir = folderFd;
  size_t start = 0;
  for (size_t slash; dir >= 0 && (slash = rel.find('/', start)) != std::string::npos;
       start = slash + 1) {
    const std::string part = rel.substr(start, slash - start);
    mkdirat(dir, part.c_str(), 0755);
    const int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir != folderFd) close(dir);
    dir = next;
  }
  name = rel.substr(start);
  return dir;
}

// Lists a file beside the folder under a path, or takes the path's line
// back; false, with errno, when the line cannot be written.
bool listOutside(TFolderState& s, const std::string& path, const TFileIdentity* identity) {
  if (s.folder.empty()) return true;
  TRecordEntry e;
  e.path = path;
  e.route = s.route;
  if (identity) e.identity = *identity;
  e.dropped = identity == nullptr;
  return listEntry(s, e);
}

// Checks the file that has the name beside the folder (u.old, u.replaces:
// there is one); false, the reason in problem, when the run may not replace
// it.
bool checkReplaced(const TFolderState& s, int dir, const std::string& name, const std::string& key,
                   TUnnamedFile& u, std::string& problem) {
  // A seed file may be moved aside and replaced by a run of another model
  // while this one looks at it: looked at again.
  for (int look = 0; look < 3; ++look) {
    struct stat info;
    u.replaces = fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    problem = u.replaces ? whyKept(s, dir, name, key, u.old) : "";
    if (problem.empty() || name != "seed.txt") break;
  }
  return problem.empty();
}

// Outside the folder: a new file under a name of this process's in the same
// folder, listed under that name, written whole, and given its own name only
// when its writer closes it (nameFile), so that a run killed at any moment
// leaves the old file or the new one complete, never one half written; to
// append, the file this process made, while it holds what the process wrote.
int replace(int dir, const std::string& name, bool append, TFolderState& s,
            const std::string& key, std::shared_ptr<TWrittenBytes>& bytes,
            std::string& problem) {
  if (append && madeIdentity(s, key) != nullptr) {
    const int fd = reopen(dir, name, true, s, key, bytes, problem);
    if (fd >= 0 || !problem.empty() || errno != ENOENT) return fd;
  }
  TUnnamedFile u;
  if (!checkReplaced(s, dir, name, key, u, problem)) return -1;
  u.folder = fs::path(key).parent_path().string();
  u.name = name;
  u.key = key;
  for (int k = 0; k < 100; ++k) {
    u.temporary = privateName(name, k);
    const int fd = openat(dir, u.temporary.c_str(), kCreate, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    if (!listOpened(s, (fs::path(u.folder) / u.temporary).string(), fd, bytes)) {
      const int error = errno;  // not made when it cannot be listed
      unlinkat(dir, u.temporary.c_str(), 0);
      return failWith(fd, error);
    }
    s.open[fd].beside = true;
    s.open[fd].unnamed = u;
    return fd;
  }
  return -1;
}

// Whether what was moved aside is the file the run checked: the bytes that
// proved it, or, for a seed file, any run's seed file (another model's run
// may have written one meanwhile).
bool isCheckedFile(int dir, const std::string& aside, const TUnnamedFile& u) {
  struct stat info;
  if (fstatat(dir, aside.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      isWriteProtected(info))
    return false;
  if (u.old.finished && holdsBytes(dir, aside, u.old)) return true;
  return u.name == "seed.txt" && holdsSeedLine(dir, aside);
}

std::string lineProblem() {
  return std::string("its line in the list of outputs cannot be written (") +
         std::strerror(errno) + ")";
}

// Moves the file that has the name aside to a private name and gives it
// back when it is not the one the run checked (a file the user saved
// meanwhile); true when the checked file is aside (held) or the name is free.
bool moveCheckedAside(int dir, const TUnnamedFile& u, const std::string& aside,
                      TFolderState& s, bool& held, std::string& problem) {
  const std::string asidePath = (fs::path(u.folder) / aside).string();
  // A run killed once it is aside leaves it listed by its bytes.
  if (u.old.finished && !listOutside(s, asidePath, &u.old)) {
    problem = lineProblem();
    return false;
  }
  if (!moveAside(dir, u.name, aside)) {
    const int error = errno;
    listOutside(s, asidePath, nullptr);
    if (error == ENOENT) return true;  // gone meanwhile: nothing to replace
    problem = std::string("the file it replaces cannot be moved aside (") + std::strerror(error) + ")";
    return false;
  }
  held = isCheckedFile(dir, aside, u);
  if (held) return true;
  const bool back = renameNoReplace(dir, aside, u.name);
  listOutside(s, asidePath, nullptr);
  problem = back ? "it was replaced or changed while this run wrote it"
                 : "it was replaced or changed while this run wrote it; it is now \"" + asidePath +
                       "\"";
  return false;
}

// Gives the new file its name, listed before the rename by its bytes, so
// that a run killed right after the rename leaves it listed; false, the
// reason in problem, when it does not get the name.
bool giveName(TFolderState& s, const TUnnamedFile& u, int dir, const TFileIdentity& written,
              std::string& problem) {
  if (!listOutside(s, u.key, &written)) {
    problem = lineProblem();
    return false;
  }
  if (!renameNoReplace(dir, u.temporary, u.name)) {
    const int error = errno;
    problem = error == EEXIST ? "a file was saved under its name while this run wrote it"
                              : std::strerror(error);
    errno = error;
    return false;
  }
  setMade(s, u.key, written);
  return true;
}

// "<stem>_run<pid><extension>": where the bytes of a file that
// lost its name, or could not take it, go.
std::string keptBytesName(const std::string& key) {
  const fs::path path(key);
  const std::string ending = "_run" + std::to_string(getpid()) + path.extension().string();
  return (path.parent_path() / (path.stem().string() + ending)).generic_string();
}

// A complete file that could not take its name (a file saved under it while
// the run wrote this one) keeps the run's bytes under a name of its own,
// listed; the problem says where. False when it cannot.
bool keepUnderOwnName(TFolderState& s, const TUnnamedFile& u, int dir,
                      const TFileIdentity& written, std::string& problem) {
  const std::string kept = keptBytesName(u.name);
  const std::string keptPath = (fs::path(u.folder) / kept).string();
  if (!listOutside(s, keptPath, &written)) return false;
  if (!renameNoReplace(dir, u.temporary, kept)) {
    listOutside(s, keptPath, nullptr);
    return false;
  }
  setMade(s, keptPath, written);
  problem += "; the " + std::to_string(written.size) + " bytes this run wrote are in \"" +
             keptPath + "\"";
  return true;
}

// Gives a complete file beside the folder its name: the old file, moved
// aside and found to be the one the run checked, goes; a file saved under
// the name meanwhile is kept and the new one removed (false, the reason in
// problem). Where the new file cannot take the name for another reason, the
// old one is given its name back.
bool nameFile(TFolderState& s, const TUnnamedFile& u, const TFileIdentity& written,
              std::string& problem) {
  const bool whole = problem.empty();
  const int dir = open(u.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    problem = std::strerror(errno);
    return false;
  }
  const std::string temporaryPath = (fs::path(u.folder) / u.temporary).string();
  const std::string aside = asideName(u.temporary);
  const std::string asidePath = (fs::path(u.folder) / aside).string();
  const TRecordEntry* listed = listedEntry(s, u.key);
  const bool hadEntry = listed != nullptr;
  const TRecordEntry before = hadEntry ? *listed : TRecordEntry();
  bool held = false, named = false;
  for (int attempt = 0; problem.empty(); ++attempt) {
    if ((u.replaces || attempt > 0) && !moveCheckedAside(dir, u, aside, s, held, problem)) break;
    named = giveName(s, u, dir, written, problem);
    // A seed file another run (of another model) wrote since the check is
    // moved aside and replaced the same way.
    if (named || errno != EEXIST || u.name != "seed.txt" || attempt == 2) break;
    problem.clear();
    if (held && unlinkat(dir, aside.c_str(), 0) == 0) listOutside(s, asidePath, nullptr);
    held = false;
  }
  if (!named && !(whole && keepUnderOwnName(s, u, dir, written, problem)))
    unlinkat(dir, u.temporary.c_str(), 0);
  if (!named) {
    const bool back = held && renameNoReplace(dir, aside, u.name);  // the old file stays
    if (hadEntry) listEntry(s, before);
    if (!hadEntry) listOutside(s, u.key, nullptr);
    if (back) listOutside(s, asidePath, nullptr);
    held = held && !back;
  }
  if (held && unlinkat(dir, aside.c_str(), 0) == 0)  // the checked file, this run's to replace
    listOutside(s, asidePath, nullptr);
  listOutside(s, temporaryPath, nullptr);
  forgetMade(s, temporaryPath);
  close(dir);
  return named;
}

// The descriptor of the folder a path names the file in (closed by
// closeFolder), and the file's name there; -1 with the reason in problem
// when a link is on the way.
int folderOf(const TFolderState& s, bool inside, const std::string& key, std::string& name,
             std::string& problem) {
  if (!inside) {
    name = fs::path(key).filename().string();
    return open(fs::path(key).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (key == kOutputRecordName) {
    problem = "it is the list of outputs of the folder";
    return -1;
  }
  const int dir = openParent(s.folderFd, key, name);
  if (dir < 0 && (errno == ELOOP || errno == ENOTDIR))
    problem = "a folder on its path is a symbolic link";
  return dir;
}

void closeFolder(const TFolderState& s, int dir) {
  if (dir >= 0 && dir != s.folderFd) close(dir);
}

// Once a signal ends the run nothing is opened: the caller waits for the end.
void waitWhileStopping(const TFolderState& s) {
  while (s.stopped.load()) pause();
}

}  // namespace

int openOutputDescriptor(const std::string& path, bool append, std::string& problem,
                         std::shared_ptr<TWrittenBytes>& bytes) {
  std::string rel;
  const bool inside = insideOutputFolder(path, rel);
  if (inside) beginOutputs();
  TFolderState& s = folderState();
  waitWhileStopping(s);
  Guard guard(s.lock);
  problem.clear();
  bytes = std::make_shared<TWrittenBytes>();
  const std::string key = inside ? rel : absolutePath(path);
  std::string name;
  const int dir = folderOf(s, inside, key, name, problem);
  int fd = -1;
  if (dir >= 0 && inside) {
    fd = createListed(dir, name, s, key, bytes);
    if (fd < 0 && errno == EEXIST) fd = reopen(dir, name, append, s, key, bytes, problem);
  } else if (dir >= 0) {
    fd = replace(dir, name, append, s, key, bytes, problem);
  }
  const int error = fd < 0 && !problem.empty() ? EPERM : errno;  // refused, not failed
  closeFolder(s, dir);
  if (fd < 0 && !problem.empty() && s.refused.insert(key).second)
    std::cerr << "\nThe file \"" << path << "\" is kept: " << problem
              << "; this run does not write it" << std::endl;
  errno = error;
  return fd;
}

namespace {

// Removes the file of key that this process made, while it holds what the
// process wrote (see checkedRemoval.h); true when it went.
bool removeMade(const TFolderState& s, bool inside, const std::string& key,
                const TFileIdentity& made) {
  std::string name, problem;
  const int dir = folderOf(s, inside, key, name, problem);
  const bool gone = dir >= 0 && removeCheckedFile(dir, name, made);
  closeFolder(s, dir);
  return gone;
}

// Lists a file in the folder as finished with what the run wrote to it.
// False, with errno, when its line cannot be written: the file is then removed.
bool listFinished(TFolderState& s, const std::string& key, const TFileIdentity& closed) {
  const TRecordEntry* listed = listedEntry(s, key);
  if (s.folder.empty() || !listed) {
    setMade(s, key, closed);
    return true;
  }
  TRecordEntry e = *listed;
  e.identity = closed;
  const bool written = listEntry(s, e);
  const int error = errno;
  setMade(s, key, closed);
  if (written) return true;
  if (key[0] != '/' && removeMade(s, true, key, closed)) forgetMade(s, key);
  errno = error;
  return false;
}

// Whether a name still reaches the file open on fd: a tool that saves its
// edit under the file's name (sed -i, an editor) leaves the run writing to a
// file that no name reaches. Its link count tells (a file moved elsewhere
// keeps the run's bytes under its new name), but not on a FUSE mount, whose
// link counts and inode numbers of open files follow no rule.
bool stillNamed(const TFolderState& s, int fd) {
  struct stat info;
  return s.onFuse || fstat(fd, &info) != 0 || info.st_nlink > 0;
}

// Copies the file open on fd into a new output of the folder, made and
// listed as any other; its path below the folder, or empty when it cannot
// be made whole.
std::string copyToNewOutput(TFolderState& s, int fd, const std::string& key) {
  const std::string copy = keptBytesName(key);
  std::string name, problem;
  const int dir = folderOf(s, true, copy, name, problem);
  auto bytes = std::make_shared<TWrittenBytes>();
  const int out = dir >= 0 ? createListed(dir, name, s, copy, bytes) : -1;
  closeFolder(s, dir);
  if (out < 0) return "";
  std::vector<char> buffer(1 << 16);
  ssize_t n = 0;
  for (off_t at = 0; (n = pread(fd, buffer.data(), buffer.size(), at)) != 0; at += n > 0 ? n : 0)
    if ((n < 0 && errno != EINTR) || (n > 0 && !bytes->write(out, buffer.data(), n))) break;
  long long size = 0;
  TContentHash hash;
  const bool whole = n == 0 && bytes->total(size, hash);
  const TFileIdentity made = s.open[out].opened.withBytes(size, hash);
  s.open.erase(out);
  const bool listed = listFinished(s, copy, made);
  close(out);
  return whole && listed ? copy : "";
}

// Says that the file of key lost its name while the run wrote it, and where
// the run's bytes are.
void reportLostName(TFolderState& s, int fd, const std::string& key, long long size) {
  const std::string copy = copyToNewOutput(s, fd, key);
  std::cerr << "\nThe file \"" << s.genericName << "/" << key
            << "\" was replaced while this run wrote it: the file under its name is kept, and the "
            << size << " bytes this run wrote to it "
            << (copy.empty() ? "could not be kept elsewhere"
                             : "are in \"" + s.genericName + "/" + copy + "\"")
            << std::endl;
}

}  // namespace

bool outputDescriptorClosed(int fd, bool& said) {
  said = false;
  TFolderState& s = folderState();
  Guard guard(s.lock);
  const auto found = s.open.find(fd);
  if (found == s.open.end()) return true;
  const TOpenOutput o = found->second;
  s.open.erase(found);
  long long size = 0;
  TContentHash hash;
  const bool whole = o.bytes->total(size, hash);
  const TFileIdentity closed = o.opened.withBytes(size, hash);
  if (o.appended) s.appendedBytes[o.key] = o.bytes;
  if (!o.appended && !s.appendedBytes.empty()) s.appendedBytes.erase(o.key);
  if (!o.beside && !stillNamed(s, fd)) {
    listFinished(s, o.key, closed);
    reportLostName(s, fd, o.key, size);
    said = true;
    return false;
  }
  if (!o.beside) return listFinished(s, o.key, closed);
  std::string problem = whole ? "" : "it could not be written whole";
  if (nameFile(s, o.unnamed, closed, problem)) return true;
  std::cerr << "\nThe file \"" << o.unnamed.key << "\" is kept: " << problem
            << "; this run does not write it" << std::endl;
  said = true;
  return false;
}

void stopOutputs(int signal) {
  TFolderState& s = folderState();
  s.stopped = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  // Neither lock is given back: nothing is opened, written or listed after this.
  const bool gate = s.lock.try_lock_until(deadline);
  bool everyListed = gate;
  for (auto it = s.open.begin(); gate && it != s.open.end(); ++it) {
    long long size = 0;
    TContentHash hash;
    TRecordEntry e;
    e.path = it->second.key;
    e.route = s.route;
    // Where it cannot be listed, the file stays listed as being written.
    bool listed = s.listing && it->second.bytes->freeze(deadline, size, hash);
    e.identity = it->second.opened.withBytes(size, hash);
    listed = listed && s.list.append(lineOf(e));
    everyListed = everyListed && listed;
  }
  const char* name = sigabbrev_np(signal);
  char line[240];
  const int n = std::snprintf(
      line, sizeof line, "\nThe run was interrupted (SIG%s): %s\n", name ? name : "?",
      everyListed ? "the files it wrote are listed as they are, and the next run of the model "
                    "replaces them."
                  : "not every file it wrote could be listed as finished; the next run of the "
                    "model names those it cannot prove this run's.");
  if (n > 0 && write(STDERR_FILENO, line, static_cast<size_t>(n)) < 0) return;
}

std::string whyOutsideOutputKept(const std::string& path) {
  const fs::path full = absolutePath(path);
  TFolderState& s = folderState();
  Guard guard(s.lock);
  const int dir = open(full.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  TUnnamedFile u;
  std::string why;
  if (dir >= 0) checkReplaced(s, dir, full.filename().string(), full.string(), u, why);
  if (dir >= 0) close(dir);
  return why;
}

void removeOwnOutputFile(const std::string& path) {
  std::string rel;
  const bool inside = insideOutputFolder(path, rel);
  TFolderState& s = folderState();
  Guard guard(s.lock);
  const std::string key = inside ? rel : absolutePath(path);
  const TFileIdentity* made = madeIdentity(s, key);
  if (made && made->finished && removeMade(s, inside, key, *made)) forgetMade(s, key);
}
