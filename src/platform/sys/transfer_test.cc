#include "platform/sys/transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"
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

// A descriptor whose every other call fails (interrupted, or not ready) and whose other
// calls move one byte: many more failures in all than a transfer bears in a row, never
// two in a row.
struct Stuttering {
  static inline int err = 0;
  static inline long calls = 0;
  static inline long failed = 0;
  static bool Fails() {
    if (calls++ % 2 != 0) return false;
    ++failed;
    errno = err;
    return true;
  }
  static ssize_t Pread(int fd, void* buffer, size_t size, off_t at) {
    if (Fails()) return -1;
    return RealSyscalls().pread(fd, buffer, size > 0 ? 1 : 0, at);
  }
  static ssize_t Write(int fd, const void* data, size_t size) {
    if (Fails()) return -1;
    return RealSyscalls().write(fd, data, size > 0 ? 1 : 0);
  }
  // Ready at once: the descriptor only said it was not.
  static int Poll(pollfd*, nfds_t count, int) { return static_cast<int>(count); }
};

// Interruptions and busy calls between calls that make progress never add up to giving
// up: each one that moves a byte renews the transfer's patience, however many there are
// in all. Read and written, with a pause or a wait for the descriptor between tries.
TEST_F(TransferTest, ProgressBetweenFailuresRenewsThePatience) {
  const std::string bytes(5 * kMaxAttempts, 'x');
  for (const int err : {EINTR, EAGAIN}) {
    for (const NotReady not_ready : {NotReady::kPause, NotReady::kPoll}) {
      SCOPED_TRACE(std::to_string(err) + (not_ready == NotReady::kPoll ? " polled" : " paused"));
      WriteFile(dir / "long", bytes);
      const int long_fd = open((dir / "long").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(long_fd, 0);
      const Syscalls saved = sys;
      sys.pread = Stuttering::Pread;
      sys.write = Stuttering::Write;
      sys.poll = Stuttering::Poll;
      sys.nanosleep = [](const timespec*, timespec*) { return 0; };
      Stuttering::err = err;
      Stuttering::calls = Stuttering::failed = 0;
      std::string read(bytes.size(), '\0');
      const Transferred got = ReadFullyAt(long_fd, 0, read.data(), read.size(), {not_ready});
      const long read_failures = Stuttering::failed;
      Stuttering::calls = Stuttering::failed = 0;
      ASSERT_EQ(lseek(long_fd, 0, SEEK_SET), 0);
      const std::string other(bytes.size(), 'y');
      const Transferred put = WriteFully(long_fd, other, {not_ready});
      const long write_failures = Stuttering::failed;
      sys = saved;
      close(long_fd);
      EXPECT_EQ(got.done, bytes.size());
      EXPECT_EQ(got.error, 0);
      EXPECT_EQ(read, bytes);
      EXPECT_GT(read_failures, 4 * kMaxAttempts);
      EXPECT_EQ(put.done, other.size());
      EXPECT_EQ(put.error, 0);
      EXPECT_GT(write_failures, 4 * kMaxAttempts);
      EXPECT_EQ(ReadFile(dir / "long"), other);
    }
  }
}

}  // namespace
}  // namespace truvo::platform
