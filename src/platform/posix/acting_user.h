#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace truvo::platform {

// Who a run acts as. A run that root starts is never root in a directory another user
// controls: its walks reach the board from "/" one component at a time, and at the first
// directory (or link on the way to a drive's directory, or file it opens) that belongs to
// another user the process becomes that user, for good, before it goes further. Whatever
// that user may not do, the system then refuses. A board that root owns all the way down
// stays a root run. Process-wide, as the user a process runs as is.

// The user a root run has become, and the directory, link or file that made it so.
struct ActingUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;      // in the password database; "" without an entry
  std::string owner_of;  // the host path of the directory or link that user owns
};

// The binaries' wiring, before anything is opened: a process whose effective user is root
// becomes the board's owner where its walks say. Without it (unit tests in a root test
// process) a run keeps the user it was started as.
void ActAsBoardOwner();

// Whether this is a root run that becomes the board's owner: started by root, wired so.
bool RootRun();

// The user a root run has become, once it has.
const std::optional<ActingUser>& ActingAs();

// The effective user the process started as: whose links, besides root's, a run that is
// not root follows.
uid_t StartingUser();

// What a root run makes of a directory (or a link on the way to a drive's directory) that
// its walk passes, or of a file it is about to open, while it is still root.
enum class Passage {
  kGo,                 // root's, and only root can change it; or the run has become its owner
  kWritableByOthers,   // root's, but others may write it (and it is not sticky): refused
  kCannotBecomeOwner,  // the run could not become its owner, and touches nothing more
};
Passage Pass(const struct stat& st, const std::string& shown);

// Why a root run refuses what `passage` says; nullptr for kGo.
const char* WhyRefused(Passage passage);

// Why a root run does not follow a link of root's (`link` its own status, `holder` that
// of the directory it is in), nullptr when it does: a link's owner says who made it, not
// who put it where it is, so only where only root can put it, and only by one name.
const char* WhyNotFollowed(const struct stat& link, const struct stat& holder);

// Whether only root can change the entries of a directory with this status: root's, and
// writable by no other user or group (other than root's), or sticky.
bool OnlyRootChanges(const struct stat& dir);

// Becomes `uid` for good: its password entry's groups (initgroups), or, without an entry,
// no supplementary groups and `group`; then checks that root cannot be had back. False,
// with the process left unusable for files (every later Pass refuses), when any step fails.
bool Become(uid_t uid, gid_t group, const std::string& owner_of);

}  // namespace truvo::platform
