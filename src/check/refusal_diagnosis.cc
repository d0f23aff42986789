#include "check/refusal_diagnosis.h"

#include <cstdio>

#include "check/rule_diagnosis.h"
#include "check/shell_word.h"
#include "platform/dos/names.h"
#include "platform/sys/host_names.h"

namespace truvo::check {

std::string UserShown(const HostFacts& facts, platform::UserId uid) {
  const std::string id = "uid " + std::to_string(uid);
  const std::optional<std::string> name = facts.UserName(uid);
  return name ? *name + " (" + id + ")" : id;
}

std::string BoardUser(const CheckReport& report, const platform::Refusal& refusal) {
  if (report.acting) return UserShown(report.host_facts, report.acting->uid);
  if (refusal.owner != 0) return UserShown(report.host_facts, refusal.owner);
  return "";
}

std::string Octal(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

namespace {

std::string AsBoardUser(const CheckReport& report, const platform::Refusal& refusal) {
  const std::string user = BoardUser(report, refusal);
  return "run truvo as the board's user" + (user.empty() ? "" : ", " + user);
}

Diagnosis Link(const CheckReport& report, const platform::Refusal& refusal,
               const platform::PathFacts& facts, Diagnosis d) {
  const std::string& path = refusal.path;
  d.problem = "is a symbolic link owned by " + UserShown(report.host_facts, refusal.owner) +
              (facts.link_target.empty() ? "" : ", pointing to " + facts.link_target) +
              "; refused: " + refusal.why;
  d.fix = "remove the link " + path + ", or replace it by the file or directory itself";
  // A run as the board's user follows that user's links too, so that is a fix only for a
  // run by root that became the link's owner; the link's owner is no one else's proof of
  // being the board's user, and a run by the board's user has no other fix.
  if (report.acting && report.acting->uid == refusal.owner) {
    d.fix += ", or " + AsBoardUser(report, refusal);
  }
  return d;
}

// A file with other names: refused whoever runs, so the fix is its owner's to make.
Diagnosis HardLink(const CheckReport& report, const platform::Refusal& refusal,
                   const platform::PathFacts& facts, Diagnosis d) {
  const std::string& path = refusal.path;
  d.problem =
      "has " + std::to_string(facts.links) +
      " names (a hard link), so it may be a file outside the board; refused: " + refusal.why;
  const std::string who = refusal.owner == 0
                              ? "as root"
                              : "as " + UserShown(report.host_facts, refusal.owner) + ", its owner";
  const std::string leaf(platform::FileNamePart(path));
  d.fix = who + ", give it a name of its own, in " + platform::HostParent(path) + ": cp -p " +
          ShellWord(leaf) + " " + ShellWord(leaf + ".new") + " && mv " + ShellWord(leaf + ".new") +
          " " + ShellWord(leaf) + " (or remove its other names)";
  return d;
}

// A directory a root run will not pass: root's but writable by others (a run by root could
// be steered through it), or one whose owner it could not become.
Diagnosis Directory(const CheckReport& report, const platform::Refusal& refusal,
                    const platform::PathFacts& facts, Diagnosis d) {
  const std::string& path = refusal.path;
  if (refusal.owner == 0) {
    d.problem =
        "is root's, but other users may write it (mode " + Octal(facts.mode) +
        (facts.sticky ? "" : ", not sticky") +
        "): a run by root is never root where another user can write; refused: " + refusal.why;
    d.fix = AsBoardUser(report, refusal) + ", or let only root write " + path + " (chmod go-w " +
            ShellWord(path) + ")";
    return d;
  }
  d.problem = "is a directory owned by " + UserShown(report.host_facts, refusal.owner) +
              "; refused: " + refusal.why;
  d.fix = AsBoardUser(report, refusal) + "; the system log may say more";
  return d;
}

}  // namespace

Diagnosis RefusalDiagnosis(const CheckReport& report, const platform::Refusal& refusal,
                           const std::string& name) {
  if (refusal.verdict) return RuleDiagnosis(report, refusal, name);
  const platform::PathFacts& facts = report.host_facts.Place(refusal.path);
  Diagnosis d{name, refusal.path, refusal.path, "", ""};
  if (facts.link) return Link(report, refusal, facts, std::move(d));
  if (facts.directory) return Directory(report, refusal, facts, std::move(d));
  if (facts.regular && facts.links > 1) return HardLink(report, refusal, facts, std::move(d));
  if (facts.exists && !facts.regular) {
    d.problem = "is not a regular file; refused: " + refusal.why;
    d.fix = "replace " + refusal.path + " by a regular file";
    return d;
  }
  // Changed since the run looked.
  d.problem =
      "was refused (owner " + UserShown(report.host_facts, refusal.owner) + "): " + refusal.why;
  d.fix = "look at " + refusal.path + " again: it has changed since";
  return d;
}

}  // namespace truvo::check
