// A run by root on a board of another user's (uid 65534), with each system call of a clean
// run failed in turn, the drop's included: whatever fails, nothing outside the board is
// touched, nothing on it becomes root's, and the toss log is exported whole or kept. Each
// run in a child process of its own, as a drop is for good; as root only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>

#include "export/run_driver.h"
#include "platform/posix/acting_user.h"
#include "testing/board_records.h"
#include "testing/run_process.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

constexpr uid_t kBoardUser = 65534;
constexpr char kExported[] = "C:\\PB\\JAM\\ONE\r\nC:\\PB\\JAM\\TWO\r\n";
constexpr char kVictim[] = "victim\r\n";

// The board (drive C in `dir`/c, the run working in `dir`/c/pb) and a root-only directory
// beside it with a file of root's.
struct RootBoard {
  RootBoard() {
    chmod(dir.path().c_str(), 0755);
    MakeDirectory(dir / "c/pb/jam");
    WriteFile(dir / "c/pb/config.pro", ConfigRecord("C:\\PB\\JAM"));
    WriteFile(dir / "c/pb/messages.pb", AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE") +
                                            AreaRecord(kJamArea, "C:\\PB\\JAM\\TWO", "TWO"));
    WriteFile(dir / "c/pb/echotoss.log", "ONE\r\nTWO\r\n");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "c")) {
      lchown(entry.path().c_str(), kBoardUser, kBoardUser);
    }
    lchown((dir / "c").c_str(), kBoardUser, kBoardUser);
    chmod(outside.path().c_str(), 0700);
    WriteFile(outside / "victim", kVictim);
  }

  // Runs truvo as root under `fault` in a child: its exit code (not 0 only when the run
  // let something escape). With `calls`, the number of calls made is written there.
  int Run(Fault fault, const std::string& calls = "") const {
    return RunInChild([&] {
             ScopedWorkingDirectory cwd(dir / "c/pb");
             TestHost host({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir / "c"}, nullptr,
                           platform::ActAs::kBoardUser);
             SyscallFaults faults(fault, false);
             try {
               RunTruvo(host);
             } catch (...) {
               return 1;
             }
             if (!calls.empty()) WriteFile(calls, std::to_string(faults.total()));
             return 0;
           })
        .exit_code;
  }

  // What is wrong with the board and its neighbours after a run, or "".
  std::string Wrong() const {
    if (ReadIfThere(outside / "victim") != kVictim) return "the victim changed";
    if (Snapshot(outside.path()).size() != 1) return "a file was made outside the board";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "c")) {
      struct stat st {};
      if (lstat(entry.path().c_str(), &st) == 0 && st.st_uid != kBoardUser) {
        return entry.path().string() + " is root's";
      }
    }
    return "";
  }

  TempDir dir;
  TempDir outside;
};

TEST(RootRunFaults, EveryCallOfARunByRootFailingInTurn) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can lay out another user's board";
  // The number of calls, counted in a child, comes back through a file.
  TempDir counted;
  // Written by the run's child once it is the board's user.
  chmod(counted.path().c_str(), 0755);
  WriteFile(counted / "calls", "");
  chmod((counted / "calls").c_str(), 0666);
  {
    RootBoard clean;
    ASSERT_EQ(clean.Run({}, counted / "calls"), 0);
    ASSERT_EQ(clean.Wrong(), "");
    EXPECT_EQ(ReadIfThere(clean.dir / "c/pb/jam/echomail.jam"), kExported);
  }
  const long calls = std::stol(ReadFile(counted / "calls"));
  ASSERT_GT(calls, 20);
  int runs = 0;
  for (long index = 0; index < calls; ++index) {
    for (int err : {EACCES, EIO, ENOMEM, EINTR}) {
      SCOPED_TRACE("call " + std::to_string(index) + ", errno " + std::to_string(err));
      RootBoard board;
      Fault fault;
      fault.index = static_cast<int>(index);
      fault.err = err;
      EXPECT_EQ(board.Run(fault), 0);
      EXPECT_EQ(board.Wrong(), "");
      const std::string toss = ReadIfThere(board.dir / "c/pb/echotoss.log", "");
      EXPECT_TRUE(toss == "ONE\r\nTWO\r\n" || toss.empty()) << toss;
      ++runs;
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::cout << runs << " runs by root, each with one call of " << calls << " failing\n";
}

}  // namespace
}  // namespace truvo
