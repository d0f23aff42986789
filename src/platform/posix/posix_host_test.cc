#include "platform/posix/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "check/checking_host.h"
#include "platform/dos/run_error.h"
#include "platform/sys/errors.h"
#include "platform/terminal/tty_terminal.h"
#include "testing/error_of.h"
#include "testing/run_process.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"

namespace truvo::platform {
namespace {

using namespace truvo::testing;

class PosixHostTest : public ::testing::Test {
 protected:
  PosixHostTest()
      : host({"DOSDRIVE_C=" + dir.path()}, nullptr), checking({"DOSDRIVE_C=" + dir.path()}) {}
  std::string C(const std::string& rest) { return "C:\\" + rest; }
  TempDir dir;
  // The real host, and the checks a dry run makes of the same names.
  PosixHost host;
  check::CheckingHost checking;
};

TEST_F(PosixHostTest, CreatesAMissingFileUnderTheNameAsSpelled) {
  MakeDirectory(dir / "pb");
  Handle h = host.Open(C("PB\\echomail.jam"), Access::kWrite, IfMissing::kCreate);
  host.Close(h);
  EXPECT_TRUE(Exists(dir / "pb/echomail.jam"));
  EXPECT_EQ(ErrorOf([&] { host.Open(C("PB\\missing.log"), Access::kRead, IfMissing::kFail); }), 53);
  EXPECT_FALSE(Exists(dir / "pb/missing.log"));
  EXPECT_EQ(ErrorOf([&] { host.Open(C("NODIR\\x.log"), Access::kWrite, IfMissing::kCreate); }), 76);
}

// A create never opens what another program made at the name since the lookup: every
// O_CREAT goes with O_EXCL, and a FIFO made just before it is looked up anew and refused.
TEST_F(PosixHostTest, AFifoMadeBetweenTheLookupAndTheCreateIsRefused) {
  MakeDirectory(dir / "pb");
  static int creates, without_excl;
  creates = without_excl = 0;
  const Syscalls saved = sys;
  sys.openat = [](int dir_fd, const char* path, int flags, mode_t mode) {
    if (flags & O_CREAT) {
      ++creates;
      if (!(flags & O_EXCL)) ++without_excl;
      mkfifoat(dir_fd, path, 0666);
    }
    return RealSyscalls().openat(dir_fd, path, flags, mode);
  };
  for (Access access : {Access::kWrite, Access::kAppend, Access::kReadWrite}) {
    unlink((dir / "pb/TRUVO.LOG").c_str());
    EXPECT_EQ(ErrorOf([&] { host.Open(C("PB\\TRUVO.LOG"), access, IfMissing::kCreate); }), 75);
    struct stat st {};
    ASSERT_EQ(lstat((dir / "pb/TRUVO.LOG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  sys = saved;
  EXPECT_EQ(creates, 3);
  EXPECT_EQ(without_excl, 0);
}

// A handle closed twice, or one this host never gave out, is refused: its number may
// meanwhile be another descriptor of the run's, such as the board's lock.
TEST_F(PosixHostTest, ClosesOnlyWhatItOpened) {
  MakeDirectory(dir / "pb");
  const Handle h = host.Open(C("PB\\echomail.jam"), Access::kWrite, IfMissing::kCreate);
  host.Close(h);
  const int other = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(ErrorOf([&] { host.Close(other); }), 0);
  EXPECT_GE(fcntl(other, F_GETFD), 0) << "a descriptor the host never gave out was closed";
  ::close(other);
}

TEST_F(PosixHostTest, ADirectoryWhereAFileIsExpectedIsAccessDenied) {
  MakeDirectory(dir / "truvo.err");
  for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
    EXPECT_EQ(ErrorOf([&] { host.Open(C("TRUVO.ERR"), access, IfMissing::kCreate); }), 75);
  }
}

// Root is never denied, so the check runs in a child that drops to an ordinary user. It
// works from inside the directory, so that the directories above it (TMPDIR's) need not
// be open to that user. Checking an open gives the answer the open gives.
TEST_F(PosixHostTest, AReadOnlyFileOpensForReadingButNotForWriting) {
  WriteFile(dir / "truvo.err", "entry\r\n");
  MakeDirectory(dir / "locked");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "truvo.err").c_str(), 0444), 0);
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
  const int inside = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(inside, 0);
  const ChildEnd end = RunInChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 100;
    if (fchdir(inside) != 0) return 101;
    PosixHost here({"DOSDRIVE_C=."}, nullptr);
    check::CheckingHost checking_here({"DOSDRIVE_C=."});
    int failures = 0;
    auto expect = [&](int got, int want) { failures += got != want; };
    expect(ErrorOf([&] { here.Close(here.Open(C("TRUVO.ERR"), Access::kRead, IfMissing::kFail)); }),
           0);
    for (Access access : {Access::kWrite, Access::kReadWrite, Access::kAppend}) {
      expect(ErrorOf([&] { here.Open(C("TRUVO.ERR"), access, IfMissing::kCreate); }), 75);
      expect(ErrorOf([&] {
               checking_here.CheckOpen(C("TRUVO.ERR"), access, IfMissing::kCreate, false, {});
             }),
             75);
      expect(ErrorOf([&] { here.Open(C("LOCKED\\new.txt"), access, IfMissing::kCreate); }), 75);
      expect(ErrorOf([&] {
               checking_here.CheckOpen(C("LOCKED\\new.txt"), access, IfMissing::kCreate, false, {});
             }),
             75);
    }
    expect(ErrorOf([&] {
             checking_here.CheckOpen(C("TRUVO.ERR"), Access::kRead, IfMissing::kFail, false, {});
           }),
           0);
    return failures == 0 ? 0 : 1;
  });
  close(inside);
  EXPECT_EQ(end.exit_code, 0) << "signal " << end.signal;
}

