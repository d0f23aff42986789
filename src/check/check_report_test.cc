// truvo-check over boards that a run succeeds or fails on: the exit code and error it
// reports, that it changes nothing, and that a real run then does just what it said.
#include "check/check_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "check/truvo_check.h"
#include "export/run_driver.h"
#include "platform/posix/posix_host.h"
#include "testing/board.h"
#include "testing/json.h"
#include "testing/system_log.h"
#include "testing/test_host.h"
#include "testing/test_names.h"

namespace {

using namespace truvo::testing;

// A board, what truvo-check says of it, and the diagnosis of a failing one: the host
// path tried ("": none) and words the fix must hold.
std::vector<std::string> BoardEnvironment(const Board& board) { return board.Environment(); }

// Who a row is for: a file's permission bits do not stop root.
enum class RunBy { kAnyone, kRoot, kNotRoot };

// The defaults describe a run that succeeds, so a row names only what departs from that. The test
// reads the fields from file to fix only when error_number is 0 or more.
struct FailureCase {
  std::string name;
  std::function<void(Board&)> arrange;
  // Called after arrange, since values such as DOSDRIVE_C hold the directory of the very board
  // under test.
  std::function<std::vector<std::string>(const Board&)> environment = BoardEnvironment;
  int exit_code = 0;
  std::string result = "ok";
  int error_number = -1;  // -1: no error; 0: not set (a null number)
  std::string file = "";  // the file the error is about ("": null)
  std::string step = "";
  std::string host_path = "";  // relative to the board's directory
  std::string fix = "";
  RunBy run_by = RunBy::kAnyone;
};

// Designated initializers must keep the order in which FailureCase declares its fields, so a new
// field needs the same place in the rows that set it.
std::vector<FailureCase> Cases() {
  auto nothing = [](Board&) {};
  auto toss = [](Board& b) { b.Toss("ONE\r\nTWO\r\n"); };
  // Shared by two rows, because the same board fails for an ordinary user and succeeds for root.
  // The log is written before its mode is changed, as there must be a file to make read-only.
  auto read_only_run_log = [](Board& b) {
    b.Toss("ONE\r\n");
    WriteFile(b.RunLog(), "");
    chmod(b.RunLog().c_str(), 0444);
  };
  return {
      {.name = "good board", .arrange = toss},
      {.name = "not set",
       .arrange = toss,
       .environment = [](const Board&) { return std::vector<std::string>{"PATH=/bin"}; },
       .exit_code = 1,
       .result = "fail",
       .error_number = 0,
       .step = "home-directory",
       .fix = "set PROBOARD to the home directory"},
      {.name = "no drive variable",
       .arrange = toss,
       .environment = [](const Board&) { return std::vector<std::string>{"PROBOARD=C:\\PB"}; },
       .exit_code = 1,
       .result = "fail",
       .error_number = 68,
       .step = "home-directory",
       .fix = "set DOSDRIVE_C to the host directory"},
      {.name = "drive variable names no directory",
       .arrange = toss,
       .environment =
           [](const Board& b) {
             // The / binds tighter than the +, so the host path is joined first and then put after
             // the variable's name.
             return std::vector<std::string>{"PROBOARD=C:\\PB", "DOSDRIVE_C=" + b.dir / "gone"};
           },
       .exit_code = 1,
       .result = "fail",
       .error_number = 76,
       .step = "home-directory",
       .host_path = "gone",
       .fix = "set DOSDRIVE_C to the host directory of drive C:"},
      {.name = "no home directory",
       .arrange = toss,
       .environment =
           [](const Board& b) {
             // Drive C: is mapped to a real directory here, so the error 76 is about NOWHERE below
             // it. The row above gives the same number for the drive's own directory, and
             // host_path tells the two apart.
             return std::vector<std::string>{"PROBOARD=C:\\NOWHERE", "DOSDRIVE_C=" + b.dir.path()};
           },
       .exit_code = 1,
       .result = "fail",
       .error_number = 76,
       .step = "home-directory",
       .host_path = "NOWHERE",
       .fix = "create the directory "},
      {.name = "no export directory",
       .arrange =
           [](Board& b) {
             b.Toss("ONE\r\n");
             // Replaces the board's config.pro with one that exports to a directory that does not
             // exist. The expected host path pb/GONE has the existing part as it is spelled on
             // disk and the absent part as config.pro spells it.
             WriteFile(b.Pb("config.pro"), ConfigRecord("C:\\PB\\GONE"));
           },
       .exit_code = 1,
       .result = "fail",
       .error_number = 76,
       .file = "C:\\PB\\GONE\\echomail.jam",
       .step = "export",
       .host_path = "pb/GONE",
       .fix = "or correct the export directory in config.pro"},
      {.name = "export directory is a file",
       .arrange =
           [](Board& b) {
             b.Toss("ONE\r\n");
             WriteFile(b.Pb("config.pro"), ConfigRecord("C:\\PB\\FILE"));
             // Made in lower case while config.pro says FILE, so the row also shows that names are
             // matched without regard to case: the diagnosis must give pb/file, the spelling on
             // disk.
             WriteFile(b.Pb("file"), "");
           },
       .exit_code = 1,
       .result = "fail",
       .error_number = 76,
       .file = "C:\\PB\\FILE\\echomail.jam",
       .step = "export",
       .host_path = "pb/file",
       .fix = "remove or rename "},
      {.name = "no echotoss.log", .arrange = nothing, .result = "nothing-tossed"},
      {.name = "blanks after the last line", .arrange = [](Board& b) { b.Toss("ONE\r\n   "); }},
      {.name = "run log is a directory",
       .arrange =
           [](Board& b) {
             b.Toss("ONE\r\n");
             // A directory takes the log's place, so the log cannot be opened as a file, whoever
             // runs the test.
             MakeDirectory(b.RunLog());
           },
       .exit_code = 1,
       .result = "fail",
       .error_number = 75,
       .file = "C:\\PB\\TRUVO.LOG",
       .step = "export",
       .host_path = "pb/TRUVO.LOG",
       .fix = "remove or rename the directory "},
      {.name = "run log ending in Ctrl-Z, old list",
       .arrange =
           [](Board& b) {
             // Both files already hold bytes here, so the report has to be exact about how much of
             // the old content stays. The repeated tag also makes the run meet the same area
             // twice.
             b.Toss("ONE\r\nONE\r\n");
             WriteFile(b.RunLog(), "----- 01-01-2026 -----\r\n\x1a\x1a");
             WriteFile(b.Jam(), "C:\\OLD\r\nC:\\OLDER\r\n");
           }},
      {.name = "read-only echotoss.log",
       .arrange =
           [](Board& b) {
             // This row is open to any user, so the refusal at the hand-over is expected of root
             // too, although the mode bits alone would not stop root.
             b.Toss("ONE\r\n");
             chmod(b.Pb("echotoss.log").c_str(), 0444);
           },
       .exit_code = 1,
       .result = "fail",
       .error_number = 75,
       .file = "C:\\PB\\echotoss.log",
       .step = "hand-over",
       .host_path = "pb/echotoss.log",
       .fix = "writable (chmod u+w "},
      {.name = "read-only run log",
       .arrange = read_only_run_log,
       .exit_code = 1,
       .result = "fail",
       .error_number = 75,
       .file = "C:\\PB\\TRUVO.LOG",
       .step = "export",
       .host_path = "pb/TRUVO.LOG",
       .fix = "writable (chmod u+w ",
       .run_by = RunBy::kNotRoot},
      {.name = "read-only run log, root", .arrange = read_only_run_log, .run_by = RunBy::kRoot},
  };
}

// A row is shown by its name.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Holds no state, because each row builds its own Board in the test body and so cannot disturb
// another.
class CheckBoardCase : public ::testing::TestWithParam<FailureCase> {};

// Runs the check on a board, tests the report against the row, then applies the reported changes
// to a snapshot in memory. A real run on the same board must leave the files exactly as that
// snapshot, which proves the report complete: a change it leaves out shows up as a difference.
TEST_P(CheckBoardCase, ReportsWhatTheRunThenDoesAndChangesNothing) {
  const FailureCase& c = GetParam();
  // The effective user counts, as that is the one the system tests file permissions against. The
  // skips come before the board is made, so a skipped row touches no files.
  const bool root = geteuid() == 0;
  if (c.run_by == RunBy::kRoot && !root) GTEST_SKIP() << "a row for root";
  if (c.run_by == RunBy::kNotRoot && root) GTEST_SKIP() << "a row for a user other than root";
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  // Comes after Areas and before the environment and the snapshot, so that the row has the last
  // word on the board and its own edits are not taken for changes by the check.
  c.arrange(board);
  const std::vector<std::string> env = c.environment(board);
  // The paths in the report are resolved against the working directory further down, so it has to
  // stay the same from the check to the end of the test.
  ScopedWorkingDirectory cwd(board.dir / "cwd");
  // The flag must be the same here and in the comparison after the check, or the two snapshots
  // would not describe the same things.
  const auto before = Snapshot(board.dir.path(), true);

  const truvo::check::CheckOutput check = truvo::check::TruvoCheck({"--json"}, env);
  EXPECT_EQ(check.status, c.exit_code) << check.out;
  EXPECT_EQ(Snapshot(board.dir.path(), true), before);
  const Json report = ParseJson(check.out);
  // Pins the version number of the JSON layout, so a change of that number has to be made here as
  // well.
  EXPECT_EQ(report["format"].Num(), 4);
  EXPECT_EQ(report["result"].Str(), c.result);
  if (c.error_number < 0) {
    EXPECT_TRUE(report["error"].IsNull());
  } else {
    const Json& error = report["error"];
    if (c.error_number == 0) {
      // Number 0 means that the error is there but its number is null, unlike -1, where the whole
      // error is null.
      EXPECT_TRUE(error["number"].IsNull());
    } else {
      EXPECT_EQ(error["number"].Num(), c.error_number);
    }
    if (c.file.empty()) {
      EXPECT_TRUE(error["file"].IsNull());
    } else {
      EXPECT_EQ(error["file"].Str(), c.file);
    }
    EXPECT_EQ(error["step"].Str(), c.step);
    const Json& diagnosis = error["diagnosis"];
    if (c.host_path.empty()) {
      EXPECT_TRUE(diagnosis["host_path"].IsNull()) << diagnosis["host_path"].Str();
    } else {
      EXPECT_EQ(diagnosis["host_path"].Str(), board.dir / c.host_path);
    }
    // Only a part of the text is looked for, since a full fix may hold the board's directory,
    // which the table cannot know. An empty c.fix is found at position 0 and so passes whatever
    // the text is.
    EXPECT_NE(diagnosis["fix"].Str().find(c.fix), std::string::npos) << diagnosis["fix"].Str();
  }

  // Each listed change, as the files must stand after the run.
  auto expected = Snapshot(board.dir.path());
  // The changes are applied in the order listed, because a later one may depend on an earlier one,
  // such as a file created under a name that a rename has just freed.
  for (const Json& change : report["changes"].Arr()) {
    // Turns the reported path into the form the snapshot uses as its key, relative to the board's
    // directory. Joining an absolute path to the working directory gives that absolute path, so
    // both kinds work.
    const std::string full = std::filesystem::relative(
        std::filesystem::current_path() / change["path"].Str(), board.dir.path());
    const std::string& action = change["action"].Str();
    if (action == "delete") {
      expected.erase(full);
    } else if (action == "rename") {
      const std::string to = std::filesystem::relative(
          std::filesystem::current_path() / change["to"].Str(), board.dir.path());
      // The content goes to the new name, replacing what stood there, before the old entry is
      // erased. The other order would leave an empty file under the new name.
      expected[to] = expected[full];
      expected.erase(full);
    } else {
      // A created file starts from nothing, while another keeps its first "kept" bytes and gets
      // "bytes" after them. With 10 old bytes, 8 kept and "ab" written, the result is the first 8
      // and then "ab". A row must write no more than the report keeps of a file, or the rebuilt
      // content falls short.
      const std::string old = action == "create" ? "" : expected[full];
      expected[full] =
          old.substr(0, static_cast<std::size_t>(change["kept"].Num())) + change["bytes"].Str();
    }
  }
  // Set up only after the check, so that it holds the lines of the real run alone.
  CapturedSystemLog log;
  truvo::platform::PosixHost host(env, nullptr);
  // Given the same environment and the board the check left as it was, so the two runs start from
  // equal conditions.
  const truvo::RunOutcome outcome = truvo::RunTruvo(host);
  EXPECT_EQ(Snapshot(board.dir.path()), expected);
  // A run with nothing tossed counts as failed here, although the check gives it exit code 0. That
  // row keeps error_number at -1, so its error number is not compared.
  EXPECT_EQ(outcome.failed, c.result != "ok");
  EXPECT_EQ(outcome.nothing_tossed, c.result == "nothing-tossed");
  // For the row with number 0 the run itself must give 0, where the report showed null.
  if (c.error_number >= 0) {
    EXPECT_EQ(static_cast<int>(outcome.error_number), c.error_number);
    EXPECT_EQ(outcome.file, c.file);
  }
  std::vector<std::string> logged;
  for (const Json& line : report["system_log"].Arr()) logged.push_back(line["text"].Str());
  // The texts must agree in number and order, not just in content.
  EXPECT_EQ(log.Texts(), logged);
  // A good run writes nothing to the system log, and any other result writes exactly one line.
  // This also catches a run and a report that are wrong in the same way.
  EXPECT_EQ(log.lines.size(), c.result == "ok" ? 0u : 1u);
}

// The test framework does not accept spaces or punctuation in a test's name, so the row's name is
// converted first. Two rows must still differ after that, as duplicate names are refused.
INSTANTIATE_TEST_SUITE_P(Boards, CheckBoardCase, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return TestNameOf(info.param.name); });

