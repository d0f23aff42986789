#include "platform/posix/acting_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/process.h"
#include "platform/sys/fd.h"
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
constexpr int kMostGroups = 65536;
// What a child may send: an entry's name and its groups, with room to spare.
constexpr std::size_t kLargestMessage = 1 << 20;
constexpr uid_t kUnchangedUser = static_cast<uid_t>(-1);
constexpr gid_t kUnchangedGroup = static_cast<gid_t>(-1);

enum class Lookup : char { kFound = 'f', kNone = 'n', kFailed = 'x' };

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

// The groups of `name` with `group` as its own, as initgroups would set them.
bool GroupsOf(const std::string& name, gid_t group, std::vector<gid_t>& groups) {
  for (int count = 32; count <= kMostGroups; count *= 2) {
    groups.resize(static_cast<std::size_t>(count));
    int got = count;
    if (sys.getgrouplist(name.c_str(), group, groups.data(), &got) >= 0) {
      groups.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (got > count) count = got / 2 + 1;  // doubled to at least what it needs
  }
  return false;
}

// What a child process found, as it sends it: the lookup's result, the group, the name's
// length, the name, the number of groups, the groups.
struct Entry {
  Lookup lookup = Lookup::kFailed;
  std::string name;
  gid_t group = 0;
  std::vector<gid_t> groups;
};

template <typename T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Take(std::string_view& in, T& value) {
  if (in.size() < sizeof value) return false;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

// Everything the pipe `fd` gives until its writer is gone; false past kLargestMessage or
// on a failure.
bool ReadAll(int fd, std::string& in) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = Retrying([&] { return sys.read(fd, buffer, sizeof buffer); });
    if (got == 0) return true;
    if (got < 0 || in.size() + static_cast<std::size_t>(got) > kLargestMessage) return false;
    in.append(buffer, static_cast<std::size_t>(got));
  }
}

// In the child: looks `uid` up, sends what it found down `fd` and ends.
[[noreturn]] void LookUpAndSend(uid_t uid, int fd) {
  int status = 1;
  try {
    Entry entry;
    entry.lookup = EntryOf(uid, entry.name, entry.group);
    if (entry.lookup == Lookup::kFound && !GroupsOf(entry.name, entry.group, entry.groups)) {
      entry.lookup = Lookup::kFailed;
    }
    std::string out;
    Put(out, entry.lookup);
    Put(out, entry.group);
    Put(out, entry.name.size());
    out += entry.name;
    Put(out, entry.groups.size());
    for (gid_t g : entry.groups) Put(out, g);
    status = WriteAll(fd, out) ? 0 : 1;
  } catch (...) {
  }
  sys.exit_now(status);
  std::abort();  // a slot that returned
}

// The password entry and groups of `uid`, from a child process: kFailed when it could
// not tell.
Entry LookUp(uid_t uid) {
  Entry entry;
  int ends[2];
  if (Retrying([&] { return sys.pipe2(ends, O_CLOEXEC); }) != 0) return entry;
  Fd from_child(ends[0]);
  Fd to_parent(ends[1]);
  const pid_t child = Retrying([] { return sys.fork(); });
  if (child < 0) return entry;
  if (child == 0) LookUpAndSend(uid, to_parent.get());
  to_parent = Fd();
  std::string in;
  const bool read = ReadAll(from_child.get(), in);
  int status = 0;
  if (Retrying([&] { return sys.waitpid(child, &status, 0); }) != child) return entry;
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return entry;
  std::string_view message = in;
  Lookup lookup{};
  std::size_t length = 0, count = 0;
  if (!Take(message, lookup) || !Take(message, entry.group) || !Take(message, length) ||
      message.size() < length) {
    return entry;
  }
  entry.name = std::string(message.substr(0, length));
  message.remove_prefix(length);
  if (!Take(message, count) || message.size() != count * sizeof(gid_t)) return entry;
  for (gid_t g; Take(message, g);) entry.groups.push_back(g);
  if (lookup == Lookup::kFound || lookup == Lookup::kNone) entry.lookup = lookup;
  return entry;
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
  state.broken = true;  // until every step has gone through
  Entry entry = LookUp(uid);
  if (entry.lookup == Lookup::kFailed) return false;
  if (entry.lookup == Lookup::kNone) entry.group = group;
  const gid_t* groups = entry.groups.empty() ? nullptr : entry.groups.data();
  if (Retrying([&] { return sys.setgroups(entry.groups.size(), groups); }) != 0) return false;
  // The group first: once the user is no longer root, the group cannot be changed.
  if (Retrying([&] { return sys.setresgid(entry.group, entry.group, entry.group); }) != 0) {
    return false;
  }
  if (Retrying([&] { return sys.setresuid(uid, uid, uid); }) != 0) return false;
  if (!NoWayBack(uid, entry.group)) return false;
  state.broken = false;
  state.acting = ActingUser{uid, entry.group, std::move(entry.name), owner_of};
  return true;
}

}  // namespace truvo::platform
