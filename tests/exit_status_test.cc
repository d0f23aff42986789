// What the built truvo exits with, as TRUVO_EXIT says: 0 for every run as the board's own
// tools expect, or 1 for a failed run where a job must stop on it; standard output and
// standard error stay silent either way.
#include <gtest/gtest.h>
#include <syslog.h>

#include <functional>

#include "testing/board.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;

struct BoardState {
  const char* what;
  std::function<void(Board&)> arrange;
  std::vector<std::string> env;  // beside the board's
  bool failed;                   // a failed run (nothing tossed is not one)
  bool exported;
};

const BoardState kStates[] = {
    {"a toss exported", [](Board& b) { b.Toss("ONE\r\n"); }, {}, false, true},
    {"nothing tossed", [](Board&) {}, {}, false, false},
    {"no export directory",
     [](Board& b) {
       b.Toss("ONE\r\n");
       WriteFile(b.Pb("config.pro"), ConfigRecord("C:\\PB\\GONE"));
     },
     {},
     true,
     false},
    {"a TRUVO_PATHS not understood",
     [](Board& b) { b.Toss("ONE\r\n"); },
     {"TRUVO_PATHS=HOST"},
     true,
     false},
};

ProcessResult RunWith(const Board& board, const BoardState& state, const char* setting) {
  std::vector<std::string> env = board.Environment();
  env.insert(env.end(), state.env.begin(), state.env.end());
  if (setting != nullptr) env.push_back(std::string("TRUVO_EXIT=") + setting);
  ProcessResult r = RunProcess(TRUVO_BINARY, {}, env, board.dir / "cwd");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  return r;
}

TEST(ExitStatus, OnlyAFailedRunUnderStatusExitsOne) {
  struct Setting {
    const char* value;  // nullptr: unset
    bool status;
  } settings[] = {{nullptr, false}, {"zero", false}, {"status", true}};
  for (const Setting& setting : settings) {
    for (const BoardState& state : kStates) {
      SCOPED_TRACE(std::string(setting.value ? setting.value : "unset") + ", " + state.what);
      Board board;
      board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
      state.arrange(board);
      const ProcessResult r = RunWith(board, state, setting.value);
      EXPECT_EQ(r.exit_code, setting.status && state.failed ? 1 : 0);
      // The run did what it does whatever the setting: the list was written or not.
      EXPECT_EQ(ReadIfThere(board.Jam()), state.exported ? "C:\\PB\\JAM\\ONE\r\n" : "<none>");
      EXPECT_EQ(Exists(board.Pb("echotoss.log")), state.failed);
    }
  }
}

// A value not understood is a failed run on error 5 that touches nothing, and exits 0:
// the setting that would ask for another status is the one that is wrong.
TEST(ExitStatus, AValueNotUnderstoodFailsTheRunTouchingNothing) {
  for (const char* value : {"", "Status", "ZERO", "1", "status ", " zero", "status\n"}) {
    SCOPED_TRACE(std::string("TRUVO_EXIT=") + value);
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    const auto before = Snapshot(board.dir.path());
    const ProcessResult r = RunWith(board, kStates[0], value);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Snapshot(board.dir.path()), before);
    std::string shown = value;
    if (shown == "status\n") shown = "status\\x0A";
    EXPECT_EQ(r.system_log,
              (std::vector<LoggedLine>{
                  {LOG_ERR, "error 5 (argument out of range), TRUVO_EXIT=" + shown}}));
  }
}

// Failures before the board is found are failed runs too.
TEST(ExitStatus, ARunWithNoHomeDirectoryIsAFailedRun) {
  TempDir dir;
  for (const char* setting : {"TRUVO_EXIT=zero", "TRUVO_EXIT=status"}) {
    SCOPED_TRACE(setting);
    const ProcessResult r = RunProcess(TRUVO_BINARY, {}, {setting}, dir.path());
    EXPECT_EQ(r.exit_code, std::string_view(setting).ends_with("status") ? 1 : 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_TRUE(Exists(dir / "truvo.err"));
  }
}

}  // namespace
