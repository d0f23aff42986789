#include "check/check_report.h"

#include <algorithm>

#include "board/board_files.h"
#include "check/diagnosis.h"
#include "check/report_format.h"
#include "check/warnings.h"
#include "export/area_table.h"
#include "export/echo_toss_export.h"
#include "export/exit_status.h"
#include "export/home_directory.h"
#include "export/jam_lines.h"
#include "export/run_driver.h"
#include "platform/dos/environment.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"

namespace truvo::check {
namespace {

NamedPath Named(const ReadOnlyHost& host, std::string_view name) {
  NamedPath named{std::string(name), std::nullopt};
  // When it cannot be resolved, the run says why; the name stays unresolved here.
  if (const auto resolved = host.Resolve(name)) {
    named.path = resolved->path;
    named.exists = resolved->exists;
  }
  return named;
}

// The environment entry, the directories and the drives the run used.
void DescribeBoard(CheckReport& report, const ReadOnlyHost& host) {
  const RunUse& used = report.used;
  if (!used.home_variable.empty()) {
    report.home_variable = HomeVariable{used.home_variable, used.home_value};
  }
  // The drive variable a name goes through, once each.
  auto note_drive = [&](std::string_view name) {
    const char drive = platform::DriveOf(name);
    if (drive == 0) return;
    auto& drives = report.drives;
    if (std::any_of(drives.begin(), drives.end(),
                    [&](const Drive& d) { return d.letter == drive; })) {
      return;
    }
    const std::string variable = platform::DriveVariable(drive);
    drives.push_back({drive, variable, host.DriveValue(variable)});
  };
  if (!used.home_directory.empty()) {
    report.home_directory = Named(host, used.home_directory);
    note_drive(used.home_directory);
  }
  report.lock = host.Lock();
  if (!used.export_directory.empty()) {
    report.export_directory = Named(host, used.export_directory);
    note_drive(used.export_directory);
  }
  report.drives_in_head = report.drives.size();
}

// The drive variables looked up after the head was written (a base's, in host mode), by
// the run or by the report: every one is listed.
void NoteLaterDrives(CheckReport& report, const ReadOnlyHost& host) {
  for (const std::string& variable : host.DriveVariables()) {
    const char letter = variable.back();
    if (std::none_of(report.drives.begin(), report.drives.end(),
                     [&](const Drive& d) { return d.variable == variable; })) {
      report.drives.push_back({letter, variable, host.DriveValue(variable)});
    }
  }
}

// Keeps what the run does in the report and hands it to the writer as it goes.
class Recorder : public RunObserver {
 public:
  Recorder(CheckReport& report, const ReadOnlyHost& host, ReportWriter* writer)
      : report_(report), host_(host), writer_(writer) {}
  void Step(RunStep step) override { report_.used.step = step; }
  void JamPathsSetting(JamPaths paths) override { report_.used.jam_paths = paths; }
  void HomeVariable(std::string_view variable) override { report_.used.home_variable = variable; }
  void HomeValue(std::string_view value) override { report_.used.home_value = value; }
  void HomeDirectory(std::string_view directory) override {
    report_.used.home_directory = directory;
  }
  void ExportDirectory(std::string_view directory) override {
    report_.used.export_directory = directory;
  }
  void AreaRecords(std::uint64_t count) override { report_.used.area_records = count; }
  void LeftOver(std::string_view name) override { report_.used.taken = name; }
  void LeftOverKept() override { report_.used.taken_kept = true; }
  void JamAreaRecord(std::uint32_t record) override { records_.push_back(record); }
  void AreasRead(const AreaTable& table) override {
    for (std::uint32_t n = 1; n <= table.AreaCount(); ++n) {
      report_.areas.push_back({n <= records_.size() ? records_[n - 1] : n,
                               std::string(table.EchoTag(n)), std::string(table.BasePath(n))});
    }
    records_ = {};
    Head();
  }
  void TagExported(std::string_view tag) override {
    GivePending();
    ++report_.tag_count;
    listed_ = report_.tags.size() < kListedTags;
    if (listed_) report_.tags.push_back({std::string(tag), {}, 0});
    pending_ = listed_;
    first_match_ = true;
  }
  void TagsExported(std::string_view tag, std::uint64_t times) override {
    // Listed while there is room, then only counted.
    for (; times > 0 && report_.tags.size() < kListedTags; --times) TagExported(tag);
    if (times == 0) return;
    GivePending();
    report_.tag_count += times;
    listed_ = pending_ = false;
  }
  void FieldReadPast(std::uint64_t line, std::uint64_t length) override {
    if (report_.read_past++ > 0) return;
    report_.first_read_past_line = line;
    report_.first_read_past_length = length;
  }
  void AreaMatched(std::uint32_t area) override {
    if (exported_.size() < area) exported_.resize(area);
    if (!exported_[area - 1]) report_.exported_areas.push_back(area - 1);
    report_.used.last_area = area - 1;
    exported_[area - 1] = true;
    ++report_.matches;
    if (first_match_) ++report_.matched_tags;
    first_match_ = false;
    if (listed_) CountMatch(report_.tags.back(), area - 1);
  }
  // The run is over.
  void Finish() {
    GivePending();
    if (!head_given_) Head();
  }

