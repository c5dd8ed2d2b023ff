/*
 * Keeps one temporary folder per batch for this process, in a map from batch to absolute path that
 * one mutex guards. makeOwnTempFolder reuses a recorded folder while it is still a directory;
 * otherwise it makes a fresh one with mkdtemp, notes it in the output listing when it lies inside
 * the output folder, and records it. emptyOwnTempFolder and removeOwnTempFolders both go through
 * removeTempFilesIn, which unlinks only names of the temporary-file pattern, so any other file
 * keeps a folder from being removed. Folders are opened with O_NOFOLLOW, so a symbolic link in a
 * folder's place is not entered.
 */
#include "outputs/tempFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "outputs/outputFolder.h"
#include "outputs/privateLeftovers.h"

namespace {

// Shared by every caller through tempFolders(); made holds at most one path per batch.
struct TTempFolders {
  std::mutex lock;
  std::map<int, std::string> made;  // batch -> absolute path
};

// A function-local static, so it is built on first use and its construction is thread-safe.
TTempFolders& tempFolders() {
  static TTempFolders folders;
  return folders;
}

// "Ind_<digits>_<digits>.tmp": the only names the writers of temporary files give.
bool isTempFileName(const char* name) {
  // "Ind_3_12.tmp" passes. "Ind_3.tmp" fails because the first digit run must end in '_'.
  // "Ind__1.tmp" fails because each part needs at least one digit.
  if (std::strncmp(name, "Ind_", 4) != 0) return false;
  const char* p = name + 4;
  for (int part = 0; part < 2; ++part) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (part == 0 && *p++ != '_') return false;
  }
  return std::strcmp(p, ".tmp") == 0;
}

// Unlinks the temporary files of an open folder, and closes it.
void removeTempFilesIn(int fd) {
  // On success fdopendir takes over fd and closedir releases it; on failure fd is closed here so
  // it never leaks.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  // Ends only after a full pass unlinks nothing, so a file that cannot be unlinked does not keep
  // the loop going.
  for (bool unlinked = true; unlinked;) {  // list again after unlinking
    unlinked = false;
    rewinddir(dir);
    while (const dirent* e = readdir(dir))
      if (isTempFileName(e->d_name) && unlinkat(fd, e->d_name, 0) == 0) unlinked = true;
  }
  closedir(dir);
}

int openFolder(int parentFd, const std::string& name) {
  return openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool removeTempFolderAt(int parentFd, const std::string& name) {
  const int fd = openFolder(parentFd, name);
  // A folder already gone counts as removed. Any other open failure returns false, including a
  // symbolic link refused by O_NOFOLLOW.
  if (fd < 0) return errno == ENOENT;
  removeTempFilesIn(fd);
  // rmdir fails while non-temporary files remain, giving false; ENOENT means the folder vanished
  // between the two steps.
  return unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool makeOwnTempFolder(const std::string& parent, int batch, std::string& path,
                       std::string& problem) {
  TTempFolders& f = tempFolders();
  std::lock_guard<std::mutex> guard(f.lock);
  const auto known = f.made.find(batch);
  struct stat info;
  // lstat does not follow links, so only a real directory is reused; otherwise a new folder is
  // made and replaces the map entry.
  if (known != f.made.end() && lstat(known->second.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    path = known->second;
    return true;
  }
  // mkdtemp rewrites the trailing X characters in place, which needs the writable buffer of name.
  std::string name = absolutePath(parent + tempFolderTemplate(batch));
  if (!mkdtemp(name.data())) {
    problem = "cannot create a temporary folder in \"" + (parent.empty() ? "." : parent) +
              "\": " + std::strerror(errno);
    return false;
  }
  std::string rel;
  TFileIdentity made;
  // The folder stays unlisted when stat fails or it lies outside the output folder; only a failed
  // listing removes it. errno is saved before rmdir can change it.
  if (statFile(AT_FDCWD, name, info, made) && insideOutputFolder(name, rel) &&
      !noteTempFolder(rel, made)) {  // not kept when it cannot be listed
    const int error = errno;
    rmdir(name.c_str());
    problem = "cannot list the temporary folder \"" + name + "\" among the outputs: " +
              std::strerror(error);
    return false;
  }
  f.made[batch] = path = name;
  return true;
}

std::string ownTempFolder(int batch) {
  TTempFolders& f = tempFolders();
  std::lock_guard<std::mutex> guard(f.lock);
  const auto known = f.made.find(batch);
  return known == f.made.end() ? std::string() : known->second;
}

void emptyOwnTempFolder(int batch) {
  const std::string path = ownTempFolder(batch);
  // Only emptied, never removed: the folder keeps serving the batch.
  const int fd = path.empty() ? -1 : openFolder(AT_FDCWD, path);
  if (fd >= 0) removeTempFilesIn(fd);
}

void removeOwnTempFolders() {
  TTempFolders& f = tempFolders();
  std::lock_guard<std::mutex> guard(f.lock);
  // Failures are ignored and the map is cleared anyway, so a later makeOwnTempFolder makes a new
  // folder.
  for (const auto& [batch, path] : f.made) removeTempFolderAt(AT_FDCWD, path);
  f.made.clear();
}
