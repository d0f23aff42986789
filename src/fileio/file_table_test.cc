/*
 * Checks the table of open files in Files: which requests are refused and with what error number,
 * what an open does to the disk, and what closing writes. Each test gets a fresh directory, host
 * and table from the fixture. Failures are compared as numbers through ErrorOf, where 0 means that
 * nothing was raised. Output is gathered in memory, so written text is read back after the close.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fileio/files.h"
#include "testing/error_of.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo::fileio {
namespace {

using namespace truvo::testing;

class FileTableTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestHost host;
  // Built on host, so it is declared after it and destroyed before it.
  Files files{host};
};

TEST_F(FileTableTest, NumbersAreHeldUntilClosedAndThenFreeAgain) {
  WriteFile(dir / "a", "x");
  files.OpenFile(1, dir / "a", FileMode::kInput, 128);
  EXPECT_EQ(ErrorOf([&] { files.OpenFile(1, dir / "a", FileMode::kRecord, 10); }), 55);
  EXPECT_TRUE(files.IsOpen(1));
  files.CloseFile(1);
  EXPECT_FALSE(files.IsOpen(1));
  files.CloseFile(1);  // not open: nothing happens
  files.OpenFile(1, dir / "a", FileMode::kRecord, 10);
  // Number 1 is open here, so 52 is about number 2 and not about an empty table.
  EXPECT_EQ(ErrorOf([&] { files.AtEnd(2); }), 52);
  EXPECT_EQ(ErrorOf([&] { files.ReadField(2); }), 52);
  EXPECT_EQ(ErrorOf([&] { files.WriteText(2, "x"); }), 52);
  EXPECT_EQ(ErrorOf([&] { files.EndLine(2); }), 52);
  EXPECT_EQ(ErrorOf([&] { files.FileLength(2); }), 52);
}

TEST_F(FileTableTest, RejectsBadNamesAndBlockLengthsBeforeTouchingTheDisk) {
  // CheckOpenRequest looks at the name first, then for a block length below 1, then for one above
  // 32722, so 32723 is the first that is too long.
  struct Case {
    std::string name;
    FileMode mode;
    int block;
    int error;
  } cases[] = {
      {"", FileMode::kOutput, 128, 64},
      {dir / "*.log", FileMode::kOutput, 128, 64},
      {dir / "a?c", FileMode::kAppend, 128, 64},
      {dir / "x", FileMode::kInput, 0, 5},
      {dir / "x", FileMode::kRecord, 0, 5},
      {dir / "x", FileMode::kRecord, 32723, 15},
      {dir / "x", FileMode::kInput, 32723, 15},
      // Longer than the 255 bytes opening keeps: not cut to another name.
      {dir / ("x" + std::string(254 - dir.path().size(), 'y')), FileMode::kOutput, 128, 64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { files.OpenFile(1, c.name, c.mode, c.block); }), c.error) << c.name;
    EXPECT_FALSE(files.IsOpen(1));
  }
  EXPECT_FALSE(Exists(dir / "x"));
  EXPECT_FALSE(Exists(dir / ("x" + std::string(254 - dir.path().size(), 'y'))));
  EXPECT_FALSE(Exists(dir / ("x" + std::string(253 - dir.path().size(), 'y'))));  // nor cut
  // Directory, separator, x and filler: a directory of 20 characters gives 20 + 1 + 1 + 233 = 255,
  // the longest name accepted. With 254 in place of 253 it comes to 256.
  const std::string longest = dir / ("x" + std::string(253 - dir.path().size(), 'y'));
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(ErrorOf([&] { files.OpenFile(1, longest, FileMode::kOutput, 128); }), 0);
  files.CloseFile(1);
  EXPECT_TRUE(Exists(longest));
  // Output and Append keep no buffer, so their block length does not matter.
  files.OpenFile(1, dir / "o", FileMode::kOutput, 0);
  // In Input or Record mode 99999 would raise 15; for Append the length is replaced by 1 before it
  // is checked.
  files.OpenFile(2, dir / "p", FileMode::kAppend, 99999);
  files.CloseAll();
}

TEST_F(FileTableTest, EachModeOpensCreatesOrRefusesAsDosDoes) {
  MakeDirectory(dir / "isdir");
  // The missing Record file still opens, marked absent: number 3 is taken, yet nothing appears on
  // the disk.
  struct Case {
    const char* name;
    FileMode mode;
    int error;
    bool created;
  } cases[] = {
      {"missing", FileMode::kInput, 53, false}, {"nodir/missing", FileMode::kInput, 76, false},
      {"out", FileMode::kOutput, 0, true},      {"app", FileMode::kAppend, 0, true},
      {"rec", FileMode::kRecord, 0, false},     {"nodir/rec", FileMode::kRecord, 76, false},
      {"isdir", FileMode::kOutput, 75, false},  {"isdir", FileMode::kAppend, 75, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { files.OpenFile(3, dir / c.name, c.mode, 128); }), c.error);
    EXPECT_EQ(files.IsOpen(3), c.error == 0);
    // Frees number 3 for the next case; after a refused open it does nothing.
    files.CloseFile(3);
    if (c.created) {
      EXPECT_EQ(ReadFile(dir / c.name), "");
    } else if (c.mode != FileMode::kOutput && c.mode != FileMode::kAppend) {
      // The refused Output and Append cases name isdir, which does exist, so they are left out
      // here.
      EXPECT_FALSE(Exists(dir / c.name));
    }
  }
}

TEST_F(FileTableTest, OutputEmptiesAtOnceAndAppendKeepsTheContent) {
  WriteFile(dir / "out", "old content");
  WriteFile(dir / "app", "old\r\n");
  files.OpenFile(2, dir / "out", FileMode::kOutput, 128);
  // Read while the file is still open: the old content goes at the open, not at the close.
  EXPECT_EQ(ReadFile(dir / "out"), "");
  files.OpenFile(3, dir / "app", FileMode::kAppend, 128);
  files.WriteText(3, "new");
  files.EndLine(3);
  files.CloseAll();
  EXPECT_EQ(ReadFile(dir / "app"), "old\r\nnew\r\n");
  EXPECT_EQ(ReadFile(dir / "out"), "");
}

// Board files are regular files: a device is refused (75) before a byte moves, except
// where the run log goes, whose mode refuses a device on its own (54).
TEST_F(FileTableTest, AFileOfAnotherKindIsRefusedWhereItCannotWork) {
  struct Case {
    FileMode mode;
    int error;
  } cases[] = {
      {FileMode::kInput, 75},
      {FileMode::kOutput, 75},
      {FileMode::kAppend, 54},
      {FileMode::kRecord, 75},
  };
  std::int16_t number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(number);
    // 75 comes from the host's open. 54 comes later, from StartMode, when there is already a
    // handle, which HandleGuard then closes.
    EXPECT_EQ(ErrorOf([&] { files.OpenFile(number, "/dev/null", c.mode, 10); }), c.error);
    EXPECT_FALSE(files.IsOpen(number));
    ++number;
  }
}

// Every file is closed, newest first, so that each writes what it gathered; the first
// failure is the one raised.
TEST_F(FileTableTest, CloseAllClosesEveryFileAndRaisesTheFirstFailure) {
  for (std::int16_t n = 1; n <= 3; ++n) {
    files.OpenFile(n, dir / std::to_string(n), FileMode::kOutput, 1);
    files.WriteText(n, "line " + std::to_string(n));
    files.EndLine(n);
  }
  // File 3 was opened last and so is closed first: its write raises 57. Its close fails too, but
  // HandleGuard swallows that, and the close errors of 2 and 1 come when a first failure is
  // already kept.
  host.Fail({HostCall::kWrite, dir / "3", kEveryCall, ErrorNumber::kDeviceIoError});
  host.Fail({HostCall::kClose, kAnyFile, kEveryCall, ErrorNumber::kDiskMediaError});
  EXPECT_EQ(ErrorOf([&] { files.CloseAll(); }), 57);
  // CloseFile takes the entry out of the table before it writes, so even a failed close frees the
  // number.
  for (std::int16_t n = 1; n <= 3; ++n) EXPECT_FALSE(files.IsOpen(n));
  EXPECT_EQ(ReadFile(dir / "3"), "");
  EXPECT_EQ(ReadFile(dir / "2"), "line 2\r\n");
  EXPECT_EQ(ReadFile(dir / "1"), "line 1\r\n");
}

TEST_F(FileTableTest, AFailedOpenLeavesTheNumberFree) {
  host.Fail({HostCall::kOpen, dir / "locked", kEveryCall, ErrorNumber::kPermissionDenied});
  EXPECT_EQ(ErrorOf([&] { files.OpenFile(1, dir / "locked", FileMode::kOutput, 128); }), 70);
  EXPECT_FALSE(files.IsOpen(1));
  files.OpenFile(1, dir / "other", FileMode::kOutput, 128);
  EXPECT_TRUE(files.IsOpen(1));
  files.CloseAll();
}

// A file that may be missing: none is no failure, nothing is made, and the number stays
// free; one that is there opens as OpenFile opens it. A missing directory still fails.
TEST_F(FileTableTest, OpenIfPresentTellsAMissingFileByItsResult) {
  // OpenFile would raise 53 for this name in Input mode; here the host gives no handle instead,
  // and OpenEntry returns false before adding an entry.
  EXPECT_FALSE(files.OpenIfPresent(1, dir / "TRUVO.TOS", FileMode::kInput, 128));
  EXPECT_FALSE(files.IsOpen(1));
  EXPECT_FALSE(std::filesystem::exists(dir / "TRUVO.TOS"));
  WriteFile(dir / "TRUVO.TOS", "TAG\r\n");
  ASSERT_TRUE(files.OpenIfPresent(1, dir / "TRUVO.TOS", FileMode::kInput, 128));
  EXPECT_EQ(files.ReadField(1), "TAG");
  EXPECT_EQ(ErrorOf([&] { files.OpenIfPresent(2, dir / "none/x", FileMode::kInput, 128); }), 76);
  files.CloseAll();
}

}  // namespace
}  // namespace truvo::fileio
