// Runs the built truvo in temporary boards, as a sysop's script would: no terminal,
// nothing but the environment it is given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "export/run_context.h"
#include "testing/board.h"
#include "testing/json.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;

std::string Today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return truvo::DateText({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
}

ProcessResult Truvo(const std::vector<std::string>& env, const std::string& cwd,
                    const std::vector<std::string>& args = {}, const ProcessOptions& options = {}) {
  ProcessResult r = RunProcess(TRUVO_BINARY, args, env, cwd, options);
  EXPECT_EQ(r.signal, 0);
  // Whatever happens, truvo exits 0 and says nothing on its standard streams.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  return r;
}

TEST(RunBinary, TheSampleBoardGivesItsListAndLog) {
  TempDir dir;
  ASSERT_EQ(RunProcess(TRUVO_SAMPLE_BOARD_BINARY, {dir / "c"}, {}, dir.path()).exit_code, 0);
  std::string before = Today();
  Truvo({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir / "c"}, dir.path(), {"ignored", "/args"});
  std::string log = ReadIfThere(dir / "c/pb/TRUVO.LOG");
  std::string date = log.substr(6, 10);
  EXPECT_TRUE(date == before || date == Today()) << log;
  EXPECT_EQ(ReadIfThere(dir / "c/pb/msgbase/echomail.jam"),
            "C:\\PB\\MSGBASE\\LINUX\r\nC:\\PB\\MSGBASE\\FIDONEWS\r\nC:\\PB\\MSGBASE\\LINUX\r\n");
  EXPECT_EQ(log, "----- " + date +
                     " -----\r\n"
                     "Processing: C:\\PB\\MSGBASE\\LINUX\r\n"
                     "Processing: C:\\PB\\MSGBASE\\FIDONEWS\r\n"
                     "Processing: C:\\PB\\MSGBASE\\LINUX\r\n");
  EXPECT_FALSE(Exists(dir / "c/pb/echotoss.log"));
  EXPECT_FALSE(Exists(dir / "truvo.err"));
}

TEST(RunBinary, BoardDirectoriesMayDifferInCaseFromTheNamesTheBoardStores) {
  TempDir dir;
  MakeDirectory(dir / "Drive/ProBoard/MsgBase");
  WriteFile(dir / "Drive/ProBoard/CONFIG.PRO", ConfigRecord("c:\\proboard\\msgbase"));
  WriteFile(dir / "Drive/ProBoard/Messages.PB",
            AreaRecord(kJamArea, "C:\\PROBOARD\\MSGBASE\\A", "A"));
  WriteFile(dir / "Drive/ProBoard/EchoToss.Log", "A\r\n");
  WriteFile(dir / "Drive/ProBoard/truvo.log", "----- 01-01-2026 -----\r\n");
  Truvo({"PB=c:\\proboard", "DOSDRIVE_C=" + dir / "Drive"}, dir.path());
  EXPECT_EQ(ReadIfThere(dir / "Drive/ProBoard/MsgBase/echomail.jam"),
            "C:\\PROBOARD\\MSGBASE\\A\r\n");
  // The existing run log is appended to, not joined by a second one in other letters.
  EXPECT_TRUE(
      ReadIfThere(dir / "Drive/ProBoard/truvo.log").starts_with("----- 01-01-2026 -----\r\n-"));
  EXPECT_FALSE(Exists(dir / "Drive/ProBoard/TRUVO.LOG"));
  EXPECT_FALSE(Exists(dir / "Drive/ProBoard/EchoToss.Log"));
}

TEST(RunBinary, AMissingTossLogWritesTheEntryAndTouchesNothingElse) {
  Board board;
  WriteFile(board.Jam(), "from the last run\r\n");
  auto before = Snapshot(board.dir.path());
  Truvo(board.Environment(), board.dir / "cwd");
  std::string entry = ReadIfThere(board.ErrorLog());
  EXPECT_EQ(entry.size(), 47u);
  EXPECT_EQ(entry.substr(22), "\r\nError: File Not Found\r\n");
  auto after = Snapshot(board.dir.path());
  after.erase("cwd/truvo.err");
  // The board's lock file, which the run made (empty) to take the lock.
  EXPECT_EQ(after["pb/TRUVO.LCK"], "");
  after.erase("pb/TRUVO.LCK");
  EXPECT_EQ(after, before);
}

TEST(RunBinary, WithNoHomeDirectoryOnlyTheErrorLogIsWritten) {
  TempDir dir;
  Truvo({"PATH=/usr/bin:/bin", "proboard=C:\\PB", "PBX=C:\\X"}, dir.path());
  std::string entry = ReadIfThere(dir / "truvo.err");
  EXPECT_EQ(entry.size(), 62u);
  EXPECT_EQ(entry.substr(22), "\r\nError: Environment variable not set!\r\n");
  EXPECT_EQ(Snapshot(dir.path()).size(), 1u);
}

TEST(RunBinary, AMissingHomeDirectoryEndsTheRunSilently) {
  TempDir dir;
  Truvo({"PROBOARD=C:\\NOWHERE", "DOSDRIVE_C=" + dir.path()}, dir.path());
  EXPECT_TRUE(Snapshot(dir.path()).empty());
  // An unknown drive: the same silent ending.
  Truvo({"PROBOARD=Q:\\PB"}, dir.path());
  EXPECT_TRUE(Snapshot(dir.path()).empty());
}

TEST(RunBinary, AFailedRunKeepsTheTossLogForTheNextRun) {
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  // A directory where the run log should be: opening it fails after echomail.jam.
  MakeDirectory(board.RunLog());
  Truvo(board.Environment(), board.dir / "cwd");
  EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "ONE\r\n");
  EXPECT_EQ(ReadIfThere(board.Jam()), "");
  EXPECT_FALSE(Exists(board.ErrorLog()));
  std::filesystem::remove(board.RunLog());
  Truvo(board.Environment(), board.dir / "cwd");
  EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\ONE\r\n");
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
}

