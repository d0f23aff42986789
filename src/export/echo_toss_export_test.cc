#include "export/echo_toss_export.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "export/run_driver.h"
#include "testing/board.h"
#include "testing/export_test.h"
#include "testing/syscall_faults.h"
#include "testing/system_log.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

TEST_F(ExportTest, EveryMatchGoesToTheListTheRunLogAndTheConsole) {
  board.Toss("LINUX\r\nFIDONEWS\r\nNOSUCH\r\nLOCAL\r\n");
  WriteFile(board.RunLog(), "----- 01-01-2026 -----\r\nProcessing: OLD\r\n");
  WriteFile(board.Jam(), "stale line\r\nfrom last run\r\n");
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()),
            "C:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\nC:\\PB\\JAM\\FIDO\r\n");
  EXPECT_EQ(ReadIfThere(board.RunLog()),
            std::string("----- 01-01-2026 -----\r\nProcessing: OLD\r\n") + kBanner +
                "Processing: C:\\PB\\JAM\\LINUX\r\nProcessing: C:\\PB\\JAM\\LINUX2\r\n"
                "Processing: C:\\PB\\JAM\\FIDO\r\n");
  EXPECT_EQ(Screen(4),
            "Processing: C:\\PB\\JAM\\LINUX|Processing: C:\\PB\\JAM\\LINUX2|"
            "Processing: C:\\PB\\JAM\\FIDO||");
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
  EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
}

TEST_F(ExportTest, TagsMatchByExactBytesAsReadFieldGivesThem) {
  struct Case {
    std::string toss;
    std::string jam;  // base path names after C:\PB\JAM\, one per line
  } cases[] = {
      {"", ""},
      {"\x1a"
       "LINUX\r\n",
       "LINUX LINUX2"},  // a Ctrl-Z first is not data, nor the end of it
      {"FIDONEWS\r\nFIDONEWS\r\n", "FIDO FIDO"},
      {"linux\r\nFIDONEWS \r\n", ""},  // case and trailing blanks matter
      {"   FIDONEWS\r\n", "FIDO"},     // leading blanks do not
      {"FIDONEWS,LINUX\r\n", "FIDO LINUX LINUX2"},
      {"\r\n", "EMPTY"},  // an empty line matches the empty tag
      {"\"SP  \"\r\n", "SP"},
      {"FIDONEWS", "FIDO"},  // no line end after the last tag
      {"FIDO\tNEWS\r\n", "FIDO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.toss));
    board.Toss(c.toss);
    Run();
    std::string expected;
    std::string names = c.jam;
    while (!names.empty()) {
      auto space = names.find(' ');
      expected += "C:\\PB\\JAM\\" + names.substr(0, space) + "\r\n";
      names = space == std::string::npos ? "" : names.substr(space + 1);
    }
    EXPECT_EQ(ReadIfThere(board.Jam()), expected);
    EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
  }
}

TEST_F(ExportTest, AnEmptyTableMatchesNothingButTheRunStillSucceeds) {
  board.Areas({});
  board.Toss("FIDONEWS\r\n\r\n");
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), "");
  EXPECT_EQ(ReadIfThere(board.RunLog()), kBanner);
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
}

TEST_F(ExportTest, AFailureKeepsEverythingWrittenAndTheTossLog) {
  board.Toss("FIDONEWS\r\nLINUX\r\n");
  // The run log cannot be opened: echomail.jam is already emptied, the toss log stays.
  host.Fail({HostCall::kOpen, "TRUVO.LOG", kEveryCall, ErrorNumber::kPermissionDenied});
  WriteFile(board.Jam(), "old\r\n");
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), "");
  EXPECT_EQ(ReadIfThere(board.RunLog()), "<none>");
  EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "FIDONEWS\r\nLINUX\r\n");
  EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
}

TEST_F(ExportTest, ALastLineOfBlanksEndsTheDataInsteadOfFailingEveryRun) {
  board.Toss("FIDONEWS\r\n   ");
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\FIDO\r\n");
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
}

