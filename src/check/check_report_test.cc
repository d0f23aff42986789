// truvo-check over boards that a run succeeds or fails on: the exit code and error it
// reports, that it changes nothing, and that a real run then does just what it said.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "check/truvo_check.h"
#include "export/run_driver.h"
#include "platform/posix_host.h"
#include "platform/syscalls.h"
#include "testing/board.h"
#include "testing/json.h"

namespace {

using namespace truvo::testing;
using truvo::platform::sys;

// What the real run sends to the system log, kept here.
std::vector<std::string>* system_log = nullptr;
struct CapturedSystemLog {
  CapturedSystemLog() {
    system_log = &lines;
    sys.system_log = [](const char* line) { system_log->emplace_back(line); };
  }
  ~CapturedSystemLog() { sys.system_log = saved; }
  decltype(sys.system_log) saved = sys.system_log;
  std::vector<std::string> lines;
};

struct FailureCase {
  std::string name;
  std::function<void(Board&)> arrange;
  std::function<std::vector<std::string>(const Board&)> environment;
  int exit_code;
  int error_number;  // -1: no error
  std::string file;  // the file the error is about
  std::string step;
};

std::vector<std::string> BoardEnvironment(const Board& board) { return board.Environment(); }

std::vector<FailureCase> Cases() {
  auto nothing = [](Board&) {};
  auto toss = [](Board& b) { b.Toss("ONE\r\nTWO\r\n"); };
  return {
      {"good board", toss, BoardEnvironment, 0, -1, "", ""},
      {"not set", toss, [](const Board&) { return std::vector<std::string>{"PATH=/bin"}; }, 1, 0,
       "", "finding the home directory"},
      {"no drive variable", toss,
       [](const Board&) { return std::vector<std::string>{"PROBOARD=C:\\PB"}; }, 1, 68, "",
       "taking the board's lock"},
      {"no home directory", toss,
       [](const Board& b) {
         return std::vector<std::string>{"PROBOARD=C:\\NOWHERE", "DOSDRIVE_C=" + b.dir.path()};
       },
       1, 76, "", "taking the board's lock"},
      {"no export directory",
       [](Board& b) {
         b.Toss("ONE\r\n");
         WriteFile(b.Pb("config.pro"), ConfigRecord("C:\\PB\\GONE"));
       },
       BoardEnvironment, 1, 76, "C:\\PB\\GONE\\echomail.jam", "exporting echotoss.log"},
      {"no echotoss.log", nothing, BoardEnvironment, 1, 53, "C:\\PB\\echotoss.log",
       "exporting echotoss.log"},
      {"blanks after the last line", [](Board& b) { b.Toss("ONE\r\n   "); }, BoardEnvironment, 0,
       -1, "", ""},
      {"run log is a directory",
       [](Board& b) {
         b.Toss("ONE\r\n");
         MakeDirectory(b.RunLog());
       },
       BoardEnvironment, 1, 75, "C:\\PB\\TRUVO.LOG", "exporting echotoss.log"},
      {"run log ending in Ctrl-Z, old list",
       [](Board& b) {
         b.Toss("ONE\r\nONE\r\n");
         WriteFile(b.RunLog(), "----- 01-01-2026 -----\r\n\x1a\x1a");
         WriteFile(b.Jam(), "C:\\OLD\r\nC:\\OLDER\r\n");
       },
       BoardEnvironment, 0, -1, "", ""},
      {"read-only echotoss.log",
       [](Board& b) {
         b.Toss("ONE\r\n");
         chmod(b.Pb("echotoss.log").c_str(), 0444);
       },
       BoardEnvironment, 1, 75, "C:\\PB\\echotoss.log", "handing over echotoss.log"},
      {"read-only run log",
       [](Board& b) {
         b.Toss("ONE\r\n");
         WriteFile(b.RunLog(), "");
         chmod(b.RunLog().c_str(), 0444);
       },
       BoardEnvironment, geteuid() == 0 ? 0 : 1, geteuid() == 0 ? -1 : 75,
       geteuid() == 0 ? "" : "C:\\PB\\TRUVO.LOG", geteuid() == 0 ? "" : "exporting echotoss.log"},
  };
}

TEST(CheckBoard, ReportsWhatTheRunThenDoesAndChangesNothing) {
  for (const FailureCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Board board;
    board.Areas({AreaRecord(3, "C:\\PB\\JAM\\ONE", "ONE")});
    c.arrange(board);
    const std::vector<std::string> env = c.environment(board);
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    const auto before = Snapshot(board.dir.path(), true);

    const truvo::check::CheckOutput check = truvo::check::TruvoCheck({"--json"}, env);
    EXPECT_EQ(check.status, c.exit_code) << check.out;
    EXPECT_EQ(Snapshot(board.dir.path(), true), before);
    const Json report = ParseJson(check.out);
    EXPECT_EQ(report["result"].Str(), c.exit_code == 0 ? "ok" : "fail");
    if (c.error_number < 0) {
      EXPECT_TRUE(report["error"].IsNull());
    } else {
      EXPECT_EQ(report["error"]["number"].Num(), c.error_number);
      EXPECT_EQ(report["error"]["file"].Str(), c.file);
      EXPECT_EQ(report["error"]["step"].Str(), c.step);
    }

    // Each listed change, as the files must stand after the run.
    auto expected = Snapshot(board.dir.path());
    for (const Json& change : report["changes"].Arr()) {
      const std::string full = std::filesystem::relative(
          std::filesystem::current_path() / change["path"].Str(), board.dir.path());
      const std::string& action = change["action"].Str();
      if (action == "delete") {
        expected.erase(full);
      } else {
        const std::string old = action == "create" ? "" : expected[full];
        expected[full] =
            old.substr(0, static_cast<std::size_t>(change["kept"].Num())) + change["bytes"].Str();
      }
    }
    CapturedSystemLog log;
    truvo::platform::PosixHost host(env, nullptr);
    const truvo::RunOutcome outcome = truvo::RunTruvo(host);
    EXPECT_EQ(Snapshot(board.dir.path()), expected);
    EXPECT_EQ(outcome.failed, c.exit_code != 0);
    if (c.error_number >= 0) {
      EXPECT_EQ(static_cast<int>(outcome.error_number), c.error_number);
      EXPECT_EQ(outcome.file, c.file);
      EXPECT_EQ(outcome.step, c.step);
    }
    std::vector<std::string> logged;
    for (const Json& line : report["system_log"].Arr()) logged.push_back(line.Str());
    EXPECT_EQ(log.lines, logged);
    EXPECT_EQ(log.lines.size(), c.exit_code == 0 ? 0u : 1u);
  }
}

}  // namespace
