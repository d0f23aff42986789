#include "check/check_report.h"

#include <algorithm>

#include "export/area_table.h"
#include "export/home_directory.h"
#include "export/jam_lines.h"
#include "export/run_driver.h"
#include "platform/names.h"
#include "platform/run_error.h"

namespace truvo::check {
namespace {

class Recorder : public RunObserver {
 public:
  explicit Recorder(CheckReport& report) : report_(report) {}
  void AreasRead(const AreaTable& table) override {
    for (std::uint32_t n = 1; n <= table.AreaCount(); ++n) {
      report_.areas.push_back({n, std::string(table.EchoTag(n)), std::string(table.BasePath(n))});
    }
  }
  void TagExported(std::string_view tag) override {
    report_.tags.push_back({std::string(tag), {}});
  }
  void AreaMatched(std::uint32_t area) override { report_.tags.back().areas.push_back(area); }

 private:
  CheckReport& report_;
};

NamedPath Named(const platform::ReadOnlyHost& host, std::string_view name) {
  NamedPath named{std::string(name), std::nullopt};
  try {
    named.path = host.Resolve(name).path;
  } catch (const RunError&) {
    // The run says why; the name stays unresolved here.
  }
  return named;
}

// The lines of what the run would write to echomail.jam, and warnings about them.
void NoteJamLines(CheckReport& report) {
  const std::string name = report.outcome.export_directory + "echomail.jam";
  for (const auto& change : report.changes) {
    if (change.name != name) continue;
    std::string_view bytes = change.bytes;
    for (std::size_t end; (end = bytes.find("\r\n")) != bytes.npos; bytes.remove_prefix(end + 2)) {
      report.jam_lines.emplace_back(bytes.substr(0, end));
    }
  }
  for (const std::string& line : report.jam_lines) {
    if (line.size() > kScannerPathLimit) {
      report.warnings.push_back("host path of " + std::to_string(line.size()) +
                                " bytes, longer than CrashMail II's " +
                                std::to_string(kScannerPathLimit) + ": " + line);
    }
  }
}

}  // namespace

CheckReport CheckBoard(std::vector<std::string> environment) {
  CheckReport report;
  platform::ReadOnlyHost host(environment);
  Recorder recorder(report);
  report.outcome = RunTruvo(host, &recorder);
  const RunOutcome& outcome = report.outcome;
  if (!outcome.home_variable.empty()) {
    try {
      report.home_entry =
          outcome.home_variable + "=" + EnvironmentValue(environment, outcome.home_variable);
    } catch (const RunError&) {
      report.home_entry = outcome.home_variable + "=(too long)";
    }
  }
  // The drive variable a name goes through, once each.
  auto note_drive = [&](std::string_view name) {
    const char drive = platform::DriveOf(name);
    if (drive == 0) return;
    const std::string variable = std::string("DOSDRIVE_") + drive;
    std::string entry =
        variable + "=" + platform::LookupEntry(environment, variable).value_or("(not set)");
    auto& entries = report.drive_entries;
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
      entries.push_back(std::move(entry));
    }
  };
  if (!outcome.home_directory.empty()) {
    report.home_directory = Named(host, outcome.home_directory);
    note_drive(outcome.home_directory);
  }
  if (!outcome.export_directory.empty()) {
    report.export_directory = Named(host, outcome.export_directory);
    note_drive(outcome.export_directory);
  }
  if (outcome.failed && outcome.error_number == 75) report.refusal = host.LastRefusal();
  report.changes = host.Changes();
  report.screen = host.ScreenRows();
  if (!report.screen.empty() && report.screen.back().empty()) report.screen.pop_back();
  report.system_log = host.SystemLogLines();
  try {
    report.host_paths = ReadJamPaths(environment) == JamPaths::kHost;
  } catch (const RunError&) {
    // The run says why.
  }
  if (report.host_paths) NoteJamLines(report);
  return report;
}

}  // namespace truvo::check
