#include "export/error_trap.h"

#include <gtest/gtest.h>

#include <new>

#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

constexpr char kEntry53[] = "----- 03-07-2026 -----\r\nError: File Not Found\r\n";

class ErrorTrapTest : public ::testing::Test {
 protected:
  // Runs a body that raises `number` (after opening a file) under the trap.
  void RunRaising(int number) {
    RunContext run(host);
    RunUnderTrap(run, [&] {
      run.files.OpenFile(2, dir / "open.txt", fileio::FileMode::kOutput, 128);
      run.files.WriteText(2, "kept");
      Raise(number);
    });
    EXPECT_FALSE(run.files.IsOpen(2));
    EXPECT_FALSE(run.files.IsOpen(4));
    EXPECT_EQ(ReadFile(dir / "open.txt"), "kept");
  }
  std::string Log() { return Exists(dir / "truvo.err") ? ReadFile(dir / "truvo.err") : "<none>"; }

  TempDir dir;
  ScopedWorkingDirectory cwd{dir.path()};
  TestHost host{{}, std::make_unique<FakeTerminal>(80, 25)};
};

TEST_F(ErrorTrapTest, FileNotFoundAppendsExactlyOneEntry) {
  RunRaising(53);
  EXPECT_EQ(Log(), kEntry53);
  EXPECT_EQ(Log().size(), 47u);
  host.date = {1999, 12, 31};
  RunRaising(53);
  EXPECT_EQ(Log(), std::string(kEntry53) + "----- 12-31-1999 -----\r\nError: File Not Found\r\n");
  EXPECT_EQ(host.screen()->Row(1), "");  // nothing shown
}

TEST_F(ErrorTrapTest, OtherNumbersEndTheRunSilently) {
  for (int number : {5, 7, 9, 15, 52, 61, 62, 75, 76, 240}) {
    SCOPED_TRACE(number);
    RunRaising(number);
    EXPECT_EQ(Log(), "<none>");
  }
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(host.screen()->Row(r), "");
}

TEST_F(ErrorTrapTest, NumbersFrom241AreReportedOnTheConsole) {
  RunRaising(241);
  EXPECT_EQ(Log(), "<none>");
  EXPECT_EQ(host.screen()->Row(1), "");
  EXPECT_TRUE(host.screen()->Row(2).starts_with("Error 241 at pgm-ctr: ")) << host.screen()->Row(2);
}

TEST_F(ErrorTrapTest, AFailureInsideTheHandlerIsReportedWithItsOwnNumber) {
  MakeDirectory(dir / "truvo.err");  // the error log cannot be opened: access denied
  RunRaising(53);
  std::string report = host.screen()->Row(2);
  EXPECT_TRUE(report.starts_with("Error 75 at pgm-ctr: ")) << report;
  EXPECT_GT(std::stoul(report.substr(21)), 0u);
}

TEST_F(ErrorTrapTest, AFullDiskWhileWritingTheEntryKeepsWhatWasWritten) {
  host.disk_room = 4 + 10;  // "kept", then ten bytes of the entry
  RunRaising(53);
  EXPECT_EQ(Log(), "----- 03-0");
  EXPECT_TRUE(host.screen()->Row(2).starts_with("Error 61 at pgm-ctr: "));
}

TEST_F(ErrorTrapTest, TheEntryStartsOnATrailingCtrlZ) {
  WriteFile(dir / "truvo.err", "old\r\n\x1a");
  RunRaising(53);
  EXPECT_EQ(Log(), std::string("old\r\n") + kEntry53);
}

TEST_F(ErrorTrapTest, RunningOutOfMemoryIsError7) {
  RunContext run(host);
  RunUnderTrap(run, [] { throw std::bad_alloc(); });
  EXPECT_EQ(run.trap.error_number, 7);
  EXPECT_EQ(host.screen()->Row(2), "");  // handled like any other number: silently
  EXPECT_EQ(Log(), "<none>");
}

TEST_F(ErrorTrapTest, RunningOutOfMemoryInsideTheHandlerIsReported) {
  host.open_failures["truvo.err"] = 0;  // opening the error log runs out of memory
  RunRaising(53);
  EXPECT_TRUE(host.screen()->Row(2).starts_with("Error 7 at pgm-ctr: ")) << host.screen()->Row(2);
}

TEST(UntrappedErrorReport, StandsOnALineOfItsOwn) {
  struct Case {
    int start_column;
    unsigned number, location;
    int row;
    std::string text;
  } cases[] = {
      {1, 75, 1708, 2, "Error 75 at pgm-ctr: 1708"},  // from column 1: an empty row above
      {30, 75, 1708, 2, "Error 75 at pgm-ctr: 1708"},
      {1, 241, 0, 2, "Error 241"},
  };
  for (const auto& c : cases) {
    TestHost host({}, std::make_unique<FakeTerminal>(80, 25, c.start_column));
    Console console(host);
    UntrappedErrorReport(console, c.number, c.location);
    EXPECT_EQ(host.screen()->Row(c.row), c.text);
    EXPECT_EQ(host.screen()->column(), static_cast<int>(c.text.size()) + 1);  // no line end
  }
}

}  // namespace
}  // namespace truvo
