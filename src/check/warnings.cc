/*
 * Adds warnings to a report about things that do not stop a run but may surprise the sysop: a held
 * lock, missing or odd board files, skipped fields, and JAM bases a scanner on the host would not
 * find. The checks go by what the report says the run used and how far it came, so those parts
 * must be filled in before NoteWarnings is called. Names are looked up through the read-only host,
 * and a name that cannot be resolved mostly leads to no warning. Each warning has a kind, a place
 * and a full text, and WarningKey gives the kind a fixed word.
 */
#include "check/warnings.h"

#include "board/board_files.h"
#include "check/shell_word.h"
#include "export/area_table.h"
#include "export/echo_toss_export.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"
#include "platform/sys/host_names.h"

namespace truvo::check {
namespace {

using Kind = Warning::Kind;

constexpr std::uint64_t kAreaRecordBytes = board::kAreaRecordLength;

// True when the run came to `step` or further; a run with no step recorded reached none. The
// comparison needs the RunStep values to stand in the order in which a run takes them.
bool Reached(const RunUse& used, RunStep step) { return used.step && *used.step >= step; }

// The host path of `name` and whether it is there; none when it cannot be resolved (the
// run says why, where it matters).
std::optional<platform::ResolvedName> Resolved(const ReadOnlyHost& host, std::string_view name) {
  auto resolved = host.Resolve(name);
  if (!resolved) return std::nullopt;
  return std::move(*resolved);
}

void BoardFileWarnings(CheckReport& report, const ReadOnlyHost& host) {
  const RunUse& used = report.used;
  // The file names below are made by appending to the home directory, so without one there is
  // nothing to look up.
  if (used.home_directory.empty()) return;
  const std::string home = used.home_directory;
  // A run that stopped before this step never came to look for the file, so its absence had no
  // effect to warn of.
  if (Reached(used, RunStep::kReadingConfiguration)) {
    const auto config = Resolved(host, home + std::string(board::kConfigFile));
    if (config && !config->exists) {
      // Prefers the host path of the export directory; where none is known, the name the run used
      // is shown a second time in the brackets.
      const std::string to = report.export_directory && report.export_directory->path
                                 ? *report.export_directory->path
                                 : used.export_directory;
      report.warnings.push_back({Kind::kNoConfiguration, config->path,
                                 "no config.pro: " + config->path +
                                     " is missing, so a run writes echomail.jam to " +
                                     used.export_directory + " (" + to + ")"});
    }
  }
  if (!Reached(used, RunStep::kReadingAreas)) return;
  const auto areas = Resolved(host, home + std::string(board::kAreasFile));
  if (!areas) return;
  if (!areas->exists) {
    report.warnings.push_back(
        {Kind::kNoAreas, areas->path,
         "no messages.pb: " + areas->path +
             " is missing, so a run matches no tag and deletes echotoss.log with nothing "
             "exported"});
    return;
  }
  // The facts are noted in the report first, because Place reads them from there.
  host.NotePlace(report.host_facts, areas->path);
  const platform::PathFacts& facts = report.host_facts.Place(areas->path);
  const std::uint64_t rest = facts.size % kAreaRecordBytes;
  // A size tells nothing about records unless the file is a regular one. An empty file has no rest
  // and gives no warning here.
  if (!facts.regular || rest == 0) return;
  const std::uint64_t records = AreaRecordCount(facts.size);
  const std::string read = "a run reads " + std::to_string(records) + " records";
  // Whether the broken record counts is up to AreaRecordCount, and the text follows its answer.
  // For two whole records and 100 bytes, a count of 3 goes beyond the file's size and gives "the
  // last of them only 100 bytes"; a count of 2 gives "leaves out the last 100 bytes".
  report.warnings.push_back(
      {Kind::kPartialRecord, areas->path,
       "messages.pb is " + std::to_string(facts.size) + " bytes, not a whole number of " +
           std::to_string(kAreaRecordBytes) + "-byte records: " + read +
           (records * kAreaRecordBytes > facts.size
                ? ", the last of them only " + std::to_string(rest) + " bytes"
                : ", and leaves out the last " + std::to_string(rest) + " bytes")});
}

void ReadPastWarning(CheckReport& report, const ReadOnlyHost& host) {
  if (report.read_past == 0) return;
  // The file the run read: an earlier run's handed-over one, where there is one.
  const std::string name = report.used.taken.empty()
                               ? report.used.home_directory + std::string(board::kTossLog)
                               : report.used.taken;
  const auto resolved = Resolved(host, name);
  // Unlike in the other checks, a name that cannot be resolved does not drop the warning: the
  // fields were read past all the same, so the name itself is shown.
  const std::string toss_log = resolved ? resolved->path : name;
  std::string text = "a field of " + std::to_string(report.first_read_past_length) +
                     " bytes on line " + std::to_string(report.first_read_past_line) + " of " +
                     toss_log + " is longer than any echo tag (" + std::to_string(kLongestEchoTag) +
                     " bytes): a run reads past it";
  // The text describes the first field in full and counts the rest, so a read_past of 3 ends in
  // "and past 2 more such fields".
  if (report.read_past > 1) {
    text += ", and past " + std::to_string(report.read_past - 1) + " more such fields";
  }
  report.warnings.push_back({Kind::kFieldReadPast, toss_log, text});
}

void LockWarning(CheckReport& report, const ReadOnlyHost& host) {
  const auto& lock = host.Lock();
  // No warning when there is no lock to tell of or nobody holds it.
  if (!lock || !lock->held) return;
  report.warnings.push_back({Kind::kLockHeld, lock->path,
                             "the board's lock (" + lock->path + ") is held by " +
                                 platform::HolderText(*lock->held) +
                                 " now: a run would wait up to a minute for it"});
}

// A base whose header file is there only with an extension in another letter case (as
// DOSBox leaves PBSUPP.JHR): a scanner on the host opens <base>.jhr, finds none, and
// starts an empty base beside it. The warning names the renames that fix it.
void ExtensionCaseWarning(CheckReport& report, ReadOnlyHost& host, const Area& area,
                          const std::string& path) {
  const std::string header = path + std::string(board::kJamHeaderExtension);
  host.NotePlace(report.host_facts, header);
  // Place is asked for the exact name, while Resolved finds a name in any letter case. The caller
  // has already found the header that way, so its absence here means that its name differs in
  // case.
  if (report.host_facts.Place(header).exists) return;
  const std::string directory = platform::HostParent(path);
  const std::string base(platform::FileNamePart(path));
  std::string renames;
  for (std::string_view extension : board::kJamExtensions) {
    // Each file of the base is looked up by the board's name for it, in any case, and its real
    // name compared with the wanted one: PBSUPP.JHR beside a wanted PBSUPP.jhr adds "mv PBSUPP.JHR
    // PBSUPP.jhr".
    const auto file = Resolved(host, area.base_path + std::string(extension));
    if (!file || !file->exists) continue;
    const std::string now(platform::FileNamePart(file->path));
    const std::string wanted = base + std::string(extension);
    // A file already named right must be left out: mv refuses to move a file onto itself, and the
    // && would then stop the renames after it.
    if (now == wanted) continue;
    renames += (renames.empty() ? "" : " && ") + ("mv " + ShellWord(now) + " " + ShellWord(wanted));
  }
  // The one cd in front lets the mv commands use bare file names.
  report.warnings.push_back(
      {Kind::kExtensionCase, path,
       "JAM base with upper-case extensions: a scanner on the host opens " + path +
           ".jhr, which is not there, and would start an empty base beside it (area " +
           std::to_string(area.number) + ", " + area.echo_tag + "); rename its files: cd " +
           ShellWord(directory) + " && " + renames});
}

// Each exported area's base, where a scanner on the host is to find it.
void HostPathWarnings(CheckReport& report, ReadOnlyHost& host) {
  for (const std::string& line : report.jam_lines) {
    // A path of exactly kScannerPathLimit bytes still passes.
    if (line.size() > kScannerPathLimit) {
      report.warnings.push_back({Kind::kLongHostPath, line,
                                 "host path of " + std::to_string(line.size()) +
                                     " bytes, longer than CrashMail II's " +
                                     std::to_string(kScannerPathLimit) + ": " + line});
    }
  }
  // These are positions in report.areas, not the area numbers that the texts show.
  for (std::uint32_t i : report.exported_areas) {
    const Area& area = report.areas[i];
    // Looked up as the board looks a name up: in any letter case.
    const auto header = Resolved(host, area.base_path + std::string(board::kJamHeaderExtension));
    const Expected<std::string> mapped = host.TryHostPath(area.base_path);
    if (!mapped) continue;  // the run fails on it, and says why
    const std::string& path = *mapped;
    // A header that could not be resolved is treated like one that is not there, and leads to the
    // warning below.
    if (header && header->exists) {
      ExtensionCaseWarning(report, host, area, path);
      continue;
    }
    const std::string base(platform::FileNamePart(area.base_path));
    report.warnings.push_back({Kind::kNoJamBase, path,
                               "no JAM base here: " + path + " (no " + base +
                                   std::string(board::kJamHeaderExtension) +
                                   " in any letter case; area " + std::to_string(area.number) +
                                   ", " + area.echo_tag + ")"});
  }
}

}  // namespace

// The order of the calls is the order of the warnings in the report. The last check is about a
// scanner on the host, so it is left out unless the run writes host paths.
void NoteWarnings(CheckReport& report, ReadOnlyHost& host) {
  LockWarning(report, host);
  BoardFileWarnings(report, host);
  ReadPastWarning(report, host);
  if (report.host_paths) HostPathWarnings(report, host);
}

// A new kind needs a case here. The switch has no default, so that a compiler can point out a kind
// without one.
std::string_view WarningKey(Warning::Kind kind) {
  switch (kind) {
    case Kind::kNoConfiguration:
      return "config-missing";
    case Kind::kNoAreas:
      return "messages-missing";
    case Kind::kPartialRecord:
      return "messages-partial-record";
    case Kind::kLockHeld:
      return "lock-held";
    case Kind::kLongHostPath:
      return "host-path-too-long";
    case Kind::kNoJamBase:
      return "no-jam-base";
    case Kind::kFieldReadPast:
      return "field-read-past";
    case Kind::kExtensionCase:
      return "jam-extension-case";
  }
  return "";
}

}  // namespace truvo::check
