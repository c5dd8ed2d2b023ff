/*
 * Lists a folder's entries by reading its raw directory records through a descriptor opened for
 * this call, drops "." and "..", and returns an empty list when the open fails.
 */
#include "support/folderNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

std::vector<std::string> namesIn(int folderFd, const std::string& name) {
  std::vector<std::string> names;
  // A descriptor of its own, read from the start: four calls a folder.
  const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return names;
  alignas(dirent64) char buffer[1 << 15];
  ssize_t n;
  while ((n = getdents64(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
      // Records differ in length, so d_reclen gives the offset of the next one.
      at += e->d_reclen;
    }
  }
  close(fd);
  return names;
}
