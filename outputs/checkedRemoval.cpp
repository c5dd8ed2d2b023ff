/*
 * Removes a file only after renaming it to a private name and checking again that what now sits
 * under that name is still the proven or listed file. If the check fails, the file is given its
 * name back without replacing anything saved there in the meantime. moveAside and renameNoReplace
 * carry out the renames that refuse to replace, using renameat2 with RENAME_NOREPLACE where the
 * file system has it. provenStatus reduces a stat to the snapshot that removeCheckedFile compares
 * before and after the move.
 */
#include "outputs/checkedRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "outputs/privateLeftovers.h"

namespace {

long long nanoseconds(const struct timespec& t) {
  // Flattens a timespec to one count so that two times compare with a single ==: 2 s and 5 ns give
  // 2000000005.
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// These errors are read as renameat2 or its flag being unsupported here, unlike a real refusal
// such as EEXIST, which ends the attempt.
bool noSuchRename(int error) { return error == EINVAL || error == ENOSYS; }

// Plain, not write-protected, and the file listed.
bool mayGo(int dir, const std::string& name, const TFileIdentity& listed) {
  struct stat info;
  return isListedFile(dir, name, listed, &info) && !isWriteProtected(info);
}

// Plain, not write-protected, and, by its status, the file moved aside.
bool stillAside(int dir, const std::string& aside, const TProvenStatus& moved) {
  struct stat info;
  if (fstatat(dir, aside.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      isWriteProtected(info))
    return false;
  const TProvenStatus now = provenStatus(info);
  // The change time is not compared because the move aside itself sets it.
  return now.inode == moved.inode && now.size == moved.size && now.modified == moved.modified;
}

}  // namespace

bool renameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!noSuchRename(errno)) return false;
  // linkat refuses an existing target, so the rule against replacing still holds; the unlink then
  // drops the private name.
  if (linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return false;
  unlinkat(dir, from.c_str(), 0);  // a kill here leaves a second name, the private one
  return true;
}

bool moveAside(int dir, const std::string& name, const std::string& aside) {
  if (renameat2(dir, name.c_str(), dir, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!noSuchRename(errno)) return false;
  const int placeholder =
      openat(dir, aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (placeholder < 0) return false;
  close(placeholder);
  if (renameat(dir, name.c_str(), dir, aside.c_str()) == 0) return true;
  const int error = errno;
  // The placeholder is dropped and errno restored so that the caller sees why the rename failed.
  unlinkat(dir, aside.c_str(), 0);
  errno = error;
  return false;
}

TProvenStatus provenStatus(const struct stat& info) {
  TProvenStatus p;
  p.inode = info.st_ino;
  p.size = info.st_size;
  p.modified = nanoseconds(info.st_mtim);
  p.changed = nanoseconds(info.st_ctim);
  return p;
}

bool removeCheckedFile(int dir, const std::string& name, const TFileIdentity& listed,
                       const TProvenStatus* proven) {
  struct stat info;
  if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      isWriteProtected(info))
    return false;
  const TProvenStatus now = provenStatus(info);
  // The fast path needs a proven snapshot with all four fields equal, change time included; with
  // proven null, unchanged is false and the file is read again.
  const bool unchanged = proven && now.inode == proven->inode && now.size == proven->size &&
                         now.modified == proven->modified && now.changed == proven->changed;
  std::string aside;
  bool moved = false;
  // Tries up to 100 private names. EEXIST moves on to the next one, and any other failure, such as
  // ENOENT, ends the removal.
  for (int k = 0; k < 100 && !moved; ++k) {
    aside = privateName(name, k, "removed");
    moved = moveAside(dir, name, aside);
    if (!moved && errno != EEXIST) return false;
  }
  if (!moved) return false;
  // The file goes if its status still matches the one seen before the move, or if, read again, it
  // is the listed file.
  if ((unchanged && stillAside(dir, aside, now)) || mayGo(dir, aside, listed))
    return unlinkat(dir, aside.c_str(), 0) == 0;
  renameNoReplace(dir, aside, name);  // a file saved under the name meanwhile keeps it
  return false;
}
