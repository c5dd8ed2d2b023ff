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
  // Once a write failed, what the file holds is not known: nothing more counts.
  failed_ = failed_ || !writeAll(fd, data, size);
  if (failed_) return false;
  hasher_.add(data, size);
  size_ += static_cast<long long>(size);
  return true;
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
