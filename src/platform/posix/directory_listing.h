#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace truvo::platform {

// Every entry of an open directory, "." and ".." included, read through a stream of its
// own (the caller keeps using `dir_fd`). A listing that cannot be made complete raises its
// error: it never reads as a shorter list.
std::vector<std::string> ListDirectoryAt(int dir_fd);

// Each entry of an open directory in turn, as ListDirectoryAt reads them, with its kind
// as the listing tells it (a d_type: DT_DIR, DT_LNK, DT_UNKNOWN...), without holding them
// all: a directory of a million entries takes no more memory than one of ten.
void ForEachEntryAt(int dir_fd,
                    const std::function<void(std::string_view name, unsigned char kind)>& each);

// The entries of a listed directory that may be directories (or links to one), by their
// name in upper case: for each, the first in byte order. Files are left out, so that a
// directory of a million files is indexed in little memory.
using DirectoryIndex = std::unordered_map<std::string, std::string>;

// Every entry of the host directory `path`, as ListDirectoryAt gives them; for a check's
// diagnosis, which looks around a directory that is missing.
std::vector<std::string> ListHostDirectory(const std::string& path);

}  // namespace truvo::platform