// Board files are regular files; anything else is refused without waiting on it.
TEST_F(PosixHostTest, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir / "echotoss.log").c_str(), 0600), 0);
  for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite, Access::kAppend}) {
    EXPECT_EQ(ErrorOf([&] { host.Open(C("ECHOTOSS.LOG"), access, IfMissing::kCreate); }), 75);
    EXPECT_EQ(ErrorOf([&] {
                checking.CheckOpen(C("ECHOTOSS.LOG"), access, IfMissing::kCreate, false, {});
              }),
              75);
  }
  ASSERT_TRUE(host.Names().LastRefusal().has_value());
  EXPECT_EQ(host.Names().LastRefusal()->path, dir / "echotoss.log");
}

TEST_F(PosixHostTest, DeletesExactlyTheFileThatOpeningWouldOpen) {
  WriteFile(dir / "ECHOTOSS.LOG", "a");
  WriteFile(dir / "echotoss.log", "b");
  host.Delete(C("echotoss.log"), kNoHandle);
  EXPECT_FALSE(Exists(dir / "echotoss.log"));
  EXPECT_TRUE(Exists(dir / "ECHOTOSS.LOG"));
  // What the name opens now is the other file.
  const Handle h = host.Open(C("Echotoss.Log"), Access::kRead, IfMissing::kFail);
  char byte = 0;
  EXPECT_EQ(host.ReadAt(h, 0, &byte, 1), 1u);
  EXPECT_EQ(byte, 'a');
  host.Close(h);
  EXPECT_EQ(ErrorOf([&] { host.Delete(C("gone.log"), kNoHandle); }), 53);
}

TEST_F(PosixHostTest, WritesCutsAndSizes) {
  Handle h = host.Open(C("out.txt"), Access::kReadWrite, IfMissing::kCreate);
  EXPECT_EQ(host.Write(h, "hello world", 11), 11u);
  EXPECT_EQ(host.Size(h), 11u);
  host.Seek(h, 5);
  host.Cut(h);
  EXPECT_EQ(host.Size(h), 5u);
  EXPECT_FALSE(host.IsCharDevice(h));
  host.Close(h);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "hello");
}

