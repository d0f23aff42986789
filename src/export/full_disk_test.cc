// Runs on a disk that fills up at every byte, and under a real file-size limit (ulimit -f,
// each run in a child process of its own): a write the disk cannot take whole is taken
// back, so the files keep whole lines and entries, and the next run does the rest.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>

#include "export/run_driver.h"
#include "testing/board.h"
#include "testing/run_process.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

constexpr const char* kBanner = kTestBanner;
constexpr char kOldLog[] = "----- 01-01-2026 -----\r\nProcessing: C:\\PB\\JAM\\OLD\r\n";
const std::string kEntry = std::string(kTestBanner) + "Error: File Not Found\r\n";

// One run on `board` in a child process limited to files of `limit` bytes (negative: no
// limit). The system log stays in the child's test host.
void RunLimited(const Board& board, long long limit) {
  const ChildEnd end = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);  // as the utility's own start does
    if (limit >= 0) {
      const rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
    }
    if (chdir((board.dir / "cwd").c_str()) != 0) return 2;
    TestHost host(board.Environment());
    RunTruvo(host);
    return 0;
  });
  ASSERT_EQ(end.exit_code, 0) << "signal " << end.signal;
}

// The first bytes of `bytes` that a file keeps when only `room` of them fit: its whole
// lines among them.
std::string WholeLinesIn(const std::string& bytes, long long room) {
  if (room <= 0) return "";
  const std::size_t end = bytes.rfind("\r\n", static_cast<std::size_t>(room) - 2);
  return room < 2 || end == std::string::npos ? "" : bytes.substr(0, end + 2);
}

// The bytes of the outputs and the toss log after one run on a disk with `room` bytes
// free (none: no limit).
struct AfterRun {
  std::string log, jam, error_log;
  bool toss_kept;
};
AfterRun RunWithRoom(const Board& board, std::optional<long long> room) {
  {
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    TestHost host(board.Environment());
    host.disk_room = room;
    RunTruvo(host);
  }
  return {ReadIfThere(board.RunLog(), ""), ReadIfThere(board.Jam(), ""),
          ReadIfThere(board.ErrorLog(), ""), Exists(board.Pb("echotoss.log"))};
}

// What a run appends to a run log: over its Ctrl-Z, if it ends in one.
std::string Appended(const std::string& log, const std::string& lines) {
  return (log.ends_with('\x1a') ? log.substr(0, log.size() - 1) : log) + lines;
}

// The list is written first, then the run log: each keeps the whole lines that fit in
// what room is left, and an old run log's Ctrl-Z stays until a line is written over it.
TEST(FullDisk, AtEveryByteTheFilesKeepTheWholeLinesThatFitAndTheNextRunDoesTheRest) {
  const std::string jam = "C:\\PB\\JAM\\ONE\r\nC:\\PB\\JAM\\TWO\r\nC:\\PB\\JAM\\TWO2\r\n";
  const std::string run_log = std::string(kBanner) +
                              "Processing: C:\\PB\\JAM\\ONE\r\nProcessing: C:\\PB\\JAM\\TWO\r\n"
                              "Processing: C:\\PB\\JAM\\TWO2\r\n";
  const long long jam_size = static_cast<long long>(jam.size());
  for (const std::string& old_log : {std::string(kOldLog), std::string(kOldLog) + "\x1a"}) {
    // A Ctrl-Z is written over: one byte the disk need not find.
    const long long over = old_log.ends_with('\x1a') ? 1 : 0;
    const long long all = jam_size + static_cast<long long>(run_log.size()) - over;
    for (long long room = 0; room <= all; ++room) {
      SCOPED_TRACE("room " + std::to_string(room) + (over ? ", Ctrl-Z" : ""));
      Board board;
      board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE"),
                   AreaRecord(kJamArea, "C:\\PB\\JAM\\TWO", "TWO"),
                   AreaRecord(kJamArea, "C:\\PB\\JAM\\TWO2", "TWO")});
      board.Toss("ONE\r\nTWO\r\n");
      WriteFile(board.RunLog(), old_log);
      WriteFile(board.Jam(), "C:\\PB\\JAM\\OLD\r\n");
      const AfterRun first = RunWithRoom(board, room);
      EXPECT_EQ(first.jam, WholeLinesIn(jam, room));
      // Once the list comes up short, the disk takes nothing more.
      const std::string lines =
          room < jam_size ? "" : WholeLinesIn(run_log, room - jam_size + over);
      EXPECT_EQ(first.log, lines.empty() ? old_log : Appended(old_log, lines));
      EXPECT_EQ(first.error_log, "");
      EXPECT_EQ(first.toss_kept, room < all);
      if (!first.toss_kept) continue;
      const AfterRun next = RunWithRoom(board, std::nullopt);
      EXPECT_EQ(next.jam, jam);
      EXPECT_EQ(next.log, Appended(first.log, run_log));
      EXPECT_FALSE(next.toss_kept);
    }
  }
  // The error log: an entry is written whole or not at all.
  for (long long room = 0; room <= 47; ++room) {
    SCOPED_TRACE("error log, room " + std::to_string(room));
    Board board;
    WriteFile(board.ErrorLog(), kEntry);
    const AfterRun first = RunWithRoom(board, room);
    EXPECT_EQ(first.error_log, room < 47 ? std::string(kEntry) : std::string(kEntry) + kEntry);
  }
}

