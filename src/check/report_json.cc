/*
 * Turns a check's report into one JSON object, handed out in pieces while the run goes on. Head
 * opens the object and its "tags" array, Tag adds one element per call, and Tail closes the array
 * and writes the remaining members and the result, so the calls must come in that order and the
 * pieces make the object only when joined. The nesting lives in one JsonOut that the three calls
 * share. The helper functions write single members or values from the report, and a part that is
 * missing becomes null or an empty array in nearly the same shape.
 */
#include "check/json_writer.h"
#include "check/report_format.h"
#include "check/warnings.h"
#include "platform/dos/error_number.h"

namespace truvo::check {
namespace {

using Layout = JsonOut::Layout;

// Writes a value without its key, so the caller must have called Key just before, as Head does for
// both directories. Null means the report has no such directory; an object with "exists" false
// names one that was not found.
void NamedPathValue(JsonOut& json, const std::optional<NamedPath>& named) {
  if (!named) return json.Null();
  json.BeginObject();
  json.Member("name", named->name);
  json.Member("path", named->path);
  json.Member("exists", named->exists);
  json.EndObject();
}

// The board's lock file and its holder: "held" true when another program holds it now,
// "holder" its process when the system names it.
void LockMember(JsonOut& json, const CheckReport& report) {
  json.Key("lock");
  // The key is already written, so an early return must still supply a value: Null does that and
  // keeps the object well formed. The other members that can be missing work the same way.
  if (!report.lock) return json.Null();
  const CheckingHost::LockCheck& lock = *report.lock;
  json.BeginObject();
  json.Member("name", lock.name);
  json.Member("path", lock.path);
  json.Member("exists", lock.exists);
  json.Member("held", lock.held.has_value());
  json.Key("holder");
  // A held lock may come without a usable process id: zero or less gives a null holder while
  // "held" stays true. The test also keeps a negative id from turning into a huge number in the
  // unsigned cast.
  if (lock.held && lock.held->process > 0) {
    json.Number(static_cast<std::uint64_t>(lock.held->process));
  } else {
    json.Null();
  }
  json.EndObject();
}

void StringArray(JsonOut& json, const std::vector<std::string>& texts) {
  json.BeginArray();
  for (const std::string& text : texts) json.String(text);
  json.EndArray();
}

void EnvironmentMember(JsonOut& json, const CheckReport& report) {
  json.Key("environment");
  if (!report.home_variable) return json.Null();
  json.BeginObject();
  json.Member("variable", report.home_variable->variable);
  json.Member("value", report.home_variable->value);
  json.EndObject();
}

// Writes all drives into one array at the end of the report; the text report splits the same
// vector at drives_in_head.
void DrivesMember(JsonOut& json, const CheckReport& report) {
  json.Key("drives");
  json.BeginArray();
  for (const Drive& drive : report.drives) {
    json.BeginObject();
    json.Member("drive", std::string(1, drive.letter));
    json.Member("variable", drive.variable);
    json.Member("value", drive.value);
    json.EndObject();
  }
  json.EndArray();
}

// A tag, its first matches (area numbers and base paths) and the count of all.
void TagValue(JsonOut& json, const CheckReport& report, const TossTag& tag) {
  json.BeginObject();
  json.Member("tag", tag.tag);
  json.Key("areas");
  json.BeginArray();
  // The entries of tag.areas are indices into report.areas, so that vector must keep its order
  // once tags refer to it. Both arrays follow the same indices: with tag.areas {2, 5}, the first
  // entry of "areas" and of "base_paths" both describe report.areas[2]. "match_count" can be
  // larger than either array's length.
  for (std::uint32_t i : tag.areas) json.Number(report.areas[i].number);
  json.EndArray();
  json.Key("base_paths");
  json.BeginArray();
  for (std::uint32_t i : tag.areas) json.String(report.areas[i].base_path);
  json.EndArray();
  json.Member("match_count", tag.match_count);
  json.EndObject();
}

// With a leftover, the tags that echotoss.log holds for the run after this one.
void WaitingMember(JsonOut& json, const CheckReport& report) {
  json.Key("waiting");
  if (!report.waiting) return json.Null();
  const WaitingTags& waiting = *report.waiting;
  json.BeginObject();
  json.Member("file", waiting.file);
  json.Key("tags");
  json.BeginArray();
  for (const TossTag& tag : waiting.tags) TagValue(json, report, tag);
  json.EndArray();
  json.Member("tag_count", waiting.tag_count);
  json.Member("matched_tags", waiting.matched_tags);
  // Tags beyond the kept ones are only counted: 1200 counted with 1000 kept gives 200. The
  // subtraction is unsigned, so tag_count must not be below tags.size().
  json.Member("tags_not_listed", waiting.tag_count - waiting.tags.size());
  json.EndObject();
}

void AreasMember(JsonOut& json, const CheckReport& report) {
  json.Key("areas");
  json.BeginArray();
  for (const Area& area : report.areas) {
    json.BeginObject();
    json.Member("number", area.number);
    json.Member("echo_tag", area.echo_tag);
    json.Member("base_path", area.base_path);
    json.EndObject();
  }
  json.EndArray();
}

void ChangesMember(JsonOut& json, const CheckReport& report) {
  json.Key("changes");
  json.BeginArray();
  for (const ReadOnlyHost::Change& change : report.changes) {
    json.BeginObject();
    json.Member("action", ActionName(change.kind));
    json.Member("name", change.name);
    json.Member("path", change.path);
    json.Member("kept", change.content.Kept());
    json.Member("size", change.content.WrittenSize());
    json.Member("bytes", change.content.Bytes());
    json.Member("complete", change.content.Complete());
    // Other actions have no target, so "to" is left out for them rather than set to null.
    if (change.kind == ReadOnlyHost::Change::Kind::kRename) json.Member("to", change.new_path);
    json.EndObject();
  }
  json.EndArray();
}

void LeftOverMember(JsonOut& json, const RunUse& used) {
  json.Key("left_over");
  // An empty name stands for no leftover having been taken.
  if (used.taken.empty()) return json.Null();
  json.BeginObject();
  json.Member("file", used.taken);
  json.Member("kept", used.taken_kept);
  json.EndObject();
}

void WarningsMember(JsonOut& json, const CheckReport& report) {
  json.Key("warnings");
  json.BeginArray();
  for (const Warning& warning : report.warnings) {
    json.BeginObject();
    json.Member("warning", WarningKey(warning.kind));
    json.Member("path", warning.path);
    json.Member("text", warning.text);
    json.EndObject();
  }
  json.EndArray();
}

void SystemLogMember(JsonOut& json, const CheckReport& report) {
  json.Key("system_log");
  json.BeginArray();
  for (const platform::SystemLogLine& line : report.system_log) {
    json.BeginObject();
    // A priority other than info and warning is written as "err".
    json.Member("priority", line.priority == platform::LogPriority::kInfo      ? "info"
                            : line.priority == platform::LogPriority::kWarning ? "warning"
                                                                               : "err");
    json.Member("text", line.text);
    json.EndObject();
  }
  json.EndArray();
}

void RefusedMember(JsonOut& json, const CheckReport& report) {
  json.Key("refused");
  if (!report.refusal) return json.Null();
  json.BeginObject();
  json.Member("path", report.refusal->path);
  json.Member("owner", static_cast<std::uint64_t>(report.refusal->owner));
  json.Member("owner_name", report.host_facts.UserName(report.refusal->owner));
  const platform::PathFacts& facts = report.host_facts.Place(report.refusal->path);
  json.Key("points_to");
  // The facts noted for the refused path decide this value: the target for a symbolic link, null
  // for anything else.
  if (facts.link) {
    json.String(facts.link_target);
  } else {
    json.Null();
  }
  json.Member("why", report.refusal->why);
  json.EndObject();
}

// The board's owner a check by root acts as: null when it acts as the user it was run as.
void ActsAsMember(JsonOut& json, const CheckReport& report) {
  json.Key("acts_as");
  if (!report.acting) return json.Null();
  json.BeginObject();
  json.Member("uid", static_cast<std::uint64_t>(report.acting->uid));
  json.Key("name");
  // The name is empty for a user without a password entry and then becomes null; "uid" still
  // identifies the user.
  json.NonEmptyOrNull(report.acting->name);
  json.Member("owner_of", report.acting->owner_of);
  json.EndObject();
}

void DiagnosisMember(JsonOut& json, const std::optional<Diagnosis>& d) {
  json.Key("diagnosis");
  if (!d) return json.Null();
  json.BeginObject();
  json.Member("looked_for", d->looked_for);
  json.Member("host_path", d->host_path);
  // The text report prints this same field as "At". For a refused link or file it is the refused
  // path, as "host_path" is.
  json.Key("at");
  json.NonEmptyOrNull(d->missing);
  json.Member("problem", d->problem);
  json.Member("fix", d->fix);
  json.EndObject();
}

void ResultMembers(JsonOut& json, const CheckReport& report) {
  const RunOutcome& outcome = report.outcome;
  json.Member("result", !outcome.failed          ? "ok"
                        : outcome.nothing_tossed ? "nothing-tossed"
                                                 : "fail");
  json.Key("error");
  // A run with nothing to toss has `failed` set too, yet gets a null "error" like a run that
  // succeeds. A script has to read "result" to tell the two apart.
  if (!outcome.failed || outcome.nothing_tossed) return json.Null();
  json.BeginObject();
  json.Key("number");
  // This outcome is reported without a number; the text report likewise gives its meaning alone.
  if (outcome.error_number == ErrorNumber::kHomeNotSet) {
    json.Null();
  } else {
    json.Number(Value(outcome.error_number));
  }
  json.Member("meaning", ErrorMeaning(outcome.error_number));
  json.Key("about");
  json.NonEmptyOrNull(outcome.subject);
  json.Key("file");
  json.NonEmptyOrNull(outcome.file);
  json.Member("step", StepOf(report.used).key);
  // Both members go inside the "error" object, so they are absent, not null, when "error" itself
  // is null.
  RefusedMember(json, report);
  DiagnosisMember(json, report.diagnosis);
  json.EndObject();
}

// The report as one object whose members stand one per line, its tags one per line.
class JsonText : public ReportWriter {
 public:
  JsonText(ReportOutput out, bool verbose) : out_(std::move(out)), verbose_(verbose) {}

