// Preloaded into the program by tests (LD_PRELOAD): one file that cannot
// grow while the rest of the disk can (a quota, a full disk at that moment),
// and a call held until the test lets it go, so that two runs meet in the
// window it opens. Environment:
//   BRV_FULL_NAME=<part>   writes to a file whose path holds <part> fail with ENOSPC
//   BRV_FULL_AFTER=<n>     once n of them went through (0 when not set)
//   BRV_HOLD_CALL=<call>   the first mkdir, rmdir or flock of the process is held
//   BRV_HOLD_MARK=<path>   made when the hold starts
//   BRV_HOLD_UNTIL=<path>  the hold lasts until the path exists ("!<path>": until
//                          it is gone), 20 s at most
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::atomic<int> fullWrites{0};
std::atomic<bool> held{false};

bool isFull(int fd) {
  const char* part = std::getenv("BRV_FULL_NAME");
  if (!part) return false;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  if (!std::strstr(path, part)) return false;
  const char* after = std::getenv("BRV_FULL_AFTER");
  return fullWrites++ >= (after ? std::atoi(after) : 0);
}

bool exists(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0;
}

void holdAt(const char* call) {
  const char* hold = std::getenv("BRV_HOLD_CALL");
  if (!hold || std::strcmp(hold, call) != 0 || held.exchange(true)) return;
  if (const char* mark = std::getenv("BRV_HOLD_MARK")) {
    const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  const char* until = std::getenv("BRV_HOLD_UNTIL");
  const bool gone = until && *until == '!';
  for (int k = 0; until && k < 4000 && exists(until + (gone ? 1 : 0)) == gone; ++k) usleep(5000);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  if (isFull(fd)) {
    errno = ENOSPC;
    return -1;
  }
  static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, data, size);
}

int mkdir(const char* path, mode_t mode) {
  holdAt("mkdir");
  static auto next = real<int (*)(const char*, mode_t)>("mkdir");
  return next(path, mode);
}

int rmdir(const char* path) {
  holdAt("rmdir");
  static auto next = real<int (*)(const char*)>("rmdir");
  return next(path);
}

int flock(int fd, int operation) {
  holdAt("flock");
  static auto next = real<int (*)(int, int)>("flock");
  return next(fd, operation);
}

}  // extern "C"
