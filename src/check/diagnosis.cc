/*
 * Turns the failure a dry run recorded into something a sysop can act on: the name looked for, its
 * host path if it has one, the place where things go wrong, the problem and the fix. Diagnosed
 * picks the case from the outcome, the step reached and any refusal already known. Missing names
 * go to Walk, which follows a name component by component, while a denied path that resolves goes
 * to Refused, which reads its kind, mode and owner. Facts about host paths are noted in the report
 * first and then read back from it, so the diagnosis and the report rest on the same facts.
 */
#include "check/diagnosis.h"

#include <algorithm>
#include <cstdio>

#include "check/refusal_diagnosis.h"
#include "check/shell_word.h"
#include "platform/dos/attributes.h"
#include "platform/dos/environment.h"
#include "platform/dos/error_number.h"
#include "platform/dos/names.h"
#include "platform/dos/resolution.h"
#include "platform/dos/run_error.h"
#include "platform/sys/host_names.h"

namespace truvo::check {
namespace {

using enum ErrorNumber;

// Directories below a drive's that are tried for the one the sysop meant.
constexpr std::size_t kNearbyLimit = 256;

// A check by root acts as the board's owner, as a run by root does: what that user may
// not do, neither may the run.
std::string User(const CheckReport& report) {
  // The text is placed inside problem and fix sentences, so the extra clause about root is
  // appended with a comma rather than as a sentence.
  const std::string user = UserShown(report.host_facts, report.host_facts.effective_user);
  if (!report.acting) return user;
  return user + ", the board's owner, whom a run by root acts as";
}

// The name a failure is about: the file, or the directory the step works on.
std::string FailedName(const CheckReport& report) {
  // A file named by the outcome wins. The lock step may fail without one, and then the home
  // directory stands in. An empty result tells Diagnosed that there is no name to resolve.
  if (!report.outcome.file.empty()) return report.outcome.file;
  if (report.used.step == RunStep::kTakingLock) return report.used.home_directory;
  return "";
}

// Where a name comes from, for the fix: the export directory or the home directory.
std::string Origin(const CheckReport& report, std::string_view name) {
  // An empty export directory has to be ruled out first, because every name starts with an empty
  // string and would then be blamed on config.pro. The comparison is plain text, case included.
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
  return platform::StartDrive(name, platform::DriveOf(report.used.home_directory));
}

// No host path is given, since without the variable there is nothing to map the drive to; the
// variable itself is the place to look. For drive Q the place is DOSDRIVE_Q.
Diagnosis DriveNotSet(const std::string& name, char drive) {
  const std::string variable = platform::DriveVariable(drive);
  return {name, std::nullopt, variable,
          variable + " is not set: drive " + drive + ": has no host directory",
          "set " + variable + " to the host directory that dosemu2 or DOSBox shows as drive " +
              drive + ":"};
}

// The value of `variable` one level up or down from `root` under which `name` exists,
// when `root` is one level off: the drive variable the sysop likely meant.
std::optional<std::string> NearbyDrive(const ReadOnlyHost& host, const std::string& variable,
                                       const std::string& root, const std::string& name) {
  // The parent is the first candidate, so one level up is preferred when the name exists both
  // there and in a directory below.
  std::vector<std::string> candidates{platform::HostParent(root)};
  for (std::string& below : host.DirectoriesBelow(root, kNearbyLimit)) {
    candidates.push_back(std::move(below));
  }
  for (const std::string& candidate : candidates) {
    // Suggesting the value that is already set would be no fix.
    if (candidate == root) continue;
    if (host.ExistsWithDrive(name, variable, candidate)) return candidate;
  }
  return std::nullopt;
}

// What is wrong with a host path that exists, where the run was refused.
Diagnosis Refused(CheckReport& report, const ReadOnlyHost& host, const std::string& name,
                  const std::string& path) {
  // The place must be noted before Place reads it.
  host.NotePlace(report.host_facts, path);
  const platform::PathFacts& facts = report.host_facts.Place(path);
  const std::string parent = platform::HostParent(path);
  // Evaluated on demand, so the parent is noted in the report by this lambda just when the
  // hand-over case below needs it.
  const auto parent_writable = [&] {
    host.NotePlace(report.host_facts, parent);
    return report.host_facts.Place(parent).writable;
  };
  Diagnosis d{name, path, "", "", ""};
  // A refused path with nothing at it is taken as a failed creation, which depends on the
  // directory; that is why the directory becomes the place to repair.
  if (!facts.exists) {
    d.missing = parent;
    d.problem = "cannot create " + LastComponent(name) + " in " + parent + " as " + User(report);
    d.fix = "make the directory " + parent + " writable by " + User(report);
    return d;
  }
  d.missing = path;
  // The kind of file is settled before its permissions: changing the mode of a link, a directory
  // or a device would not give truvo the regular file it needs.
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
    d.fix = "make " + path + " writable (chmod u+w " + ShellWord(path) + ")";
  } else if (!facts.writable) {
    d.problem = "is not writable by " + User(report) + "; its owner is " +
                UserShown(report.host_facts, facts.owner) + ", mode " + Octal(facts.mode);
    // Running as the owner is offered as a second way out, except when the owner is root (uid 0).
    d.fix = "make " + path + " writable by " + User(report) +
            (facts.owner == 0
                 ? ""
                 : ", or run truvo as its owner, " + UserShown(report.host_facts, facts.owner));
  } else if (report.used.step == RunStep::kHandingOver && !parent_writable()) {
    // Deleting a file needs write permission on its directory, not on the file, so a writable file
    // can still fail here and the fix names the parent.
    d.missing = parent;
    d.problem = "cannot delete " + LastComponent(name) + ": " + parent + " is not writable by " +
                User(report);
    d.fix = "make the directory " + parent + " writable by " + User(report);
  } else {
    // None of the facts explains the refusal, so owner and mode are shown as they are, and the fix
    // depends on whether root owns the file.
    d.problem = "was refused (owner " + UserShown(report.host_facts, facts.owner) + ", mode " +
                Octal(facts.mode) + ")";
    d.fix = facts.owner == 0
                ? "see the system log for the run's line about " + path
                : "run truvo as the board's user, " + UserShown(report.host_facts, facts.owner);
  }
  return d;
}

// What the walk of a name found wrong; the refusal, when a link on the way was refused.
struct Found {
  Diagnosis diagnosis;
  // Handed back beside the diagnosis so that Diagnosed can store it as the report's refusal.
  std::optional<platform::Refusal> refusal = std::nullopt;
};

// A directory missing right below a drive's: perhaps the drive variable is one level off.
std::string MissingDirectoryFix(const CheckReport& report, const ReadOnlyHost& host, char drive,
                                const std::string& parent, const std::string& path,
                                const std::string& origin) {
  // This plain advice is what remains whenever the guess about the drive variable below does not
  // apply or finds nothing.
  std::string fix = "create the directory " + path + (origin.empty() ? "" : ", or " + origin);
  if (drive == 0) return fix;
  const std::string variable = platform::DriveVariable(drive);
  const std::optional<std::string>& root = host.DriveValue(variable);
  // A wrong level in the drive variable shows at the first directory below the root. Something
  // missing deeper down means the root did match, so no other root is guessed.
  if (!root || parent != *root) return fix;
  const std::string& home = report.used.home_directory;
  const std::string probe = platform::DriveOf(home) == drive ? home : path;
  if (const auto meant = NearbyDrive(host, variable, *root, probe)) {
    // The lengths tell the direction, as the candidates are the root's parent or directories right
    // below it: from /dos/pb to /dos is shorter, hence up; from /dos to /dos/0 is longer, hence
    // down.
    fix = "set " + variable + "=" + *meant + " (the board's directories are there, one level " +
          (meant->size() < root->size() ? "up" : "down") + "), or " + fix;
  }
  return fix;
}

// Follows `name` one component at a time to the first that is missing or refused.
Found Walk(CheckReport& report, const ReadOnlyHost& host, const std::string& name) {
  const std::string origin = Origin(report, name);
  const char drive = DriveFor(report, name);
  // A relative name starts at the working directory, made absolute so that the message shows a
  // full path instead of a dot.
  std::string parent = AbsolutePath(".");
  if (drive != 0) {
    const std::string variable = platform::DriveVariable(drive);
    const std::optional<std::string>& root = host.DriveValue(variable);
    if (!root) return {DriveNotSet(name, drive)};
    host.NotePlace(report.host_facts, *root);
    const platform::PathFacts& facts = report.host_facts.Place(*root);
    // A bad root is reported here, before any component is tried; otherwise the first directory of
    // the name would be blamed for it.
    if (!facts.exists || !facts.directory) {
      return {{name, *root, *root,
               variable + " names " +
                   (facts.exists ? "something that is no directory" : "no directory"),
               "set " + variable + " to the host directory of drive " + drive + ":, or create " +
                   *root}};
    }
    parent = *root;
  }
  // The end of the name counts as a boundary too, hence <=. For C:\PB\X the prefixes are C:, which
  // is skipped, then C:\PB and C:\PB\X. A trailing separator adds a prefix with no file name part,
  // which is skipped as well.
  for (std::size_t at = 0; at <= name.size(); ++at) {
    if (at < name.size() && !platform::IsSeparator(name[at])) continue;
    const std::string prefix = name.substr(0, at);
    if (platform::FileNamePart(prefix).empty()) continue;  // "" or a drive alone
    std::optional<platform::Refusal> refused;
    const Expected<platform::ResolvedName> walked = host.Resolve(prefix, &refused);
    if (!walked) {
      const RunError& error = walked.error();
      // A refused link is handled before the error number, since the refusal tells which link it
      // was and the number does not.
      if (refused) {
        host.NoteRefusal(report.host_facts, *refused);
        return {RefusalDiagnosis(report, *refused, name), refused};
      }
      if (error.number == kDeviceUnavailable) return {DriveNotSet(name, drive)};
      host.NotePlace(report.host_facts, parent);
      const platform::PathFacts& facts = report.host_facts.Place(parent);
      // Has to come before the path-not-found case: a file in the middle of a name would otherwise
      // be described as climbing above the root.
      if (facts.exists && !facts.directory) {
        return {{name, parent, parent, "is a file, where a directory is needed",
                 "remove or rename " + parent + (origin.empty() ? "" : ", or " + origin)}};
      }
      if (error.number == kPathNotFound) {
        return {{name, std::nullopt, prefix, "climbs above the root of its drive",
                 origin.empty() ? "correct the name" : origin}};
      }
      return {{name, parent, prefix, std::string(ErrorMeaning(error.number)),
               "see DIAGNOSTICS in truvo(1); the system log has the run's line"}};
    }
    const platform::ResolvedName& resolved = *walked;
    if (!resolved.exists) {
      // The wording for a missing file needs both the final component and a file-not-found
      // outcome. If C:\PB is missing while C:\PB\X was wanted, the message is about the directory
      // PB.
      const bool last = at == name.size();
      const std::string component = LastComponent(prefix);
      if (last && report.outcome.error_number == kFileNotFound) {
        return {{name, resolved.path, component, "no file " + component + " in " + parent,
                 "create " + resolved.path + " (the board writes it), or " +
                     (origin.empty() ? "correct the name" : origin)}};
      }
      return {{name, resolved.path, component, "no directory " + component + " in " + parent,
               MissingDirectoryFix(report, host, drive, parent, resolved.path, origin)}};
    }
    // The next round reports what is missing or wrong relative to this directory.
    parent = resolved.path;
  }
  // Every component was found, so the walk has no culprit to name and falls back on the meaning of
  // the run's own error.
  return {{name, parent, "", std::string(ErrorMeaning(report.outcome.error_number)),
           "see DIAGNOSTICS in truvo(1)"}};
}

// A base path that TRUVO_PATHS=host could not turn into a host path, named with its area.
Found HostMapping(CheckReport& report, const ReadOnlyHost& host, const Area& area) {
  const std::string& base = area.base_path;
  const std::string label =
      "the base path of area " + std::to_string(area.number) + " (" + area.echo_tag + ")";
  const std::string fix = "correct " + label + " in messages.pb (the board's message areas)";
  switch (report.outcome.error_number) {
    case kBadFileName:
      return {{base, std::nullopt, "",
               label + " gives a host path with a blank or a control byte, or one that names "
                       "no file: a scanner could not read it back",
               fix}};
    case kPathNotFound:
      return {{base, std::nullopt, "", label + " climbs above the root of its drive", fix}};
    case kDeviceUnavailable: {
      // The shared drive diagnosis is reused, with the area put in front so the sysop knows which
      // record needs the drive.
      Diagnosis d = DriveNotSet(base, DriveFor(report, base));
      d.problem = label + ": " + d.problem;
      return {d};
    }
    default: {
      // Walking just the directory part keeps the last component of the base from being reported
      // as a missing directory. A base without a directory part is walked whole.
      const std::string directory(base.substr(0, platform::DirectoryPartLength(base)));
      Found found = Walk(report, host, directory.empty() ? base : directory);
      // Walk filled in the directory it was given; the reader should see the full base path as it
      // stands in the area record.
      found.diagnosis.looked_for = base;
      found.diagnosis.problem = "on the way to " + label + ": " + found.diagnosis.problem;
      // After a refusal the link is what needs repair, so correcting the base path is not offered
      // as an alternative.
      if (!found.refusal) found.diagnosis.fix += "; or " + fix;
      return found;
    }
  }
}

// Settings a run does not understand, each named with the values it takes.
Diagnosis UnknownSettingsDiagnosis(const std::vector<UnknownSetting>& settings) {
  // The list must not be empty, which the caller checks. The place is the first setting, while the
  // loop collects all of them in the other texts, so one check shows everything to correct.
  Diagnosis d{"", std::nullopt, std::string(settings.front().variable), "", ""};
  for (const UnknownSetting& s : settings) {
    const std::string variable(s.variable), zero(s.default_value), other(s.other_value);
    auto joined = [](std::string& text, const std::string& more) {
      text += (text.empty() ? "" : "; ") + more;
    };
    d.looked_for += (d.looked_for.empty() ? "" : ", ") + variable;
    joined(d.problem, variable + "=" + s.value + " is not understood: " + variable + " takes " +
                          zero + " (also when unset) or " + other + ", spelled so, in lower case");
    joined(d.fix, "set " + variable + "=" + zero + " or " + variable + "=" + other + ", or unset " +
                      variable);
  }
  return d;
}

// The order of the cases matters: those with a cause already known come first, and resolving or
// walking the failed name is left for what they do not explain.
std::optional<Diagnosis> Diagnosed(CheckReport& report, const ReadOnlyHost& host) {
  const RunOutcome& outcome = report.outcome;
  if (!outcome.failed || outcome.nothing_tossed) return std::nullopt;
  const ErrorNumber number = outcome.error_number;
  if (number == kHomeNotSet) {
    return Diagnosis{"PROBOARD, then PB", std::nullopt, "PROBOARD",
                     "neither PROBOARD nor PB names the board's home directory",
                     "set PROBOARD to the home directory as the board knows it, such as "
                     "PROBOARD='C:\\PB'"};
  }
  // With a recorded step later than kReadingJamPaths the settings are not blamed for this error
  // number. No recorded step counts as early.
  if (number == kArgumentOutOfRange && !report.unknown_settings.empty() &&
      (!report.used.step || *report.used.step <= RunStep::kReadingJamPaths)) {
    return UnknownSettingsDiagnosis(report.unknown_settings);
  }
  const std::string name = FailedName(report);
  // The run already said which link or file it refused, so no walk is needed. Without a failed
  // name, the refused path serves as the name looked for.
  if (report.refusal) {
    host.NoteRefusal(report.host_facts, *report.refusal);
    return RefusalDiagnosis(report, *report.refusal, name.empty() ? report.refusal->path : name);
  }
  auto walk = [&](const std::string& walked) {
    Found found = Walk(report, host, walked);
    if (found.refusal) report.refusal = found.refusal;
    return found.diagnosis;
  };
  // The bounds test protects the index into the areas. An outcome with a subject but no file is
  // how a base path that could not be mapped is told from a failure on a file while exporting.
  const std::optional<std::uint32_t> area = report.used.last_area;
  if (report.host_paths && outcome.file.empty() && !outcome.subject.empty() &&
      report.used.step == RunStep::kExporting && area && *area < report.areas.size()) {
    Found found = HostMapping(report, host, report.areas[*area]);
    if (found.refusal) report.refusal = found.refusal;
    return found.diagnosis;
  }
  // Stays empty when the name does not resolve. The access cases below use this: with a path its
  // facts are judged, without one the walk finds the component that stopped it.
  std::optional<std::string> path;
  if (!name.empty()) {
    if (const auto resolved = host.Resolve(name)) path = resolved->path;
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
      return walk(name);
    case kAccessError:
    case kPermissionDenied:
      if (path) return Refused(report, host, name, *path);
      return walk(name);
    default:
      return Diagnosis{name, path, "", std::string(ErrorMeaning(number)),
                       "see DIAGNOSTICS in truvo(1); the system log has the run's line"};
  }
}

}  // namespace

// Assigned in every case, so a diagnosis left from before is cleared when there is nothing to
// report.
void Diagnose(CheckReport& report, const ReadOnlyHost& host) {
  report.diagnosis = Diagnosed(report, host);
}

}  // namespace truvo::check