// What config.pro names stays on the board's drives: an empty export field is the root of
// the home directory's drive, and a path that climbs out of a drive ends the run.
TEST(RunBinary, TheExportDirectoryStaysOnTheBoardsDrives) {
  struct Case {
    const char* field;
    const char* jam;  // under the drive's directory; nullptr: the run fails
  } cases[] = {
      {"", "echomail.jam"},
      {"\\", "echomail.jam"},
      {"\\PB\\JAM", "pb/jam/echomail.jam"},
      {"C:\\..\\outside", nullptr},
      {"\\..\\outside", nullptr},
      {"C:\\PB\\..\\..\\..\\outside", nullptr},
      {"..\\..\\outside", nullptr},  // relative, above the current directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    TempDir dir;
    MakeDirectory(dir / "c/pb/jam");
    MakeDirectory(dir / "outside");
    WriteFile(dir / "c/pb/config.pro", ConfigRecord(c.field));
    WriteFile(dir / "c/pb/messages.pb", AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE"));
    WriteFile(dir / "c/pb/echotoss.log", "ONE\r\n");
    // Run from the board's directory, as a DOS batch file would.
    Truvo({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir / "c"}, dir / "c/pb");
    EXPECT_TRUE(Snapshot(dir / "outside").empty());
    if (c.jam) {
      EXPECT_EQ(ReadIfThere(dir / ("c/" + std::string(c.jam))), "C:\\PB\\JAM\\ONE\r\n");
      EXPECT_FALSE(Exists(dir / "c/pb/echotoss.log"));
    } else {
      EXPECT_EQ(ReadIfThere(dir / "c/pb/echotoss.log"), "ONE\r\n");
      EXPECT_FALSE(Exists(dir / "c/pb/TRUVO.LOG"));
    }
  }
}

// DOS does not delete a read-only file: the run fails at the end and the tags wait, and
// truvo-check says so beforehand. Read-only is what the running user may not write: a
// file without write permission, or root's file (mode 0644) to the board's own user, who
// owns every other board file.
TEST(RunBinary, ATossLogReadOnlyToTheRunningUserIsKept) {
  constexpr uid_t kBoardUser = 65534;
  struct Case {
    const char* toss_log;
    mode_t mode;
    std::optional<uid_t> user;  // unset: root, who leaves the file as it is
  } cases[] = {
      {"without write permission", 0444, std::nullopt},
      {"root's, run as the board's user", 0644, kBoardUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toss_log);
    if (c.user && geteuid() != 0) GTEST_SKIP() << "leaving a file to another user needs root";
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    if (c.user) {
      ASSERT_EQ(chown(board.dir.path().c_str(), *c.user, *c.user), 0);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(board.dir.path())) {
        ASSERT_EQ(lchown(entry.path().c_str(), *c.user, *c.user), 0);
      }
      ASSERT_EQ(chown(board.Pb("echotoss.log").c_str(), 0, 0), 0);
    }
    ASSERT_EQ(chmod(board.Pb("echotoss.log").c_str(), c.mode), 0);
    // The drive from the working directory: that user need not reach the temporary
    // directory's parents.
    const std::vector<std::string> env = {"PROBOARD=C:\\PB", "DOSDRIVE_C=."};
    // truvo-check, as the same user, foretells it.
    ProcessResult check =
        RunProcess(TRUVO_CHECK_BINARY, {"--json"}, env, board.dir.path(), {.user = c.user});
    EXPECT_EQ(check.exit_code, 1) << check.out << check.err;
    const Json report = ParseJson(check.out);
    const Json& error = report["error"];
    EXPECT_FALSE(error.IsNull()) << check.out;
    if (!error.IsNull()) {
      EXPECT_EQ(error["number"].Num(), 75);  // path/file access error
      EXPECT_EQ(error["file"].Str(), "C:\\PB\\echotoss.log");
    }
    Truvo(env, board.dir.path(), {}, {.user = c.user});
    EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\ONE\r\n");
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "ONE\r\n");
    EXPECT_FALSE(Exists(board.dir / "truvo.err"));
  }
}

