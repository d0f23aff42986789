/*
 * Runs small bodies under the error trap and checks what they leave behind: the bytes on disk, the
 * rows of a fake 80 by 25 terminal and the lines caught from the system log. The main test is a
 * table of endings, each with its own files or faults set up before the trap runs. Two more tests
 * cover memory running out, and the last calls the untrapped report directly to pin its layout.
 */
#include "export/error_trap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>

#include "testing/system_log.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

// The banner brings its own line end: its 24 bytes, the message's 21 and CR LF make the 47 bytes
// of one entry.
const std::string kEntry53 = std::string(kTestBanner) + "Error: File Not Found\r\n";

// One run under the trap: it opens a file, writes to it without ending the line, then
// raises `number` (0: returns, as a run that succeeds).
struct TrapCase {
  std::string name;
  int number;
  // Called before the run's context exists, so the files and faults it plants are there from the
  // first open.
  std::function<void(TestHost&, const TempDir&)> arrange;
  std::string error_log;  // truvo.err afterwards ("<none>": not there)
  std::string report;     // what row 2 of the screen starts with ("": the screen stays blank)
  std::string open_file;  // what the file written before the error holds
  bool logged;            // one line in the system log
};

TEST(ErrorTrap, WhatEachEndingLeavesOnDiskOnTheScreenAndInTheSystemLog) {
  auto none = [](TestHost&, const TempDir&) {};
  // In the full disk row "kept" takes 4 of the 14 bytes; the 47-byte entry does not fit in the 10
  // left, so truvo.err is created but stays empty and 61 is reported.
  const std::vector<TrapCase> cases = {
      {"53 appends one 47-byte entry", 53, none, kEntry53, "", "kept", true},
      {"the entry starts on a trailing Ctrl-Z", 53,
       [](TestHost&, const TempDir& dir) { WriteFile(dir / "truvo.err", "old\r\n\x1a"); },
       std::string("old\r\n") + kEntry53, "", "kept", true},
      {"other numbers end silently", 62, none, "<none>", "", "kept", true},
      {"240 too", 240, none, "<none>", "", "kept", true},
      {"from 241 the untrapped report", 241, none, "<none>", "Error 241 at pgm-ctr: ", "kept",
       true},
      {"an error log that cannot be opened", 53,
       [](TestHost&, const TempDir& dir) { MakeDirectory(dir / "truvo.err"); }, "<dir>",
       "Error 75 at pgm-ctr: ", "kept", true},
      {"a full disk while writing the entry", 53,
       [](TestHost& host, const TempDir&) { host.disk_room = 4 + 10; }, "",
       "Error 61 at pgm-ctr: ", "kept", true},
      {"running out of memory opening the error log", 53,
       [](TestHost& host, const TempDir&) {
         // Raised inside the handler, so it is reported as error 7; the same failure in the body
         // would end silently.
         host.Fail({HostCall::kOpen, "truvo.err", kEveryCall, OutOfMemory{}});
       },
       "<none>", "Error 7 at pgm-ctr: ", "kept", true},
      {"a close that fails after another error", 62,
       [](TestHost& host, const TempDir&) { host.disk_room = 2; }, "<none>",
       "Error 61 at pgm-ctr: ", "", true},
      {"a close that fails at the end of a run is ignored", 0,
       [](TestHost& host, const TempDir&) {
         host.Fail({HostCall::kClose, kAnyFile, kEveryCall, ErrorNumber::kDiskMediaError});
       },
       "<none>", "", "kept", false},
  };
  for (const TrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The trap opens truvo.err relative to the working directory.
    ScopedWorkingDirectory cwd(dir.path());
    TestHost host({}, std::make_unique<FakeTerminal>(80, 25));
    c.arrange(host, dir);
    RunContext run(host);
    CapturedSystemLog system_log;
    RunUnderTrap(run, [&] {
      run.files.OpenFile(2, dir / "open.txt", fileio::FileMode::kOutput, 128);
      // The text is still buffered: with room for 2 bytes this succeeds, and the handler's close
      // is what raises 61.
      run.files.WriteText(2, "kept");
      // File 2 is still open on both ways out, so closing it falls to the trap.
      if (c.number == 0) return;
      Raise(static_cast<ErrorNumber>(c.number));
    });
    host.ClearFaults();
    EXPECT_FALSE(run.files.IsOpen(2));
    EXPECT_FALSE(run.files.IsOpen(4));
    EXPECT_EQ(ReadFile(dir / "open.txt"), c.open_file);
    const std::string log = dir / "truvo.err";
    EXPECT_EQ(std::filesystem::is_directory(log) ? "<dir>" : ReadIfThere(log), c.error_log);
    EXPECT_EQ(host.screen()->Row(1), "");
    const std::string row = host.screen()->Row(2);
    if (c.report.empty()) {
      EXPECT_EQ(row, "");
    } else {
      EXPECT_TRUE(row.starts_with(c.report)) << row;
      // The expected text ends in the blank before the location, so the rest of the row is the
      // number alone.
      EXPECT_GT(std::stoul(row.substr(c.report.size())), 0u) << row;  // where it was raised
    }
    EXPECT_EQ(system_log.lines.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      // The line keeps the body's error and file even when the handler fails too, since it is
      // logged before truvo.err is opened.
      EXPECT_EQ(system_log.Texts()[0],
                "error " + std::to_string(c.number) + " (" +
                    std::string(ErrorMeaning(static_cast<ErrorNumber>(c.number))) + "), file " +
                    dir / "open.txt");
    }
  }
}

// Files that cannot be closed for want of memory, as the run fails: left to the system,
// the failure logged and reported, nothing thrown past the trap.
TEST(ErrorTrap, FilesThatCannotBeClosedForWantOfMemoryAreLeftToTheSystem) {
  TempDir dir;
  TestHost host({}, std::make_unique<FakeTerminal>(80, 25));
  // The handler's close throws, which brings up the report; the quiet close after it fails as well
  // and is swallowed.
  host.Fail({HostCall::kClose, kAnyFile, kEveryCall, OutOfMemory{}});
  RunContext run(host);
  CapturedSystemLog log;
  RunUnderTrap(run, [&] {
    run.files.OpenFile(2, dir / "one.txt", fileio::FileMode::kOutput, 128);
    run.files.OpenFile(3, dir / "two.txt", fileio::FileMode::kOutput, 128);
    run.files.WriteText(3, "kept");
    Raise(ErrorNumber::kInputPastEnd);
  });
  // The file named is the last one used, not the first one left open.
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{"error 62 (input past end), file " + dir / "two.txt"});
  EXPECT_TRUE(host.screen()->Row(2).starts_with("Error 7 at pgm-ctr: ")) << host.screen()->Row(2);
  EXPECT_EQ(ReadFile(dir / "two.txt"), "kept");
}

TEST(ErrorTrap, RunningOutOfMemoryIsError7HandledSilently) {
  TestHost host({}, std::make_unique<FakeTerminal>(80, 25));
  RunContext run(host);
  CapturedSystemLog log;
  RunUnderTrap(run, [] { throw std::bad_alloc(); });
  // No file was opened, so the line has no file part.
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"error 7 (out of memory)"});
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(host.screen()->Row(r), "");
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
    UntrappedErrorReport(console, static_cast<ErrorNumber>(c.number), c.location);
    EXPECT_EQ(host.screen()->Row(c.row), c.text);
    // The cursor stays just after the text: "Error 241" is 9 characters, which leaves it in column
    // 10.
    EXPECT_EQ(host.screen()->column(), static_cast<int>(c.text.size()) + 1);  // no line end
  }
}

}  // namespace
}  // namespace truvo
