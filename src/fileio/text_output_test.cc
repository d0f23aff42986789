// The write side of text files: lines gathered and written whole, appending at a Ctrl-Z,
// and what a write the disk cannot take leaves behind.
#include <gtest/gtest.h>

#include <optional>

#include "fileio/files.h"
#include "testing/error_of.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo::fileio {
namespace {

using namespace truvo::testing;

class TextOutputTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestHost host;
  Files files{host};
};

// Lines are gathered and reach the file whole: at a sync, when the next line would take
// a write past 64 KiB, and at close, where a line never ended is written too.
TEST_F(TextOutputTest, LinesGoOutWholeAtASyncAtCloseAndPer64KiB) {
  files.OpenFile(2, dir / "out", FileMode::kOutput, 128);
  int before = host.writes;
  files.WriteText(2, "");
  files.WriteText(2, "C:\\PB\\JAM\\");
  files.WriteText(2, "ONE");
  files.EndLine(2);
  files.WriteText(2, "half");
  EXPECT_EQ(ReadFile(dir / "out"), "");
  files.Sync(2);
  EXPECT_EQ(host.writes - before, 1);
  EXPECT_EQ(ReadFile(dir / "out"), "C:\\PB\\JAM\\ONE\r\n");  // not the unended half
  files.WriteText(2, " never ended");
  files.CloseFile(2);
  EXPECT_EQ(host.writes - before, 2);
  EXPECT_EQ(ReadFile(dir / "out"), "C:\\PB\\JAM\\ONE\r\nhalf never ended");  // no end mark

  // 100-byte lines: 655 fit in 64 KiB; the 656th sends them.
  const std::string line(98, 'x');
  files.OpenFile(3, dir / "big", FileMode::kOutput, 128);
  before = host.writes;
  for (int i = 0; i < 655; ++i) {
    files.WriteText(3, line);
    files.EndLine(3);
  }
  EXPECT_EQ(host.writes - before, 0);
  files.WriteText(3, line);
  files.EndLine(3);
  EXPECT_EQ(host.writes - before, 1);
  EXPECT_EQ(ReadFile(dir / "big").size(), 65500u);
  // A line longer than a write goes alone, whole.
  files.WriteText(3, std::string(70000, 'y'));
  files.EndLine(3);
  EXPECT_EQ(host.writes - before, 3);
  EXPECT_EQ(ReadFile(dir / "big").size(), 65600u + 70002u);
  files.CloseFile(3);
  EXPECT_EQ(host.writes - before, 3);
}

// A line written at once comes out as the same texts written one by one and ended: the
// same bytes, in as many writes, each of whole lines.
TEST_F(TextOutputTest, WriteLineIsItsTextsAndALineEnd) {
  files.OpenFile(2, dir / "parts", FileMode::kOutput, 128);
  files.OpenFile(3, dir / "lines", FileMode::kOutput, 128);
  const std::string path(80, 'p');
  int parts_writes = 0, lines_writes = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string prefix = i % 3 == 0 ? "" : "Processing: " + std::to_string(i) + " ";
    int before = host.writes;
    files.WriteText(2, prefix);
    files.WriteText(2, path);
    files.EndLine(2);
    parts_writes += host.writes - before;
    before = host.writes;
    files.WriteLine(3, {prefix, path});
    lines_writes += host.writes - before;
  }
  files.WriteText(2, "half");
  files.WriteText(3, "half");
  files.WriteText(2, " and the rest");
  files.EndLine(2);
  files.WriteLine(3, {" and ", "the rest"});
  files.CloseAll();
  const std::string lines = ReadFile(dir / "lines");
  EXPECT_EQ(lines, ReadFile(dir / "parts"));
  EXPECT_EQ(lines.substr(0, 96), path + "\r\nProcessing: 1 ");
  EXPECT_EQ(lines.substr(lines.size() - 19), "half and the rest\r\n");
  EXPECT_EQ(lines_writes, parts_writes);
  EXPECT_GE(lines_writes, 2);
}

// A write the disk takes only in part raises 61 and is cut back to the last whole line it
// stored: the file keeps what it held before and every whole line that fitted, and what
// was gathered is not tried again.
TEST_F(TextOutputTest, AFullDiskRaises61AndKeepsTheWholeLinesThatFit) {
  struct Case {
    FileMode mode;
    long long room;     // bytes the disk takes after the file is opened
    int sync_error;     // Sync after "first"
    int close_error;    // CloseFile after "second" and an unended "third"
    std::string after;  // the file at the end, from "old\r\n"
  } cases[] = {
      {FileMode::kOutput, 0, 61, 61, ""},
      {FileMode::kOutput, 6, 61, 61, ""},
      {FileMode::kOutput, 7, 0, 61, "first\r\n"},
      {FileMode::kOutput, 14, 0, 61, "first\r\n"},
      {FileMode::kOutput, 15, 0, 61, "first\r\nsecond\r\n"},
      {FileMode::kOutput, 19, 0, 61, "first\r\nsecond\r\n"},
      {FileMode::kOutput, 20, 0, 0, "first\r\nsecond\r\nthird"},
      {FileMode::kAppend, 3, 61, 61, "old\r\n"},
      {FileMode::kAppend, 10, 0, 61, "old\r\nfirst\r\n"},
      {FileMode::kAppend, 15, 0, 61, "old\r\nfirst\r\nsecond\r\n"},
      {FileMode::kAppend, 20, 0, 0, "old\r\nfirst\r\nsecond\r\nthird"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + (c.mode == FileMode::kAppend ? " append" : ""));
    WriteFile(dir / "out", "old\r\n");
    files.OpenFile(2, dir / "out", c.mode, 128);
    host.disk_room = c.room;
    files.WriteText(2, "first");
    files.EndLine(2);
    EXPECT_EQ(ErrorOf([&] { files.Sync(2); }), c.sync_error);
    files.WriteText(2, "second");
    files.EndLine(2);
    files.WriteText(2, "third");
    EXPECT_EQ(ErrorOf([&] { files.CloseFile(2); }), c.close_error);
    EXPECT_FALSE(files.IsOpen(2));
    EXPECT_EQ(ReadFile(dir / "out"), c.after);
    host.disk_room.reset();
  }
}

