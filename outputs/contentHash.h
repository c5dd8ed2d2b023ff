#pragma once
// The hash of a file's bytes: what proves that a file is one the program
// wrote, on any file system, whatever times, inode numbers or link counts it
// reports. 128 bits of XXH3 (from the xxHash library), fast enough that
// reading an output back costs no more than reading it from the page cache.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct XXH3_state_s;

struct TContentHash {
  std::uint64_t high = 0, low = 0;
  bool operator==(const TContentHash& o) const { return high == o.high && low == o.low; }
  bool operator!=(const TContentHash& o) const { return !(*this == o); }
  // 32 hexadecimal digits, and back (false: not such a text).
  std::string text() const;
  static bool parse(std::string_view text, TContentHash& hash);
};

// Takes bytes as they come and tells the hash of all of them so far.
class TContentHasher {
 public:
  TContentHasher();
  TContentHasher(const TContentHasher& other);
  TContentHasher& operator=(const TContentHasher& other);
  ~TContentHasher();
  void reset();
  void add(const char* data, size_t size);
  TContentHash digest() const;

 private:
  struct Free {
    void operator()(XXH3_state_s* state) const;
  };
  std::unique_ptr<XXH3_state_s, Free> state_;
};

// The status of the file open on fd asked afresh of its file system (a FUSE
// file system may otherwise answer, for a second or so, with a size it
// cached before the file was written); false when it cannot be asked.
bool freshStatus(int fd, struct statx& fresh);

// Reads the plain file open on fd from its start to its end: its size and
// the hash of its bytes, also added to into when given; mode: its type and
// permissions, when wanted. False when it cannot be read or is no plain file.
bool hashFileContent(int fd, long long& size, TContentHash& hash,
                     TContentHasher* into = nullptr, mode_t* mode = nullptr);
