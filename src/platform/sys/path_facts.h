#pragma once

#include <sys/types.h>

#include <string>

namespace truvo::platform {

// What a host path is, as far as telling a sysop why a run cannot use it.
struct PathFacts {
  bool exists = false;
  bool directory = false;
  bool regular = false;
  bool link = false;
  uid_t owner = 0;
  unsigned mode = 0;      // permission bits
  bool writable = false;  // by the user this process runs as
};

// Read-only as DOS has it: no write permission for anyone. Such a file is never deleted.
constexpr bool IsReadOnlyMode(unsigned mode) { return (mode & 0222) == 0; }

// Looked at without following a final link.
PathFacts FactsOf(const std::string& path);

// The effective user id this process runs as.
uid_t EffectiveUser();

}  // namespace truvo::platform
