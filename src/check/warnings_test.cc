// truvo-check's warnings: boards a run accepts but a sysop would not want. Each is a line
// of its own in the text report and an entry of "warnings" in JSON; the exit status stays
// 0, and --strict makes it 1.
#include "check/warnings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "check/truvo_check.h"
#include "testing/board.h"
#include "testing/json.h"
#include "testing/report_rows.h"

namespace {

using namespace truvo::testing;

// One board and the single warning it should give. The same row is checked against the text
// report, the JSON report and the exit status under --strict, so a new case needs no code of its
// own.
struct WarningCase {
  std::string name;
  // Runs after the areas and the toss log are written, so a case can remove, resize or replace
  // them.
  std::function<void(Board&)> arrange;
  // True adds TRUVO_PATHS=host to the environment. The same files can then give another result:
  // ONE.JHR draws a warning with host paths and none under DOS paths.
  bool host_paths;
  std::string key;    // "": no warning
  // For a JAM base this is the path without an extension, as in pb/jam/ONE.
  std::string path;   // the host path it is about, relative to the board's directory
  std::string words;  // the text of the warning, the board's directory written "@"
};

std::vector<WarningCase> Cases() {
  // An empty header file is enough to count as a base here; no .jdt or .jdx is needed to keep the
  // warning away.
  auto jam_files = [](Board& b) { WriteFile(b.dir / "pb/jam/one.jhr", ""); };
  auto upper_extensions = [](Board& b) {
    for (const char* name : {"ONE.JHR", "ONE.JDT", "ONE.JDX"})
      WriteFile(b.dir / ("pb/jam/" + std::string(name)), "");
  };
  return {
      {"a good board", jam_files, false, "", "", ""},
      {"a good board, host paths (its base files in lower case)", jam_files, true, "", "", ""},
      {"config.pro missing", [](Board& b) { std::filesystem::remove(b.Pb("config.pro")); }, false,
       "config-missing", "pb/config.pro",
       "no config.pro: @/pb/config.pro is missing, so a run writes echomail.jam to \\ (@)"},
      {"messages.pb missing", [](Board& b) { std::filesystem::remove(b.Pb("messages.pb")); }, false,
       "messages-missing", "pb/messages.pb",
       "no messages.pb: @/pb/messages.pb is missing, so a run matches no tag and deletes "
       "echotoss.log with nothing exported"},
      {"messages.pb of 1,234 bytes",
       [](Board& b) { std::filesystem::resize_file(b.Pb("messages.pb"), 1234); }, false,
       "messages-partial-record", "pb/messages.pb",
       "messages.pb is 1234 bytes, not a whole number of 500-byte records: a run reads 2 "
       "records, and leaves out the last 234 bytes"},
      {"messages.pb of 2,800 bytes",
       [](Board& b) { std::filesystem::resize_file(b.Pb("messages.pb"), 2800); }, false,
       "messages-partial-record", "pb/messages.pb",
       "messages.pb is 2800 bytes, not a whole number of 500-byte records: a run reads 6 "
       "records, the last of them only 300 bytes"},
      {"a field longer than any echo tag, and two more",
       [](Board& b) {
         const std::string field(70000, 'X');
         b.Toss("ONE\r\n\r\n" + field + "\n\"" + field + "\",ONE\r\n" + field);
       },
       false, "field-read-past", "pb/echotoss.log",
       "a field of 70000 bytes on line 3 of @/pb/echotoss.log is longer than any echo tag (61 "
       "bytes): a run reads past it, and past 2 more such fields"},
      {"a base with no header file, host paths", [](Board&) {}, true, "no-jam-base", "pb/jam/ONE",
       "no JAM base here: @/pb/jam/ONE (no ONE.jhr in any letter case; area 1, ONE)"},
      // As DOSBox leaves a base: a scanner on the host opens ONE.jhr and starts an empty one.
      {"a base with upper-case extensions only, host paths", upper_extensions, true,
       "jam-extension-case", "pb/jam/ONE",
       "JAM base with upper-case extensions: a scanner on the host opens @/pb/jam/ONE.jhr, "
       "which is not there, and would start an empty base beside it (area 1, ONE); rename its "
       "files: cd @/pb/jam && mv ONE.JHR ONE.jhr && mv ONE.JDT ONE.jdt && mv ONE.JDX ONE.jdx"},
      {"the same base under DOS paths: the scanner in the emulator finds it", upper_extensions,
       false, "", "", ""},
      {"a base named in upper case with lower-case extensions, host paths",
       [](Board& b) { WriteFile(b.dir / "pb/jam/ONE.jhr", ""); }, true, "", "", ""},
  };
}

// Every case gets a fresh board, which is checked four times without being arranged again: as
// text, as JSON, and both ways with --strict.
TEST(CheckWarnings, EachIsALineAndAnEntryAndOnlyStrictMakesItAFailure) {
  for (const WarningCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Board board;
    // The expected texts are built from the directory with its symbolic links resolved, so they
    // match the paths in the report even where the temporary directory is reached through a link.
    const std::string dir = std::filesystem::canonical(board.dir.path()).string();
    // Two 500-byte records make 1000 bytes, so both resizing cases lengthen the file. 1234 bytes
    // are 2 records and 234 bytes over, which rounds down to 2; 2800 are 5 records and 300 over,
    // which rounds up to 6.
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE"),
                 AreaRecord(kJamArea, "C:\\PB\\JAM\\TWO", "TWO")});
    // TWO is left out of the log. Its base has no header file in any case, yet the good board with
    // host paths expects no warning about it.
    board.Toss("ONE\r\n");
    c.arrange(board);
    std::vector<std::string> env = board.Environment();
    if (c.host_paths) env.push_back("TRUVO_PATHS=host");
    // Declared after the board, so it is destroyed before the board is.
    ScopedWorkingDirectory cwd(board.dir / "cwd");