TEST_F(TextOutputTest, AppendStartsAtTheFirstCtrlZOfTheLast256Bytes) {
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "NEW\r\n"},
      {"OLD\r\n", "OLD\r\nNEW\r\n"},
      {"OLD\r\n\x1a", "OLD\r\nNEW\r\n"},  // grows by the line less one
      {"OLD\x1a\x1a\x1a\x1a\x1a\x1a\x1a\x1atail", "OLDNEW\r\n\x1a\x1a\x1atail"},     // first Ctrl-Z
      {"\x1a" + std::string(256, 'x'), "\x1a" + std::string(256, 'x') + "NEW\r\n"},  // too early
      {std::string(10, 'x') + "\x1a" + std::string(255, 'y'),
       std::string(10, 'x') + "NEW\r\n" + std::string(251, 'y')},  // inside the last 256
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    WriteFile(dir / "log", c.before);
    files.OpenFile(3, dir / "log", FileMode::kAppend, 128);
    files.WriteText(3, "NEW");
    files.EndLine(3);
    files.CloseFile(3);
    EXPECT_EQ(ReadFile(dir / "log"), c.after);
  }
}

// A failed write changes no old byte: appending over a Ctrl-Z (and what follows it) keeps
// it until new whole lines are written over it, and a cut-back puts back what it covered.
TEST_F(TextOutputTest, AFailedWriteChangesNoOldByte) {
  const std::string tail = "OLD\x1a\x1atail";  // room for part of a line, not all
  struct Case {
    const char* what;
    std::string before;
    std::optional<long long> room;  // unset: the write fails with an I/O error instead
    std::string after;
  } cases[] = {
      {"a Ctrl-Z, an I/O error", "OLD\r\n\x1a", std::nullopt, "OLD\r\n\x1a"},
      {"a Ctrl-Z, no room", "OLD\r\n\x1a", 0, "OLD\r\n\x1a"},
      {"a Ctrl-Z, room for part of a line", "OLD\r\n\x1a", 3, "OLD\r\n\x1a"},
      {"a Ctrl-Z, room for one line", "OLD\r\n\x1a", 6, "OLD\r\nfirst\r\n"},
      {"bytes after it, an I/O error", tail, std::nullopt, tail},
      {"bytes after it, no room", tail, 0, tail},
      {"bytes after it, part of the write kept", tail, 4, "OLDfirst\r\n"},
      {"a line's room over them", "OLD\x1a" + std::string(6, 'x'), 0, "OLDfirst\r\n"},
      {"a line over some of them", "OLD\x1a" + std::string(12, 'x'), 0,
       "OLDfirst\r\n" + std::string(6, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "log", c.before);
    files.OpenFile(3, dir / "log", FileMode::kAppend, 128);
    if (c.room) {
      host.disk_room = *c.room;
    } else {
      host.Fail({HostCall::kWrite, dir / "log", kEveryCall, ErrorNumber::kDeviceIoError});
    }
    files.WriteLine(3, {"first"});
    files.WriteLine(3, {"second and more"});
    EXPECT_NE(ErrorOf([&] { files.CloseFile(3); }), 0);
    EXPECT_EQ(ReadFile(dir / "log"), c.after);
    host.disk_room.reset();
    host.ClearFaults();
  }
}

// Whole lines are what a cut-back keeps, not line ends: texts given with line ends inside
// one WriteLine are kept together or not at all, and a line end inside a base path
// counts for nothing.
TEST_F(TextOutputTest, ACutBackKeepsWholeWriteLinesOnly) {
  const std::string entry = std::string(kTestBanner) + "Error: File Not Found\r\n";
  for (long long room = 0; room <= 2 * static_cast<long long>(entry.size()); ++room) {
    SCOPED_TRACE(room);
    WriteFile(dir / "err", "");
    files.OpenFile(4, dir / "err", FileMode::kAppend, 128);
    host.disk_room = room;
    files.WriteLine(4, {"----- 03-07-2026 -----", kLineEnd, "Error: File Not Found"});
    files.WriteLine(4, {"----- 03-07-2026 -----\r\nError: File Not Found"});
    ErrorOf([&] { files.CloseFile(4); });
    const auto whole = static_cast<long long>(entry.size());
    EXPECT_EQ(ReadFile(dir / "err"), room < whole ? "" : room < 2 * whole ? entry : entry + entry);
    host.disk_room.reset();
  }
}

}  // namespace
}  // namespace truvo::fileio