TEST(RunBinary, ATossLogWrittenByLinuxToolsIsReadLineByLine) {
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE"),
               AreaRecord(kJamArea, "C:\\PB\\JAM\\TWO", "TWO")});
  board.Toss("ONE\nTWO\n");
  Truvo(board.Environment(), board.dir / "cwd");
  EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\ONE\r\nC:\\PB\\JAM\\TWO\r\n");
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
}

// A file-size limit (ulimit -f) is a full disk: the run ends silently with exit code 0,
// instead of being killed, the toss log kept. The list (15 bytes) fits; the run log's
// banner and line (51) do not and are taken back whole, so the next run's banner starts
// the file.
TEST(RunBinary, AFileSizeLimitEndsTheRunLikeAFullDisk) {
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  Truvo(board.Environment(), board.dir / "cwd", {}, {.file_size_limit = 30});
  // The run log keeps the banner, the one whole line that fits.
  const std::string banner = ReadIfThere(board.RunLog());
  EXPECT_TRUE(banner.starts_with("----- ") && banner.ends_with(" -----\r\n")) << banner;
  EXPECT_EQ(banner.size(), 24u);
  EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\ONE\r\n");
  EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "ONE\r\n");
  EXPECT_FALSE(Exists(board.ErrorLog()));
  Truvo(board.Environment(), board.dir / "cwd");
  const std::string log = ReadIfThere(board.RunLog());
  EXPECT_TRUE(log.starts_with(banner + "----- ") &&
              log.ends_with(" -----\r\nProcessing: C:\\PB\\JAM\\ONE\r\n"))
      << log;
  EXPECT_EQ(log.size(), 24u + 51u);
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
}

TEST(RunBinary, TheRealBoardFilesSelectNoArea) {
  const std::string fixtures = TRUVO_FIXTURES_DIR;
  if (!Exists(fixtures + "/config.pro")) GTEST_SKIP() << "no fixtures at " << fixtures;
  TempDir dir;
  MakeDirectory(dir / "c/pb/msgbase");
  WriteFile(dir / "c/pb/config.pro", ReadFile(fixtures + "/config.pro"));
  WriteFile(dir / "c/pb/messages.pb", ReadFile(fixtures + "/messages.pb"));
  WriteFile(dir / "c/pb/echotoss.log", "General discussions\r\n\r\nSYSOP\r\n");
  Truvo({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir / "c"}, dir.path());
  // The stored path is C:\PB\MSGBASE\ (then a NUL and leftovers, which do not count).
  EXPECT_EQ(ReadIfThere(dir / "c/pb/msgbase/echomail.jam"), "");
  EXPECT_EQ(ReadIfThere(dir / "c/pb/TRUVO.LOG").size(), 24u);
  EXPECT_FALSE(Exists(dir / "c/pb/echotoss.log"));
  EXPECT_EQ(ReadFile(dir / "c/pb/config.pro"), ReadFile(fixtures + "/config.pro"));
}

}  // namespace