// What the report says the run used, as the run went: the entry the home directory came
// from (also when its value is too long to take), the directories, the records read.
TEST(CheckBoard, SaysWhatTheRunUsed) {
  struct Case {
    std::string name;
    std::function<std::vector<std::string>(const Board&)> environment;
    std::string variable;  // "": none
    // Whether the report gives the value or null for it. It is looked at only when variable is not
    // empty.
    bool value_shown;
    std::string home, export_to;  // "": none
    double area_records;
    std::string step;  // of the failure, "": none
  };
  // The longest text is 32,750 bytes: the value is taken, the directory is one too long.
  const std::string longest = "PROBOARD=" + std::string(32750, 'a');
  // One byte more than the limit, so the value itself is refused: the report still names the
  // variable but gives null as its value.
  const std::string too_long = "PROBOARD=" + std::string(32751, 'a');
  const Case cases[] = {
      {"PROBOARD", BoardEnvironment, "PROBOARD", true, "C:\\PB\\", "C:\\PB\\JAM\\", 1, ""},
      {"PB when PROBOARD is empty",
       [](const Board& b) {
         // An empty PROBOARD counts as not set, so PB is used. Its value c:\pb has to come out as
         // C:\PB\, in capitals and with a closing backslash.
         return std::vector<std::string>{"PROBOARD=", "PB=c:\\pb", "DOSDRIVE_C=" + b.dir.path()};
       },
       "PB", true, "C:\\PB\\", "C:\\PB\\JAM\\", 1, ""},
      {"a directory too long", [&](const Board&) { return std::vector<std::string>{longest}; },
       "PROBOARD", true, "", "", 0, "home-directory"},
      {"a value too long to take", [&](const Board&) { return std::vector<std::string>{too_long}; },
       "PROBOARD", false, "", "", 0, "home-directory"},
      {"a TRUVO_PATHS not understood: the run stops, the board is still described",
       [](const Board& b) {
         std::vector<std::string> env = b.Environment();
         env.push_back("TRUVO_PATHS=DOS");
         return env;
       },
       "PROBOARD", true, "C:\\PB\\", "C:\\PB\\JAM\\", 1, "settings"},
      {"neither", [](const Board&) { return std::vector<std::string>{"PATH=/bin"}; }, "", false, "",
       "", 0, "home-directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    const Json report = ParseJson(truvo::check::TruvoCheck({"--json"}, c.environment(board)).out);
    const Json& environment = report["environment"];
    // With neither variable set there is no entry to describe, so the whole object is null and its
    // members must not be read.
    if (c.variable.empty()) {
      EXPECT_TRUE(environment.IsNull());
    } else {
      EXPECT_EQ(environment["variable"].Str(), c.variable);
      EXPECT_EQ(!environment["value"].IsNull(), c.value_shown);
    }
    // The first pair fixes the type of the list's elements, which lets the second be written with
    // bare braces.
    for (const auto& [key, name] :
         {std::pair{"home_directory", c.home}, {"export_directory", c.export_to}}) {
      if (name.empty()) {
        EXPECT_TRUE(report[key].IsNull()) << key;
      } else {
        EXPECT_EQ(report[key]["name"].Str(), name) << key;
      }
    }
    // The count is 1 where the home directory was found, even if the settings then stop the run,
    // and 0 where the failure came before the records could be read.
    EXPECT_EQ(report["area_records"].Num(), c.area_records);
    if (c.step.empty()) {
      EXPECT_TRUE(report["error"].IsNull());
    } else {
      EXPECT_EQ(report["error"]["step"].Str(), c.step);
    }
  }
}

}  // namespace

