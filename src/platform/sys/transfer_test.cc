#include "platform/sys/transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"

namespace truvo::platform {
namespace {

using namespace truvo::testing;

constexpr char kBytes[] = "0123456789abcdef";
constexpr std::size_t kSize = sizeof kBytes - 1;

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "f", kBytes);
    fd = open((dir / "f").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override { close(fd); }

  Transferred Read(const Fault& fault, NotReady not_ready = NotReady::kPause) {
    buffer.assign(kSize, '\0');
    SyscallFaults faults(fault);
    return ReadFullyAt(fd, 0, buffer.data(), kSize, {not_ready});
  }

  TempDir dir;
  int fd = -1;
  std::string buffer;
};

// What a call does on its way is no concern of the caller's: cut short, interrupted or
// not ready for a while, every byte still comes, in order.
TEST_F(TransferTest, ShortInterruptedAndBusyCallsStillMoveEveryByte) {
  for (const Fault& fault :
       {ShortTransfer(0, true), Fault{.index = 0, .err = EINTR, .forever = false, .kind = {}},
        Fault{.index = 0, .err = EAGAIN, .forever = false, .kind = {}}}) {
    const Transferred read = Read(fault);
    EXPECT_EQ(read.done, kSize);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(buffer, kBytes);
  }
  SyscallFaults halves(ShortTransfer(0, true));
  EXPECT_EQ(WriteFully(fd, "written", {}).done, 7u);
  EXPECT_EQ(ReadFile(dir / "f").substr(0, 7), "written");
}

// The ways a transfer stops short: the end of the file (no error), a device with nothing
// yet (no error where that is the rule), a failure, and a call that stays interrupted or
// busy past the bound (its errno).
TEST_F(TransferTest, StopsShortWithTheReasonTheCallGave) {
  buffer.assign(2 * kSize, '\0');
  const Transferred to_end = ReadFullyAt(fd, 4, buffer.data(), buffer.size(), {});
  EXPECT_EQ(to_end.done, kSize - 4);
  EXPECT_EQ(to_end.error, 0);
  const Fault busy{.index = 0, .err = EAGAIN, .forever = true, .kind = Call::kPread};
  EXPECT_EQ(Read(busy, NotReady::kEnds).error, 0);
  EXPECT_EQ(Read(busy, NotReady::kPause).error, EAGAIN);
  EXPECT_EQ(Read({.index = 0, .err = EINTR, .forever = true, .kind = Call::kPread}).error, EINTR);
  const Transferred failed = Read({.index = 0, .err = EIO, .forever = false, .kind = {}});
  EXPECT_EQ(failed.done, 0u);
  EXPECT_EQ(failed.error, EIO);
  SyscallFaults no_room({.index = 0, .err = ENOSPC, .forever = true, .kind = Call::kWrite});
  const Transferred full = WriteFully(fd, "x", {});
  EXPECT_EQ(full.done, 0u);
  EXPECT_EQ(full.error, ENOSPC);
}

}  // namespace
}  // namespace truvo::platform
