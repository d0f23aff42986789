#pragma once

#include <string>
#include <vector>

#include "platform/posix/who_changes.h"
#include "platform/users.h"

// The password and group databases, each read in a child process of its own: however
// their library fails (memory running out in it ends it by a signal), or whatever it
// leaves open, the run only learns what it found, or that it could not tell.
namespace truvo::platform {

enum class Lookup : char { kFound = 'f', kNone = 'n', kFailed = 'x' };

// A user's password entry: the name, the group and the groups initgroups would give.
struct UserEntry {
  Lookup lookup = Lookup::kFailed;
  std::string name;
  GroupId group = 0;
  std::vector<GroupId> groups;
};
UserEntry LookUpUser(UserId uid);

// The users who have group `gid`: those whose entry gives it as their own, and the
// members its group entry lists; not listed when it has no entry or a database could not
// be read.
GroupMembers LookUpGroup(GroupId gid);

}  // namespace truvo::platform