namespace {

// Empty fields, which a run passes over in runs when no area has an empty tag, are
// counted and listed one by one all the same, before the limit and past it.
TEST(CheckBoard, EmptyFieldsAreCountedEachAsATag) {
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  // More than the listing limit, so that a single stretch of empty fields runs across it and both
  // sides of the limit are counted.
  const std::size_t commas = truvo::check::kListedTags + 1500;
  board.Toss("ONE\r\n" + std::string(commas, ',') + "\r\nONE\r\n");
  ScopedWorkingDirectory cwd(board.dir / "cwd");
  const truvo::check::CheckOutput check = truvo::check::TruvoCheck({"--json"}, board.Environment());
  ASSERT_EQ(check.status, 0) << check.out;
  const Json report = ParseJson(check.out);
  // ONE, an empty field before each comma and one before the line end, ONE.
  EXPECT_EQ(report["tag_count"].Num(), commas + 3);
  // Only the two ONE fields match, since no area on this board has an empty tag.
  EXPECT_EQ(report["matched_tags"].Num(), 2);
  const Json::Array& tags = report["tags"].Arr();
  // The list stops at the limit: the first ONE and kListedTags - 1 empty fields. The closing ONE
  // is counted as a match but not listed, so the last entry is an empty tag.
  ASSERT_EQ(tags.size(), truvo::check::kListedTags);
  EXPECT_EQ(tags[0]["tag"].Str(), "ONE");
  EXPECT_EQ(tags[1]["tag"].Str(), "");
  EXPECT_EQ(tags.back()["tag"].Str(), "");
  // The total is kListedTags + 1500 + 3, which leaves 1503 tags unlisted.
  EXPECT_EQ(report["tags_not_listed"].Num(), commas + 3 - truvo::check::kListedTags);
}

// A report stays small whatever the size of echotoss.log: tags past the first few
// thousand, screen rows past a thousand and written bytes past 64 KiB are only counted,
// and the counts are exact.
TEST(CheckBoard, ALargeTossIsSummarisedByCount) {
  Board board;
  // The path is 70 characters, so each exported line takes 72 bytes with its line end. From 911
  // matching tags on, the list is larger than the 64 KiB that the report keeps.
  const std::string path = "C:\\PB\\JAM\\" + std::string(60, 'L');
  board.Areas({AreaRecord(kJamArea, path, "ONE")});
  const std::size_t tags = truvo::check::kListedTags + 1500;
  std::string toss;
  // Odd positions hold ONE and even ones NONE. As position 0 is NONE, exactly tags / 2 match, also
  // for an odd total: of 5 tags, those at 1 and 3.
  for (std::size_t i = 0; i < tags; ++i) toss += i % 2 ? "ONE\r\n" : "NONE\r\n";
  board.Toss(toss);
  ScopedWorkingDirectory cwd(board.dir / "cwd");
  const truvo::check::CheckOutput check = truvo::check::TruvoCheck({"--json"}, board.Environment());
  ASSERT_EQ(check.status, 0) << check.out;
  const Json report = ParseJson(check.out);
  EXPECT_EQ(report["tag_count"].Num(), tags);
  EXPECT_EQ(report["matched_tags"].Num(), tags / 2);
  EXPECT_EQ(report["tags"].Arr().size(), truvo::check::kListedTags);
  EXPECT_EQ(report["tags_not_listed"].Num(), 1500);
  // After the lock file a first run creates.
  const Json& jam = report["changes"].Arr().at(1);
  EXPECT_EQ(jam["name"].Str(), "C:\\PB\\JAM\\echomail.jam");
  // The size covers the whole list, also the part whose bytes are not kept.
  EXPECT_EQ(jam["size"].Num(), (path.size() + 2) * (tags / 2));
  EXPECT_EQ(jam["bytes"].Str().size(), truvo::check::ReadOnlyHost::kKeptBytes);
  // Tells a reader of the report that bytes holds only the beginning of what would be written.
  EXPECT_FALSE(std::get<bool>(jam["complete"].value));
  EXPECT_EQ(report["screen"].Arr().size(), truvo::check::ReadOnlyHost::kKeptRows);
  EXPECT_GT(report["screen_rows_not_listed"].Num(), 0);

  // The same board can be checked again in the other format, because the first check changed
  // nothing.
  const std::string text = truvo::check::TruvoCheck({}, board.Environment()).out;
  EXPECT_NE(text.find("  ... and 1500 more tags (not listed)\n                " +
                      std::to_string(tags) + " tags, " + std::to_string(tags / 2) + " matched\n"),
            std::string::npos);
  EXPECT_NE(text.find("  create  C:\\PB\\JAM\\echomail.jam  (" +
                      std::to_string((path.size() + 2) * (tags / 2)) + " bytes, " +
                      std::to_string(tags / 2) + " lines)\n"),
            std::string::npos)
      << text.substr(text.find("Files"));
}

}  // namespace

