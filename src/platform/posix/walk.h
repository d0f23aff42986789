#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/environment.h"
#include "platform/posix/acting_user.h"
#include "platform/sys/fd.h"
#include "platform/users.h"

namespace truvo::platform {

// Who may own a link that a run not started by root follows: root and `starting`, the
// user it runs as. The board's user can write every board directory; a link of theirs
// would let them choose what a run by root reads or writes. A root run's walk is stricter
// (see acting_user.h): only root's links that only root can have put where they are.
bool TrustedOwner(UserId owner, UserId starting);

// What a walk ends on. A refusal (75) and a directory on the way that is missing (76)
// are raised; these are the ends a caller goes on from.
enum class WalkEnd {
  kEntry,         // an existing last entry, its links followed to what exists: `st`
  kDirectory,     // a name that is a directory itself ("C:\", "PB\"): `dir`, as `st`
  kDanglingLink,  // an existing last entry that is a link to nothing: no file, none made
  kMissing,       // no last entry: `entry` as spelled, in the known directory `dir`
};

// A DOS name walked from directory descriptors, one component at a time, so that nothing
// on the way can be swapped between its check and its use. The drive's directory (or the
// current one) is the sysop's and is opened as it is; below it a link is followed only
// when TrustedOwner allows (else 75), with the same name rules as ResolveName. With
// `user` a root run's, the walk starts from "/" and heeds the rule of acting_user.h at
// every directory and link (for a walk of a name only resolved too).
struct WalkedName {
  WalkEnd end = WalkEnd::kMissing;
  std::string path;    // the host path, as ResolveName gives it
  Fd dir;              // the directory holding the name's own last entry
  std::string entry;   // that entry ("." when the name is the directory itself)
  struct stat own {};  // the entry itself, not followed (unless kMissing)
  // The entry once the links it goes through are followed: `target` in `target_dir`
  // (unset: in `dir`); `st` its status at kEntry and kDirectory.
  Fd target_dir;
  std::string target;
  struct stat st {};

  bool Exists() const { return end != WalkEnd::kMissing; }
  bool Reached() const { return end == WalkEnd::kEntry || end == WalkEnd::kDirectory; }
  int TargetDir() const { return target_dir.get() >= 0 ? target_dir.get() : dir.get(); }
};

WalkedName WalkName(std::string_view name, const EnvLookup& env, char current_drive,
                    std::optional<Refusal>* refused = nullptr, RunUser* user = nullptr);

// The directory that a name names, its last component included, under the same rules;
// none (not 76) when a directory on the way, or the last, is missing or a file.
std::optional<Fd> WalkDirectory(std::string_view name, const EnvLookup& env, char current_drive,
                                std::optional<Refusal>* refused = nullptr, RunUser* user = nullptr);

struct ResolvedName {
  std::string path;  // host path
  bool exists;       // false: the last component is missing; `path` names it as spelled
};

// ResolveName, none (not 76) when a directory on the way is missing or a file.
std::optional<ResolvedName> ResolveIfOnTheWay(std::string_view name, const EnvLookup& env,
                                              char current_drive = 0, RunUser* user = nullptr);

// Turns a DOS-style name into a host path, component by component: an exact entry wins,
// otherwise the first (in byte order) that equals it without regard to ASCII case.
// A name that starts with a separator but names no drive starts at the root of
// `current_drive` (a letter), or at "/" when there is none.
// Raises 68 for an unknown drive, 76 when a directory on the way is missing, and 75 for
// a link it may not follow (the walk of WalkName, without opening the name's directory),
// noting it in `refused` when given.
ResolvedName ResolveName(std::string_view name, const EnvLookup& env, char current_drive = 0,
                         std::optional<Refusal>* refused = nullptr, RunUser* user = nullptr);

// The walks of one host: the drives its environment names, its current drive, the user
// its run acts as, and the last refusal a walk (or a check of what it found) made, for a
// report. The run's host holds one, and the check's asks the same one.
class NameWalker {
 public:
  // `environment` and `user` must outlive the walker.
  NameWalker(const std::vector<std::string>& environment, RunUser* user)
      : env_(LookupIn(environment)), user_(user) {}
  // The drives `env` gives, for a host that records what its walks look up.
  NameWalker(EnvLookup env, RunUser* user) : env_(std::move(env)), user_(user) {}

  void ChangeDrive(char drive) { current_drive_ = drive; }
  WalkedName Walk(std::string_view name) {
    return WalkName(name, env_, current_drive_, &refused_, user_);
  }
  std::optional<Fd> Directory(std::string_view name) {
    return WalkDirectory(name, env_, current_drive_, &refused_, user_);
  }
  ResolvedName Resolve(std::string_view name, std::optional<Refusal>* refused = nullptr) const {
    return ResolveName(name, env_, current_drive_, refused, user_);
  }
  const EnvLookup& Env() const { return env_; }
  char CurrentDrive() const { return current_drive_; }
  RunUser* User() const { return user_; }
  // Raises 75 for what `walked` found (`st`), noted as the last refusal.
  [[noreturn]] void Refuse(const WalkedName& walked, const struct stat& st, std::string why,
                           std::uint32_t line = __builtin_LINE()) {
    platform::Refuse(&refused_, walked.path, st.st_uid, std::move(why), line);
  }
  // Raises 75 for what `walked` found, by the rule's verdict.
  [[noreturn]] void RefuseByRule(const WalkedName& walked, const struct stat& st,
                                 const Verdict& verdict, std::uint32_t line = __builtin_LINE()) {
    platform::RefuseByRule(&refused_, walked.path, st, verdict, line);
  }
  const std::optional<Refusal>& LastRefusal() const { return refused_; }

 private:
  EnvLookup env_;
  RunUser* user_;
  char current_drive_ = 0;
  std::optional<Refusal> refused_;
};

}  // namespace truvo::platform
