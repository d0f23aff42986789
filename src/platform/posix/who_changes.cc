/*
 * Works out which users besides root could change a file, directory or link, and what that means
 * for a run by root. The facts come in as PlaceFacts; nothing here makes a system call.
 * ParseAccessAcl turns raw ACL bytes into writers, WritingGroups joins them with the mode,
 * ChangersOf gathers users and groups into Changers, and Judge makes a Verdict of it, which Why
 * puts into words. When the writers can't be narrowed to listed users, `anyone` holds the reason,
 * and that alone leads to refusal. Two further functions work on ACL bytes directly: one clears
 * read bits, the other derives a mode.
 */
#include "platform/posix/who_changes.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace truvo::platform {
namespace {

// The ACL attribute's format (the kernel's posix_acl_xattr).
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeader = 4;
// Tag in bytes 0-1, permissions in 2-3, user or group id in 4-7, all little-endian.
constexpr std::size_t kAclEntry = 8;
enum AclTag : std::uint16_t {
  kUserObj = 0x01,
  kUser = 0x02,
  kGroupObj = 0x04,
  kGroup = 0x08,
  kMask = 0x10,
  kOther = 0x20,
};
constexpr std::uint16_t kAclWrite = 0x02;

// Reads from the highest byte down: 34 12 gives 0x12, then 0x1234. The caller must have checked
// that at + size lies within `bytes`.
std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    // Without the cast, a byte of 0x80 or more could be sign-extended and spoil the higher bits.
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

template <typename T>
bool Has(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

template <typename T>
void AddOnce(std::vector<T>& values, T value) {
  if (!Has(values, value)) values.push_back(value);
}

void AddUser(Changers& c, uid_t user, bool by_acl) {
  // Root can change everything anyway, so it is never listed; an empty `users` means root alone.
  if (user == 0) return;
  AddOnce(c.users, user);
  if (by_acl) AddOnce(c.acl_users, user);
}

void SetAnyone(Changers& c, Reason reason, gid_t group = 0) {
  // The first reason stays, so the order of the calls in AddWriters decides which one is reported.
  if (c.anyone != Reason::kNone) return;
  c.anyone = reason;
  c.anyone_group = group;
}

// The writers besides the owner: others, the writing groups' users, the ACL's users. For
// a place of a user's, a group of which that user is the only one does not count.
void AddWriters(Changers& c, const PlaceFacts& facts) {
  const struct stat& st = facts.st;
  if (st.st_mode & S_IWOTH) SetAnyone(c, Reason::kOthers);
  if (facts.acl && facts.acl->unreadable) SetAnyone(c, Reason::kUnreadableAcl);
  for (gid_t group : WritingGroups(st, facts.acl)) {
    if (facts.acl && Has(facts.acl->groups, group)) AddOnce(c.acl_groups, group);
    if (group == 0) {
      SetAnyone(c, Reason::kGroupZero);
      continue;
    }
    const auto found = facts.groups.find(group);
    std::vector<uid_t> users;
    if (found != facts.groups.end() && found->second.listed) {
      for (uid_t user : found->second.users) {
        if (user != 0) AddOnce(users, user);
      }
    }
    // Empty when the group is unknown, not listed, or has only root in it. Who may write is then
    // not known, which counts as anyone.
    if (users.empty()) {
      SetAnyone(c, Reason::kUnlistedGroup, group);
      continue;
    }
    // A file of uid 1000 whose group lists only uid 1000 gains no new writer, so the group isn't
    // noted. Root's files don't get this exception.
    if (st.st_uid != 0 && users == std::vector<uid_t>{st.st_uid}) continue;
    AddOnce(c.groups, group);
    for (uid_t user : users) AddUser(c, user, false);
  }
  if (facts.acl) {
    for (uid_t user : facts.acl->users) AddUser(c, user, true);
  }
}

}  // namespace

// Gives only entries that can really write, after the mask. Malformed bytes or an unknown tag set
// `unreadable`, which AddWriters treats as anyone.
AclWriters ParseAccessAcl(std::string_view bytes) {
  AclWriters writers;
  // The size is tested before the version, so Little can't read past the end. 28 bytes are a
  // header and three entries; 30 leave 2 over and are unreadable.
  if (bytes.size() < kAclHeader || (bytes.size() - kAclHeader) % kAclEntry != 0 ||
      Little(bytes, 0, 4) != kAclVersion) {
    writers.unreadable = true;
    return writers;
  }
  // All bits set, so that an ACL with no mask entry is not limited.
  std::uint16_t mask = 0xFFFF;
  bool owning_group = false;
  // Held back until the loop ends, because the mask may come after the entries it limits. A user
  // with rw- (6) under a mask of r-- (4) is dropped, as 4 & 2 is 0.
  std::vector<uid_t> users;
  std::vector<gid_t> groups;
  for (std::size_t at = kAclHeader; at < bytes.size(); at += kAclEntry) {
    const auto tag = static_cast<std::uint16_t>(Little(bytes, at, 2));
    const auto perm = static_cast<std::uint16_t>(Little(bytes, at + 2, 2));
    const std::uint32_t id = Little(bytes, at + 4, 4);
    switch (tag) {
      case kUserObj:
      case kOther:
        break;  // the mode's own bits
      case kUser:
        if (perm & kAclWrite) users.push_back(static_cast<uid_t>(id));
        break;
      case kGroupObj:
        owning_group = (perm & kAclWrite) != 0;
        break;
      case kGroup:
        if (perm & kAclWrite) groups.push_back(static_cast<gid_t>(id));
        break;
      case kMask:
        mask = perm;
        break;
      default:
        writers.unreadable = true;
        break;
    }
  }
  // The mask bounds every entry but the owner's and others'.
  if (mask & kAclWrite) {
    writers.owning_group = owning_group;
    writers.users = std::move(users);
    writers.groups = std::move(groups);
  }
  return writers;
}

// Clears the read bit of entries that can read but not write. Returns nullopt when nothing needs
// changing, an empty string when the bytes can't be understood, otherwise a copy of the same
// length with the entries in their places.
std::optional<std::string> AclWithoutReadOnlyEntries(std::string_view bytes,
                                                     std::optional<std::uint16_t> as_if_mask) {
  if (bytes.size() < kAclHeader || (bytes.size() - kAclHeader) % kAclEntry != 0 ||
      Little(bytes, 0, 4) != kAclVersion) {
    return std::string();
  }
  constexpr std::uint16_t kAclRead = 0x04;
  std::uint16_t mask = 0xFFFF;
  // A pass of its own, since the mask must be known before the first entry is judged.
  for (std::size_t at = kAclHeader; at < bytes.size(); at += kAclEntry) {
    if (Little(bytes, at, 2) == kMask) mask = static_cast<std::uint16_t>(Little(bytes, at + 2, 2));
  }
  // Replaces the mask only for judging; the stored mask entry is still judged by its own bits, as
  // are the owner's and others'.
  if (as_if_mask) mask = *as_if_mask;
  std::string kept(bytes);
  bool changed = false;
  for (std::size_t at = kAclHeader; at < kept.size(); at += kAclEntry) {
    const auto tag = static_cast<std::uint16_t>(Little(kept, at, 2));
    const auto perm = static_cast<std::uint16_t>(Little(kept, at + 2, 2));
    std::uint16_t effective = perm;
    switch (tag) {
      case kUserObj:
      case kOther:
      case kMask:
        break;
      case kUser:
      case kGroupObj:
      case kGroup:
        effective = perm & mask;
        break;
      default:
        return std::string();
    }
    // Judged by the effective bits but stored from the entry's own: 5 becomes 1, and 7 under a
    // mask of 5 becomes 3.
    if ((effective & kAclRead) == 0 || (effective & kAclWrite) != 0) continue;
    // The permission bits are in the low byte, which comes first; the high byte stays as it was.
    kept[at + 2] = static_cast<char>(perm & ~kAclRead & 0xFF);
    changed = true;
  }
  if (!changed) return std::nullopt;
  return kept;
}

// Entries that are absent count as no permission; a malformed ACL or an unknown tag gives nullopt.
std::optional<mode_t> ModeOfDefaultAcl(std::string_view bytes) {
  if (bytes.size() < kAclHeader || (bytes.size() - kAclHeader) % kAclEntry != 0 ||
      Little(bytes, 0, 4) != kAclVersion) {
    return std::nullopt;
  }
  mode_t owner = 0, group = 0, other = 0;
  std::optional<mode_t> mask;
  for (std::size_t at = kAclHeader; at < bytes.size(); at += kAclEntry) {
    const mode_t perm = Little(bytes, at + 2, 2) & 07;
    switch (Little(bytes, at, 2)) {
      case kUserObj:
        owner = perm;
        break;
      case kGroupObj:
        group = perm;
        break;
      case kMask:
        mask = perm;
        break;
      case kOther:
        other = perm;
        break;
      case kUser:
      case kGroup:
        break;
      default:
        return std::nullopt;
    }
  }
  // A mask takes the group's place, as it does in the mode of a file with an ACL. Owner 7, group
  // 5, other 0 gives 0750, and with a mask of 7 it gives 0770.
  return owner << 6 | mask.value_or(group) << 3 | other;
}

std::vector<gid_t> WritingGroups(const struct stat& st, const std::optional<AclWriters>& acl) {
  std::vector<gid_t> groups;
  if (!acl) {
    if (st.st_mode & S_IWGRP) groups.push_back(st.st_gid);
    return groups;
  }
  // With an ACL the mode's group bits show the mask, so S_IWGRP would not tell whether the owning
  // group itself may write.
  if (acl->owning_group) groups.push_back(st.st_gid);
  for (gid_t group : acl->groups) AddOnce(groups, group);
  return groups;
}

// `holder` is the directory the place is in, or null to judge the place by itself.
Changers ChangersOf(const PlaceFacts& facts, const PlaceFacts* holder) {
  Changers c;
  const struct stat& st = facts.st;
  AddUser(c, st.st_uid, false);
  // For a sticky directory only the owner counts: others may add entries there but not remove or
  // rename those of other users.
  const bool directory = S_ISDIR(st.st_mode);
  // A link's own mode means nothing: it is replaced, never written.
  if (!S_ISLNK(st.st_mode) && (!directory || (st.st_mode & S_ISVTX) == 0)) AddWriters(c, facts);
  if (directory || st.st_uid != 0 || holder == nullptr) return c;
  // Whoever may put things in the holder may have moved root's file or link there.
  Changers in;
  AddUser(in, holder->st.st_uid, false);
  // No sticky exception here, as adding entries is what matters. Root's file with mode 0644 in a
  // 1777 directory gets kOthers this way.
  AddWriters(in, *holder);
  if (in.users.empty() && in.anyone == Reason::kNone) return c;
  // Must be set before the merge below: it says that the place alone had no changer but root.
  // Judge then reports kMovedIn instead of the holder's own reason.
  c.through_holder = c.users.empty() && c.anyone == Reason::kNone;
  for (uid_t user : in.users) AddUser(c, user, false);
  for (gid_t group : in.groups) AddOnce(c.groups, group);
  SetAnyone(c, in.anyone, in.anyone_group);
  return c;
}

// `acting` is the user the run already acts as, if any. With uid 1000 as the only changer, the
// verdict is kBecomes when `acting` is unset or 1000, and a refusal when it is 1001. With no
// changers, `standing` and `reason` keep their defaults.
Verdict Judge(const Changers& changers, std::optional<uid_t> acting) {
  Verdict v;
  v.changers = changers;
  v.acting = acting.value_or(0);
  // Comes first, because `users` is not the full list once anyone may write.
  if (changers.anyone != Reason::kNone) {
    v.standing = Standing::kRefused;
    v.reason = changers.through_holder ? Reason::kMovedIn : changers.anyone;
    return v;
  }
  const std::vector<uid_t>& users = changers.users;
  if (users.size() > 1) {
    v.standing = Standing::kRefused;
    v.reason = Reason::kSeveralUsers;
  } else if (users.size() == 1 && acting && *acting != users[0]) {
    v.standing = Standing::kRefused;
    v.reason = Reason::kSecondUser;
  } else if (users.size() == 1) {
    v.standing = Standing::kBecomes;
    v.user = users[0];
  }
  return v;
}

std::string Verdict::Why() const {
  auto uid = [](uid_t user) { return "uid " + std::to_string(user); };
  auto gid = [](gid_t group) { return "group " + std::to_string(group); };
  auto users = [&] {
    std::string text;
    for (std::size_t i = 0; i < changers.users.size(); ++i) {
      // Three users read "uid 1, uid 2 and uid 3"; a single one gets no separator.
      text += (i == 0                           ? ""
               : i + 1 == changers.users.size() ? " and "
                                                : ", ") +
              uid(changers.users[i]);
    }
    return text;
  };
  switch (reason) {
    case Reason::kNone:
      return "";
    case Reason::kOthers:
      return "others may write it";
    case Reason::kGroupZero:
      return "group 0 may write it, which any process may have (in a container, any uid)";
    case Reason::kUnlistedGroup:
      return gid(changers.anyone_group) +
             " may write it, and no user of that group is listed besides root";
    case Reason::kUnreadableAcl:
      return "it has an ACL that cannot be read";
    case Reason::kMovedIn:
      return "root's, in a directory that others may put things in: anyone may have moved it "
             "there";
    case Reason::kSeveralUsers:
      return users() + " can change it";
    // Judge gives this reason only when `acting` was set, so the uid shown is a real one and not
    // the 0 that stands for none.
    case Reason::kSecondUser:
      return users() + " can change it, and the run acts as " + uid(acting);
    // Judge doesn't give this reason; it is for a caller to set.
    case Reason::kNoDrop:
      return "a root run that could not become its owner";
  }
  return "";
}

}  // namespace truvo::platform
