// The whole run over the Windows host (under Wine in CI), each host call on a file failing
// in turn: whatever fails, every tag of echotoss.log is exported into echomail.jam or
// still waiting in echotoss.log or TRUVO.TOS, and clean runs after it finish the job.
#include <gtest/gtest.h>

#include <set>

#include "export/run_driver.h"
#include "platform/win/win_host.h"
#include "platform/win/win_test_files.h"
#include "platform/win/win_text.h"
#include "testing/board_records.h"
#include "testing/faulty_host.h"

namespace truvo::platform {
namespace {

using testing::HostCall;

constexpr std::string_view kTags[] = {"LINUX", "FIDO"};

class Board {
 public:
  Board() {
    CreateDirectoryW((root_ + L"\\pb").c_str(), nullptr);
    CreateDirectoryW((root_ + L"\\pb\\msgbase").c_str(), nullptr);
    Put(root_ + L"\\pb\\config.pro", testing::ConfigRecord("C:\\PB\\MSGBASE\\"));
    Put(root_ + L"\\pb\\messages.pb",
        testing::AreaRecord(testing::kJamArea, "C:\\PB\\MSGBASE\\LINUX", "LINUX") +
            testing::AreaRecord(testing::kJamArea, "C:\\PB\\MSGBASE\\FIDO", "FIDO"));
    Put(root_ + L"\\pb\\echotoss.log", "LINUX\r\nFIDO\r\n");
  }
  std::vector<std::wstring> Environment() const {
    return {L"DOSDRIVE_C=" + root_, L"PROBOARD=C:\\PB"};
  }
  std::wstring File(std::wstring_view name) const { return root_ + L"\\pb\\" + std::wstring(name); }

 private:
  WinTempDir dir_;
  const std::wstring& root_ = dir_.path();
};

RunOutcome CleanRun(const Board& board) {
  WinHost host(board.Environment(), nullptr, nullptr);
  return RunTruvo(host);
}

TEST(WinFaults, EveryHostCallFailingInTurnLosesNoTag) {
  const HostCall calls[] = {HostCall::kOpen,  HostCall::kClose,     HostCall::kReadAt,
                            HostCall::kWrite, HostCall::kCut,       HostCall::kSeek,
                            HostCall::kSize,  HostCall::kDelete,    HostCall::kRename,
                            HostCall::kSync,  HostCall::kLockBoard, HostCall::kWaitForWriters};
  int faulted = 0;
  for (const HostCall call : calls) {
    for (int nth = 1; nth <= 40; ++nth) {
      Board board;
      RunOutcome outcome;
      {
        // The faulted run's host (and the board's lock) gone before the clean runs.
        WinHost host(board.Environment(), nullptr, nullptr);
        testing::FaultyHost faulty(host);
        faulty.Fail({call, testing::kAnyFile, testing::Nth(nth), ErrorNumber::kDiskMediaError});
        outcome = RunTruvo(faulty);
      }
      if (!outcome.failed) break;  // no such call: the next kind
      ++faulted;
      SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)) + ", occurrence " +
                   std::to_string(nth));
      const std::string waiting =
          Bytes(board.File(L"echotoss.log")) + Bytes(board.File(L"TRUVO.TOS"));
      const std::string listed = Bytes(board.File(L"msgbase\\echomail.jam"));
      for (std::string_view tag : kTags) {
        const bool exported = listed.find("MSGBASE\\" + std::string(tag) + "\r\n") != listed.npos;
        EXPECT_TRUE(exported || waiting.find(tag) != waiting.npos) << tag << " was lost";
      }
      // Clean runs finish the job: a leftover first, then echotoss.log.
      for (int run = 0;
           run < 3 && (There(board.File(L"echotoss.log")) || There(board.File(L"TRUVO.TOS")));
           ++run) {
        EXPECT_FALSE(CleanRun(board).failed);
      }
      EXPECT_FALSE(There(board.File(L"echotoss.log")));
      EXPECT_FALSE(There(board.File(L"TRUVO.TOS")));
    }
  }
  EXPECT_GT(faulted, 20);
}

}  // namespace
}  // namespace truvo::platform
