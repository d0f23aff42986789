// The run as a whole: what it costs in system calls, a board it cannot have, and what it
// tells its observer it read.
#include "export/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "export/jam_lines.h"
#include "export/run_observer.h"
#include "platform/posix/posix_host.h"
#include "testing/board.h"
#include "testing/board_records.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

// The cost of a run is its I/O: one write per 64 KiB of output and a handful (it was two
// per match), reads of large blocks, no seek per field or record. Deterministic, so pinned
// here; the time is the benchmark's.
TEST(SystemCalls, AMidSizeBoardTakesAWritePer64KiBAndBlockReads) {
  Board board;
  std::string areas, toss;
  for (int i = 0; i < 2000; ++i) {
    areas += AreaRecord(i % 2 ? kHudsonArea : kJamArea, "C:\\PB\\JAM\\A" + std::to_string(i),
                        "T" + std::to_string(i));
  }
  for (int i = 0; i < 20000; ++i) toss += "T" + std::to_string(i * 7 % 4000) + "\r\n";
  board.Areas({areas});
  board.Toss(toss);
  std::vector<Call> trace;
  {
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    TestHost host(board.Environment());
    SyscallFaults counting;
    RunTruvo(host);
    trace = counting.trace();
  }
  const std::string jam = ReadFile(board.Jam());
  const auto matches = std::count(jam.begin(), jam.end(), '\n');
  ASSERT_EQ(matches, 5000);
  auto calls = [&](Call c) { return std::count(trace.begin(), trace.end(), c); };
  const std::string log = ReadFile(board.RunLog());
  ASSERT_EQ(jam.size() + log.size(), 224474u);
  // Each of the two files adds at most one write short of 64 KiB (before: 10,001 writes).
  EXPECT_LE(calls(Call::kWrite), static_cast<long>((jam.size() + log.size()) / 65536 + 2));
  EXPECT_LE(calls(Call::kRead) + calls(Call::kPread),
            static_cast<long>((areas.size() + toss.size()) / 65536 + 50));
  EXPECT_LE(calls(Call::kLseek), 5);
  // Both exports are on stable storage before echotoss.log is handed over; the hand-over
  // is one rename and a sync of the board's directory, and the file is deleted after it.
  const auto rename = std::find(trace.begin(), trace.end(), Call::kRenameat2);
  ASSERT_NE(rename, trace.end());
  EXPECT_EQ(std::count(trace.begin(), rename, Call::kFdatasync), 2);
  EXPECT_EQ(calls(Call::kRenameat2), 1);
  const auto unlink = std::find(rename, trace.end(), Call::kUnlinkat);
  ASSERT_NE(unlink, trace.end());
  EXPECT_EQ(std::count(rename, unlink, Call::kFsync), 1);
  EXPECT_EQ(calls(Call::kUnlinkat), 1);
  // Two directory syncs for the two files the run creates, one for the hand-over.
  EXPECT_EQ(calls(Call::kFsync), 3);
  std::cout << "mid-size board: " << trace.size() << " system calls\n";
}

// A run finds the board locked by another run for longer than it waits: it ends having
// touched nothing, and the tags are there for the next run.
TEST(BoardLock, ARunThatCannotHaveTheBoardTouchesNothing) {
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  platform::PosixHost other(board.Environment(), nullptr);
  ASSERT_FALSE(other.LockBoard("C:\\PB\\TRUVO.LCK"));
  const auto before = Snapshot(board.dir.path());
  {
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    TestHost host(board.Environment());
    SyscallFaults faults;  // the waits do not really wait
    RunTruvo(host);
  }
  EXPECT_EQ(Snapshot(board.dir.path()), before);
}

// The settings a run read, as it tells its observer (truvo-check reports them so, and reads
// none of them again): TRUVO_PATHS once understood, the home variable, then its value.
TEST(RunObserver, IsToldTheSettingsTheRunRead) {
  struct Told : RunObserver {
    std::string seen;
    void JamPathsSetting(JamPaths paths) override {
      seen += paths == JamPaths::kHost ? "host;" : "dos;";
    }
    void HomeVariable(std::string_view variable) override { seen += std::string(variable) + ";"; }
    void HomeValue(std::string_view value) override { seen += "=" + std::string(value) + ";"; }
  };
  const struct {
    std::vector<std::string> entries;
    std::string told;
  } cases[] = {
      {{}, "dos;PROBOARD;=C:\\PB;"},
      {{"TRUVO_PATHS=dos"}, "dos;PROBOARD;=C:\\PB;"},
      {{"TRUVO_PATHS=host"}, "host;PROBOARD;=C:\\PB;"},
      {{"TRUVO_PATHS=both"}, ""},
      {{"PROBOARD=", "PB c:\\bbs"}, "dos;PB;=c:\\bbs;"},
      {{"PROBOARD=" + std::string(40000, 'x')}, "dos;PROBOARD;"},
  };
  for (const auto& c : cases) {
    Board board;
    std::vector<std::string> environment = c.entries;
    for (const std::string& entry : board.Environment()) environment.push_back(entry);
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    TestHost host(environment);
    Told told;
    RunTruvo(host, &told);
    EXPECT_EQ(told.seen, c.told) << c.entries.size();
  }
}

}  // namespace
}  // namespace truvo
