/*
 * Describes files for the list of outputs: it compares identities, writes them as tab-separated
 * text and reads them back, and checks named files against them. parse reads six fields with
 * parseCurrent and five, seven or ten with parseOlder. statFile fills a stat and an identity from
 * one statx asked afresh, and adds the inode generation only when no birth time is reported.
 * isListedFile decides whether a named file is the listed one. A finished identity needs the
 * file's bytes to be read and hashed again (holdsBytes), and an unfinished one needs the same
 * inode with the same birth time or generation.
 */
#include "outputs/fileIdentity.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

bool TFileIdentity::isAmong(const std::vector<TFileIdentity>& files) const {
  for (const TFileIdentity& f : files)
    if (sameFile(f)) return true;
  return false;
}

bool TFileIdentity::sameBirth(const TFileIdentity& now) const {
  const bool sameBorn = !born || !now.born ||
                        (bornSeconds == now.bornSeconds && bornNanoseconds == now.bornNanoseconds);
  const bool sameGeneration =
      !generationKnown || !now.generationKnown || generation == now.generation;
  return known() && sameFile(now) && sameBorn && sameGeneration;
}

TFileIdentity TFileIdentity::withBytes(long long bytes, const TContentHash& of) const {
  TFileIdentity id = *this;
  id.size = bytes;
  id.hash = of;
  // Setting finished and clearing unhashed makes holdsBytes the test for this identity from now
  // on.
  id.finished = true;
  id.unhashed = false;
  return id;
}

namespace {

// The fields of a text separated by white space.
std::vector<std::string_view> fieldsOf(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == '\t' || text[at] == ' ')) ++at;
    size_t end = at;
    while (end < text.size() && text[end] != '\t' && text[end] != ' ') ++end;
    if (end > at) fields.push_back(text.substr(at, end - at));
    at = end;
  }
  return fields;
}

template <class T>
bool number(std::string_view word, T& value) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be used: "12x" fails, and so does an empty word.
  return error == std::errc() && end == word.data() + word.size();
}

// A number, or "-" (then known is false).
template <class T>
bool optional(std::string_view word, T& value, bool& known) {
  known = word != "-";
  // "-" succeeds and leaves value untouched.
  return !known || number(word, value);
}

// "seconds.nanoseconds" or "-".
bool bornField(std::string_view word, TFileIdentity& id) {
  id.born = word != "-";
  if (!id.born) return true;
  const size_t dot = word.find('.');
  int nanoseconds = 0;
  // Needs a dot with a number on each side: "5.000000007" gives seconds 5 and nanoseconds 7, while
  // "5" fails.
  const bool read = dot != std::string_view::npos && number(word.substr(0, dot), id.bornSeconds) &&
                    number(word.substr(dot + 1), nanoseconds);
  id.bornNanoseconds = nanoseconds;
  return read;
}

bool parseCurrent(const std::vector<std::string_view>& f, TFileIdentity& id) {
  bool sized = false, generation = false;
  long long size = 0;
  unsigned long long generationValue = 0;
  // Size and hash must both be "-" or both be present; a size without a hash is rejected.
  if (!optional(f[2], size, sized) || sized != (f[3] != "-")) return false;
  if (sized && !TContentHash::parse(f[3], id.hash)) return false;
  if (!bornField(f[4], id) || !optional(f[5], generationValue, generation)) return false;
  id.size = size;
  id.finished = sized;
  id.generation = generationValue;
  id.generationKnown = generation;
  return true;
}

// The identities of older versions: "device inode size seconds nanoseconds",
// then the birth time (two fields), then the status change time (two) and
// the generation; what they tell of a finished file proves nothing now.
bool parseOlder(const std::vector<std::string_view>& f, TFileIdentity& id) {
  long long size = 0;
  bool sized = false, born = false, generation = false;
  if (!optional(f[2], size, sized)) return false;
  // A sized older record is marked unhashed and never finished, so isListedFile never takes a file
  // for it.
  id.unhashed = sized;
  // In the seven- and ten-field forms, fields 5 and 6 are the birth time; fields 3 and 4 are not
  // read.
  if (f.size() >= 7) {
    long long seconds = 0;
    int nanoseconds = 0;
    if (!optional(f[5], seconds, born) || (born && !number(f[6], nanoseconds))) return false;
    id.born = born;
    id.bornSeconds = seconds;
    id.bornNanoseconds = nanoseconds;
  }
  unsigned long long generationValue = 0;
  // Only the ten-field form carries a generation, in its last field; fields 7 and 8 are skipped.
  if (f.size() == 10 && !optional(f[9], generationValue, generation)) return false;
  id.generation = generationValue;
  id.generationKnown = generation;
  return true;
}

