/*
 * Turns the verdict on a place that a run by root refused into a text on what is wrong and a text
 * on what to do. Two reasons, kNoDrop and kMovedIn, have texts of their own and return early. For
 * the others the helpers gather who else can change the place, and the fixes are chosen from the
 * same facts, so that the two texts agree. The refusal passed in must carry a verdict, as it is
 * dereferenced at the start.
 */
#include "check/rule_diagnosis.h"

#include <algorithm>

#include "check/refusal_diagnosis.h"
#include "check/shell_word.h"
#include "platform/sys/host_names.h"

namespace truvo::check {
namespace {

using platform::Reason;

// Falls back to the bare number when the verdict has no entry for the group or the entry has no
// name: "group board (gid 4300)" becomes "group gid 4300".
std::string GroupShown(const platform::Verdict& verdict, platform::GroupId gid) {
  const auto found = verdict.groups.find(gid);
  const std::string id = "gid " + std::to_string(gid);
  if (found == verdict.groups.end() || found->second.name.empty()) return "group " + id;
  return "group " + found->second.name + " (" + id + ")";
}

// A group and the users it has, besides root: "group board (gid 4300), with nobody (uid
// 65534) and www-data (uid 33)".
std::string GroupWithUsers(const HostFacts& known, const platform::Verdict& verdict,
                           platform::GroupId gid) {
  const auto found = verdict.groups.find(gid);
  std::vector<platform::UserId> users;
  if (found != verdict.groups.end()) {
    for (platform::UserId user : found->second.users) {
      // Root is left out, as the text is about users besides root, and a user listed twice is
      // named once, in the place where it came first.
      if (user != 0 && std::find(users.begin(), users.end(), user) == users.end()) {
        users.push_back(user);
      }
    }
  }
  std::string text = GroupShown(verdict, gid);
  // Also reached when the list holds root alone, since root was skipped above.
  if (users.empty()) return text + ", of which no user is listed";
  // Three users give ", with A, B and C". A single user is both first and last; the test for the
  // first comes before the other, so it gets ", with ".
  for (std::size_t i = 0; i < users.size(); ++i) {
    text += (i == 0                  ? ", with "
             : i + 1 == users.size() ? " and "
                                     : ", ") +
            UserShown(known, users[i]);
  }
  return text;
}

template <typename T>
bool Has(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Who besides root can change the place, each with how.
std::string Who(const HostFacts& known, const platform::Verdict& verdict,
                const platform::PathFacts& facts, platform::UserId owner) {
  const platform::Changers& c = verdict.changers;
  std::vector<std::string> parts;
  if (owner != 0) parts.push_back(UserShown(known, owner) + ", its owner");
  // A group that is in acl_groups too is put down to the ACL, else the mode is shown as the cause.
  // RuleDiagnosis makes the same distinction when it picks between chmod and setfacl.
  for (platform::GroupId group : c.groups) {
    parts.push_back(GroupWithUsers(known, verdict, group) +
                    (Has(c.acl_groups, group)
                         ? ", which its ACL lets write"
                         : ", which may write it (mode " + Octal(facts.mode) + ")"));
  }
  for (platform::UserId user : c.acl_users)
    parts.push_back(UserShown(known, user) + ", whom its ACL lets write");
  // These reasons open the place to users that cannot be listed one by one, so a description
  // stands where the names would. Other values add no part.
  switch (c.anyone) {
    case Reason::kOthers:
      parts.push_back("every user (others may write it, mode " + Octal(facts.mode) + ")");
      break;
    case Reason::kGroupZero:
      parts.push_back(
          "group root (gid 0), which may write it and which any process may have (in a "
          "container, any uid)");
      break;
    case Reason::kUnlistedGroup:
      parts.push_back(GroupShown(verdict, c.anyone_group) +
                      ", which may write it and of which no user is listed (a set-group-ID "
                      "program's, or a group without an entry)");
      break;
    case Reason::kUnreadableAcl:
      parts.push_back("whoever its ACL names (it cannot be read)");
      break;
    default:
      break;
  }
  // The users no part named yet: through the directory they may put things in.
  for (platform::UserId user : c.users) {
    // A user is skipped when an earlier part covers it: as the owner, by its own ACL entry, or as
    // a listed member of one of c.groups. With owner 1000, a group that lists 33, and c.users of
    // 1000, 33 and 65534, this loop adds just 65534.
    if (user == owner || Has(c.acl_users, user)) continue;
    bool in_group = false;
    for (platform::GroupId group : c.groups) {
      const auto found = verdict.groups.find(group);
      in_group = in_group || (found != verdict.groups.end() && Has(found->second.users, user));
    }
    if (!in_group) parts.push_back(UserShown(known, user));
  }
  std::string text;
  // The parts hold commas of their own, so semicolons divide them: three parts read "A; B and C".
  // With no parts the text is empty, and RuleDiagnosis writes "another user" instead.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : "; ") + parts[i];
  }
  return text;
}

}  // namespace

Diagnosis RuleDiagnosis(const CheckReport& report, const platform::Refusal& refusal,
                        const std::string& name) {
  const platform::Verdict& verdict = *refusal.verdict;
  const platform::Changers& c = verdict.changers;
  const std::string& path = refusal.path;
  const HostFacts& known = report.host_facts;
  const platform::PathFacts& facts = known.Place(path);
  Diagnosis d{name, path, path, "", ""};
  const std::string board_user = BoardUser(report, refusal);
  const std::string as_board_user =
      "run truvo as the board's user" + (board_user.empty() ? "" : ", " + board_user);
  // This refusal is about the change of user, not about who can change the place, so the general
  // text further down would not fit it.
  if (verdict.reason == Reason::kNoDrop) {
    d.problem = "a run by root could not become the board's user here; refused";
    d.fix = as_board_user + "; the system log may say more";
    return d;
  }
  // Here the directory is the trouble and not the file's owner or mode, so the chmod is for the
  // holder.
  if (verdict.reason == Reason::kMovedIn) {
    const std::string holder = platform::HostParent(path);
    d.problem = "is root's, in " + holder +
                ", which others may put things in (a sticky directory keeps them from "
                "renaming what is there, not from moving things in): anyone may have moved "
                "it there; a run by root trusts only what root alone can change";
    d.fix = "replace " + path + " by a file of the board's user's, or let only root write " +
            holder + " (chmod go-w " + ShellWord(holder) + "), or " + as_board_user;
    return d;
  }
  const std::string who = Who(known, verdict, facts, refusal.owner);
  d.problem = "can be changed by " + (who.empty() ? "another user" : who) +
              (verdict.reason == Reason::kSecondUser && report.acting
                   ? ", where the run acts as " + UserShown(known, report.acting->uid)
                   : std::string()) +
              "; a run by root trusts only what root and one user alone can change";
  std::vector<std::string> fixes;
  if (c.anyone == Reason::kOthers) fixes.push_back("chmod o-w " + ShellWord(path));
  // True when at least one group has its write access from the mode and not from an ACL entry.
  // With c.groups of 4300 and 4301 and acl_groups of 4301, group 4300 makes it true, and both
  // chmod g-w and setfacl -b are advised.
  const bool group_by_mode = std::any_of(
      c.groups.begin(), c.groups.end(), [&](platform::GroupId g) { return !Has(c.acl_groups, g); });
  if (group_by_mode || c.anyone == Reason::kGroupZero || c.anyone == Reason::kUnlistedGroup) {
    fixes.push_back("chmod g-w " + ShellWord(path));
  }
  // An ACL that could not be read gets the same fix, as setfacl -b removes the extended entries
  // without naming them.
  if (!c.acl_users.empty() || !c.acl_groups.empty() || c.anyone == Reason::kUnreadableAcl) {
    fixes.push_back("setfacl -b " + ShellWord(path));
  }
  if (verdict.reason == Reason::kSecondUser && report.acting) {
    // One of the two is not the board's user: the place, or the one that made the run
    // the user it is.
    const platform::UserId acting = report.acting->uid;
    const std::string& became_at = report.acting->owner_of;
    // Without a known name the number is used, which chown takes as well.
    fixes.push_back("chown " + ShellWord(known.UserName(acting).value_or(std::to_string(acting))) +
                    " " + ShellWord(path) + " if " + UserShown(known, acting) +
                    " is the board's user, else chown root " + ShellWord(became_at) +
                    " (where the run became " + UserShown(known, acting) + ")");
  }
  std::string fix;
  // Commas join the commands, and "; or " sets off the other way out, a run as the board's user.
  // With no command that way is the whole fix.
  for (const std::string& f : fixes) fix += (fix.empty() ? "" : ", ") + f;
  // Which of two users is the board's, only the sysop knows.
  d.fix = (fix.empty() ? "" : fix + "; or ") +
          (verdict.reason == Reason::kSecondUser ? "run truvo as the board's user" : as_board_user);
  return d;
}

}  // namespace truvo::check
