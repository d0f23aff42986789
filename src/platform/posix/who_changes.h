#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/users.h"

// The one rule of a run started by root: it trusts only what root alone can change. For
// every place it uses (a directory on the way, a board file, a link, a directory it
// creates in or looks a host path up in) it works out who besides root can change it,
// from what was looked up about it, and gives a verdict: root alone (the run goes on as
// it is), root and exactly one user (the run becomes that user before it uses the place),
// or anyone else (refused). Everything here is a pure function of those facts; looking
// them up and acting on the verdict is the run's user's (acting_user.h).
namespace truvo::platform {

// The name of the extended attribute that holds a POSIX access ACL.
inline constexpr char kAccessAclAttribute[] = "system.posix_acl_access";

// Who a POSIX access ACL lets write, its mask applied. Its owner and others are the
// mode's bits, which the ACL's own entries for them always equal.
struct AclWriters {
  bool owning_group = false;    // the owning group's entry
  std::vector<UserId> users;    // named users
  std::vector<GroupId> groups;  // named groups
  bool unreadable = false;      // not an ACL this reader knows: anyone may be in it
};

// The writers of an ACL as the attribute holds it (a version, then entries of a tag, the
// permissions and an id, little-endian).
AclWriters ParseAccessAcl(std::string_view bytes);

// The name of the extended attribute that holds a directory's default ACL.
inline constexpr char kDefaultAclAttribute[] = "system.posix_acl_default";

// An access ACL (as the attribute holds it) with the permission to read taken from every
// entry that grants it, the mask applied, without the one to write: none when no entry
// does. An ACL this reader does not know gives an empty text (not one to set). With
// `as_if_mask`, the entries are judged by that mask (rwx bits) rather than their own,
// which is kept.
std::optional<std::string> AclWithoutReadOnlyEntries(
    std::string_view bytes, std::optional<std::uint16_t> as_if_mask = std::nullopt);

// The permission bits a file made in a directory with this default ACL may have at most
// (the umask is then not applied): its owner's, its mask's (without a mask, its owning
// group's) and others' entries; none for an ACL this reader does not know.
std::optional<mode_t> ModeOfDefaultAcl(std::string_view bytes);

// A group as the group and password databases list it: its name and every user who has
// it, as their own group or as a member.
struct GroupMembers {
  bool listed = false;  // false: no entry, or the databases could not be read
  std::string name;
  std::vector<UserId> users;
};

// What was looked up about a place.
struct PlaceFacts {
  struct stat st {};
  std::optional<AclWriters> acl;           // none: no ACL, the mode says it all
  std::map<GroupId, GroupMembers> groups;  // every group that may write it
};

// The groups whose members may write a place with these facts, besides its owner.
std::vector<GroupId> WritingGroups(const struct stat& st, const std::optional<AclWriters>& acl);

// Why a place is not root's alone, or why a run refuses it.
enum class Reason {
  kNone,
  kOthers,         // writable by others
  kGroupZero,      // writable by group 0: in a container any uid may run with gid 0
  kUnlistedGroup,  // writable by a group the databases list no user for (a set-group-ID
                   // program's), or not at all
  kUnreadableAcl,  // an ACL that cannot be read
  kMovedIn,        // root's, but in a directory others may put things in
  kSeveralUsers,   // two users or more besides root
  kSecondUser,     // one user, but not the one the run has become
  kNoDrop,         // a root run whose drop did not go through touches nothing more
};

// Who besides root can change a place: its owner, the users of the groups and the ACL
// entries that may write it, and whether anyone at all may.
struct Changers {
  std::vector<UserId> users;      // each once, in the order met; never root
  std::vector<GroupId> groups;    // the groups that gave users (or anyone)
  std::vector<UserId> acl_users;  // of `users`, those an ACL names
  std::vector<GroupId> acl_groups;
  Reason anyone = Reason::kNone;  // kOthers, kGroupZero, kUnlistedGroup, kUnreadableAcl
  GroupId anyone_group = 0;       // the group of kGroupZero and kUnlistedGroup
  bool through_holder = false;    // root's non-directory: the holder's writers counted
};

// Who besides root can change a place with `facts`. A sticky directory keeps what is in
// it from removal and renaming by others, so its group, others and ACL do not change
// what a run finds there; but they may put things in: a non-directory of root's (whose
// owner says nothing of who put it where it is) counts whoever may put things in its
// directory, `holder`, when that is given.
Changers ChangersOf(const PlaceFacts& facts, const PlaceFacts* holder);

// What a root run does with a place.
enum class Standing {
  kRootAlone,  // only root can change it: go on as the run is
  kBecomes,    // root and `user`: become that user (or stay them) before using it
  kRefused,    // anyone else: 75
};

struct Verdict {
  Standing standing = Standing::kRootAlone;
  UserId user = 0;    // kBecomes: the one user
  UserId acting = 0;  // the user the run had become, when it had
  Reason reason = Reason::kNone;
  Changers changers;
  std::map<GroupId, GroupMembers> groups;  // as looked up, for a report to name
  // Why, for a report: who else can change it. Users and groups by number; a report
  // names them.
  std::string Why() const;
};

// The verdict on a place that `changers` can change, for a run that has become `acting`
// (none: still root). Pure.
Verdict Judge(const Changers& changers, std::optional<UserId> acting);

}  // namespace truvo::platform