namespace {

// A run that finds an earlier run's handed-over file works on it alone: the report lists
// its tags as that file's, and the tags echotoss.log holds as waiting for the next run;
// a real run then does just that.
TEST(CheckBoard, ALeftoverAndTheTagsThatWaitInTheTossLogAreBothListed) {
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE"),
               AreaRecord(kJamArea, "C:\\PB\\JAM\\TWO", "TWO")});
  // The leftover and echotoss.log have no tag in common, so a tag listed under the wrong file
  // shows at once.
  WriteFile(board.Pb("TRUVO.TOS"), "ONE\r\n");
  board.Toss("TWO\r\nNOPE\r\n");
  ScopedWorkingDirectory cwd(board.dir / "cwd");

  const truvo::check::CheckOutput text = truvo::check::TruvoCheck({}, board.Environment());
  EXPECT_EQ(text.status, 0) << text.out;
  EXPECT_NE(text.out.find("TRUVO.TOS       left by an earlier run: each tag as read, and what "
                          "it matches:\n  ONE  ->  C:\\PB\\JAM\\ONE\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("echotoss.log    untouched by this run: its tags wait for the next "
                          "run:\n  TWO  ->  C:\\PB\\JAM\\TWO\n  NOPE  (no JAM area)\n"
                          "                2 tags, 1 matched\n"),
            std::string::npos)
      << text.out;
  // The usual heading must be missing, or the waiting tags would also appear as tags that this run
  // reads.
  EXPECT_EQ(text.out.find("echotoss.log    each tag as read"), std::string::npos);

  const Json report = ParseJson(truvo::check::TruvoCheck({"--json"}, board.Environment()).out);
  ASSERT_EQ(report["tags"].Arr().size(), 1u);
  EXPECT_EQ(report["tags"].Arr()[0]["tag"].Str(), "ONE");
  EXPECT_EQ(report["left_over"]["file"].Str(), "C:\\PB\\TRUVO.TOS");
  const Json& waiting = report["waiting"];
  EXPECT_EQ(waiting["file"].Str(), "C:\\PB\\echotoss.log");
  ASSERT_EQ(waiting["tags"].Arr().size(), 2u);
  EXPECT_EQ(waiting["tags"].Arr()[0]["tag"].Str(), "TWO");
  EXPECT_EQ(waiting["tags"].Arr()[0]["base_paths"].Arr().at(0).Str(), "C:\\PB\\JAM\\TWO");
  EXPECT_EQ(waiting["tags"].Arr()[1]["match_count"].Num(), 0);
  EXPECT_EQ(waiting["tag_count"].Num(), 2);
  EXPECT_EQ(waiting["matched_tags"].Num(), 1);
  EXPECT_EQ(waiting["tags_not_listed"].Num(), 0);

  // The run exports the leftover alone; echotoss.log waits, as the report said.
  {
    // The block ends the run's host and log before the board is checked again.
    CapturedSystemLog log;
    truvo::platform::PosixHost host(board.Environment(), nullptr);
    EXPECT_FALSE(truvo::RunTruvo(host).failed);
  }
  // Only the leftover's area is exported. TWO in this list would mean that the run had read
  // echotoss.log as well.
  EXPECT_EQ(ReadFile(board.Jam()), "C:\\PB\\JAM\\ONE\r\n");
  EXPECT_EQ(ReadFile(board.Pb("echotoss.log")), "TWO\r\nNOPE\r\n");
  // The run has dealt with the leftover, so the tags that were waiting are now the ones to be
  // read, and nothing is left over or waiting.
  const Json next = ParseJson(truvo::check::TruvoCheck({"--json"}, board.Environment()).out);
  EXPECT_TRUE(next["waiting"].IsNull());
  EXPECT_TRUE(next["left_over"].IsNull());
  EXPECT_EQ(next["tags"].Arr().at(0)["tag"].Str(), "TWO");
}

