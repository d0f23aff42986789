#include "check/report_format.h"
#include "export/error_trap.h"
#include "platform/printable.h"

namespace truvo::check {
namespace {

std::string Shown(std::string_view bytes) { return platform::Printable(bytes); }

std::string Shown(const NamedPath& named) {
  return Shown(named.name) + "  =  " + (named.path ? Shown(*named.path) : "(no such path)");
}

std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::size_t LineCount(std::string_view bytes) {
  std::size_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  return lines;
}

void Row(std::string& out, std::string_view label, std::string_view text) {
  out += label;
  out.append(label.size() < 16 ? 16 - label.size() : 1, ' ');
  out += text;
  out += '\n';
}

}  // namespace

std::string_view ActionName(platform::ReadOnlyHost::Change::Kind kind) {
  using Kind = platform::ReadOnlyHost::Change::Kind;
  switch (kind) {
    case Kind::kCreate:
      return "create";
    case Kind::kReplace:
      return "replace";
    case Kind::kAppend:
      return "append";
    case Kind::kDelete:
      return "delete";
  }
  return "";
}

std::string TextReport(const CheckReport& report, bool verbose) {
  const RunOutcome& outcome = report.outcome;
  std::string out = "What a run of truvo would do now (nothing has been changed):\n\n";
  Row(out, "Environment",
      report.home_entry.empty() ? "PROBOARD and PB not set" : Shown(report.home_entry));
  if (report.home_directory) Row(out, "Home directory", Shown(*report.home_directory));
  for (const std::string& entry : report.drive_entries) Row(out, "Drive", Shown(entry));
  if (report.export_directory) Row(out, "Export to", Shown(*report.export_directory));
  if (outcome.area_records != 0 || !report.areas.empty()) {
    Row(out, "messages.pb",
        Count(outcome.area_records, "record", "records") + ", " +
            Count(report.areas.size(), "JAM area", "JAM areas"));
  }
  if (verbose) {
    for (const Area& area : report.areas) {
      out += "  " + std::to_string(area.number) + "  " + Shown(area.echo_tag) + "  " +
             Shown(area.base_path) + "\n";
    }
  }
  if (!report.tags.empty()) {
    std::size_t matched = 0;
    for (const TossTag& tag : report.tags) matched += !tag.areas.empty();
    Row(out, "echotoss.log",
        Count(report.tags.size(), "tag", "tags") + ", " + std::to_string(matched) + " matched");
    for (const TossTag& tag : report.tags) {
      out += "  " + Shown(tag.tag);
      if (tag.areas.empty()) out += "  (no JAM area)";
      for (std::uint32_t n : tag.areas) out += "  ->  " + Shown(report.areas[n - 1].base_path);
      out += '\n';
    }
  }
  if (report.host_paths) {
    Row(out, "echomail.jam",
        Count(report.jam_lines.size(), "host path", "host paths") + " (TRUVO_PATHS=host)");
    for (const std::string& line : report.jam_lines) out += "  " + Shown(line) + "\n";
  }
  for (const std::string& warning : report.warnings) Row(out, "Warning", Shown(warning));
  out += "\nFiles the run would change:\n";
  if (report.changes.empty()) out += "  none\n";
  for (const auto& change : report.changes) {
    std::string what(ActionName(change.kind));
    what.append(8 - what.size(), ' ');
    what += Shown(change.name);
    if (change.kind != platform::ReadOnlyHost::Change::Kind::kDelete) {
      what += "  (" + Count(change.bytes.size(), "byte", "bytes") + ", " +
              Count(LineCount(change.bytes), "line", "lines") + ")";
    }
    out += "  " + what + "\n";
  }
  if (!report.screen.empty()) {
    out += "\nOn the screen:\n";
    for (const std::string& row : report.screen) out += "  " + Shown(row) + "\n";
  }
  out += "\n";
  if (!outcome.failed) {
    Row(out, "Result", "the run would succeed");
    return out;
  }
  if (outcome.error_number == 0) {
    Row(out, "Result", "the run would stop: " + std::string(ErrorMeaning(0)));
  } else {
    Row(out, "Result",
        "the run would stop on error " + std::to_string(outcome.error_number) + " (" +
            std::string(ErrorMeaning(outcome.error_number)) + ")");
    if (!outcome.subject.empty()) Row(out, "About", Shown(outcome.subject));
    if (!outcome.file.empty()) Row(out, "File", Shown(outcome.file));
    if (report.refusal) {
      Row(out, "Refused",
          Shown(report.refusal->path) + " (owner uid " + std::to_string(report.refusal->owner) +
              "): " + report.refusal->why);
    }
  }
  Row(out, "While", outcome.step);
  for (const std::string& line : report.system_log) Row(out, "System log", "truvo: " + Shown(line));
  return out;
}

}  // namespace truvo::check
