#include "platform/posix/user_database.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/posix/process.h"
#include "platform/sys/entry_lookup.h"
#include "platform/sys/fd.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {

constexpr int kMostGroups = 65536;
// What a child may send: names and ids, with room to spare.
constexpr std::size_t kLargestMessage = 1 << 20;

// The password entry of `uid`: its name and group.
Lookup EntryOf(uid_t uid, std::string& name, gid_t& group) {
  Lookup lookup = Lookup::kFailed;
  const int err = WithEntryBuffer([&](char* buffer, std::size_t size) {
    passwd entry{};
    passwd* found = nullptr;
    const int got = sys.getpwuid_r(uid, &entry, buffer, size, &found);
    if (got != 0) return got;
    if (found == nullptr) {
      lookup = Lookup::kNone;
    } else if (found->pw_name != nullptr) {
      name = found->pw_name;
      group = found->pw_gid;
      lookup = Lookup::kFound;
    }
    return 0;
  });
  if (err != 0) return IsNoEntry(err) ? Lookup::kNone : Lookup::kFailed;
  return lookup;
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

template <typename T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, const std::string& text) {
  Put(out, text.size());
  out += text;
}

template <typename T>
bool Take(std::string_view& in, T& value) {
  if (in.size() < sizeof value) return false;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

bool TakeText(std::string_view& in, std::string& text) {
  std::size_t length = 0;
  if (!Take(in, length) || in.size() < length) return false;
  text = std::string(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

// The rest of `in`, which must be a count and that many ids.
template <typename Id>
bool TakeIds(std::string_view& in, std::vector<Id>& ids) {
  std::size_t count = 0;
  if (!Take(in, count) || in.size() != count * sizeof(Id)) return false;
  for (Id id; Take(in, id);) ids.push_back(id);
  return true;
}

template <typename Id>
void PutIds(std::string& out, const std::vector<Id>& ids) {
  Put(out, ids.size());
  for (Id id : ids) Put(out, id);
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

// What `work` gives, computed in a child process and sent through a pipe; false when the
// child could not be made, could not send it whole or did not end well.
bool FromChild(const std::function<std::string()>& work, std::string& message) {
  int ends[2];
  if (Retrying([&] { return sys.pipe2(ends, O_CLOEXEC); }) != 0) return false;
  Fd from_child(ends[0]);
  Fd to_parent(ends[1]);
  const pid_t child = Retrying([] { return sys.fork(); });
  if (child < 0) return false;
  if (child == 0) {
    from_child = Fd();  // the parent's end alone: closing it must end a child still sending
    int status = 1;
    try {
      status = WriteAll(to_parent.get(), work()) ? 0 : 1;
    } catch (...) {
    }
    sys.exit_now(status);
    std::abort();  // a slot that returned
  }
  to_parent = Fd();
  const bool read = ReadAll(from_child.get(), message);
  // A child with more to send than is read would wait on the pipe for ever: closed, it
  // fails to send instead.
  from_child = Fd();
  int status = 0;
  if (Retrying([&] { return sys.waitpid(child, &status, 0); }) != child) return false;
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In the child: the users of group `gid`, as LookUpGroup sends them.
std::string GroupMessage(gid_t gid) {
  std::string name;
  std::vector<std::string> members;
  bool listed = false;
  const int err = WithEntryBuffer([&](char* buffer, std::size_t size) {
    group entry{};
    group* found = nullptr;
    const int got = sys.getgrgid_r(gid, &entry, buffer, size, &found);
    if (got != 0 || found == nullptr) return got;
    listed = true;
    name = found->gr_name != nullptr ? found->gr_name : "";
    members.clear();
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
      members.emplace_back(*member);
    }
    return 0;
  });
  std::vector<uid_t> users;
  bool read = err == 0 || IsNoEntry(err);
  // A member without a password entry is no user any process can be.
  for (const std::string& member : members) {
    const int got = WithEntryBuffer([&](char* buffer, std::size_t size) {
      passwd entry{};
      passwd* found = nullptr;
      const int r = sys.getpwnam_r(member.c_str(), &entry, buffer, size, &found);
      if (r == 0 && found != nullptr) users.push_back(found->pw_uid);
      return r;
    });
    read = read && (got == 0 || IsNoEntry(got));
  }
  std::string out;
  Put(out, static_cast<char>(listed && read));
  if (!listed || !read) {
    PutText(out, name);
    PutIds(out, users);
    return out;
  }
  // Every entry whose own group it is.
  sys.setpwent();
  for (bool more = true; more;) {
    const int got = WithEntryBuffer([&](char* buffer, std::size_t size) {
      passwd entry{};
      passwd* found = nullptr;
      const int r = sys.getpwent_r(&entry, buffer, size, &found);
      if (r == 0 && found != nullptr && found->pw_gid == gid) users.push_back(found->pw_uid);
      if (r == 0 && found == nullptr) more = false;
      return r;
    });
    if (got == ENOENT) more = false;
    if (got != 0 && got != ENOENT) read = more = false;
  }
  sys.endpwent();
  out.clear();
  Put(out, static_cast<char>(read));
  PutText(out, name);
  PutIds(out, users);
  return out;
}

}  // namespace

UserEntry LookUpUser(uid_t uid) {
  UserEntry entry;
  std::string in;
  const bool sent = FromChild(
      [uid] {
        UserEntry found;
        found.lookup = EntryOf(uid, found.name, found.group);
        if (found.lookup == Lookup::kFound && !GroupsOf(found.name, found.group, found.groups)) {
          found.lookup = Lookup::kFailed;
        }
        std::string out;
        Put(out, found.lookup);
        Put(out, found.group);
        PutText(out, found.name);
        PutIds(out, found.groups);
        return out;
      },
      in);
  if (!sent) return entry;
  std::string_view message = in;
  Lookup lookup{};
  if (!Take(message, lookup) || !Take(message, entry.group) || !TakeText(message, entry.name) ||
      !TakeIds(message, entry.groups)) {
    return UserEntry{};
  }
  if (lookup == Lookup::kFound || lookup == Lookup::kNone) entry.lookup = lookup;
  return entry;
}

GroupMembers LookUpGroup(gid_t gid) {
  std::string in;
  if (!FromChild([gid] { return GroupMessage(gid); }, in)) return {};
  std::string_view message = in;
  GroupMembers members;
  char listed = 0;
  if (!Take(message, listed) || !TakeText(message, members.name) ||
      !TakeIds(message, members.users)) {
    return {};
  }
  members.listed = listed != 0;
  return members;
}

}  // namespace truvo::platform
