/*
 * Lays a check's report out as rows of a label and a text for reading on a terminal. Head writes
 * the setting of the run, Tag one line per tag, and Tail the counts, the changes, the screen and
 * the result; each builds a string with the row helpers and hands it to the output in one call.
 * Head must come first and Tail last, because Tail goes on with the drives where Head stopped and
 * needs to know whether a Tag call has written the heading. Lists that were cut short end in a
 * count of what was left out.
 */
#include <algorithm>

#include "check/refusal_diagnosis.h"
#include "check/report_format.h"
#include "platform/dos/error_number.h"
#include "platform/dos/printable.h"

namespace truvo::check {
namespace {

// The result can be longer than the input, since one byte may become \xNN, so column widths have
// to be measured on what this returns.
std::string Shown(std::string_view bytes) { return platform::Printable(bytes); }

// Tells two failures apart: a name that gives no host path at all, and a path that is known but
// has nothing there.
std::string Shown(const NamedPath& named) {
  if (!named.path) return Shown(named.name) + "  =  (no such path)";
  return Shown(named.name) + "  =  " + Shown(*named.path) + (named.exists ? "" : "  (missing)");
}

std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Texts start after 16 columns, which leaves 64 for the words of a wrapped row.
constexpr std::size_t kLabelWidth = 16;
constexpr std::size_t kLineWidth = 80;

// Pads the label to the text column: "Drive" gets 11 blanks, "Home directory" 2. A label of 16 or
// more characters still gets one blank, so it never runs into its text. An empty label gives 16
// blanks, which is how continuation rows line up.
void Row(std::string& out, std::string_view label, std::string_view text) {
  out += label;
  out.append(label.size() < kLabelWidth ? kLabelWidth - label.size() : 1, ' ');
  out += text;
  out += '\n';
}

// A row whose words go on under the text, within 80 columns where the words allow.
void WrappedRow(std::string& out, std::string_view label, std::string_view text) {
  std::string line;
  auto flush = [&] {
    // Only the first row carries the label; clearing it makes the later rows indent under the
    // text.
    Row(out, label, line);
    label = "";
    line.clear();
  };
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    // Counts the label column, the line so far, a blank and the new word. With 60 characters on
    // the line, a word of 3 makes 16 + 60 + 1 + 3 = 80 and stays; a word of 4 starts a new row. A
    // word too long for a row of its own is not cut but runs past column 80.
    if (!line.empty() && kLabelWidth + line.size() + 1 + word.size() > kLineWidth) flush();
    if (!line.empty()) line += ' ';
    line += word;
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  }
  // A label with an empty text still gets its row. Once a row has been written the label is empty,
  // so an empty rest adds nothing.
  if (!line.empty() || !label.empty()) flush();
}

}  // namespace

