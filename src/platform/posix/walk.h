#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/environment.h"
#include "platform/sys/fd.h"

namespace truvo::platform {

// A link or file a run would not use: where it is, who owns it and why, for a report.
struct Refusal {
  std::string path;
  uid_t owner;
  std::string why;
};

// Who may own a link that a run not started by root follows: root and the user it runs
// as. The board's user can write every board directory; a link of theirs would let them
// choose what a run by root reads or writes. A root run's walk is stricter (see
// acting_user.h): only root's links that only root can have put where they are.
bool TrustedOwner(uid_t owner);

// Raises 75 for a link or file that is not used, noting it in `refused` when given.
[[noreturn]] void Refuse(std::optional<Refusal>* refused, std::string path, uid_t owner,
                         std::string why, std::uint32_t line = __builtin_LINE());

// A DOS name walked from directory descriptors, one component at a time, so that nothing
// on the way can be swapped between its check and its use. The drive's directory (or the
// current one) is the sysop's and is opened as it is; below it a link is followed only
// when TrustedOwner allows (else 75), with the same name rules as ResolveName.
struct WalkedName {
  std::string path;     // the host path, as ResolveName gives it
  bool exists = false;  // false: the last component is missing; `entry` is as spelled
  Fd dir;               // the directory holding the name's own last entry
  std::string entry;    // that entry ("." when the name is the directory itself)
  struct stat own {};   // the entry itself, not followed (when it exists)
  // The entry once the links it goes through are followed: `target` in `target_dir`
  // (unset: in `dir`). Not `found`: missing, or a link that leads to nothing.
  Fd target_dir;
  std::string target;
  bool found = false;
  struct stat st {};

  int TargetDir() const { return target_dir.get() >= 0 ? target_dir.get() : dir.get(); }
};

WalkedName WalkName(std::string_view name, const EnvLookup& env, char current_drive,
                    std::optional<Refusal>* refused = nullptr);

// The directory that a name names, its last component included, under the same rules.
Fd WalkDirectory(std::string_view name, const EnvLookup& env, char current_drive,
                 std::optional<Refusal>* refused = nullptr);

struct ResolvedName {
  std::string path;  // host path
  bool exists;       // false: the last component is missing; `path` names it as spelled
};

// Turns a DOS-style name into a host path, component by component: an exact entry wins,
// otherwise the first (in byte order) that equals it without regard to ASCII case.
// A name that starts with a separator but names no drive starts at the root of
// `current_drive` (a letter), or at "/" when there is none.
// Raises 68 for an unknown drive, 76 when a directory on the way is missing, and 75 for
// a link it may not follow (the walk of WalkName, without opening the name's directory),
// noting it in `refused` when given.
ResolvedName ResolveName(std::string_view name, const EnvLookup& env, char current_drive = 0,
                         std::optional<Refusal>* refused = nullptr);

}  // namespace truvo::platform
