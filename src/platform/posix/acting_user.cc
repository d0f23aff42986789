#include "platform/posix/acting_user.h"

#include <pwd.h>

#include <cerrno>
#include <vector>

#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {

struct State {
  bool wired = false;
  uid_t starting = 0;
  std::optional<ActingUser> acting;
  bool broken = false;  // a drop that did not go through: nothing more is touched
};

State& The() {
  static State state;
  return state;
}

constexpr std::size_t kFirstEntryBuffer = 1024;
constexpr std::size_t kLargestEntryBuffer = 1 << 20;
constexpr uid_t kUnchangedUser = static_cast<uid_t>(-1);
constexpr gid_t kUnchangedGroup = static_cast<gid_t>(-1);

enum class Lookup { kFound, kNone, kFailed };

// The password entry of `uid`: its name and group.
Lookup EntryOf(uid_t uid, std::string& name, gid_t& group) {
  std::vector<char> buffer(kFirstEntryBuffer);
  for (int interruptions = 0;;) {
    passwd entry{};
    passwd* found = nullptr;
    // The error comes back as the result, errno untouched.
    const int err = sys.getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (err == 0 && found == nullptr) return Lookup::kNone;
    if (err == 0) {
      if (found->pw_name == nullptr) return Lookup::kFailed;
      name = found->pw_name;
      group = found->pw_gid;
      return Lookup::kFound;
    }
    // The codes that mean "no such entry" in some databases.
    if (err == ENOENT || err == ESRCH || err == EBADF || err == EPERM) return Lookup::kNone;
    if (err == EINTR && ++interruptions < kMaxAttempts) continue;
    if (err == ERANGE && buffer.size() < kLargestEntryBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The groups that user would have cannot be known.
    return Lookup::kFailed;
  }
}

// Whether the process is `uid` and `gid` through and through and cannot be root again.
bool NoWayBack(uid_t uid, gid_t gid) {
  uid_t r = 0, e = 0, s = 0;
  gid_t gr = 0, ge = 0, gs = 0;
  if (sys.getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid) return false;
  if (sys.getresgid(&gr, &ge, &gs) != 0 || gr != gid || ge != gid || gs != gid) return false;
  if (uid == 0 || gid == 0) return false;
  // Only a process that still has root's powers could take these back.
  if (sys.setresuid(kUnchangedUser, 0, kUnchangedUser) == 0) return false;
  if (sys.setresgid(kUnchangedGroup, 0, kUnchangedGroup) == 0) return false;
  return true;
}

}  // namespace

void ActAsBoardOwner() {
  State& state = The();
  state.wired = true;
  state.starting = sys.geteuid();
}

bool RootRun() { return The().wired && The().starting == 0; }

const std::optional<ActingUser>& ActingAs() { return The().acting; }

uid_t StartingUser() { return The().wired ? The().starting : sys.geteuid(); }

bool OnlyRootChanges(const struct stat& dir) {
  if (dir.st_uid != 0) return false;
  if (dir.st_mode & S_ISVTX) return true;
  const bool group_writes = (dir.st_mode & S_IWGRP) != 0 && dir.st_gid != 0;
  return !group_writes && (dir.st_mode & S_IWOTH) == 0;
}

const char* WhyRefused(Passage passage) {
  switch (passage) {
    case Passage::kGo:
      return nullptr;
    case Passage::kWritableByOthers:
      return "a directory of root's that other users may write";
    case Passage::kCannotBecomeOwner:
      return "a root run that could not become its owner";
  }
  return nullptr;
}

const char* WhyNotFollowed(const struct stat& link, const struct stat& holder) {
  if (link.st_nlink != 1) return "a link of root's with another name";
  if (!OnlyRootChanges(holder)) return "a link of root's in a directory other users may write";
  return nullptr;
}

Passage Pass(const struct stat& st, const std::string& shown) {
  State& state = The();
  if (state.broken) return Passage::kCannotBecomeOwner;
  if (!RootRun() || state.acting) return Passage::kGo;
  if (st.st_uid != 0) {
    return Become(st.st_uid, st.st_gid, shown) ? Passage::kGo : Passage::kCannotBecomeOwner;
  }
  if (S_ISDIR(st.st_mode) && !OnlyRootChanges(st)) return Passage::kWritableByOthers;
  return Passage::kGo;
}

bool Become(uid_t uid, gid_t group, const std::string& owner_of) {
  State& state = The();
  // What root's caller gave is opened while it still can be.
  sys.open_system_log();
  ActingUser user{uid, group, "", owner_of};
  state.broken = true;  // until every step has gone through
  const Lookup lookup = EntryOf(uid, user.name, user.gid);
  if (lookup == Lookup::kFailed) return false;
  if (lookup == Lookup::kFound) {
    if (Retrying([&] { return sys.initgroups(user.name.c_str(), user.gid); }) != 0) return false;
  } else if (Retrying([] { return sys.setgroups(0, nullptr); }) != 0) {
    return false;
  }
  // The group first: once the user is no longer root, the group cannot be changed.
  if (Retrying([&] { return sys.setresgid(user.gid, user.gid, user.gid); }) != 0) return false;
  if (Retrying([&] { return sys.setresuid(uid, uid, uid); }) != 0) return false;
  if (!NoWayBack(uid, user.gid)) return false;
  state.broken = false;
  state.acting = std::move(user);
  return true;
}

}  // namespace truvo::platform
