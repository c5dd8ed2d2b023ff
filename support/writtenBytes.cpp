/*
 * Writes bytes to a descriptor while counting and hashing exactly the bytes written, all under one
 * timed mutex; start resets or resumes the tally, total reads it, and freeze takes the lock for
 * good before a deadline.
 */
#include "support/writtenBytes.h"

#include <unistd.h>

#include <cerrno>

void TWrittenBytes::start() {
  std::lock_guard<std::timed_mutex> guard(lock_);
  hasher_.reset();
  size_ = 0;
  failed_ = false;
}

void TWrittenBytes::start(const TContentHasher& held, long long size) {
  std::lock_guard<std::timed_mutex> guard(lock_);
  hasher_ = held;
  size_ = size;
  failed_ = false;
}

bool TWrittenBytes::write(int fd, const char* data, size_t size) {
  std::lock_guard<std::timed_mutex> guard(lock_);
  for (size_t done = 0; done < size && !failed_;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as a failure so the loop cannot spin; failed_ then stays set
    // until start is called again.
    if (n <= 0) {
      failed_ = true;
      break;
    }
    hasher_.add(data + done, static_cast<size_t>(n));
    size_ += n;
    done += static_cast<size_t>(n);
  }
  return !failed_;
}

bool TWrittenBytes::total(long long& size, TContentHash& hash) {
  std::lock_guard<std::timed_mutex> guard(lock_);
  size = size_;
  hash = hasher_.digest();
  return !failed_;
}

bool TWrittenBytes::freeze(std::chrono::steady_clock::time_point deadline, long long& size,
                           TContentHash& hash) {
  if (!lock_.try_lock_until(deadline)) return false;  // kept: the process ends holding it
  size = size_;
  hash = hasher_.digest();
  return !failed_;
}