    const truvo::check::CheckOutput text = truvo::check::TruvoCheck({}, env);
    EXPECT_EQ(text.status, 0) << text.out;
    // The newlines at both ends make this match a whole line, with nothing before the label or
    // after the text.
    const std::string line = "\nWarning         " + Expand(c.words, dir) + "\n";
    // Tests both directions: a case with an empty key must show no warning line at all, not merely
    // lack a certain one.
    EXPECT_EQ(text.out.find("\nWarning") != std::string::npos, !c.key.empty()) << text.out;
    if (!c.key.empty()) {
      EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
    }
    EXPECT_NE(text.out.find("Result          the run would succeed\n"), std::string::npos);

    const Json json = ParseJson(truvo::check::TruvoCheck({"--json"}, env).out);
    const Json::Array& warnings = json["warnings"].Arr();
    // An assertion that stops the test, since the entry is indexed below; the cases after a
    // failing one are then not run.
    ASSERT_EQ(warnings.size(), c.key.empty() ? 0u : 1u);
    if (!c.key.empty()) {
      EXPECT_EQ(warnings[0]["warning"].Str(), c.key);
      EXPECT_EQ(warnings[0]["path"].Str(), dir + "/" + c.path);
      EXPECT_EQ(warnings[0]["text"].Str(), Expand(c.words, dir));
    }
    EXPECT_EQ(json["result"].Str(), "ok");

    // The cases without a warning show that --strict by itself does not change the status.
    EXPECT_EQ(truvo::check::TruvoCheck({"--strict"}, env).status, c.key.empty() ? 0 : 1);
    EXPECT_EQ(truvo::check::TruvoCheck({"--strict", "--json"}, env).status, c.key.empty() ? 0 : 1);
  }
}

// Past its drive a ":" is part of a name: the base C:\PB\JAM\A:B is the files A:B.* in
// C:\PB\JAM, for the host path echomail.jam gets and for the warning that looks for its
// header alike.
TEST(CheckWarnings, ABaseNameWithAColonNamesOneFile) {
  for (const bool header : {false, true}) {
    SCOPED_TRACE(header ? "with a:b.jhr" : "with no header file");
    Board board;
    const std::string dir = std::filesystem::canonical(board.dir.path()).string();
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\A:B", "AB")});
    board.Toss("AB\r\n");
    // The area record says A:B while the file is a:b.jhr, so this also covers finding a name in
    // another letter case.
    if (header) WriteFile(board.dir / "pb/jam/a:b.jhr", "");
    std::vector<std::string> env = board.Environment();
    env.push_back("TRUVO_PATHS=host");
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    const Json json = ParseJson(truvo::check::TruvoCheck({"--json"}, env).out);
    // A base that is found takes the spelling on disk; one that is not keeps the spelling of the
    // area record.
    const std::string base = dir + (header ? "/pb/jam/a:b" : "/pb/jam/A:B");
    EXPECT_EQ(json["jam_lines"].Arr().at(0).Str(), base);
    const Json::Array& warnings = json["warnings"].Arr();
    if (header) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]["path"].Str(), base);
    EXPECT_EQ(warnings[0]["text"].Str(),
              "no JAM base here: " + base + " (no A:B.jhr in any letter case; area 1, AB)");
  }
}

// Another program holds the board's lock while the check runs: a warning, and the lock is
// still theirs afterwards (the check only tried it).
TEST(CheckWarnings, TheBoardsLockHeldByAnotherProgram) {
  Board board;
  const std::string dir = std::filesystem::canonical(board.dir.path()).string();
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  ScopedWorkingDirectory cwd(board.dir / "cwd");
  // This process plays the other program. The check runs in the same process, so it has to notice
  // a lock taken through another open of the file.
  const int held = HoldBoardLock(board.LockFile());
  const truvo::check::CheckOutput text = truvo::check::TruvoCheck({}, board.Environment());
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("\nWarning         the board's lock (" + dir +
                          "/pb/TRUVO.LCK) is held by another program now: a run would wait up "
                          "to a minute for it\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\nBoard lock      write lock on C:\\PB\\TRUVO.LCK  =  " + dir +
                          "/pb/TRUVO.LCK, held by another program now\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(truvo::check::TruvoCheck({"--strict"}, board.Environment()).status, 1);
  const Json json = ParseJson(truvo::check::TruvoCheck({"--json"}, board.Environment()).out);
  EXPECT_EQ(json["warnings"].Arr().at(0)["warning"].Str(), "lock-held");
  // std::get throws if the value is not a boolean, so the type is tested along with the value.
  EXPECT_TRUE(std::get<bool>(json["lock"]["held"].value));
  EXPECT_TRUE(json["lock"]["holder"].IsNull());
  // Still held: another open of the lock file cannot take it.
  EXPECT_THROW(HoldBoardLock(board.LockFile()), std::runtime_error);
  // Closing the descriptor gives up the lock, and the next check must report no warning. ONE has
  // no header file here either, but without TRUVO_PATHS=host that draws none.
  close(held);
  EXPECT_TRUE(ParseJson(truvo::check::TruvoCheck({"--json"}, board.Environment()).out)["warnings"]
                  .Arr()
                  .empty());
}

}  // namespace
