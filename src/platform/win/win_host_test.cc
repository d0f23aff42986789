// The Windows host on a real file system (under Wine in CI): names, the hand-over's
// rename with writers that share delete and one that does not, the wait for writers, the
// lock, and the Windows paths of host mode.
#include "platform/win/win_host.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/win/win_test_files.h"
#include "platform/win/win_text.h"
#include "testing/error_of.h"

namespace truvo::platform {
namespace {

using testing::ErrorOf;

// A board program's handle on a file: appending, and sharing delete or not.
WinHandle Writer(const std::wstring& path, bool shares_delete) {
  // Unless FILE_SHARE_DELETE is in this mask, Windows refuses others the delete access a rename
  // needs for as long as this handle is open.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (shares_delete ? FILE_SHARE_DELETE : 0);
  return WinHandle(
      CreateFileW(path.c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

// Maps C: to a fresh temporary directory and makes C:\PB the current directory. The directory is
// "pb" on disk, so names spelled "PB" resolve only if case is ignored.
class WinHostTest : public ::testing::Test {
 protected:
  WinHostTest() : host_({L"DOSDRIVE_C=" + dir_.path(), L"PROBOARD=C:\\PB"}, nullptr, Log()) {
    CreateDirectoryW((dir_ / L"pb").c_str(), nullptr);
    host_.ChangeDrive("C:\\PB\\");
  }
  WinHost::SystemLogSink Log() {
    return [this](LogPriority, std::wstring_view line) { log_.emplace_back(line); };
  }
  std::string ReadAll(Handle handle) {
    // Sized from the file's length first, then shrunk to what ReadAt delivered, so a short read
    // leaves no trailing zero bytes.
    std::string bytes(host_.Size(handle), '\0');
    bytes.resize(host_.ReadAt(handle, 0, bytes.data(), bytes.size()));
    return bytes;
  }

  // The order matters: host_ takes dir_.path() and a sink writing to log_, so both are constructed
  // before it and destroyed after it.
  WinTempDir dir_;
  std::vector<std::wstring> log_;
  WinHost host_;
};

TEST_F(WinHostTest, OpensByTheBoardsSpellingInAnyCaseAndCreatesNamesAsSpelled) {
  ASSERT_TRUE(Put(dir_ / L"pb\\Messages.Pb", "areas"));
  const Handle areas = host_.Open("C:\\PB\\MESSAGES.PB", Access::kRead, IfMissing::kFail);
  EXPECT_EQ(ReadAll(areas), "areas");
  host_.Close(areas);
  // The same missing file gives kNoHandle under kAbsent and error 53 under kFail.
  EXPECT_EQ(host_.Open("C:\\PB\\CONFIG.PRO", Access::kRead, IfMissing::kAbsent), kNoHandle);
  EXPECT_EQ(ErrorOf([&] { host_.Open("C:\\PB\\CONFIG.PRO", Access::kRead, IfMissing::kFail); }),
            53);
  // A name with a byte above 0x7F becomes its code-page-437 character on disk.
  const Handle log = host_.Open("\\PB\\CAF\x82.LOG", Access::kReadWrite, IfMissing::kCreate);
  EXPECT_EQ(host_.Write(log, "line\r\n", 6), 6u);
  // Cut takes no offset; it truncates at the position Seek set, so the six bytes "line\r\n" become
  // "li".
  host_.Seek(log, 2);
  host_.Cut(log);
  host_.Sync(log);
  host_.Close(log);
  EXPECT_EQ(Bytes(dir_ / L"pb\\CAF\u00E9.LOG"), "li");
}

TEST_F(WinHostTest, NamesOffTheDrivesOrMissingOnTheWayRaiseTheirNumbers) {
  const struct {
    const char* name;
    int number;
  } rows[] = {
      {"D:\\ECHOMAIL.JAM", 68},        // a drive without its variable
      {"C:\\NONE\\ECHOMAIL.JAM", 76},  // a missing directory
      {"C:\\..\\ECHOMAIL.JAM", 76},    // above the drive's root
      {"C:\\PB\\..\\..\\X", 76},
      {"C:\\PB", 75},  // a directory is no file
      {"C:\\", 75},
      {"C:\\PB\\ECHOMAIL.JAM:X", 64},  // a stream of another file
      {"C:\\PB\\A|B", 64},
  };
  for (const auto& row : rows) {
    // kCreate lets a name that wrongly resolved leave a file behind, which the listing after the
    // loop would show.
    EXPECT_EQ(ErrorOf([&] { host_.Open(row.name, Access::kWrite, IfMissing::kCreate); }),
              row.number)
        << row.name;
  }
  EXPECT_TRUE(ListDirectory(dir_ / L"pb").empty());  // nothing was made
}

TEST_F(WinHostTest, RenamesTheOpenFileOnlyToANameFreeInEveryCase) {
  ASSERT_TRUE(Put(dir_ / L"pb\\echotoss.log", "LINUX\r\n"));
  ASSERT_TRUE(Put(dir_ / L"pb\\truvo.Tos", "old"));
  const Handle toss = host_.Open("C:\\PB\\ECHOTOSS.LOG", Access::kRead, IfMissing::kFail);
  // "truvo.Tos" differs from the new name only in case, yet it counts as taken: 75 is raised and
  // the source keeps its bytes.
  EXPECT_EQ(ErrorOf([&] { host_.Rename("C:\\PB\\ECHOTOSS.LOG", "TRUVO.TOS", toss); }), 75);
  EXPECT_EQ(Bytes(dir_ / L"pb\\echotoss.log"), "LINUX\r\n");
  // With the name free again, the next refusal can come only from the identity check against toss.
  DeleteFileW((dir_ / L"pb\\truvo.Tos").c_str());
  // Another file under the name is not taken.
  ASSERT_TRUE(Put(dir_ / L"pb\\other.log", "x"));
  EXPECT_EQ(host_.Rename("C:\\PB\\OTHER.LOG", "TRUVO.TOS", toss), Renamed::kOtherFile);
  EXPECT_TRUE(There(dir_ / L"pb\\other.log"));
  EXPECT_EQ(host_.Rename("C:\\PB\\ECHOTOSS.LOG", "TRUVO.TOS", toss), Renamed::kRenamed);
  EXPECT_FALSE(There(dir_ / L"pb\\echotoss.log"));
  // The handle follows the file rather than its name, so it still reads after the rename.
  EXPECT_EQ(ReadAll(toss), "LINUX\r\n");
  EXPECT_FALSE(host_.Delete("C:\\PB\\OTHER.LOG", toss));
  EXPECT_TRUE(host_.Delete("C:\\PB\\TRUVO.TOS", toss));
  host_.Close(toss);
  // Checked only after Close, because Windows may keep a deleted file's name until its last handle
  // is closed.
  EXPECT_FALSE(There(dir_ / L"pb\\TRUVO.TOS"));
}

TEST_F(WinHostTest, AWriterSharingDeleteWritesIntoTheRenamedFileAndIsWaitedFor) {
  ASSERT_TRUE(Put(dir_ / L"pb\\echotoss.log", "LINUX\r\n"));
  const Handle toss = host_.Open("C:\\PB\\ECHOTOSS.LOG", Access::kRead, IfMissing::kFail);
  WinHandle writer = Writer(dir_ / L"pb\\echotoss.log", true);
  ASSERT_TRUE(writer.valid());
  ASSERT_EQ(host_.Rename("C:\\PB\\ECHOTOSS.LOG", "TRUVO.TOS", toss), Renamed::kRenamed);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer.get(), "DOS\r\n", 5, &written, nullptr));
  // 200 waits of 5 ms each make the second; the probe meets a sharing violation each time while
  // writer is open.
  EXPECT_FALSE(host_.WaitForWriters(toss));  // still open after about a second
  writer = WinHandle();
  EXPECT_TRUE(host_.WaitForWriters(toss));
  // The line written through the old handle after the rename landed in the renamed file.
  EXPECT_EQ(ReadAll(toss), "LINUX\r\nDOS\r\n");
  host_.Close(toss);
}

TEST_F(WinHostTest, AWriterNotSharingDeleteKeepsTheTossLogWhereItIs) {
  ASSERT_TRUE(Put(dir_ / L"pb\\echotoss.log", "LINUX\r\n"));
  const Handle toss = host_.Open("C:\\PB\\ECHOTOSS.LOG", Access::kRead, IfMissing::kFail);
  WinHandle writer = Writer(dir_ / L"pb\\echotoss.log", false);
  ASSERT_TRUE(writer.valid());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { host_.Rename("C:\\PB\\ECHOTOSS.LOG", "TRUVO.TOS", toss); }), 70);
  // Retries are bounded: kHeldRetries of 20 at kHeldPauseMs of 50 ms pause for about one second,
  // and five leave room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Bytes(dir_ / L"pb\\echotoss.log"), "LINUX\r\n");
  EXPECT_FALSE(There(dir_ / L"pb\\TRUVO.TOS"));
  host_.Close(toss);
}

TEST_F(WinHostTest, ReadOnlyFilesAreNotDeleted) {
  ASSERT_TRUE(Put(dir_ / L"pb\\echotoss.log", "LINUX\r\n"));
  SetFileAttributesW((dir_ / L"pb\\echotoss.log").c_str(), FILE_ATTRIBUTE_READONLY);
  // The read-only attribute makes Windows refuse the deletion, which surfaces as 75 rather than as
  // a false result.
  EXPECT_EQ(ErrorOf([&] { host_.Delete("C:\\PB\\ECHOTOSS.LOG", kNoHandle); }), 75);
  EXPECT_TRUE(There(dir_ / L"pb\\echotoss.log"));
}

TEST_F(WinHostTest, TheBoardsLockExcludesAnotherHolder) {
  // An empty result means the lock was taken; a LockHolder would mean another run has it.
  EXPECT_FALSE(host_.LockBoard("C:\\PB\\TRUVO.LCK"));
  // Windows ties byte-range locks to the handle, so a second handle conflicts even within this
  // process. OPEN_EXISTING succeeds because LockBoard created the file.
  WinHandle other(CreateFileW((dir_ / L"pb\\TRUVO.LCK").c_str(), GENERIC_READ | GENERIC_WRITE,
                              kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(other.valid());
  OVERLAPPED at{};
  // Must be the byte LockBoard locks, the first; a range elsewhere in the file would not conflict.
  at.Offset = 0;
  EXPECT_FALSE(
      LockFileEx(other.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
}

TEST_F(WinHostTest, HostPathsNameDirectoriesAsOnDiskAndTheBaseAsItsHeaderFile) {
  CreateDirectoryW((dir_ / L"pb\\msgbase").c_str(), nullptr);
  ASSERT_TRUE(Put(dir_ / L"pb\\msgbase\\linux.JHR", ""));
  const std::string drive = BoardBytesShown(ShownPath(dir_.path()));
  // "LINUX" plus the header extension matches linux.JHR in any case, and cutting the match to five
  // characters gives "linux".
  EXPECT_EQ(host_.HostPath("C:\\PB\\MSGBASE\\LINUX"), drive + "\\pb\\msgbase\\linux");
  // NEW does not exist, so it and what follows stay as spelled, while the directories before it
  // take their names from disk.
  EXPECT_EQ(host_.HostPath("\\PB\\MSGBASE\\NEW\\FIDO"), drive + "\\pb\\msgbase\\NEW\\FIDO");
  // The trailing separator leaves no base name, hence 64.
  EXPECT_EQ(ErrorOf([&] { host_.HostPath("C:\\PB\\"); }), 64);
  EXPECT_EQ(ErrorOf([&] { host_.HostPath("C:\\..\\LINUX"); }), 76);
}

TEST_F(WinHostTest, TheSystemLogGetsPrintableTextAndTheEnvironmentBoardBytes) {
  host_.SystemLog(LogPriority::kError, "bad\ntag\x82");
  ASSERT_EQ(log_.size(), 1u);
  // The newline is escaped, so one call stays one line, and 0x82 is shown as its code instead of
  // as a character.
  EXPECT_EQ(log_[0], L"bad\\x0Atag\\x82");
  WinHost host({L"proboard=C:\\CAF\u00E9", L"EURO=\u20AC", L"=C:=C:\\x"}, nullptr, nullptr);
  // Variable names are put in upper case, a character outside code page 437 becomes "?", and an
  // entry starting with "=" is kept whole.
  EXPECT_EQ(host.Environment(),
            (std::vector<std::string>{"PROBOARD=C:\\CAF\x82", "EURO=?", "=C:=C:\\x"}));
}

}  // namespace
}  // namespace truvo::platform
