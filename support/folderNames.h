#pragma once
// The names in a folder reached by its descriptor (without "." and ".."),
// read from its start whatever was read of it before.
#include <string>
#include <vector>

std::vector<std::string> namesIn(int folderFd);