// A tag that matches many areas lists its first few and counts the rest, in both formats,
// so that a report stays small however many areas share a tag; the run still exports
// every match.
TEST(CheckBoard, ATagsMatchesBeyondAFewAreCountedNotListed) {
  Board board;
  std::vector<std::string> areas;
  for (int i = 0; i < 300; ++i) areas.push_back(AreaRecord(kJamArea, NumberedBasePath(i), "MANY"));
  board.Areas(areas);
  std::string toss;
  for (int i = 0; i < 2000; ++i) toss += "MANY\r\n";
  board.Toss(toss);
  ScopedWorkingDirectory cwd(board.dir / "cwd");

  const truvo::check::CheckOutput text = truvo::check::TruvoCheck({}, board.Environment());
  EXPECT_EQ(text.status, 0);
  // Builds the line expected for one tag. The fixed 292 is 300 areas less the 8 listed, so a
  // change of kListedMatches has to be made in this text too.
  std::string first = "  MANY";
  for (std::size_t i = 0; i < truvo::check::kListedMatches; ++i) {
    first += "  ->  " + NumberedBasePath(static_cast<int>(i));
  }
  first += "  (and 292 more areas, not listed)\n";
  // The line is expected twice in a row, as a repeated tag is listed again each time it is read.
  EXPECT_NE(text.out.find("each tag as read, and what it matches:\n" + first + first),
            std::string::npos)
      << text.out.substr(0, 2000);
  EXPECT_NE(text.out.find("2000 tags, 2000 matched\n"), std::string::npos);
  // 600,000 matches listed one by one would be over 10 MB.
  EXPECT_LT(text.out.size(), 1'000'000u);

  const truvo::check::CheckOutput json = truvo::check::TruvoCheck({"--json"}, board.Environment());
  EXPECT_LT(json.out.size(), 1'500'000u);
  const Json report = ParseJson(json.out);
  const Json& tag = report["tags"].Arr().at(0);
  EXPECT_EQ(tag["areas"].Arr().size(), truvo::check::kListedMatches);
  EXPECT_EQ(tag["base_paths"].Arr().size(), truvo::check::kListedMatches);
  // Areas are numbered from 1, so the last one listed has the number kListedMatches, while its
  // path comes from NumberedBasePath with one less.
  EXPECT_EQ(tag["areas"].Arr().back().Num(), truvo::check::kListedMatches);
  EXPECT_EQ(tag["match_count"].Num(), 300);
  const Json& jam = report["changes"].Arr().at(1);  // after the lock file
  EXPECT_EQ(jam["name"].Str(), "C:\\PB\\JAM\\echomail.jam");
  // Each of the 2000 tags exports all 300 paths, each with a two-byte line end. The size therefore
  // shows that the limit on listed matches does not limit the export.
  EXPECT_EQ(jam["size"].Num(), 2000.0 * (300 * 2 + [] {
                                 std::size_t bytes = 0;
                                 for (int i = 0; i < 300; ++i) bytes += NumberedBasePath(i).size();
                                 return static_cast<double>(bytes);
                               }()));
}

