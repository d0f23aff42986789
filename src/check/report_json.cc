#include <cstdio>

#include "check/report_format.h"
#include "export/error_trap.h"

namespace truvo::check {
namespace {

std::string Json(std::string_view bytes) {
  std::string json = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      json += static_cast<char>(c);
    } else {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      json += escape;
    }
  }
  return json + "\"";
}

std::string Json(const std::optional<NamedPath>& named) {
  if (!named) return "null";
  return "{\"name\": " + Json(named->name) +
         ", \"path\": " + (named->path ? Json(*named->path) : "null") + "}";
}

// `items` joined as a JSON array, each made by `one`.
template <typename List, typename One>
std::string Array(const List& items, One one) {
  std::string json = "[";
  for (const auto& item : items) {
    if (json.size() > 1) json += ", ";
    json += one(item);
  }
  return json + "]";
}

std::string Strings(const std::vector<std::string>& texts) {
  return Array(texts, [](const std::string& text) { return Json(text); });
}

}  // namespace

std::string JsonReport(const CheckReport& report, bool verbose) {
  const RunOutcome& outcome = report.outcome;
  std::string json = "{\n";
  auto field = [&json](std::string_view name, const std::string& value) {
    if (json.size() > 2) json += ",\n";
    json += "  \"" + std::string(name) + "\": " + value;
  };
  field("result", outcome.failed ? "\"fail\"" : "\"ok\"");
  field("environment", report.home_entry.empty() ? "null" : Json(report.home_entry));
  field("home_directory", Json(report.home_directory));
  field("drives", Strings(report.drive_entries));
  field("export_directory", Json(report.export_directory));
  field("area_records", std::to_string(outcome.area_records));
  field("jam_areas", std::to_string(report.areas.size()));
  if (verbose) {
    field("areas", Array(report.areas, [](const Area& area) {
            return "{\"number\": " + std::to_string(area.number) +
                   ", \"echo_tag\": " + Json(area.echo_tag) +
                   ", \"base_path\": " + Json(area.base_path) + "}";
          }));
  }
  field("tags", Array(report.tags, [&report](const TossTag& tag) {
          return "{\"tag\": " + Json(tag.tag) + ", \"base_paths\": " +
                 Array(tag.areas,
                       [&report](std::uint32_t n) { return Json(report.areas[n - 1].base_path); }) +
                 "}";
        }));
  field("changes", Array(report.changes, [](const platform::ReadOnlyHost::Change& change) {
          return "{\"action\": " + Json(ActionName(change.kind)) +
                 ", \"name\": " + Json(change.name) + ", \"path\": " + Json(change.path) +
                 ", \"kept\": " + std::to_string(change.kept) +
                 ", \"bytes\": " + Json(change.bytes) + "}";
        }));
  if (report.host_paths) field("jam_lines", Strings(report.jam_lines));
  field("warnings", Strings(report.warnings));
  field("screen", Strings(report.screen));
  field("system_log", Strings(report.system_log));
  if (!outcome.failed) {
    field("error", "null");
  } else {
    field("error",
          "{\"number\": " + std::to_string(outcome.error_number) + ", \"meaning\": " +
              Json(ErrorMeaning(outcome.error_number)) + ", \"about\": " + Json(outcome.subject) +
              ", \"file\": " + Json(outcome.file) + ", \"step\": " + Json(outcome.step) +
              ", \"location\": " + std::to_string(outcome.location) + ", \"refused\": " +
              (report.refusal ? "{\"path\": " + Json(report.refusal->path) +
                                    ", \"owner\": " + std::to_string(report.refusal->owner) +
                                    ", \"why\": " + Json(report.refusal->why) + "}"
                              : std::string("null")) +
              "}");
  }
  return json + "\n}\n";
}

}  // namespace truvo::check
