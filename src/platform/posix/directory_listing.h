#pragma once

#include <string>
#include <vector>

namespace truvo::platform {

// Every entry of an open directory, "." and ".." included, read through a stream of its
// own (the caller keeps using `dir_fd`). A listing that cannot be made complete raises its
// error: it never reads as a shorter list.
std::vector<std::string> ListDirectoryAt(int dir_fd);

// Every entry of the host directory `path`, as ListDirectoryAt gives them; for a check's
// diagnosis, which looks around a directory that is missing.
std::vector<std::string> ListHostDirectory(const std::string& path);

}  // namespace truvo::platform
