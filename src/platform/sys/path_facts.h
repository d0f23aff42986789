#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/users.h"

namespace truvo::platform {

// What a host path is, as far as telling a sysop why a run cannot use it.
struct PathFacts {
  bool exists = false;
  bool directory = false;
  bool regular = false;
  bool link = false;
  UserId owner = 0;
  unsigned mode = 0;       // permission bits
  bool sticky = false;     // a directory whose entries only their owners may remove
  bool writable = false;   // by the user this process runs as
  std::uint64_t size = 0;  // of a regular file
  std::uintmax_t links = 0;
  std::string link_target;  // what a link holds, when it can be read
};

// Looked at without following a final link.
PathFacts FactsOf(const std::string& path);

// The directory this process works in; none when it cannot be told.
std::optional<std::string> WorkingDirectory();

// The effective user id this process runs as.
UserId EffectiveUser();

// The login name of `uid` in the password database; none when it has no entry or the
// database cannot be read.
std::optional<std::string> UserName(UserId uid);

}  // namespace truvo::platform
