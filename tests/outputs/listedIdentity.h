#pragma once
// The identity a run lists for a file it finished: its inode and the size and
// hash of its bytes as they are now.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "outputs/fileIdentity.h"

inline TFileIdentity finishedIdentity(const std::string& path) {
  TFileIdentity id;
  identityOf(path, id);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  long long size = 0;
  TContentHash hash;
  if (fd >= 0) {
    hashFileContent(fd, size, hash);
    close(fd);
  }
  return id.withBytes(size, hash);
}
