// A run that finds what a killed run left (TRUVO.TOS) beside a fresh echotoss.log, ended
// at each of its system calls in turn, as a kill ends it: the leftover's tags are always
// either still in TRUVO.TOS or in a whole, synced echomail.jam that nothing rewrote since,
// echotoss.log is never touched, and the runs after it deliver every tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "export/run_driver.h"
#include "testing/board.h"
#include "testing/run_process.h"
#include "testing/syscall_faults.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

constexpr char kLeftOver[] = "FIDONEWS\r\nNOPE\r\n";
constexpr char kFresh[] = "LINUX\r\n";
constexpr char kLeftOverJam[] = "C:\\PB\\JAM\\FIDO\r\n";
constexpr char kFreshJam[] = "C:\\PB\\JAM\\LINUX\r\n";

struct LeftOverBoard : Board {
  LeftOverBoard() {
    Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\FIDO", "FIDONEWS"),
           AreaRecord(kJamArea, "C:\\PB\\JAM\\LINUX", "LINUX")});
    WriteFile(Pb("TRUVO.TOS"), kLeftOver);
    Toss(kFresh);
    WriteFile(Jam(), "C:\\PB\\JAM\\OLD\r\n");
  }
  // A run in this process, its system calls counted.
  std::vector<Call> Run() const {
    ScopedWorkingDirectory cwd(dir / "cwd");
    TestHost host(Environment());
    SyscallFaults faults;
    RunTruvo(host);
    return faults.trace();
  }
  // A run in a child process that ends at system call `index`; whether it got there.
  bool RunEndedAt(int index) const {
    const ChildEnd ended = RunInChild([&] {
      ScopedWorkingDirectory cwd(dir / "cwd");
      TestHost host(Environment());
      SyscallFaults faults(EndAt(index), false);
      RunTruvo(host);
      return 0;
    });
    return ended.exit_code == kEndedAtFault;
  }
};

TEST(LeftOverAlone, EndedAtEveryCallItLosesNoTagAndLeavesNoListUnread) {
  std::vector<Call> trace;
  std::string clean_log;
  {
    LeftOverBoard board;
    trace = board.Run();
    ASSERT_EQ(ReadIfThere(board.Jam()), kLeftOverJam);
    ASSERT_EQ(ReadIfThere(board.Pb("TRUVO.TOS")), "<none>");
    ASSERT_EQ(ReadIfThere(board.Pb("echotoss.log")), kFresh);
    clean_log = ReadFile(board.RunLog());
  }
  // Deleting the leftover is the run's last act: only closes come after it.
  const auto deleted = std::find(trace.rbegin(), trace.rend(), Call::kUnlinkat);
  ASSERT_NE(deleted, trace.rend());
  EXPECT_TRUE(std::all_of(trace.rbegin(), deleted, [](Call c) { return c == Call::kClose; }));

  int broken = 0;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    SCOPED_TRACE("ended at call " + std::to_string(i) + " " + std::string(CallName(trace[i])));
    LeftOverBoard board;
    ASSERT_TRUE(board.RunEndedAt(static_cast<int>(i)));
    const int failures = ::testing::Test::HasFailure() ? 1 : 0;
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), kFresh);
    const std::string left = ReadIfThere(board.Pb("TRUVO.TOS"));
    if (left == "<none>") {
      // Gone only once the list that holds its tags is whole, for the scanner after it.
      EXPECT_EQ(ReadIfThere(board.Jam()), kLeftOverJam);
      EXPECT_EQ(ReadIfThere(board.RunLog()), clean_log);
    } else {
      EXPECT_EQ(left, kLeftOver);
      board.Run();
      EXPECT_EQ(ReadIfThere(board.Jam()), kLeftOverJam);
      EXPECT_EQ(ReadIfThere(board.Pb("TRUVO.TOS")), "<none>");
      EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), kFresh);
    }
    // The run after that does echotoss.log.
    board.Run();
    EXPECT_EQ(ReadIfThere(board.Jam()), kFreshJam);
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "<none>");
    if (::testing::Test::HasFailure() && failures == 0) ++broken;
    if (broken > 5) break;
  }
  std::cout << "leftover alone: " << trace.size() << " calls, each ended at\n";
}

}  // namespace
}  // namespace truvo
