#pragma once
// The names in a folder reached by its descriptor (without "." and ".."),
// read from its start whatever was read of it before; or in its folder of
// that name (none when it is a link or no folder).
#include <string>
#include <vector>

std::vector<std::string> namesIn(int folderFd, const std::string& name = ".");