// The inode generation of the open file; false where the file system has none.
bool generationOf(int fd, unsigned long long& generation) {
  long buffer = 0;  // the file systems write an int here; room for a long
  if (ioctl(fd, FS_IOC_GETVERSION, &buffer) != 0) return false;
  std::uint32_t value = 0;
  // Takes the first four bytes of the buffer, where the int written by the ioctl lies.
  std::memcpy(&value, &buffer, sizeof value);
  generation = value;
  return true;
}

// The generation of the file statted as x: read from a descriptor of it,
// opened for reading without following a link or waiting (plain files and
// folders only, whose opening does nothing).
void addGeneration(int dirFd, const std::string& name, const struct statx& x, TFileIdentity& id) {
  // Other kinds, such as FIFOs or devices, are not opened, so they get no generation.
  if (!S_ISREG(x.stx_mode) && !S_ISDIR(x.stx_mode)) return;
  // With no name, dirFd itself is asked first. When that fails, as it does on an O_PATH
  // descriptor, the file is reopened through /proc/self/fd.
  if (name.empty() && generationOf(dirFd, id.generation)) {
    id.generationKnown = true;
    return;
  }
  const std::string path = name.empty() ? "/proc/self/fd/" + std::to_string(dirFd) : name;
  const int fd = openat(name.empty() ? AT_FDCWD : dirFd, path.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (name.empty() ? 0 : O_NOFOLLOW));
  if (fd < 0) return;
  struct stat info;
  // Device and inode are checked again so that a file swapped in between the statx and the open
  // does not lend its generation.
  if (fstat(fd, &info) == 0 && info.st_ino == x.stx_ino &&
      info.st_dev == makedev(x.stx_dev_major, x.stx_dev_minor))
    id.generationKnown = generationOf(fd, id.generation);
  close(fd);
}

}  // namespace

std::string TFileIdentity::text() const {
  // An unfinished file with a birth time but no generation gives, for example,
  // "2049\t131\t-\t-\t12.000000005\t-".
  std::string t = std::to_string(device) + '\t' + std::to_string(inode) + '\t';
  t += finished ? std::to_string(size) + '\t' + hash.text() : "-\t-";
  t += '\t';
  if (born) {
    char nanoseconds[16];
    // %09d pads the nanoseconds so that 5 prints as ".000000005", which bornField reads back as 5.
    std::snprintf(nanoseconds, sizeof nanoseconds, ".%09d", bornNanoseconds);
    t += std::to_string(bornSeconds) + nanoseconds;
  } else {
    t += '-';
  }
  t += '\t';
  t += generationKnown ? std::to_string(generation) : "-";
  return t;
}

bool TFileIdentity::parse(const std::string& text, TFileIdentity& identity) {
  const std::vector<std::string_view> f = fieldsOf(text);
  const size_t n = f.size();
  // Six fields is the current form; five, seven and ten are the older ones.
  if (n != 5 && n != 6 && n != 7 && n != 10) return false;
  TFileIdentity id;
  // Inode 0 is rejected because a parsed identity must be known.
  if (!number(f[0], id.device) || !number(f[1], id.inode) || !id.known()) return false;
  if (!(n == 6 ? parseCurrent(f, id) : parseOlder(f, id))) return false;
  identity = id;
  return true;
}