 private:
  void Head() {
    DescribeBoard(report_, host_);
    report_.acting = host_.User().ActingAs();
    if (report_.acting) report_.acting->owner_of = AbsolutePath(report_.acting->owner_of);
    head_given_ = true;
    if (writer_) writer_->Head(report_);
  }
  void GivePending() {
    if (pending_ && writer_) writer_->Tag(report_, report_.tags.back());
    pending_ = false;
  }

  CheckReport& report_;
  const ReadOnlyHost& host_;
  ReportWriter* writer_;
  std::vector<std::uint32_t> records_;  // of each table entry
  std::vector<bool> exported_;          // by table entry, from 1
  bool head_given_ = false;
  bool listed_ = false;
  bool pending_ = false;  // the last listed tag waits for its matches
  bool first_match_ = false;
};

// The tags echotoss.log holds while this run works on an earlier run's handed-over file
// alone: read as the run after this one reads them, matched against the same areas.
std::optional<WaitingTags> TagsWaiting(ReadOnlyHost& host, const CheckReport& report) {
  const std::string& home = report.used.home_directory;
  WaitingTags waiting{JoinText(home, board::kTossLog), {}, 0, 0};
  fileio::Files files(host);
  try {
    const AreaTable table = BuildAreaTable(files, home);
    const TagIndex index(table);
    if (!files.OpenIfPresent(kBoardFile, waiting.file, fileio::FileMode::kInput, 128)) {
      return waiting;
    }
    files.StopAtPresentEnd(kBoardFile);
    while (!files.AtEnd(kBoardFile)) {
      const std::string_view tag = files.ReadFieldView(kBoardFile);
      ++waiting.tag_count;
      TossTag listed{std::string(tag), {}, 0};
      for (TagMatch m = index.First(tag); m.entry != 0; m = index.Next(m)) {
        if (m.entry <= report.areas.size()) CountMatch(listed, m.entry - 1);
      }
      if (listed.match_count != 0) ++waiting.matched_tags;
      if (waiting.tags.size() < kListedTags) waiting.tags.push_back(std::move(listed));
    }
  } catch (const RunError&) {
    // What could be read of it is listed; the next run says what stops it.
  }
  files.CloseAll();
  return waiting;
}

// The settings in `environment` that a run does not understand.
std::vector<UnknownSetting> UnknownSettings(const std::vector<std::string>& environment) {
  std::vector<UnknownSetting> unknown;
  if (!ReadExitSetting(environment)) {
    unknown.push_back({kExitVariable, platform::LookupEntry(environment, kExitVariable).value(),
                       kExitZeroValue, kExitStatusValue});
  }
  if (!ReadJamPaths(environment)) {
    unknown.push_back({kJamPathsVariable,
                       platform::LookupEntry(environment, kJamPathsVariable).value(),
                       kJamPathsDosValue, kJamPathsHostValue});
  }
  return unknown;
}

// The lines of what the run would write to echomail.jam.
void NoteJamLines(CheckReport& report) {
  const std::string name = report.used.export_directory + std::string(board::kJamList);
  for (const auto& change : report.changes) {
    if (change.name != name) continue;
    std::string_view bytes = change.content.Bytes();
    for (std::size_t end; (end = bytes.find(fileio::kLineEnd)) != bytes.npos;
         bytes.remove_prefix(end + fileio::kLineEnd.size())) {
      report.jam_lines.emplace_back(bytes.substr(0, end));
    }
  }
}

}  // namespace

void CountMatch(TossTag& tag, std::uint32_t area) {
  ++tag.match_count;
  if (tag.areas.size() < kListedMatches) tag.areas.push_back(area);
}

Step StepOf(const RunUse& used) {
  if (!used.step) return {"settings", "starting the run"};
  switch (*used.step) {
    case RunStep::kReadingExitSetting:
      return {"settings", "reading TRUVO_EXIT"};
    case RunStep::kReadingJamPaths:
      return {"settings", "reading TRUVO_PATHS"};
    case RunStep::kFindingHomeDirectory:
      return {"home-directory", "finding the home directory (PROBOARD, PB)"};
    case RunStep::kTakingLock:
      // What fails there is mostly the home directory (or its drive), on the way to the
      // lock file; the lock itself is only asked about.
      return {"home-directory", "taking the board's lock (TRUVO.LCK in the home directory)"};
    case RunStep::kReadingConfiguration:
      return {"config", "reading config.pro for the export directory"};
    case RunStep::kReadingAreas:
      return {"areas", "reading the areas of messages.pb"};
    case RunStep::kExporting:
      return {"export", "exporting echotoss.log to echomail.jam and TRUVO.LOG"};
    case RunStep::kFinishingLeftOver:
      return {"left-over", "exporting TRUVO.TOS, an earlier run's echotoss.log, and deleting it"};
    case RunStep::kHandingOver:
      return {"hand-over",
              "handing echotoss.log over as TRUVO.TOS and deleting it after the export"};
    case RunStep::kClosing:
      return {"close", "closing the files"};
  }
  return {"settings", "starting the run"};
}

namespace {

// The check of one run, the report given to `writer` as it goes, all but its tail.
CheckReport RunCheck(std::vector<std::string> environment, ReportWriter* writer,
                     platform::ActAs act_as, const HostDecorator& decorate) {
  CheckReport report;
  report.unknown_settings = UnknownSettings(environment);
  ReadOnlyHost host(std::move(environment), act_as);
  Recorder recorder(report, host, writer);
  const std::unique_ptr<platform::Host> decorated = decorate ? decorate(host) : nullptr;
  report.outcome = RunTruvo(decorated ? *decorated : host, &recorder);
  recorder.Finish();
  if (report.outcome.failed && report.outcome.error_number == ErrorNumber::kAccessError) {
    report.refusal = host.LastRefusal();
  }
  report.changes = host.Changes();
  report.screen = host.ScreenRows();
  report.screen_rows_not_listed = host.ScreenRowsDropped();
  if (!report.screen.empty() && report.screen.back().empty()) report.screen.pop_back();
  report.system_log = host.SystemLogLines();
  // A setting not understood is never told: the run says why.
  report.host_paths = report.used.jam_paths == JamPaths::kHost;
  report.host_facts = host.StartFacts();
  if (report.acting) host.NoteUser(report.host_facts, report.acting->uid);
  if (report.refusal) host.NoteRefusal(report.host_facts, *report.refusal);
  Diagnose(report, host);
  if (report.host_paths) NoteJamLines(report);
  NoteWarnings(report, host);
  if (!report.used.taken.empty()) report.waiting = TagsWaiting(host, report);
  NoteLaterDrives(report, host);
  return report;
}

}  // namespace

CheckReport CheckBoard(std::vector<std::string> environment, ReportWriter* writer,
                       platform::ActAs act_as, const HostDecorator& decorate) {
  if (UnknownSettings(environment).empty()) {
    CheckReport report = RunCheck(std::move(environment), writer, act_as, decorate);
    if (writer) writer->Tail(report);
    return report;
  }
  // The run stops on a setting it does not understand before it reads the board; the
  // board is still described, as a run with the settings' defaults would find it.
  std::vector<std::string> defaults;
  for (const UnknownSetting& setting : UnknownSettings(environment)) {
    defaults.push_back(std::string(setting.variable) + "=" + std::string(setting.default_value));
  }
  CheckReport report = RunCheck(environment, nullptr, act_as, decorate);
  // The first entry of a name is the one a run reads.
  defaults.insert(defaults.end(), environment.begin(), environment.end());
  CheckReport described = RunCheck(std::move(defaults), nullptr, act_as, decorate);
  const std::optional<RunStep> step = report.used.step;
  report.used = std::move(described.used);
  report.used.step = step;
  report.used.jam_paths = std::nullopt;
  report.used.taken.clear();
  report.used.taken_kept = false;
  report.home_variable = std::move(described.home_variable);
  report.home_directory = std::move(described.home_directory);
  report.drives = std::move(described.drives);
  report.drives_in_head = report.drives.size();
  report.export_directory = std::move(described.export_directory);
  report.areas = std::move(described.areas);
  report.tags = std::move(described.tags);
  report.tag_count = described.tag_count;
  report.matched_tags = described.matched_tags;
  report.matches = described.matches;
  report.acting = std::move(described.acting);
  for (Warning& warning : described.warnings) report.warnings.push_back(std::move(warning));
  if (writer) {
    writer->Head(report);
    for (const TossTag& tag : report.tags) writer->Tag(report, tag);
    writer->Tail(report);
  }
  return report;
}

}  // namespace truvo::check