// Every drive variable the run or its report uses is listed: with host paths, a base's
// drive too (set or not), in both formats.
TEST(CheckBoard, EveryDriveVariableUsedIsListed) {
  struct Case {
    std::string name;
    bool host_paths;
    bool d_set;
    std::vector<std::string> drives;  // the variables listed, in order
  };
  const Case cases[] = {
      {"host paths: the base's drive D", true, true, {"DOSDRIVE_C", "DOSDRIVE_D"}},
      {"host paths: drive D not set", true, false, {"DOSDRIVE_C", "DOSDRIVE_D"}},
      {"DOS paths: the base path is never opened", false, true, {"DOSDRIVE_C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    // The base lies on D: while the rest of the board is on C:, so D matters only if the base
    // itself is looked up.
    board.Areas({AreaRecord(kJamArea, "D:\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    MakeDirectory(board.dir / "d/jam");
    WriteFile(board.dir / "d/jam/one.jhr", "");
    std::vector<std::string> env = board.Environment();
    if (c.d_set) env.push_back("DOSDRIVE_D=" + board.dir / "d");
    if (c.host_paths) env.push_back("TRUVO_PATHS=host");
    ScopedWorkingDirectory cwd(board.dir / "cwd");

    const std::string text = truvo::check::TruvoCheck({}, env).out;
    // In the last case DOSDRIVE_D is set but not used, and it must not be mentioned. Being set is
    // no reason to be listed.
    EXPECT_EQ(text.find("DOSDRIVE_D") != std::string::npos, c.host_paths) << text;
    if (c.host_paths) {
      const std::string row = c.d_set ? "Drive           DOSDRIVE_D=" + board.dir / "d" + "\n"
                                      : "Drive           DOSDRIVE_D not set\n";
      EXPECT_NE(text.find(row), std::string::npos) << text;
    }
    const Json report = ParseJson(truvo::check::TruvoCheck({"--json"}, env).out);
    std::vector<std::string> listed;
    for (const Json& drive : report["drives"].Arr()) listed.push_back(drive["variable"].Str());
    EXPECT_EQ(listed, c.drives);
    if (c.host_paths) {
      const Json& d = report["drives"].Arr().at(1);
      EXPECT_EQ(d["drive"].Str(), "D");
      if (c.d_set) {
        EXPECT_EQ(d["value"].Str(), board.dir / "d");
      } else {
        // A variable that was needed but is not set keeps its entry, with null as its value.
        EXPECT_TRUE(d["value"].IsNull());
      }
    }
  }
}

}  // namespace

namespace {

// A call failing under the check's run (the check's host wrapped in a FaultyHost) is
// reported as a real run meeting the same fault fails: the same error number, about the
// same file; and the check still changes nothing.
TEST(CheckBoard, AFaultTheRunMeetsIsReportedAsTheRealRunFails) {
  using truvo::ErrorNumber;
  // Each row gives the call that fails, a part of the file name it must concern, the occurrence
  // that fails and the error raised.
  const HostFault faults[] = {
      {HostCall::kOpen, "messages.pb", Nth(1), ErrorNumber::kDiskMediaError},
      {HostCall::kReadAt, "echotoss.log", Nth(1), ErrorNumber::kDeviceIoError},
      {HostCall::kOpen, "echomail.jam", Nth(1), ErrorNumber::kDiskNotReady},
      {HostCall::kRename, "echotoss.log", Nth(1), ErrorNumber::kPermissionDenied},
      {HostCall::kLockBoard, kAnyFile, Nth(1), ErrorNumber::kPermissionDenied},
  };
  for (const HostFault& fault : faults) {
    SCOPED_TRACE(fault.file_name_part + " " + std::to_string(static_cast<int>(fault.call)));
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    const auto before = Snapshot(board.dir.path(), true);
    // CheckBoard is called directly because it takes a function that wraps the check's host, which
    // is where the fault is put in.
    const truvo::check::CheckReport report = truvo::check::CheckBoard(
        board.Environment(), nullptr, truvo::platform::ActAs::kStartingUser,
        [&](truvo::platform::Host& checking) {
          // The wrapper is built on a reference to the check's host, so that host must outlive it.
          // The caller gets ownership of the wrapper alone.
          auto faulty = std::make_unique<FaultyHost>(checking);
          faulty->Fail(fault);
          return faulty;
        });
    EXPECT_EQ(Snapshot(board.dir.path(), true), before);
    ASSERT_TRUE(report.outcome.failed);
    EXPECT_EQ(report.outcome.error_number, std::get<ErrorNumber>(fault.raises));
    EXPECT_TRUE(report.diagnosis.has_value());

    CapturedSystemLog log;
    // The real run gets a host of its own, so the count of calls starts afresh and Nth(1) strikes
    // at the first matching call again.
    TestHost host(board.Environment());
    host.Fail(fault);
    const truvo::RunOutcome outcome = truvo::RunTruvo(host);
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.error_number, report.outcome.error_number);
    EXPECT_EQ(outcome.file, report.outcome.file);
  }
}

}  // namespace