bool statFile(int dirFd, const std::string& name, struct stat& info, TFileIdentity& identity) {
  struct statx x;
  // Asked afresh: a FUSE or network client may answer from what it cached
  // before another process (or the server's side) changed the file.
  const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC | (name.empty() ? AT_EMPTY_PATH : 0);
  if (statx(dirFd, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &x) != 0) return false;
  // Zeroed first so that the fields not copied from statx are zero rather than leftovers.
  info = {};
  info.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
  info.st_ino = x.stx_ino;
  info.st_mode = x.stx_mode;
  info.st_nlink = x.stx_nlink;
  info.st_size = static_cast<off_t>(x.stx_size);
  info.st_mtim = {x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec};
  info.st_ctim = {x.stx_ctime.tv_sec, x.stx_ctime.tv_nsec};
  identity = TFileIdentity();
  identity.device = static_cast<unsigned long long>(info.st_dev);
  identity.inode = static_cast<unsigned long long>(info.st_ino);
  // The birth time is used only when the file system set STATX_BTIME in stx_mask; otherwise the
  // generation is sought instead.
  identity.born = (x.stx_mask & STATX_BTIME) != 0;
  if (identity.born) {
    identity.bornSeconds = x.stx_btime.tv_sec;
    identity.bornNanoseconds = static_cast<int>(x.stx_btime.tv_nsec);
  } else {
    addGeneration(dirFd, name, x, identity);
  }
  return true;
}

bool identityOf(const std::string& path, TFileIdentity& identity) {
  // O_PATH opens the file without reading it, and statFile then asks about the descriptor itself
  // through AT_EMPTY_PATH.
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);  // links followed
  struct stat info;
  const bool found = fd >= 0 && statFile(fd, "", info, identity);
  if (fd >= 0) close(fd);
  return found;
}

bool holdsBytes(int dirFd, const std::string& name, const TFileIdentity& listed,
                struct stat* seen, const struct stat* known) {
  struct stat own;
  struct stat& info = seen ? *seen : own;
  if (known) info = *known;
  // An unfinished identity has no bytes to compare. When known is given, fstatat is skipped, but
  // the caller's status must still be a plain file.
  if (!listed.finished || (!known && fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) ||
      !S_ISREG(info.st_mode))
    return false;
  // O_NOFOLLOW and O_NONBLOCK mean that a link or FIFO swapped in after the status check is
  // neither followed nor waited on. hashFileContent then rejects anything that is not a plain
  // file.
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  long long size = 0;
  TContentHash hash;
  // The status as read: the mode of the file that was opened.
  const bool same = hashFileContent(fd, size, hash, nullptr, &info.st_mode) &&
                    size == listed.size && hash == listed.hash;
  close(fd);
  return same;
}

bool isListedFile(int dirFd, const std::string& name, const TFileIdentity& listed,
                  struct stat* seen, const struct stat* known) {
  if (listed.finished) return holdsBytes(dirFd, name, listed, seen, known);
  struct stat own;
  struct stat& info = seen ? *seen : own;
  TFileIdentity now;
  // An unfinished entry counts only if later inodes can be told from it and it is not an older
  // unhashed record; the file must then be a plain file with the same inode and the same birth
  // time or generation.
  return listed.tellsLaterFiles() && !listed.unhashed && statFile(dirFd, name, info, now) &&
         S_ISREG(info.st_mode) && listed.sameBirth(now);
}

bool holdsSeedLine(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Zeroed, and at most 63 bytes are read into it, so the text stays NUL-terminated for sscanf.
  char text[64] = {};
  // Asked afresh: a FUSE file system may still give a file just named the
  // size 0, and read nothing.
  struct statx fresh;
  const ssize_t n = fd >= 0 && freshStatus(fd, fresh) && S_ISREG(fresh.stx_mode)
                        ? read(fd, text, sizeof text - 1)
                        : -1;
  if (fd >= 0) close(fd);
  long long seed = 0;
  char end = 0, extra = 0;
  // "Random generator seed :42\n" gives two conversions with end '\n'. Any byte after the newline
  // fills extra, which makes three conversions, so the file fails.
  return n > 0 && std::sscanf(text, "Random generator seed :%lld%c%c", &seed, &end, &extra) == 2 &&
         end == '\n';
}

std::string whyNotPlainFile(mode_t mode) {
  if (S_ISLNK(mode)) return "it is a symbolic link";
  // A FIFO gives "it is a named pipe (FIFO), not a plain file"; a plain file gives an empty
  // string.
  return S_ISREG(mode) ? "" : "it is " + kindOfFile(mode) + ", not a plain file";
}

std::string kindOfFile(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  // Anything not matched above, plain files included, is called a plain file.
  return "a plain file";
}
