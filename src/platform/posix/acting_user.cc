#include "platform/posix/acting_user.h"

#include <sys/types.h>

#include <cerrno>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dos/names.h"
#include "platform/posix/user_database.h"
#include "platform/sys/errors.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {

// The project's user and group numbers are this host's own.
static_assert(std::is_same_v<uid_t, UserId> && std::is_same_v<gid_t, GroupId>);
namespace {

constexpr uid_t kUnchangedUser = static_cast<uid_t>(-1);
constexpr gid_t kUnchangedGroup = static_cast<gid_t>(-1);
// An ACL of a few entries fits; a larger one is asked its size.
constexpr std::size_t kAclBuffer = 256;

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

std::optional<std::string> AclAttribute(int fd, const char* attribute, Site site) {
  std::string value(kAclBuffer, '\0');
  for (int attempt = 1;; ++attempt) {
    const ssize_t got =
        Retrying([&] { return sys.fgetxattr(fd, attribute, value.data(), value.size()); });
    if (got >= 0) return value.substr(0, static_cast<std::size_t>(got));
    if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP) return std::nullopt;
    if (errno != ERANGE || attempt == kMaxAttempts) RaiseErrno(errno, site);
    const ssize_t size = Retrying([&] { return sys.fgetxattr(fd, attribute, nullptr, 0); });
    if (size < 0) RaiseErrno(errno, site);
    value.assign(static_cast<std::size_t>(size) + kAclBuffer, '\0');
  }
}

void Refuse(std::optional<Refusal>* refused, std::string path, uid_t owner, std::string why,
            std::uint32_t line) {
  if (refused != nullptr) *refused = Refusal{std::move(path), owner, std::move(why)};
  RaiseDos(dos::kAccessDenied, line);
}

void RefuseByRule(std::optional<Refusal>* refused, std::string path, const struct stat& st,
                  const Verdict& verdict, std::uint32_t line) {
  if (refused != nullptr) *refused = Refusal{std::move(path), st.st_uid, verdict.Why(), verdict};
  RaiseDos(dos::kAccessDenied, line);
}

RunUser::RunUser(ActAs act_as) : wired_(act_as == ActAs::kBoardUser), starting_(sys.geteuid()) {}

PlaceFacts RunUser::LookAt(int fd, const struct stat& st) {
  PlaceFacts facts;
  facts.st = st;
  if (fd >= 0) {
    if (const std::optional<std::string> acl =
            AclAttribute(fd, kAccessAclAttribute, Site::kDirectoryComponent)) {
      facts.acl = ParseAccessAcl(*acl);
    }
  }
  for (gid_t group : WritingGroups(st, facts.acl)) {
    if (group == 0) continue;  // anyone's, whoever is listed
    auto known = groups_.find(group);
    if (known == groups_.end()) known = groups_.emplace(group, LookUpGroup(group)).first;
    facts.groups.emplace(group, known->second);
  }
  return facts;
}

Verdict RunUser::Judge(const PlaceFacts& facts, const PlaceFacts* holder) const {
  if (broken_) {
    Verdict verdict;
    verdict.standing = Standing::kRefused;
    verdict.reason = Reason::kNoDrop;
    return verdict;
  }
  const std::optional<uid_t> acting =
      acting_ ? std::optional<uid_t>(acting_->uid) : std::optional<uid_t>();
  Verdict verdict = platform::Judge(ChangersOf(facts, holder), acting);
  verdict.groups = facts.groups;
  if (holder != nullptr) verdict.groups.insert(holder->groups.begin(), holder->groups.end());
  return verdict;
}

RunUser::Drop RunUser::BecomeBoardUser(const Verdict& verdict, const std::string& place,
                                       const struct stat& st) {
  if (broken_) return Drop::kFailed;
  if (!RootRun()) return Drop::kAlready;
  if (acting_) return acting_->uid == verdict.user ? Drop::kAlready : Drop::kFailed;
  // Without a password entry: the place's group when it is theirs, else their uid's.
  const gid_t group = st.st_uid == verdict.user ? st.st_gid : static_cast<gid_t>(verdict.user);
  return Become(verdict.user, group, place) ? Drop::kDone : Drop::kFailed;
}

bool RunUser::Become(uid_t uid, gid_t group, const std::string& owner_of) {
  // What root's caller gave is opened while it still can be.
  sys.open_system_log();
  broken_ = true;  // until every step has gone through
  UserEntry entry = LookUpUser(uid);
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
  // What root listed the new user may not list: a name is looked for in their listing.
  for (auto& [spelled, dir] : reached_) dir.index.reset();
  broken_ = false;
  acting_ = ActingUser{uid, entry.group, std::move(entry.name), owner_of};
  return true;
}

const char* WhyNotFollowed(const struct stat& link, const PlaceFacts& holder) {
  if (link.st_nlink != 1) return "a link of root's with another name";
  PlaceFacts own;
  own.st = link;
  if (platform::Judge(ChangersOf(own, &holder), std::nullopt).standing != Standing::kRootAlone) {
    return "a link of root's in a directory other users may write";
  }
  return nullptr;
}

}  // namespace truvo::platform