// Under a file-size limit of every byte count, each output keeps exactly the whole lines
// that fit in it; the next run, without one, does the rest, its banner on a line of its
// own.
TEST(FileSizeLimit, AtEveryByteCountEachFileKeepsTheWholeLinesThatFit) {
  std::vector<std::string> areas;
  std::string toss, jam, lines;
  for (int i = 0; i < 10; ++i) {
    const std::string path = "C:\\PB\\JAM\\A" + std::to_string(i);
    areas.push_back(AreaRecord(kJamArea, path, "T" + std::to_string(i)));
    toss += "T" + std::to_string(i) + "\r\n";
    jam += path + "\r\n";
    lines += "Processing: " + path + "\r\n";
  }
  const std::string run_log = kBanner + lines;
  const auto old_size = static_cast<long long>(std::string_view(kOldLog).size());
  const long long all = old_size + static_cast<long long>(run_log.size());
  for (long long limit = 0; limit <= all; ++limit) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Board board;
    board.Areas(areas);
    board.Toss(toss);
    WriteFile(board.RunLog(), kOldLog);
    RunLimited(board, limit);
    const std::string log = ReadIfThere(board.RunLog(), ""), list = ReadIfThere(board.Jam(), "");
    EXPECT_EQ(list, WholeLinesIn(jam, limit));
    EXPECT_EQ(log, kOldLog + WholeLinesIn(run_log, limit - old_size));
    EXPECT_EQ(Exists(board.Pb("echotoss.log")), limit < all);
    if (limit == all) continue;
    RunLimited(board, -1);
    EXPECT_EQ(ReadIfThere(board.RunLog(), ""), log + run_log);
    EXPECT_EQ(ReadIfThere(board.Jam(), ""), jam);
    EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
  }
}

// A failed run changes no old byte of a run log that ends in Ctrl-Z (as DOSBox boards
// leave it): it stays until whole new lines are written over it.
TEST(FullDisk, AFailedRunLeavesTheOldRunLogsCtrlZ) {
  const std::string old_log = std::string(kOldLog) + "\x1a";
  const std::string lines = std::string(kBanner) + "Processing: C:\\PB\\JAM\\ONE\r\n";
  struct Case {
    const char* what;
    std::string fails;  // the file whose writes fail
    ErrorNumber error;
    std::string log;
  } cases[] = {
      {"the run log, an I/O error", "TRUVO.LOG", ErrorNumber::kDeviceIoError, old_log},
      {"the run log, a full disk", "TRUVO.LOG", ErrorNumber::kDiskFull, old_log},
      // The run log's whole lines still go out as the failed run closes it.
      {"the list", "echomail.jam", ErrorNumber::kDeviceIoError, kOldLog + lines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    WriteFile(board.RunLog(), old_log);
    {
      ScopedWorkingDirectory cwd(board.dir / "cwd");
      TestHost host(board.Environment());
      host.Fail({HostCall::kWrite, c.fails, kEveryCall, c.error});
      RunTruvo(host);
    }
    EXPECT_EQ(ReadIfThere(board.RunLog()), c.log);
    EXPECT_TRUE(Exists(board.Pb("echotoss.log")));
  }
}

TEST(FileSizeLimit, TheErrorLogKeepsWholeEntries) {
  const std::string one = kEntry, two = one + kEntry;
  struct Case {
    long long limit;
    std::string after;
  } cases[] = {
      {0, one}, {47, one}, {60, one}, {93, one}, {94, two}, {200, two},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    Board board;  // no echotoss.log: each run appends an entry
    WriteFile(board.ErrorLog(), kEntry);
    RunLimited(board, c.limit);
    EXPECT_EQ(ReadIfThere(board.ErrorLog(), ""), c.after);
    RunLimited(board, -1);
    EXPECT_EQ(ReadIfThere(board.ErrorLog(), ""), c.after + kEntry);
  }
}

}  // namespace
}  // namespace truvo
