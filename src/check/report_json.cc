#include <cstdio>

#include "check/report_format.h"
#include "export/error_trap.h"
#include "platform/dos/printable.h"

namespace truvo::check {
namespace {

std::string Json(std::string_view bytes) {
  std::string json = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (platform::IsPrintableAscii(c)) {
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
         ", \"path\": " + (named->path ? Json(*named->path) : "null") +
         ", \"exists\": " + (named->exists ? "true" : "false") + "}";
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

namespace {

std::string JsonOrNull(const std::optional<std::string>& text) {
  return text ? Json(*text) : "null";
}

std::string Number(std::uint64_t n) { return std::to_string(n); }

std::string JsonDiagnosis(const std::optional<Diagnosis>& d) {
  if (!d) return "null";
  return "{\"looked_for\": " + Json(d->looked_for) +
         ", \"host_path\": " + JsonOrNull(d->host_path) +
         ", \"at\": " + (d->missing.empty() ? "null" : Json(d->missing)) +
         ", \"problem\": " + Json(d->problem) + ", \"fix\": " + Json(d->fix) + "}";
}

}  // namespace

namespace {

class JsonText : public ReportWriter {
 public:
  JsonText(ReportOutput out, bool verbose) : out_(std::move(out)), verbose_(verbose) {}

  void Head(const CheckReport& report) override {
    field("format", Number(kJsonFormat));
    field("environment", !report.home_variable
                             ? "null"
                             : "{\"variable\": " + Json(report.home_variable->variable) +
                                   ", \"value\": " + JsonOrNull(report.home_variable->value) + "}");
    field("home_directory", Json(report.home_directory));
    field("drives", Array(report.drives, [](const Drive& drive) {
            return "{\"drive\": " + Json(std::string(1, drive.letter)) +
                   ", \"variable\": " + Json(drive.variable) +
                   ", \"value\": " + JsonOrNull(drive.value) + "}";
          }));
    field("export_directory", Json(report.export_directory));
    field("area_records", Number(report.used.area_records));
    field("jam_areas", Number(report.areas.size()));
    if (verbose_) {
      field("areas", Array(report.areas, [](const Area& area) {
              return "{\"number\": " + Number(area.number) +
                     ", \"echo_tag\": " + Json(area.echo_tag) +
                     ", \"base_path\": " + Json(area.base_path) + "}";
            }));
    }
    field("tags", "[");
    Flush();
  }

  void Tag(const CheckReport& report, const TossTag& tag) override {
    text_ += tags_ == 0 ? "\n    " : ",\n    ";
    ++tags_;
    text_ +=
        "{\"tag\": " + Json(tag.tag) + ", \"areas\": " +
        Array(tag.areas, [&report](std::uint32_t i) { return Number(report.areas[i].number); }) +
        ", \"base_paths\": " +
        Array(tag.areas, [&report](std::uint32_t i) { return Json(report.areas[i].base_path); }) +
        "}";
    Flush();
  }

  void Tail(const CheckReport& report) override {
    const RunOutcome& outcome = report.outcome;
    text_ += tags_ == 0 ? "]" : "\n  ]";
    field("tag_count", Number(report.tag_count));
    field("matched_tags", Number(report.matched_tags));
    field("tags_not_listed", Number(report.tag_count - report.tags.size()));
    field("changes", Array(report.changes, [](const ReadOnlyHost::Change& change) {
            return "{\"action\": " + Json(ActionName(change.kind)) +
                   ", \"name\": " + Json(change.name) + ", \"path\": " + Json(change.path) +
                   ", \"kept\": " + Number(change.kept) + ", \"size\": " + Number(change.Size()) +
                   ", \"bytes\": " + Json(change.bytes) +
                   ", \"complete\": " + (change.dropped == 0 ? "true" : "false") +
                   (change.kind == ReadOnlyHost::Change::Kind::kRename
                        ? ", \"to\": " + Json(change.new_path)
                        : "") +
                   "}";
          }));
    field("left_over", report.used.taken.empty()
                           ? "null"
                           : "{\"file\": " + Json(report.used.taken) + ", \"kept\": " +
                                 (report.used.taken_kept ? "true" : "false") + "}");
    if (report.host_paths) field("jam_lines", Strings(report.jam_lines));
    field("warnings", Strings(report.warnings));
    field("screen", Strings(report.screen));
    field("screen_rows_not_listed", Number(report.screen_rows_not_listed));
    field("system_log", Array(report.system_log, [](const platform::SystemLogLine& line) {
            return std::string("{\"priority\": ") +
                   (line.priority == platform::LogPriority::kInfo ? "\"info\"" : "\"error\"") +
                   ", \"text\": " + Json(line.text) + "}";
          }));
    field("result", !outcome.failed          ? "\"ok\""
                    : outcome.nothing_tossed ? "\"nothing-tossed\""
                                             : "\"fail\"");
    if (!outcome.failed || outcome.nothing_tossed) {
      field("error", "null");
    } else {
      const bool not_set = outcome.error_number == ErrorNumber::kNone;
      field(
          "error",
          "{\"number\": " + (not_set ? std::string("null") : Number(Value(outcome.error_number))) +
              ", \"meaning\": " + Json(ErrorMeaning(outcome.error_number)) +
              ", \"about\": " + (outcome.subject.empty() ? "null" : Json(outcome.subject)) +
              ", \"file\": " + (outcome.file.empty() ? "null" : Json(outcome.file)) +
              ", \"step\": " + Json(StepOf(report.used).key) + ", \"refused\": " +
              (report.refusal ? "{\"path\": " + Json(report.refusal->path) +
                                    ", \"owner\": " + Number(report.refusal->owner) +
                                    ", \"why\": " + Json(report.refusal->why) + "}"
                              : std::string("null")) +
              ", \"diagnosis\": " + JsonDiagnosis(report.diagnosis) + "}");
    }
    text_ += "\n}\n";
    Flush();
  }

 private:
  void field(std::string_view name, const std::string& value) {
    text_ += fields_++ == 0 ? "{\n" : ",\n";
    text_ += "  \"" + std::string(name) + "\": " + value;
  }
  void Flush() {
    out_(text_);
    text_.clear();
  }

  ReportOutput out_;
  bool verbose_;
  std::string text_;
  int fields_ = 0;
  std::uint64_t tags_ = 0;
};

}  // namespace

std::unique_ptr<ReportWriter> JsonWriter(ReportOutput out, bool verbose) {
  return std::make_unique<JsonText>(std::move(out), verbose);
}

}  // namespace truvo::check
