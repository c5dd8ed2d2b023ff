#include "support/folderNames.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>

std::vector<std::string> namesIn(int folderFd) {
  std::vector<std::string> names;
  const int copy = dup(folderFd);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) close(copy);
    return names;
  }
  rewinddir(dir);
  while (const dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  closedir(dir);
  return names;
}
