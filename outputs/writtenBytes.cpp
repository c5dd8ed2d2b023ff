#include "outputs/writtenBytes.h"

#include "outputs/outputList.h"

void TWrittenBytes::start(const TContentHasher& held, long long size) {
  std::lock_guard<std::timed_mutex> guard(lock_);
  hasher_ = held;
  size_ = size;
  failed_ = false;
}

bool TWrittenBytes::write(int fd, const char* data, size_t size) {
  std::lock_guard<std::timed_mutex> guard(lock_);
  // What reached the file before a write failed (a full disk, a size limit)
  // counts; nothing is written after it, so the file holds what is counted.
  size_t reached = 0;
  failed_ = failed_ || !writeAll(fd, data, size, &reached);
  hasher_.add(data, reached);
  size_ += static_cast<long long>(reached);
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
  return true;
}