std::string_view ActionName(ReadOnlyHost::Change::Kind kind) {
  using Kind = ReadOnlyHost::Change::Kind;
  // There is no default case, so a compiler that checks switches can point out a new kind without
  // a name here. Both report formats use these words, and scripts see them as "action".
  switch (kind) {
    case Kind::kCreate:
      return "create";
    case Kind::kReplace:
      return "replace";
    case Kind::kAppend:
      return "append";
    case Kind::kDelete:
      return "delete";
    case Kind::kRename:
      return "rename";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

namespace {

// Every JAM area, by the board's area number, in aligned columns.
void AreaTableRows(std::string& out, const std::vector<Area>& areas) {
  // The starting widths are the lengths of the titles "Area" and "Echo tag". As the widths only
  // grow from there, the subtractions in `row` cannot go below zero.
  std::size_t number_width = 4, tag_width = 8;
  for (const Area& area : areas) {
    number_width = std::max(number_width, std::to_string(area.number).size());
    tag_width = std::max(tag_width, Shown(area.echo_tag).size());
  }
  // Numbers are aligned right and tags left. Blanks left at the end by an empty path are trimmed;
  // the trimming stops within the row, since its first column is never empty.
  auto row = [&](std::string number, std::string tag, std::string path) {
    out += "  " + std::string(number_width - number.size(), ' ') + number + "  " + tag;
    out.append(tag_width - tag.size(), ' ');
    out += "  " + path;
    while (out.back() == ' ') out.pop_back();
    out += '\n';
  };
  row("Area", "Echo tag", "Base path");
  for (const Area& area : areas) {
    row(std::to_string(area.number), Shown(area.echo_tag), Shown(area.base_path));
  }
}

// The names and paths go into plain rows, so a blank in them never splits them over two rows; the
// problem and the fix are prose and are wrapped.
void DiagnosisRows(std::string& out, const Diagnosis& d) {
  if (!d.looked_for.empty()) Row(out, "Looked for", Shown(d.looked_for));
  if (d.host_path) Row(out, "Host path", Shown(*d.host_path));
  if (!d.missing.empty()) Row(out, "At", Shown(d.missing));
  WrappedRow(out, "Problem", Shown(d.problem));
  WrappedRow(out, "Fix", Shown(d.fix));
}

}  // namespace

namespace {

void EnvironmentRows(std::string& out, const CheckReport& report) {
  if (!report.home_variable) {
    // Only a run that went looking for the home directory found neither.
    const std::optional<RunStep>& step = report.used.step;
    // The comparison relies on the RunStep values standing in the order the run goes through them.
    // A run that has no step yet gets no row.
    if (step && *step >= RunStep::kFindingHomeDirectory) {
      Row(out, "Environment", "PROBOARD and PB not set");
    }
  } else {
    // A variable can be set while its value is absent; the row then still names the variable.
    Row(out, "Environment",
        report.home_variable->variable + "=" +
            (report.home_variable->value ? Shown(*report.home_variable->value) : "(too long)"));
  }
}

void DriveRow(std::string& out, const Drive& drive) {
  Row(out, "Drive", drive.variable + (drive.value ? "=" + Shown(*drive.value) : " not set"));
}

// What the board's lock is: a write lock on its lock file, which only a program that may
// write the file can take; and whether another program holds it now.
void LockRow(std::string& out, const CheckingHost::LockCheck& lock) {
  std::string text = "write lock on " + Shown(lock.name) + "  =  " + Shown(lock.path);
  // A missing lock file is tested first, so no holder is looked at for it.
  if (!lock.exists) {
    text += "  (missing: a run creates it)";
  } else if (!lock.held) {
    text += ", free now";
  } else {
    text += ", held by " + platform::HolderText(*lock.held) + " now";
  }
  Row(out, "Board lock", text);
}

void DirectoryRows(std::string& out, const CheckReport& report) {
  if (report.home_directory) Row(out, "Home directory", Shown(*report.home_directory));
  // Writes the first drives_in_head drives; Tail goes on from the same index, so each drive gets
  // one row. The number and the order of those drives must not change between the two calls.
  for (std::size_t i = 0; i < report.drives_in_head; ++i) DriveRow(out, report.drives[i]);
  if (report.acting) {
    const platform::ActingUser& user = *report.acting;
    Row(out, "Acts as",
        (user.name.empty() ? "a user without a password entry" : Shown(user.name)) + " (uid " +
            std::to_string(user.uid) + "), owner of " + Shown(user.owner_of));
  }
  if (report.lock) LockRow(out, *report.lock);
  if (report.export_directory) Row(out, "Export to", Shown(*report.export_directory));
}

void AreaRows(std::string& out, const CheckReport& report, bool verbose) {
  // With neither records nor areas the row is left out, rather than claiming a count of zero.
  if (report.used.area_records != 0 || !report.areas.empty()) {
    Row(out, "messages.pb",
        Count(report.used.area_records, "record", "records") + ", " +
            Count(report.areas.size(), "JAM area", "JAM areas"));
  }
  if (verbose && !report.areas.empty()) AreaTableRows(out, report.areas);
}

// The file whose tags this run exports: echotoss.log, or an earlier run's leftover.
std::string_view TagFile(const CheckReport& report) {
  return report.used.taken.empty() ? "echotoss.log" : "TRUVO.TOS";
}

// A tag and its first matches; the rest only counted.
std::string TagLine(const CheckReport& report, const TossTag& tag) {
  std::string out = "  " + Shown(tag.tag);
  if (tag.match_count == 0) out += "  (no JAM area)";
  for (std::uint32_t i : tag.areas) out += "  ->  " + Shown(report.areas[i].base_path);
  // The tag keeps only its first matches: 12 matches with 10 listed adds "(and 2 more areas, not
  // listed)".
  if (tag.match_count > tag.areas.size()) {
    out += "  (and " + Count(tag.match_count - tag.areas.size(), "more area", "more areas") +
           ", not listed)";
  }
  return out + '\n';
}

void TagCount(std::string& out, std::string_view label, std::uint64_t count, std::size_t listed,
              std::uint64_t matched) {
  // The test also guards the unsigned subtraction. With 1200 tags, 1000 of them listed, this
  // writes "... and 200 more tags (not listed)", and the row below still counts all 1200.
  if (count > listed) {
    out += "  ... and " + Count(count - listed, "more tag", "more tags") + " (not listed)\n";
  }
  if (count != 0) {
    Row(out, label, Count(count, "tag", "tags") + ", " + std::to_string(matched) + " matched");
  }
}

void TagCountRows(std::string& out, const CheckReport& report, bool tags_listed) {
  // Once a tag has been written, the heading above the tags already names the file, so the count
  // goes under it without a label. Otherwise the count row has to name the file itself.
  TagCount(out, tags_listed ? "" : TagFile(report), report.tag_count, report.tags.size(),
           report.matched_tags);
}

// With a leftover, the tags that stay in echotoss.log for the run after this one.
void WaitingRows(std::string& out, const CheckReport& report) {
  if (!report.waiting) return;
  const WaitingTags& waiting = *report.waiting;
  // A leftover was exported and echotoss.log holds no tags: one row says so, instead of a heading
  // with nothing under it.
  if (waiting.tag_count == 0) {
    Row(out, "echotoss.log", "no tags wait for the next run");
    return;
  }
  Row(out, "echotoss.log", "untouched by this run: its tags wait for the next run:");
  for (const TossTag& tag : waiting.tags) out += TagLine(report, tag);
  TagCount(out, "", waiting.tag_count, waiting.tags.size(), waiting.matched_tags);
}

void JamLineRows(std::string& out, const CheckReport& report) {
  if (!report.host_paths) return;
  Row(out, "echomail.jam",
      Count(report.jam_lines.size(), "host path", "host paths") + " (TRUVO_PATHS=host)");
  for (const std::string& line : report.jam_lines) out += "  " + Shown(line) + "\n";
}

void WarningRows(std::string& out, const CheckReport& report) {
  for (const Warning& warning : report.warnings) Row(out, "Warning", Shown(warning.text));
}

void LeftOverRows(std::string& out, const CheckReport& report) {
  const RunUse& used = report.used;
  if (used.taken.empty()) return;
  // A kept file is tested first, so it is reported as kept even when the run failed. A failed run
  // that did not keep it says nothing more, and only a run that succeeds claims the deletion.
  WrappedRow(out, "Left over",
             Shown(used.taken) + ", left by an earlier run: exported" +
                 (used.taken_kept ? ", then kept (a writer still has it open; echotoss.log waits)"
                  : report.outcome.failed ? ""
                                          : ", then deleted"));
}

void ChangeRows(std::string& out, const CheckReport& report) {
  using Kind = ReadOnlyHost::Change::Kind;
  out += "\nFiles the run would change:\n";
  if (report.changes.empty()) out += "  none\n";
  for (const auto& change : report.changes) {
    std::string what(ActionName(change.kind));
    // Pads the action to a column of 8; the longest, "replace", leaves one blank. The subtraction
    // is unsigned, so an action name longer than 8 characters needs a wider column here.
    what.append(8 - what.size(), ' ');
    what += Shown(change.name);
    // A rename shows its new name in place of a size, and a delete shows the name alone.
    if (change.kind == Kind::kRename) {
      what += "  ->  " + Shown(change.new_name);
    } else if (change.kind != Kind::kDelete) {
      what += "  (" + Count(change.content.WrittenSize(), "byte", "bytes") + ", " +
              Count(change.content.LineEnds(), "line", "lines") + ")";
    }
    out += "  " + what + "\n";
  }
}

void ScreenRows(std::string& out, const CheckReport& report) {
  if (report.screen.empty()) return;
  out += "\nOn the screen:\n";
  for (const std::string& row : report.screen) out += "  " + Shown(row) + "\n";
  if (report.screen_rows_not_listed != 0) {
    out += "  ... and " + Count(report.screen_rows_not_listed, "more row", "more rows") + "\n";
  }
}

// The error a failed run would stop on, what it is about and what was refused.
void ErrorRows(std::string& out, const CheckReport& report) {
  const RunOutcome& outcome = report.outcome;
  const std::string meaning(ErrorMeaning(outcome.error_number));
  // This outcome ends with its meaning, without a number or the rows below. ResultRows still adds
  // the step and the diagnosis after it.
  if (outcome.error_number == ErrorNumber::kHomeNotSet) {
    Row(out, "Result", "the run would stop: " + meaning);
    return;
  }
  Row(out, "Result",
      "the run would stop on error " + std::to_string(Value(outcome.error_number)) + " (" +
          meaning + ")");
  if (!outcome.subject.empty()) Row(out, "About", Shown(outcome.subject));
  if (!outcome.file.empty()) Row(out, "File", Shown(outcome.file));
  if (report.refusal) {
    // UserShown brings brackets of its own, so an owner can read "(owner bbs (uid 999))".
    Row(out, "Refused",
        Shown(report.refusal->path) + " (owner " +
            Shown(UserShown(report.host_facts, report.refusal->owner)) +
            "): " + report.refusal->why);
  }
}

void ResultRows(std::string& out, const CheckReport& report) {
  const RunOutcome& outcome = report.outcome;
  out += "\n";
  if (!outcome.failed) {
    Row(out, "Result", "the run would succeed");
  } else if (outcome.nothing_tossed) {
    Row(out, "Result", "nothing tossed: there is no echotoss.log, so a run has nothing to do");
    Row(out, "", "(it adds the board's \"File Not Found\" entry to truvo.err)");
  } else {
    ErrorRows(out, report);
    Row(out, "While", StepOf(report.used).words);
    if (report.diagnosis) DiagnosisRows(out, *report.diagnosis);
  }
}

void SystemLogRows(std::string& out, const CheckReport& report) {
  // The priority is not shown here; the JSON report gives it.
  for (const auto& line : report.system_log) {
    Row(out, "System log", "truvo: " + Shown(line.text));
  }
}

class Text : public ReportWriter {
 public:
  Text(ReportOutput out, bool verbose) : out_(std::move(out)), verbose_(verbose) {}

  void Head(const CheckReport& report) override {
    std::string out = "What a run of truvo would do now (nothing has been changed):\n\n";
    EnvironmentRows(out, report);
    DirectoryRows(out, report);
    AreaRows(out, report, verbose_);
    out_(out);
  }

  void Tag(const CheckReport& report, const TossTag& tag) override {
    std::string out;
    // The heading waits for the first tag, so a report without tags has no heading over an empty
    // list.
    if (!tags_begun_) {
      Row(out, TagFile(report),
          report.used.taken.empty()
              ? "each tag as read, and what it matches:"
              : "left by an earlier run: each tag as read, and what it matches:");
    }
    tags_begun_ = true;
    out += TagLine(report, tag);
    out_(out);
  }

  void Tail(const CheckReport& report) override {
    std::string out;
    TagCountRows(out, report, tags_begun_);
    WaitingRows(out, report);
    // The drives that were not yet in the report's head, such as ones looked up later in the run.
    for (std::size_t i = report.drives_in_head; i < report.drives.size(); ++i) {
      DriveRow(out, report.drives[i]);
    }
    JamLineRows(out, report);
    WarningRows(out, report);
    LeftOverRows(out, report);
    ChangeRows(out, report);
    ScreenRows(out, report);
    ResultRows(out, report);
    SystemLogRows(out, report);
    out_(out);
  }

 private:
  ReportOutput out_;
  bool verbose_;
  // Set by the first Tag call and read by Tail. It is never reset, so a writer serves one report.
  bool tags_begun_ = false;
};

}  // namespace

std::unique_ptr<ReportWriter> TextWriter(ReportOutput out, bool verbose) {
  return std::make_unique<Text>(std::move(out), verbose);
}

}  // namespace truvo::check
