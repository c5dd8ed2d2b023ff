#pragma once
// What the run has written to one output file while it is open: the number
// of bytes and their hash, taken as each write is made, so that the file is
// listed by the bytes the run wrote, not by what a file system says of it. A
// signal that ends the run freezes it: no write goes through after that, and
// the file is listed as it then is.
#include <chrono>
#include <mutex>

#include "outputs/contentHash.h"

class TWrittenBytes {
 public:
  // Starts (appending) from the bytes the file holds; made empty.
  void start(const TContentHasher& held, long long size);
  // Writes every byte to fd and takes those that reached it; false when a
  // write fails (a full disk, a size limit), after which nothing is written.
  bool write(int fd, const char* data, size_t size);
  // The bytes the file holds from the run so far; false once a write failed.
  bool total(long long& size, TContentHash& hash);
  // The same after the write under way, waited for until the deadline at
  // most; no write goes through afterwards. False when the deadline passed.
  bool freeze(std::chrono::steady_clock::time_point deadline, long long& size, TContentHash& hash);

 private:
  std::timed_mutex lock_;
  TContentHasher hasher_;
  long long size_ = 0;
  bool failed_ = false;
};
