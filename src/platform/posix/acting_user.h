#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/posix/directory_listing.h"
#include "platform/posix/who_changes.h"
#include "platform/sys/errors.h"
#include "platform/sys/fd.h"
#include "platform/users.h"

namespace truvo::platform {

// Who a run acts as. A run that root starts trusts only what root alone can change
// (who_changes.h): its walks reach the board from "/" one component at a time, and each
// directory, link and file it is about to use gets a verdict. Where root and exactly one
// other user can change a place, the run becomes that user, for good, before it uses it;
// whatever that user may not do, the system then refuses. Where anyone else can, the run
// refuses the place. A board that root alone can change all the way down stays a root run.

// The ACL `attribute` of `fd` as it holds it; none when it has none, or its file system
// has no ACLs. A failure is raised at `site`.
std::optional<std::string> AclAttribute(int fd, const char* attribute, Site site);

// Whether a run started by root becomes the board's user where the rule says (the
// binaries), or keeps the user it was started as (unit tests in a root test process).
enum class ActAs { kStartingUser, kBoardUser };

// The user a root run has become, and the place that made it so.
struct ActingUser {
  UserId uid = 0;
  GroupId gid = 0;
  std::string name;      // in the password database; "" without an entry
  std::string owner_of;  // the host path of the place root and that user alone can change
};

// A place a run would not use: where it is, who owns it and why, for a report; for a
// refusal by the rule, the verdict too.
struct Refusal {
  std::string path;
  UserId owner;
  std::string why;
  std::optional<Verdict> verdict = std::nullopt;
};

// Raises 75 for a place that is not used, noting it in `refused` when given.
[[noreturn]] void Refuse(std::optional<Refusal>* refused, std::string path, UserId owner,
                         std::string why, std::uint32_t line = __builtin_LINE());

// Why a run refuses a verdict's place; raises 75 as Refuse does.
[[noreturn]] void RefuseByRule(std::optional<Refusal>* refused, std::string path,
                               const struct stat& st, const Verdict& verdict,
                               std::uint32_t line = __builtin_LINE());

// What a refusal says of a root run whose drop did not go through.
inline constexpr char kCannotBecomeOwner[] = "a root run that could not become its owner";

// A directory a run's walks have reached and passed: held open for the run, with its host
// path.
struct ReachedDirectory {
  Fd dir;
  std::string path;
  std::optional<DirectoryIndex> index;  // once listed for a directory in it
};

// The user a run acts as, the groups it has looked up and the directories it has reached:
// one for each host, which holds it for the run.
class RunUser {
 public:
  explicit RunUser(ActAs act_as = ActAs::kStartingUser);

  // Whether this is a root run that becomes the board's user: started by root, wired so.
  bool RootRun() const { return wired_ && starting_ == 0; }
  // The user a root run has become, once it has.
  const std::optional<ActingUser>& ActingAs() const { return acting_; }
  // The effective user the process started as: whose links, besides root's, a run that is
  // not root's follows.
  UserId StartingUser() const { return starting_; }
  // A drop that did not go through: the run touches nothing more.
  bool Broken() const { return broken_; }

  // What is looked up about the open place `fd` with status `st`: its ACL (none when
  // `fd` is -1: the mode alone) and the users of each group that may write it.
  PlaceFacts LookAt(int fd, const struct stat& st);
  // The verdict on a place with `facts`, in the directory `holder` when it is no
  // directory itself, for this run as it is now.
  Verdict Judge(const PlaceFacts& facts, const PlaceFacts* holder) const;

  // How a run became the user of a verdict of kBecomes.
  enum class Drop {
    kAlready,  // that user already: nothing to do
    kDone,     // that user now: what was opened as root is opened again
    kFailed,   // could not: nothing more is touched (every later verdict refuses)
  };
  // The one call by which a root run becomes another user: the verdict's, for the place
  // `place` with status `st`, for good: their password entry's groups (initgroups), or,
  // without an entry, no supplementary groups and the place's group; then their user id,
  // checking that root cannot be had back.
  Drop BecomeBoardUser(const Verdict& verdict, const std::string& place, const struct stat& st);

  // The directories the run's walks have reached, each looked up and passed once: by the
  // host path a walk starts at (for a root run, reached from "/"), and by that path and
  // the components of a name after it as spelled. The run's later walks go on from the
  // deepest one a name shares, listing no directory on the way again.
  std::map<std::string, ReachedDirectory>& Reached() { return reached_; }

 private:
  bool Become(UserId uid, GroupId group, const std::string& owner_of);

  bool wired_;
  UserId starting_;
  std::optional<ActingUser> acting_;
  bool broken_ = false;
  std::map<GroupId, GroupMembers> groups_;
  std::map<std::string, ReachedDirectory> reached_;
};

// Why a root run does not follow a link of root's (`link` its own status, the facts of
// the directory it is in `holder`), nullptr when it does: a link's owner says who made
// it, not who put it where it is, so only where only root can put it, and only by one
// name.
const char* WhyNotFollowed(const struct stat& link, const PlaceFacts& holder);

}  // namespace truvo::platform