// The list is written first, then the run log, each keeping the whole lines that fit; the
// toss log stays for the next run unless both are written.
TEST_F(ExportTest, AFullDiskEndsTheRunSilentlyWithWholeLinesOnly) {
  const std::string jam = "C:\\PB\\JAM\\FIDO\r\nC:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\n";
  const std::string log = std::string(kBanner) +
                          "Processing: C:\\PB\\JAM\\FIDO\r\nProcessing: C:\\PB\\JAM\\LINUX\r\n"
                          "Processing: C:\\PB\\JAM\\LINUX2\r\n";
  ASSERT_EQ(jam.size() + log.size(), 162u);
  const std::string fido = jam.substr(0, 16), both = jam.substr(0, 33);
  struct Case {
    long long room;
    std::string jam, log;
    bool toss_kept;
  } cases[] = {
      {0, "", "", true},
      {15, "", "", true},
      {16, fido, "", true},
      {50, both, "", true},
      {51, jam, "", true},
      {75, jam, kBanner, true},
      {161, jam, log.substr(0, log.size() - 30), true},
      {162, jam, log, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    board.Toss("FIDONEWS\r\nLINUX\r\n");
    std::filesystem::remove(board.RunLog());
    host.disk_room = c.room;
    Run();
    EXPECT_EQ(ReadIfThere(board.Jam()), c.jam);
    EXPECT_EQ(ReadIfThere(board.RunLog()), c.log);
    EXPECT_EQ(Exists(board.Pb("echotoss.log")), c.toss_kept);
    EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
  }
}

TEST_F(ExportTest, AMissingTossLogIsLoggedAndTouchesNoOtherFile) {
  WriteFile(board.Jam(), "kept\r\n");
  Run();
  EXPECT_EQ(ReadIfThere(board.ErrorLog()), std::string(kBanner) + "Error: File Not Found\r\n");
  EXPECT_EQ(ReadIfThere(board.Jam()), "kept\r\n");
  EXPECT_EQ(ReadIfThere(board.RunLog()), "<none>");
  EXPECT_EQ(Screen(2), "||");
}

TEST_F(ExportTest, ATossLogDeletedByAnotherProgramMeanwhileIsLogged) {
  board.Toss("FIDONEWS\r\n");
  host.before_rename = [this] { std::remove(board.Pb("echotoss.log").c_str()); };
  CapturedSystemLog log;
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\FIDO\r\n");
  EXPECT_EQ(ReadIfThere(board.ErrorLog()), std::string(kBanner) + "Error: File Not Found\r\n");
  // An error, not the board's "no mail": the run had tags to export.
  const std::vector<LoggedLine> expected = {
      {LOG_ERR,
       "error 53 (file not found), C:\\PB\\echotoss.log deleted by another program during the "
       "hand-over, home directory C:\\PB\\"}};
  EXPECT_EQ(log.lines, expected);
}

TEST_F(ExportTest, MissingDirectoriesEndTheRunBeforeTheirFiles) {
  board.Toss("FIDONEWS\r\n");
  WriteFile(board.Pb("config.pro"), testing::ConfigRecord("C:\\PB\\NOWHERE\\"));
  Run();
  EXPECT_EQ(ReadIfThere(board.RunLog()), "<none>");  // 76 at echomail.jam, before the run log
  EXPECT_TRUE(Exists(board.Pb("echotoss.log")));
  EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
}

// A run that ends on an error leaves one line in the system log, naming the error, the
// file and the home directory; one that only found no echotoss.log leaves a line at
// informational level once its truvo.err entry is written; a run that succeeds leaves none.
TEST_F(ExportTest, AFailedRunLeavesOneLineInTheSystemLog) {
  struct Case {
    const char* what;
    std::function<void(TestHost&)> set_up;
    std::vector<std::string> lines;
    int priority = LOG_ERR;
  } cases[] = {
      {"success", [this](TestHost&) { board.Toss("FIDONEWS\r\n"); }, {}},
      {"no toss log",
       [](TestHost&) {},
       {"nothing tossed: echotoss.log not found, home directory C:\\PB\\"},
       LOG_INFO},
      {"a missing export directory",
       [this](TestHost&) {
         board.Toss("FIDONEWS\r\n");
         WriteFile(board.Pb("config.pro"), testing::ConfigRecord("C:\\PB\\NOWHERE"));
       },
       {"error 76 (path not found), file C:\\PB\\NOWHERE\\echomail.jam, home directory "
        "C:\\PB\\"}},
      {"no toss log, and truvo.err cannot take its entry",
       // The handler fails too: still one line, the failure that kept the entry out.
       [this](TestHost&) { MakeDirectory(board.ErrorLog()); },
       {"error 75 (path/file access error), file truvo.err, home directory C:\\PB\\"}},
      {"a list that cannot be closed",
       // Named as the file whose close failed, not the one used before it.
       [this](TestHost& host) {
         board.Toss("FIDONEWS\r\n");
         host.Fail({HostCall::kClose, "echomail.jam", Nth(1), ErrorNumber::kDiskMediaError});
       },
       {"error 72 (disk-media error), file C:\\PB\\JAM\\echomail.jam, home directory "
        "C:\\PB\\"}},
      {"a toss log whose close fails once it is exported",
       // A file lost on the way, not the board's "no mail".
       [this](TestHost& host) {
         board.Toss("FIDONEWS\r\n");
         host.Fail({HostCall::kClose, "echotoss.log", Nth(1), ErrorNumber::kFileNotFound});
       },
       {"error 53 (file not found), file C:\\PB\\echotoss.log, home directory C:\\PB\\"}},
      {"a field read past, and then the toss log cannot be closed",
       // A failed run's one line is its failure's: no warning beside it.
       [this](TestHost& host) {
         board.Toss("FIDONEWS\r\n" + std::string(62, 'Y') + "\r\n");
         host.Fail({HostCall::kClose, "echotoss.log", Nth(1), ErrorNumber::kDiskMediaError});
       },
       {"error 72 (disk-media error), file C:\\PB\\echotoss.log, home directory C:\\PB\\"}},
      {"no toss log, and truvo.err cannot be closed, with 53 too",
       [](TestHost& host) {
         host.Fail({HostCall::kClose, "truvo.err", Nth(1), ErrorNumber::kFileNotFound});
       },
       {"error 53 (file not found), file truvo.err, home directory C:\\PB\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost run_host(board.Environment());
    std::filesystem::remove(board.Pb("echotoss.log"));
    std::filesystem::remove(board.Pb(kTaken));
    c.set_up(run_host);
    CapturedSystemLog log;
    {
      ScopedWorkingDirectory cwd(board.dir / "cwd");
      RunTruvo(run_host);
    }
    std::vector<LoggedLine> expected;
    for (const std::string& line : c.lines) expected.push_back({c.priority, line});
    EXPECT_EQ(log.lines, expected);
    std::filesystem::remove_all(board.ErrorLog());
    WriteFile(board.Pb("config.pro"), testing::ConfigRecord("C:\\PB\\JAM"));
  }
}

// A field longer than any echo tag (61 bytes) can match nothing: it is read past, however
// long, unquoted or quoted, the last of the file too, and the fields around it are
// exported as ever. The run succeeds, deletes echotoss.log, and leaves one warning in the
// system log with the first such field's line (line ends as the reader ends lines: CR
// LF, CR or LF) and length, and how many there were. A 61-byte field is a tag as ever.
TEST_F(ExportTest, AFieldLongerThanAnyEchoTagIsReadPastAndTheRunGoesOn) {
  const std::string fido = "C:\\PB\\JAM\\FIDO\r\n";
  const std::string linux = "C:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\n";
  const std::string huge(40'000'000, 'X');
  const std::string place =
      ": longer than any echo tag (61 bytes), matching no area; file "
      "C:\\PB\\echotoss.log, home directory C:\\PB\\";
  struct Case {
    const char* what;
    std::string toss;
    std::string jam;
    std::vector<std::string> log;
  } cases[] = {
      {"of 40,000,000 bytes",
       "FIDONEWS\r\n" + huge + "\r\nLINUX\r\n",
       fido + linux,
       {"a field of 40000000 bytes on line 2 read past" + place}},
      {"of 62 bytes, after LF lines",
       "FIDONEWS\nA\n" + std::string(62, 'Y') + ",LINUX",
       fido + linux,
       {"a field of 62 bytes on line 3 read past" + place}},
      {"of 61 bytes", std::string(61, 'Y') + "\r\nLINUX\r\n", linux, {}},
      {"of 32,751 bytes, quoted",
       "FIDONEWS\r\n\r\n\"" + std::string(32751, 'Q') + "\",LINUX",
       fido + "C:\\PB\\JAM\\EMPTY\r\n" + linux,
       {"a field of 32751 bytes on line 3 read past" + place}},
      {"last, with no line end",
       "LINUX\r\n" + huge,
       linux,
       {"a field of 40000000 bytes on line 2 read past" + place}},
      {"three of them",
       huge + "\r\n" + huge + "\rFIDONEWS\r" + huge,
       fido,
       {"3 fields read past, the first of 40000000 bytes on line 1" + place}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board.Toss(c.toss);
    CapturedSystemLog log;
    Run();
    EXPECT_EQ(ReadIfThere(board.Jam()), c.jam);
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "<none>");
    EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
    std::vector<LoggedLine> expected;
    for (const std::string& line : c.log) expected.push_back({LOG_WARNING, line});
    EXPECT_EQ(log.lines, expected);
  }
}

// A last field cut off by the end of the data, which the board finishes as the run hands
// the file over: read past once it is whole, and named once.
TEST_F(ExportTest, ALongFieldFinishedDuringTheHandOverIsNamedOnce) {
  board.Toss("FIDONEWS\r\n" + std::string(100, 'X'));
  host.before_rename = [this] {
    std::ofstream(board.Pb("echotoss.log"), std::ios::binary | std::ios::app)
        << std::string(100, 'X') << "\r\nLINUX\r\n";
  };
  CapturedSystemLog log;
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()),
            "C:\\PB\\JAM\\FIDO\r\nC:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\n");
  ASSERT_EQ(log.Texts().size(), 1u);
  EXPECT_EQ(log.Texts()[0].substr(0, 41), "a field of 200 bytes on line 2 read past:");
}

}  // namespace
}  // namespace truvo
