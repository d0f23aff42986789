#include "check/check_report.h"

#include <algorithm>

#include "check/diagnosis.h"
#include "check/report_format.h"
#include "check/warnings.h"
#include "export/area_table.h"
#include "export/echo_toss_export.h"
#include "export/home_directory.h"
#include "export/jam_lines.h"
#include "export/run_driver.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"

namespace truvo::check {
namespace {

NamedPath Named(const ReadOnlyHost& host, std::string_view name) {
  NamedPath named{std::string(name), std::nullopt};
  try {
    const platform::ResolvedName resolved = host.Resolve(name);
    named.path = resolved.path;
    named.exists = resolved.exists;
  } catch (const RunError&) {
    // The run says why; the name stays unresolved here.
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
  if (!used.export_directory.empty()) {
    report.export_directory = Named(host, used.export_directory);
    note_drive(used.export_directory);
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
    if (listed_) report_.tags.push_back({std::string(tag), {}});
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
    if (listed_) report_.tags.back().areas.push_back(area - 1);
  }
  // The run is over.
  void Finish() {
    GivePending();
    if (!head_given_) Head();
  }

 private:
  void Head() {
    DescribeBoard(report_, host_);
    report_.acting = platform::ActingAs();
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

// The lines of what the run would write to echomail.jam.
void NoteJamLines(CheckReport& report) {
  const std::string name = report.used.export_directory + std::string(kJamListName);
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

Step StepOf(const RunUse& used) {
  if (!used.step) return {"other", ""};
  switch (*used.step) {
    case RunStep::kReadingExitSetting:
      return {"other", "reading TRUVO_EXIT"};
    case RunStep::kReadingJamPaths:
      return {"other", "reading TRUVO_PATHS"};
    case RunStep::kFindingHomeDirectory:
      return {"home-directory", "finding the home directory (PROBOARD, PB)"};
    case RunStep::kTakingLock:
      // What fails there is the home directory (or its drive): the lock is only tried.
      return {"home-directory", "opening the home directory to take the board's lock"};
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
  return {"other", ""};
}

CheckReport CheckBoard(std::vector<std::string> environment, ReportWriter* writer) {
  CheckReport report;
  ReadOnlyHost host(std::move(environment));
  Recorder recorder(report, host, writer);
  report.outcome = RunTruvo(host, &recorder);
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
  Diagnose(report, host);
  if (report.host_paths) NoteJamLines(report);
  NoteWarnings(report, host);
  if (writer) writer->Tail(report);
  return report;
}

}  // namespace truvo::check
