#include "check/diagnosis.h"

#include <cstdio>

#include "platform/dos/environment.h"
#include "platform/dos/error_number.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"
#include "platform/posix/acting_user.h"
#include "platform/sys/host_names.h"
#include "platform/sys/path_facts.h"

namespace truvo::check {
namespace {

using enum ErrorNumber;

// A check by root acts as the board's owner, as a run by root does: what that user may
// not do, neither may the run.
std::string User() {
  const std::string uid = "uid " + std::to_string(platform::EffectiveUser());
  if (!platform::ActingAs()) return uid;
  return uid + " (the board's owner, whom a run by root acts as)";
}

std::string Octal(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

// The name a failure is about: the file, or the directory the step works on.
std::string FailedName(const CheckReport& report) {
  if (!report.outcome.file.empty()) return report.outcome.file;
  if (report.used.step == RunStep::kTakingLock) return report.used.home_directory;
  return "";
}

// Where a name comes from, for the fix: the export directory or the home directory.
std::string Origin(const CheckReport& report, std::string_view name) {
  const std::string& export_directory = report.used.export_directory;
  if (!export_directory.empty() && name.starts_with(export_directory)) {
    return "correct the export directory in config.pro";
  }
  if (report.home_variable) return "correct " + report.home_variable->variable;
  return "";
}

std::string LastComponent(std::string_view name) {
  while (!name.empty() && platform::IsSeparator(name.back())) name.remove_suffix(1);
  return std::string(platform::FileNamePart(name));
}

// The drive `name` is on, or 0 for a name relative to the current directory.
char DriveFor(const CheckReport& report, std::string_view name) {
  if (const char drive = platform::DriveOf(name)) return drive;
  if (!name.empty() && platform::IsSeparator(name[0])) {
    return platform::DriveOf(report.used.home_directory);
  }
  return 0;
}

Diagnosis DriveNotSet(const std::string& name, char drive) {
  const std::string variable = platform::DriveVariable(drive);
  return {name, std::nullopt, variable + " (not set)",
          std::string("drive ") + drive + ": has no host directory",
          "set " + variable + " to the host directory that dosemu2 or DOSBox shows as drive " +
              drive + ":"};
}

// What is wrong with a host path that exists, where the run was refused.
Diagnosis Refused(const CheckReport& report, const std::string& name, const std::string& path) {
  const platform::PathFacts facts = platform::FactsOf(path);
  const std::string parent = platform::HostParent(path);
  Diagnosis d{name, path, "", "", ""};
  if (!facts.exists) {
    d.missing = parent;
    d.problem = "cannot create " + LastComponent(name) + " in " + parent + " as " + User();
    d.fix = "make the directory " + parent + " writable by " + User();
    return d;
  }
  d.missing = path;
  if (facts.link) {
    d.problem = "is a symbolic link, which truvo does not follow in a board's directories";
    d.fix = "replace " + path + " by the file itself";
  } else if (facts.directory) {
    d.problem = "is a directory, where truvo needs a file";
    d.fix = "remove or rename the directory " + path;
  } else if (!facts.regular) {
    d.problem = "is not a regular file";
    d.fix = "replace " + path + " by a regular file";
  } else if (platform::IsReadOnlyMode(facts.mode)) {
    // Read-only, as DOS has it: kept and never written, even by root.
    d.problem = "is read-only (mode " + Octal(facts.mode) + ")";
    d.fix = "make " + path + " writable (chmod u+w " + path + ")";
  } else if (!facts.writable) {
    d.problem = "is not writable by " + User() + " (owner uid " + std::to_string(facts.owner) +
                ", mode " + Octal(facts.mode) + ")";
    d.fix = "make " + path + " writable by " + User() + ", or run truvo as its owner";
  } else if (report.used.step == RunStep::kHandingOver && !platform::FactsOf(parent).writable) {
    d.missing = parent;
    d.problem =
        "cannot delete " + LastComponent(name) + ": " + parent + " is not writable by " + User();
    d.fix = "make the directory " + parent + " writable by " + User();
  } else {
    d.problem = "was refused (owner uid " + std::to_string(facts.owner) + ", mode " +
                Octal(facts.mode) + "): a file of another user, or one with several links";
    d.fix = "run truvo as the board's user, the owner of " + path;
  }
  return d;
}

// A directory of root's on the way that other users may write: a run by root could be
// steered through it.
Diagnosis RootsWritableDirectory(const std::string& name, const std::optional<std::string>& path,
                                 const std::string& directory) {
  const platform::PathFacts facts = platform::FactsOf(directory);
  return {name, path, directory,
          "is root's, but other users may write it (mode " + Octal(facts.mode) +
              ", not sticky): a run by root is never root where another user can write",
          "run truvo as the board's user, or let only root write " + directory + " (chmod go-w " +
              directory + ")"};
}

// Follows `name` one component at a time to the first that is missing.
Diagnosis Walk(const CheckReport& report, const ReadOnlyHost& host,
               const std::vector<std::string>& environment, const std::string& name) {
  const std::string origin = Origin(report, name);
  const char drive = DriveFor(report, name);
  std::string parent = ".";
  if (drive != 0) {
    const std::string variable = platform::DriveVariable(drive);
    const std::optional<std::string> root = platform::LookupEntry(environment, variable);
    if (!root) return DriveNotSet(name, drive);
    const platform::PathFacts facts = platform::FactsOf(*root);
    if (!facts.exists || !facts.directory) {
      return {
          name, *root, *root,
          variable + " names " + (facts.exists ? "something that is no directory" : "no directory"),
          "set " + variable + " to the host directory of drive " + drive + ":, or create " + *root};
    }
    parent = *root;
  }
  for (std::size_t at = 0; at <= name.size(); ++at) {
    if (at < name.size() && !platform::IsSeparator(name[at])) continue;
    const std::string prefix = name.substr(0, at);
    if (prefix.empty() || platform::EndsDirectoryPart(prefix.back())) continue;
    platform::ResolvedName resolved;
    try {
      resolved = host.Resolve(prefix);
    } catch (const RunError& error) {
      if (error.number == kDeviceUnavailable) return DriveNotSet(name, drive);
      // The way on is blocked by something that is no directory, or climbs too high.
      const platform::PathFacts facts = platform::FactsOf(parent);
      if (facts.exists && !facts.directory) {
        return {name, parent, parent, "is a file, where a directory is needed",
                "remove or rename " + parent + (origin.empty() ? "" : ", or " + origin)};
      }
      return {name, std::nullopt, prefix, "climbs above the root of its drive",
              origin.empty() ? "correct the name" : origin};
    }
    if (!resolved.exists) {
      const bool last = at == name.size();
      const std::string component = LastComponent(prefix);
      if (last && report.outcome.error_number == kFileNotFound) {
        return {name, resolved.path, component, "no file " + component + " in " + parent,
                "create " + resolved.path + " (the board writes it), or " +
                    (origin.empty() ? "correct the name" : origin)};
      }
      return {name, resolved.path, component, "no directory " + component + " in " + parent,
              "create the directory " + resolved.path + (origin.empty() ? "" : ", or " + origin)};
    }
    parent = resolved.path;
  }
  return {name, parent, "", std::string(ErrorMeaning(report.outcome.error_number)),
          "see ERRORS in truvo(1)"};
}

}  // namespace

std::optional<Diagnosis> Diagnose(const CheckReport& report, const ReadOnlyHost& host,
                                  const std::vector<std::string>& environment) {
  const RunOutcome& outcome = report.outcome;
  if (!outcome.failed || outcome.nothing_tossed) return std::nullopt;
  const ErrorNumber number = outcome.error_number;
  if (number == kNone) {
    return Diagnosis{"PROBOARD, then PB", std::nullopt, "PROBOARD",
                     "neither PROBOARD nor PB names the board's home directory",
                     "set PROBOARD to the home directory as the board knows it, such as "
                     "PROBOARD='C:\\PB'"};
  }
  const std::string name = FailedName(report);
  std::optional<std::string> path;
  try {
    if (!name.empty()) path = host.Resolve(name).path;
  } catch (const RunError&) {
  }
  switch (number) {
    case kTooManyAreas:
      return Diagnosis{name, path, "", "messages.pb has more than 32,767 records",
                       "remove the areas past record 32,767 from messages.pb"};
    case kDiskFull:
      return Diagnosis{name, path, "", "the disk is full, or a file-size limit was reached",
                       "free space on the file system of " + path.value_or(name) +
                           ", or raise the limit (ulimit -f)"};
    case kBadFileName:
      return Diagnosis{name, path, "", "the name is no valid name (longer than 255 bytes?)",
                       Origin(report, name).empty() ? "correct the name" : Origin(report, name)};
    case kDeviceUnavailable:
    case kPathNotFound:
    case kFileNotFound:
      return Walk(report, host, environment, name);
    case kAccessError:
    case kPermissionDenied:
      if (report.refusal &&
          report.refusal->why == platform::WhyRefused(platform::Passage::kWritableByOthers)) {
        return RootsWritableDirectory(name, path, report.refusal->path);
      }
      if (path) return Refused(report, name, *path);
      return Walk(report, host, environment, name);
    default:
      return Diagnosis{name, path, "", std::string(ErrorMeaning(number)),
                       "see ERRORS in truvo(1); the system log has the run's line"};
  }
}

}  // namespace truvo::check
