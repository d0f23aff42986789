// A board file or the board itself held by another program: the run ends as a failed run
// on error 70, as DOS ends on a locked file, and its system-log line says what held it,
// so that a sysop looks for that program rather than at permissions.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "export/run_driver.h"
#include "testing/board.h"
#include "testing/run_process.h"
#include "testing/syscall_faults.h"
#include "testing/system_log.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

// Another process holding a write lease on `path` (and ignoring the signal that asks it
// to give the lease up) until this goes away; `why` is empty once it holds it.
class LeaseHolder {
 public:
  explicit LeaseHolder(const std::string& path) {
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) {
      why = "no pipe";
      return;
    }
    done_ = done[1];
    pid_ = StartChild([&] {
      close(ready[0]);
      close(done[1]);
      signal(SIGIO, SIG_IGN);
      const int fd = open(path.c_str(), O_RDONLY);
      const char held = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
      if (write(ready[1], &held, 1) != 1) return 1;
      char end;
      while (read(done[0], &end, 1) < 0 && errno == EINTR) {
      }
      return 0;
    });
    close(ready[1]);
    close(done[0]);
    char held = 'n';
    if (read(ready[0], &held, 1) != 1 || held != 'y') why = "no lease here";
    close(ready[0]);
  }
  ~LeaseHolder() {
    close(done_);
    WaitChild(pid_);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  std::string why;

 private:
  int done_ = -1;
  pid_t pid_ = -1;
};

TEST(HeldByAnotherProgram, TheSystemLogLineSaysWhatHeldTheRunUp) {
  struct Case {
    const char* what;
    // Holds something for the run's length; returns why it cannot, or "".
    std::function<std::string(Board&, std::function<void()> run)> hold;
    std::string line;
  } cases[] = {
      {"the board's lock, beyond the wait",
       [](Board& board, std::function<void()> run) {
         platform::PosixHost other(board.Environment(), nullptr);
         if (other.LockBoard("C:\\PB\\TRUVO.LCK")) return std::string("not taken");
         SyscallFaults no_waits;  // the pauses do not really wait
         run();
         return std::string();
       },
       // The other host's process, this one: the system names it.
       "error 70 (permission denied), the board's lock (C:\\PB\\TRUVO.LCK) is held by process " +
           std::to_string(getpid()) + "; waited 60 s, home directory C:\\PB\\"},
      // A read lock is no run's: a program that opened the lock file for reading holds
      // it, and only removing the file frees the board.
      {"a read lock on the board's lock file",
       [](Board& board, std::function<void()> run) {
         WriteFile(board.LockFile(), "");
         const int fd = open(board.LockFile().c_str(), O_RDONLY | O_CLOEXEC);
         struct flock lock {};
         lock.l_type = F_RDLCK;
         lock.l_whence = SEEK_SET;
         if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) return std::string("not taken");
         {
           SyscallFaults no_waits;
           run();
         }
         close(fd);
         return std::string();
       },
       "error 70 (permission denied), the board's lock (C:\\PB\\TRUVO.LCK) is held by a "
       "program that opened it only for reading (no run does: removing it frees the board); "
       "waited 60 s, home directory C:\\PB\\"},
      {"a lease on echotoss.log",
       [](Board& board, std::function<void()> run) {
         LeaseHolder lease(board.Pb("echotoss.log"));
         SyscallFaults no_waits;
         if (lease.why.empty()) run();
         return lease.why;
       },
       "error 70 (permission denied), file C:\\PB\\echotoss.log, held by another program, "
       "home directory C:\\PB\\"},
      {"a read refused for now, again and again (a mandatory lock)",
       [](Board&, std::function<void()> run) {
         // config.pro's first read.
         SyscallFaults faults({.index = 0, .err = EAGAIN, .forever = true, .kind = Call::kPread});
         run();
         return std::string();
       },
       "error 70 (permission denied), file C:\\PB\\config.pro, held by another program, home "
       "directory C:\\PB\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    WriteFile(board.LockFile(), "");  // left by an earlier run
    const auto before = Snapshot(board.dir.path());
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    CapturedSystemLog log;
    RunOutcome outcome;
    const std::string why = c.hold(board, [&] {
      TestHost host(board.Environment());
      outcome = RunTruvo(host);
    });
    if (!why.empty()) {
      std::cout << "skipped: " << c.what << ": " << why << "\n";
      continue;
    }
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(Value(outcome.error_number), 70);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{c.line});
    EXPECT_EQ(Snapshot(board.dir.path()), before);
  }
}

// A user who may read the board but not write it (a second uid, which only root can lay
// out) tries each way it has to hold the board up while a run starts: a lock on the
// board's directory (the board's lock once) it can take, the lock file it cannot even open
// (a first run made it under a umask that leaves reading to others). The run takes the
// lock at its first try and exports.
TEST(HeldByAnotherProgram, AUserWhoMayNotWriteTheBoardCannotHoldItsLock) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no second user to be had";
  constexpr uid_t kReader = 5555;
  Board board;
  for (const std::string& dir : {board.dir.path(), board.Pb(""), board.Pb("jam")}) {
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  }
  board.Areas({AreaRecord(3, "C:\\PB\\JAM\\ONE", "ONE")});
  ScopedWorkingDirectory cwd(board.dir / "cwd");
  board.Toss("ONE\r\n");
  const mode_t saved = umask(022);
  {
    TestHost host(board.Environment());
    ASSERT_FALSE(RunTruvo(host).failed);
  }
  umask(saved);
  board.Toss("ONE\r\n");

  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const std::string pb = board.Pb(""), lock = board.LockFile();
  const pid_t reader = StartChild([&] {
    close(ready[0]);
    close(done[1]);
    if (setgroups(0, nullptr) != 0 || setresgid(kReader, kReader, kReader) != 0 ||
        setresuid(kReader, kReader, kReader) != 0) {
      return 1;
    }
    // Upper case: taken; lower case: refused.
    std::string got;
    const int dir = open(pb.c_str(), O_RDONLY | O_DIRECTORY);
    got += dir >= 0 && flock(dir, LOCK_EX | LOCK_NB) == 0 ? 'D' : 'd';
    const int read_only = open(lock.c_str(), O_RDONLY);
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    got += read_only >= 0 && fcntl(read_only, F_OFD_SETLK, &range) == 0 ? 'R' : 'r';
    got += open(lock.c_str(), O_RDWR) >= 0 ? 'W' : 'w';
    if (write(ready[1], got.data(), got.size()) != static_cast<ssize_t>(got.size())) return 1;
    char end;
    while (read(done[0], &end, 1) < 0 && errno == EINTR) {
    }
    return 0;
  });
  close(ready[1]);
  close(done[0]);
  char got[3] = {};
  EXPECT_EQ(read(ready[0], got, sizeof got), 3);
  close(ready[0]);
  EXPECT_EQ(std::string(got, sizeof got), "Drw");
  {
    TestHost host(board.Environment());
    SyscallFaults faults;  // a pause would be counted, not waited
    EXPECT_FALSE(RunTruvo(host).failed);
    // The lock at the first try, and the holder's mark for a run that would wait.
    EXPECT_EQ(faults.count(Call::kLockRange), 2);
  }
  close(done[1]);
  WaitChild(reader);
  EXPECT_EQ(ReadFile(board.Jam()), "C:\\PB\\JAM\\ONE\r\n");
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
}

}  // namespace
}  // namespace truvo
