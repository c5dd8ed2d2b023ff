#pragma once
// What the list of outputs knows of a file. A finished file is known by its
// size and the hash of its bytes: it is the run's when it holds those bytes,
// whatever its name, times or links, so reading it is the proof. A file still
// being written (its run killed outright) is known by its device and inode,
// told from a later file under the same inode number by its birth time or,
// where the file system keeps none, the inode's generation; where neither
// exists, nothing tells, and the file is never taken for the run's.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "outputs/contentHash.h"

struct TFileIdentity {
  unsigned long long device = 0, inode = 0;  // inode 0: not known
  unsigned long long generation = 0;
  long long bornSeconds = 0, size = 0;
  int bornNanoseconds = 0;
  TContentHash hash;
  bool born : 1;             // birth time known
  bool generationKnown : 1;  // inode generation known
  bool finished : 1;         // size and hash known
  bool unhashed : 1;         // finished, listed by an older version without a hash

  TFileIdentity() : born(false), generationKnown(false), finished(false), unhashed(false) {}
  bool known() const { return inode != 0; }
  bool sameFile(const TFileIdentity& o) const { return device == o.device && inode == o.inode; }
  bool isAmong(const std::vector<TFileIdentity>& files) const;
  // Whether a later file that gets the same inode number can be told from this one.
  bool tellsLaterFiles() const { return born || generationKnown; }
  // Whether now is this very file: the same inode, born at the same time (of
  // the same generation) where both tell.
  bool sameBirth(const TFileIdentity& now) const;
  // This identity with the bytes of a finished file.
  TFileIdentity withBytes(long long bytes, const TContentHash& of) const;

  // "device TAB inode TAB size TAB hash TAB born TAB generation", "-" for
  // what is not known, the birth time as "seconds.nanoseconds"; and back
  // (false: no identity in the text). Texts of older versions (five, seven
  // or ten fields) are read too, without a hash.
  std::string text() const;
  static bool parse(const std::string& text, TFileIdentity& identity);
};

// The status of the file dirFd/name, no link followed (name empty: the file
// open on dirFd), and its identity without its bytes; false when there is no
// such file.
bool statFile(int dirFd, const std::string& name, struct stat& info, TFileIdentity& identity);

// The identity of a file reached by its path, links followed; false when
// there is no such file.
bool identityOf(const std::string& path, TFileIdentity& identity);

// Whether dirFd/name (no link followed) is a plain file holding exactly the
// bytes a finished identity gives: read whole, never waited on. seen: its
// status, when wanted; known: its status as the caller just saw it (a plain
// file), so that it is not looked at again before it is opened.
bool holdsBytes(int dirFd, const std::string& name, const TFileIdentity& listed,
                struct stat* seen = nullptr, const struct stat* known = nullptr);
// Whether dirFd/name is the file listed: a plain file holding its bytes
// (finished), or its very inode (listed while written, where the file system
// tells later files from it). seen: its status (as opened, for a file read),
// when wanted; known: as for holdsBytes.
bool isListedFile(int dirFd, const std::string& name, const TFileIdentity& listed,
                  struct stat* seen = nullptr, const struct stat* known = nullptr);

// Whether dirFd/name (no link followed) is a plain file that holds the one
// line of a seed file and nothing else.
bool holdsSeedLine(int dirFd, const std::string& name);

// Write-protected by its owner (the owner's write bit clear), whatever the
// privileges of the process: root may write any file, yet the user's chmod
// still says to keep it.
inline bool isWriteProtected(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

// What a file is when it is not a plain file, for messages ("a named pipe").
std::string kindOfFile(mode_t mode);
// Why a file of that mode is not written over: a link, or no plain file;
// empty for a plain file.
std::string whyNotPlainFile(mode_t mode);