// Once echotoss.log's name is gone, a writer that opened it before may still be writing:
// the run waits for it (bounded) before it reads the rest.
TEST_F(PosixHostTest, WaitsForOtherWritersOfAFileOnlyWhileThereAreAny) {
  WriteFile(dir / "echotoss.log", "A\r\n");
  Handle h = host.Open(C("echotoss.log"), Access::kRead, IfMissing::kFail);
  auto fcntls = [](const SyscallFaults& f) {
    return std::count(f.trace().begin(), f.trace().end(), testing::Call::kFcntl);
  };
  int writer = open((dir / "echotoss.log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  {
    SyscallFaults faults;  // pauses do not really wait
    EXPECT_FALSE(host.WaitForWriters(h));
    EXPECT_GT(fcntls(faults), 100);  // asked again and again, then given up
  }
  close(writer);
  {
    SyscallFaults faults;
    EXPECT_TRUE(host.WaitForWriters(h));
    EXPECT_EQ(fcntls(faults), 2);  // the lease taken and given back at once
  }
  host.Close(h);
}

// A listing that fails part way is an error of its own, never a file that is not there.
TEST_F(PosixHostTest, AFailedListingIsNeverANotFound) {
  WriteFile(dir / "ECHOTOSS.LOG", "x");
  for (int err : {EIO, ENOMEM, EACCES}) {
    SCOPED_TRACE(err);
    SyscallFaults faults({0, err, true, testing::Call::kReaddir});
    int error = ErrorOf([&] { host.Open(C("echotoss.log"), Access::kRead, IfMissing::kFail); });
    EXPECT_TRUE(faults.fired());
    EXPECT_EQ(error, Value(ErrorNumberForErrno(err, Site::kDirectoryComponent)));
    EXPECT_NE(error, 53);
    EXPECT_EQ(ErrorOf([&] { host.Open(C("echotoss.log"), Access::kWrite, IfMissing::kCreate); }),
              error);
  }
  EXPECT_FALSE(Exists(dir / "echotoss.log"));  // nothing made beside the real one
}

// In the C locale (ASCII) every byte reaches the terminal as one printable byte.
TEST(TtyTerminal, ATerminalInAnEightBitLocaleGetsNoControlByte) {
  const char* saved = getenv("LC_ALL");
  std::string before = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::string every(256, '\0');
  for (int b = 0; b < 256; ++b) every[b] = static_cast<char>(b);
  {
    std::unique_ptr<TtyTerminal> terminal(TtyTerminal::Adopt(pipe_fds[1]));
    terminal->Show(every);
    terminal->NewLine();
  }
  if (saved) {
    setenv("LC_ALL", before.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  char shown[1024];
  ssize_t got = read(pipe_fds[0], shown, sizeof shown);
  close(pipe_fds[0]);
  ASSERT_EQ(got, 258);
  for (int b = 0; b < 256; ++b) {
    const unsigned char c = static_cast<unsigned char>(shown[b]);
    EXPECT_TRUE(c >= 0x20 && c < 0x7f) << b;
  }
  EXPECT_EQ(std::string(shown + 256, 2), "\r\n");
  // Bytes 'A' to 'C' show as themselves, at their own offset.
  EXPECT_EQ(std::string(shown + static_cast<int>('A'), 3), "ABC");
}

// A terminal that keeps saying "try again" while poll calls it writable is given up for the
// rest of the run instead of being tried for ever.
TEST(TtyTerminal, ATerminalThatTakesNothingIsDroppedForTheRestOfTheRun) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::unique_ptr<TtyTerminal> terminal(TtyTerminal::Adopt(pipe_fds[1]));
  {
    SyscallFaults faults({0, EAGAIN, true, testing::Call::kWrite});
    const auto writes = [&] {
      return std::count(faults.trace().begin(), faults.trace().end(), testing::Call::kWrite);
    };
    terminal->Show("Processing: C:\\PB\\JAM\\FIDO");
    EXPECT_EQ(writes(), 0);  // a row goes out with its line end
    terminal->NewLine();
    const auto tried = writes();
    EXPECT_GT(tried, 0);
    EXPECT_LT(tried, 1000);
    terminal->Show("more");
    terminal->NewLine();
    EXPECT_EQ(writes(), tried);
  }
  terminal.reset();
  char byte;
  EXPECT_EQ(read(pipe_fds[0], &byte, 1), 0);  // nothing reached it
  close(pipe_fds[0]);
}

}  // namespace
}  // namespace truvo::platform
