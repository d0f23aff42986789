// Runs the built truvo-check over temporary boards, as a sysop does: the report, its
// escaping, the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "testing/board.h"
#include "testing/json.h"
#include "testing/report_rows.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;

// Runs truvo-check to its end with the given environment and working directory. A death by signal
// is reported here with EXPECT, so the caller's checks still run; the exit status is left to the
// caller, as it differs from test to test.
ProcessResult Check(const std::vector<std::string>& env, const std::string& cwd,
                    const std::vector<std::string>& args) {
  ProcessResult r = RunProcess(TRUVO_CHECK_BINARY, args, env, cwd);
  EXPECT_EQ(r.signal, 0);
  return r;
}

TEST(TruvoCheck, TheTextReportNamesTheBoardTheMatchesAndTheOutcome) {
  Board board;
  // The Hudson area comes first and carries the same tag as the first JAM area. It counts among
  // the 3 records but not among the 2 JAM areas, and ONE must match the JAM area behind it.
  board.Areas({AreaRecord(kHudsonArea, "C:\\PB\\HUDSON", "ONE"),
               AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE"),
               AreaRecord(kJamArea, "C:\\PB\\JAM\\TWO", "LONGER.TAG.TWO")});
  // NONE ends in ONE but matches nothing, since a tag counts only as a whole: 2 tags, 1 matched.
  board.Toss("ONE\r\nNONE\r\n");
  ProcessResult r = Check(board.Environment(), board.dir / "cwd", {});
  EXPECT_EQ(r.exit_code, 0);
  // Most of these end in a newline, so that nothing may follow on the same line. The 15 bytes of
  // echomail.jam are the 13 characters of C:\PB\JAM\ONE and its CR LF.
  for (const std::string& line : std::vector<std::string>{
           "Environment     PROBOARD=C:\\PB\n",
           "Home directory  C:\\PB\\  =  " + board.dir / "pb\n",
           "Drive           DOSDRIVE_C=" + board.dir.path() + "\n",
           "Export to       C:\\PB\\JAM\\  =  " + board.dir / "pb/jam\n",
           std::string("messages.pb     3 records, 2 JAM areas\n"),
           std::string("echotoss.log    each tag as read, and what it matches:\n"
                       "  ONE  ->  C:\\PB\\JAM\\ONE\n"
                       "  NONE  (no JAM area)\n"
                       "                2 tags, 1 matched\n"),
           std::string("  create  C:\\PB\\JAM\\echomail.jam  (15 bytes, 1 line)\n"),
           std::string("  rename  C:\\PB\\echotoss.log  ->  TRUVO.TOS\n"),
           std::string("  delete  C:\\PB\\TRUVO.TOS\n"),
           std::string("  Processing: C:\\PB\\JAM\\ONE\n"),
           std::string("Result          the run would succeed\n"),
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
  }
  // The whole table only with -v: by the board's area numbers (records of messages.pb),
  // in aligned columns.
  EXPECT_EQ(r.out.find("C:\\PB\\JAM\\TWO\n"), std::string::npos);
  // The first check changed nothing on the board, so the same toss serves again. The table's
  // numbers start at 2 because the Hudson area is record 1.
  r = Check(board.Environment(), board.dir / "cwd", {"-v"});
  EXPECT_NE(r.out.find("messages.pb     3 records, 2 JAM areas\n"
                       "  Area  Echo tag        Base path\n"
                       "     2  ONE             C:\\PB\\JAM\\ONE\n"
                       "     3  LONGER.TAG.TWO  C:\\PB\\JAM\\TWO\n"),
            std::string::npos)
      << r.out;

  // With the toss gone the run has no work, which is no failure: the exit status stays 0, and the
  // report also gives the line the system log would get.
  std::filesystem::remove(board.Pb("echotoss.log"));
  r = Check(board.Environment(), board.dir / "cwd", {});
  EXPECT_EQ(r.exit_code, 0);
  for (const std::string& line : std::vector<std::string>{
           "Result          nothing tossed: there is no echotoss.log, so a run has nothing to do\n",
           "System log      truvo: nothing tossed: echotoss.log not found, home directory "
           "C:\\PB\\\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
  }
}

// Board bytes reach the terminal only as printable text; JSON gives them back exactly.
// An earlier run's handed-over echotoss.log: the check says it is there and what a run
// would do with it, and leaves it where it is.
TEST(TruvoCheck, ALeftOverHandedOverFileIsReportedWithWhatARunWouldDo) {
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE"),
               AreaRecord(kJamArea, "C:\\PB\\JAM\\TWO", "TWO")});
  // Both cases start with a TRUVO.TOS holding ONE. The second adds an echotoss.log holding TWO,
  // and its expected count, 1 tag and 1 matched, shows that TWO is left out of this run.
  struct Case {
    const char* what;
    const char* toss;  // nullptr: no echotoss.log
    std::vector<std::string> lines;
  } cases[] = {
      // Either way the leftover is the run's whole work: echotoss.log waits, not renamed.
      {"alone",
       nullptr,
       {"Left over       C:\\PB\\TRUVO.TOS, left by an earlier run: exported, then deleted\n",
        "  ONE  ->  C:\\PB\\JAM\\ONE\n", "  delete  C:\\PB\\TRUVO.TOS\n",
        "Result          the run would succeed\n"}},
      {"with echotoss.log",
       "TWO\r\n",
       {"Left over       C:\\PB\\TRUVO.TOS, left by an earlier run: exported, then deleted\n",
        "  ONE  ->  C:\\PB\\JAM\\ONE\n                1 tag, 1 matched\n",
        "  delete  C:\\PB\\TRUVO.TOS\n", "Result          the run would succeed\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The board is shared by the cases, so each one sets both files anew. Removing an echotoss.log
    // that is not there is no error.
    std::filesystem::remove(board.Pb("echotoss.log"));
    WriteFile(board.Pb("TRUVO.TOS"), "ONE\r\n");
    if (c.toss) board.Toss(c.toss);
    // Taken once the files are laid out and compared after the check: truvo-check may describe the
    // deletion of TRUVO.TOS but must not carry it out.
    const auto before = Snapshot(board.dir.path(), true);
    ProcessResult r = Check(board.Environment(), board.dir / "cwd", {});
    EXPECT_EQ(r.exit_code, 0);
    for (const std::string& line : c.lines) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
    }
    // The word may stand nowhere in the report, as a run that finds a leftover does not hand over
    // echotoss.log.
    EXPECT_EQ(r.out.find("rename"), std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(board.dir.path(), true), before);
    r = Check(board.Environment(), board.dir / "cwd", {"--json"});
    const Json report = ParseJson(r.out);
    EXPECT_EQ(report["left_over"]["file"].Str(), "C:\\PB\\TRUVO.TOS");
    // std::get throws if the value is of another type, so a null or a string here fails the test
    // instead of passing for false.
    EXPECT_FALSE(std::get<bool>(report["left_over"]["kept"].value));
  }
}

// A link of a third user's is named as that user's, never as the board's user: for the
// board's own user, the fix is the link itself; a run by root that became the link's owner
// may be told to run as that user instead.
TEST(TruvoCheck, ARefusedLinkIsNamedByItsOwnerAndTheFixFitsWhoRuns) {
  // Only root may give files to other users and start the check as one of them.
  if (geteuid() != 0) GTEST_SKIP() << "not root: a board of another user's cannot be laid out";
  // The expected texts call uid 65534 "nobody", so the system's user database must give it that
  // name. 4242 appears in no expected text and needs no name.
  constexpr uid_t kBbs = 4242, kNobody = 65534;
  struct Case {
    const char* what;
    uid_t board_owner;
    std::optional<uid_t> run_as;  // none: root
    bool told_to_run_as_owner;
  } cases[] = {
      {"the board's user runs the check, the link is nobody's", kBbs, kBbs, false},
      {"root runs the check, acting as nobody, whose link it is", kNobody, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    // The toss moves to real.log and a link takes its name. The link's target is relative, so it
    // is looked up in the link's own directory.
    std::filesystem::rename(board.Pb("echotoss.log"), board.Pb("real.log"));
    std::filesystem::create_symlink("real.log", board.Pb("echotoss.log"));
    // lchown changes the link itself; chown would follow it and change real.log instead. The
    // board's top directory gets its owner separately below.
    for (const auto& [name, bytes] : Snapshot(board.dir.path())) {
      ASSERT_EQ(lchown((board.dir / name).c_str(), c.board_owner, c.board_owner), 0) << name;
    }
    ASSERT_EQ(lchown(board.dir.path().c_str(), c.board_owner, c.board_owner), 0);
    // This has to come after the loop, which gave the link to the board's owner along with
    // everything else. In the second case it changes nothing.
    ASSERT_EQ(lchown(board.Pb("echotoss.log").c_str(), kNobody, kNobody), 0);
    // Called directly because Check has no way to pass a user. An empty run_as leaves the process
    // running as root.
    ProcessResult r = RunProcess(TRUVO_CHECK_BINARY, {}, board.Environment(), board.dir / "cwd",
                                 {.user = c.run_as});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    const std::string link = board.Pb("echotoss.log");
    EXPECT_NE(r.out.find("Refused         " + link + " (owner nobody (uid 65534)): "),
              std::string::npos)
        << r.out;
    std::string fix = "remove the link " + link + ", or replace it by the file or directory itself";
    if (c.told_to_run_as_owner) fix += ", or run truvo as the board's user, nobody (uid 65534)";
    // The fix is a long text holding a temporary path, so it is looked for with the report's line
    // wrapping undone; otherwise a break could fall inside it.
    const std::string unwrapped = Unwrapped(r.out);
    EXPECT_NE(unwrapped.find("Fix             " + fix + "\n"), std::string::npos) << r.out;
    EXPECT_NE(unwrapped.find("is a symbolic link owned by nobody (uid 65534)"), std::string::npos);
    // The advice must be absent here, not merely follow the other one: the check already runs as
    // the board's user.
    if (!c.told_to_run_as_owner) {
      EXPECT_EQ(r.out.find("run truvo as"), std::string::npos) << r.out;
    }
  }
}

TEST(TruvoCheck, HostileBytesAreShownEscapedAndKeptExactInJson) {
  Board board;
  // The literal is split after \x9b because a hex escape takes in every hex digit that follows,
  // and the 2 of "2J" would become part of it. The tag mixes control bytes, a byte from 0x80 to
  // 0x9F and one above.
  const std::string tag =
      "EVIL\x1b]0;x\x07\x9b"
      "2J\xe9";
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\E\x1b[31m", tag)});
  board.Toss(tag + "\r\n");
  ProcessResult r = Check(board.Environment(), board.dir / "cwd", {"-v"});
  // Newline and 0x20 to 0x7E may appear, nothing else. As unsigned char a byte such as 0xE9 is
  // shown as 233 in a failure, not as a negative number.
  for (unsigned char c : r.out) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
  }
  // Each unprintable byte becomes \x and two capital hex digits, so byte 0xE9 shows as \xE9, while
  // printable ones such as "]0;x" stay as they are.
  EXPECT_NE(r.out.find("  EVIL\\x1B]0;x\\x07\\x9B2J\\xE9  ->  C:\\PB\\JAM\\E\\x1B[31m\n"),
            std::string::npos)
      << r.out;
  // The same bytes must survive the way through the JSON text and its parser, so they are compared
  // unescaped. at(0) throws on an empty list, which fails the test.
  r = Check(board.Environment(), board.dir / "cwd", {"--json", "-v"});
  const Json report = ParseJson(r.out);
  EXPECT_EQ(report["tags"].Arr().at(0)["tag"].Str(), tag);
  EXPECT_EQ(report["areas"].Arr().at(0)["base_path"].Str(), "C:\\PB\\JAM\\E\x1b[31m");
}

// What the report says a run does to each file it writes: the run log that is there
// grows with its bytes kept, echomail.jam is made anew, and a file not there is created.
TEST(TruvoCheck, TellsAFileThatOnlyGrowsFromOneWrittenAnew) {
  // This earlier entry is 51 bytes: 22 and CR LF for the banner, 25 and CR LF for the line. The
  // new entry is just as long.
  const std::string old_log = "----- 01-01-2026 -----\r\nProcessing: C:\\PB\\JAM\\OLD\r\n";
  struct Expected {
    std::string action;
    // Bytes of the file already there that stay in place: 0 when it is created or replaced, its
    // whole size when it is appended to.
    std::size_t kept;
  };
  struct Case {
    const char* board;
    bool files_there;
    std::vector<std::string> lines;
    Expected jam, run_log;
  } cases[] = {
      {"a fresh board",
       false,
       {"  create  C:\\PB\\JAM\\echomail.jam  (15 bytes, 1 line)\n",
        "  create  C:\\PB\\TRUVO.LOG  (51 bytes, 2 lines)\n"},
       {"create", 0},
       {"create", 0}},
      {"after an earlier run",
       true,
       {"  replace C:\\PB\\JAM\\echomail.jam  (15 bytes, 1 line)\n",
        "  append  C:\\PB\\TRUVO.LOG  (51 bytes, 2 lines)\n"},
       {"replace", 0},
       {"append", old_log.size()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    if (c.files_there) {
      WriteFile(board.RunLog(), old_log);
      WriteFile(board.Jam(), "C:\\PB\\JAM\\OLD\r\n");
    }
    ProcessResult r = Check(board.Environment(), board.dir / "cwd", {});
    EXPECT_EQ(r.exit_code, 0);
    for (const std::string& line : c.lines) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
    }
    r = Check(board.Environment(), board.dir / "cwd", {"--json"});
    const Json report = ParseJson(r.out);
    // Keyed by the file's path on the host, whereas the text report above names the same files by
    // their DOS paths.
    std::map<std::string, Expected> changes;
    for (const Json& change : report["changes"].Arr()) {
      changes[change["path"].Str()] = {change["action"].Str(),
                                       static_cast<std::size_t>(change["kept"].Num())};
    }
    for (const auto& [path, expected] :
         {std::pair{board.Jam(), c.jam}, std::pair{board.RunLog(), c.run_log}}) {
      SCOPED_TRACE(path);
      // Stops here if the path is missing, since changes[path] below would insert an empty entry
      // and blur the failure.
      ASSERT_EQ(changes.count(path), 1u) << r.out;
      EXPECT_EQ(changes[path].action, expected.action);
      EXPECT_EQ(changes[path].kept, expected.kept);
    }
  }
}

// What the JSON says of a board's setting is data, not prose: objects, and null where
// there is nothing.
TEST(TruvoCheck, TheJsonReportGivesTheSettingsAsObjectsAndNulls) {
  Board board;
  board.Toss("ONE\r\n");
  // PROBOARD is set but DOSDRIVE_C is not, so the home directory has a DOS name and no host path.
  // That is why its path and the drive's value are null and the error points at DOSDRIVE_C.
  ProcessResult r = Check({"PROBOARD=C:\\PB"}, board.dir / "cwd", {"--json"});
  EXPECT_EQ(r.exit_code, 1);
  Json report = ParseJson(r.out);
  EXPECT_EQ(report["format"].Num(), 4);
  EXPECT_EQ(report["environment"]["variable"].Str(), "PROBOARD");
  EXPECT_EQ(report["environment"]["value"].Str(), "C:\\PB");
  EXPECT_EQ(report["home_directory"]["name"].Str(), "C:\\PB\\");
  EXPECT_TRUE(report["home_directory"]["path"].IsNull());
  ASSERT_EQ(report["drives"].Arr().size(), 1u);
  EXPECT_EQ(report["drives"].Arr()[0]["drive"].Str(), "C");
  EXPECT_EQ(report["drives"].Arr()[0]["variable"].Str(), "DOSDRIVE_C");
  EXPECT_TRUE(report["drives"].Arr()[0]["value"].IsNull());
  EXPECT_TRUE(report["error"]["file"].IsNull());
  EXPECT_EQ(report["error"]["step"].Str(), "home-directory");
  EXPECT_EQ(report["error"]["diagnosis"]["at"].Str(), "DOSDRIVE_C");
  // Unlike the fields above, this one is left out altogether when there is nothing to say, not
  // given as null.
  EXPECT_FALSE(report["error"].Obj().contains("location"));

  // With no setting for the board at all, the environment and home directory are null as a whole.
  // The step that fails is still the home directory, but the error has no number.
  r = Check({"PATH=/bin"}, board.dir / "cwd", {"--json"});
  report = ParseJson(r.out);
  EXPECT_TRUE(report["environment"].IsNull());
  EXPECT_TRUE(report["home_directory"].IsNull());
  EXPECT_TRUE(report["error"]["number"].IsNull());
  EXPECT_EQ(report["error"]["step"].Str(), "home-directory");

  // The full environment on the same board resolves the drive, so what was null before now holds a
  // value and the error becomes null.
  r = Check(board.Environment(), board.dir / "cwd", {"--json"});
  report = ParseJson(r.out);
  EXPECT_EQ(report["result"].Str(), "ok");
  EXPECT_TRUE(report["error"].IsNull());
  EXPECT_EQ(report["drives"].Arr()[0]["value"].Str(), board.dir.path());
  EXPECT_TRUE(std::get<bool>(report["export_directory"]["exists"].value));
}

TEST(TruvoCheck, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_starts;
    std::string err;
  };
  // Exit status 2 means the arguments were refused. --jso is accepted as --json and exits 1 for
  // another reason: the environment names no board, so a run would fail.
  for (const Case& c : std::vector<Case>{
           {{"--help"}, 0, "Usage: truvo-check [-v] [--json] [--strict]\n", ""},
           {{"-h"}, 0, "Usage: truvo-check [-v] [--json] [--strict]\n", ""},
           {{"--version"}, 0, "truvo-check 1.0.0\n", ""},
           {{"-x"}, 2, "", "truvo-check: unknown option '-x'\nTry 'truvo-check --help'.\n"},
           {{"--jso"}, 1, "{\n  \"format\": 4,\n", ""},  // long options abbreviate
           {{"--json=yes"},
            2,
            "",
            "truvo-check: unknown option '--json=yes'\nTry 'truvo-check --help'.\n"},
           {{"--json", "board"},
            2,
            "",
            "truvo-check: unexpected argument 'board'\nTry 'truvo-check --help'.\n"},
       }) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    ProcessResult r = Check({"PATH=/bin"}, dir.path(), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
    // Any output starts with an empty string, so the check above proves nothing in these cases; a
    // refused command line must print nothing on standard output.
    if (c.out_starts.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(Snapshot(dir.path()).empty());
  }
  // The help gives every exit status, the variables and where to read on.
  const ProcessResult help = Check({"PATH=/bin"}, "/", {"--help"});
  for (const char* text :
       {"  0  a run would succeed, or there is nothing tossed", "  1  a run would fail",
        "or with --strict, the report warns", "  2  the command line is wrong",
        "  3  the report could not be written", "PROBOARD, PB", "DOSDRIVE_X", "TRUVO_PATHS",
        "TRUVO_EXIT", "See truvo-check(1)"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

// A report that cannot be written whole (a full disk behind standard output) is not
// passed off as a verdict: exit status 3.
TEST(TruvoCheck, AReportThatCannotBeWrittenExits3) {
  // Writes to this device fail as on a full disk. Not every system has it.
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  // The argument after the script becomes $0, which spares quoting the binary's path inside it.
  // Only the check's output goes to /dev/full; echo prints the exit status to the output that is
  // captured.
  ProcessResult r =
      RunProcess("/bin/sh", {"-c", "\"$0\" --help >/dev/full; echo $?", TRUVO_CHECK_BINARY},
                 {"PATH=/bin"}, dir.path());
  EXPECT_EQ(r.out, "3\n");
}

}  // namespace

namespace {

// The board's lock held by another process while truvo-check runs: the run would succeed,
// so the exit status is 0 unless --strict, and the warning says what a run would do.
TEST(TruvoCheck, WarnsOfTheBoardsLockHeldByAnotherProcess) {
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  // Held by this process: the system names it.
  const int held = HoldBoardLock(board.LockFile(), true);
  ProcessResult r = Check(board.Environment(), board.dir / "cwd", {});
  EXPECT_EQ(r.exit_code, 0);
  const std::string process = "process " + std::to_string(getpid());
  EXPECT_NE(r.out.find("is held by " + process + " now: a run would wait up to a minute for it\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Result          the run would succeed\n"), std::string::npos);
  // The board is unchanged, but --strict makes the warning count: the status goes from 0 to 1.
  r = Check(board.Environment(), board.dir / "cwd", {"--strict", "--json"});
  EXPECT_EQ(r.exit_code, 1);
  const Json json = ParseJson(r.out);
  EXPECT_EQ(json["warnings"].Arr().at(0)["warning"].Str(), "lock-held");
  EXPECT_EQ(json["lock"]["holder"].Num(), static_cast<double>(getpid()));
  close(held);
  // With the lock given up, --strict finds nothing to warn of, so the lock alone caused the 1
  // above.
  EXPECT_EQ(Check(board.Environment(), board.dir / "cwd", {"--strict"}).exit_code, 0);
}

}  // namespace
