#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/posix/who_changes.h"

// The password and group databases, each read in a child process of its own: however
// their library fails (memory running out in it ends it by a signal), or whatever it
// leaves open, the run only learns what it found, or that it could not tell.
namespace truvo::platform {

enum class Lookup : char { kFound = 'f', kNone = 'n', kFailed = 'x' };

// A user's password entry: the name, the group and the groups initgroups would give.
struct UserEntry {
  Lookup lookup = Lookup::kFailed;
  std::string name;
  gid_t group = 0;
  std::vector<gid_t> groups;
};
UserEntry LookUpUser(uid_t uid);

// The users who have group `gid`: those whose entry gives it as their own, and the
// members its group entry lists; not listed when it has no entry or a database could not
// be read.
GroupMembers LookUpGroup(gid_t gid);

}  // namespace truvo::platform