  void Head(const CheckReport& report) override {
    json_.BeginObject(Layout::kOnePerLine);
    json_.Member("format", static_cast<std::uint64_t>(kJsonFormat));
    EnvironmentMember(json_, report);
    json_.Key("home_directory");
    NamedPathValue(json_, report.home_directory);
    ActsAsMember(json_, report);
    json_.Key("export_directory");
    NamedPathValue(json_, report.export_directory);
    LockMember(json_, report);
    json_.Member("area_records", report.used.area_records);
    json_.Member("jam_areas", report.areas.size());
    if (verbose_) AreasMember(json_, report);
    json_.Key("tags");
    // The array is left open on purpose, so that the tags that follow become its elements. Tail is
    // therefore needed even when no Tag call came.
    json_.BeginArray(Layout::kOnePerLine);
    out_(json_.Take());
  }

  void Tag(const CheckReport& report, const TossTag& tag) override {
    TagValue(json_, report, tag);
    out_(json_.Take());
  }

  void Tail(const CheckReport& report) override {
    // Closes the array Head opened; the members below belong to the outer object again.
    json_.EndArray();
    json_.Member("tag_count", report.tag_count);
    json_.Member("matched_tags", report.matched_tags);
    json_.Member("tags_not_listed", report.tag_count - report.tags.size());
    WaitingMember(json_, report);
    DrivesMember(json_, report);
    ChangesMember(json_, report);
    LeftOverMember(json_, report.used);
    // Without host paths the key is left out altogether, unlike the members that turn null.
    if (report.host_paths) {
      json_.Key("jam_lines");
      StringArray(json_, report.jam_lines);
    }
    WarningsMember(json_, report);
    json_.Key("screen");
    StringArray(json_, report.screen);
    json_.Member("screen_rows_not_listed", report.screen_rows_not_listed);
    SystemLogMember(json_, report);
    ResultMembers(json_, report);
    json_.EndObject();
    out_(json_.Take());
  }

 private:
  ReportOutput out_;
  bool verbose_;
  // Remembers the open object and array between calls, while Take passes on the text gathered so
  // far. One instance therefore serves a single report.
  JsonOut json_;
};

}  // namespace

std::unique_ptr<ReportWriter> JsonWriter(ReportOutput out, bool verbose) {
  return std::make_unique<JsonText>(std::move(out), verbose);
}

}  // namespace truvo::check
