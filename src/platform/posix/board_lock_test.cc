// The board's lock: a write lock on the lock file TRUVO.LCK, which only a program that may
// write that file can take, so that no one who may only read the board keeps a run waiting.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/posix/posix_host.h"
#include "testing/board.h"
#include "testing/error_of.h"
#include "testing/run_process.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"

namespace truvo::platform {
namespace {

using namespace truvo::testing;

constexpr char kLockName[] = "C:\\PB\\TRUVO.LCK";

class BoardLockTest : public ::testing::Test {
 protected:
  BoardLockTest() { MakeDirectory(dir / "pb"); }
  std::unique_ptr<PosixHost> Host() {
    return std::make_unique<PosixHost>(std::vector<std::string>{"DOSDRIVE_C=" + dir.path()},
                                       nullptr);
  }
  std::string LockFile() const { return dir / "pb/TRUVO.LCK"; }
  mode_t ModeOf(const std::string& path) const {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  TempDir dir;
};

// Whether any program holds a lock on a byte of the file at `path`.
bool Locked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock asked {};
  asked.l_type = F_WRLCK;
  asked.l_whence = SEEK_SET;
  const bool locked = fcntl(fd, F_OFD_GETLK, &asked) == 0 && asked.l_type != F_UNLCK;
  close(fd);
  return locked;
}

// Another run holds the board: the run waits the whole minute (its pauses only counted
// here), then gives up naming the holder where the system names one: the other run's
// process (a host of this process, here), or none for a lock of an open file.
TEST_F(BoardLockTest, AnotherHoldersLockIsWaitedForThenTheHolderNamed) {
  auto other = Host();
  EXPECT_FALSE(other->LockBoard(kLockName));
  auto host = Host();
  {
    SyscallFaults faults;  // pauses do not really wait
    const std::optional<LockHolder> holder = host->LockBoard(kLockName);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->process, getpid());
    EXPECT_EQ(faults.count(Call::kNanosleep), 1200);
  }
  other.reset();  // the other run ends
  EXPECT_FALSE(host->LockBoard(kLockName));
  EXPECT_TRUE(Locked(LockFile()));
  host.reset();
  EXPECT_FALSE(Locked(LockFile()));
  EXPECT_EQ(ReadFile(LockFile()), "");

  const int held = HoldBoardLock(LockFile());
  {
    SyscallFaults faults;
    const std::optional<LockHolder> holder = Host()->LockBoard(kLockName);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->process, 0);
  }
  close(held);
  EXPECT_EQ(ErrorOf([&] { Host()->LockBoard("C:\\NODIR\\TRUVO.LCK"); }), 76);
}

// A user who may read the board but not write it (uid 5555), let in at the moment the run
// has just made the lock file: whether they could open it then, and take a read lock that
// their descriptor keeps however the file's mode is changed afterwards. Only where this
// test can become another user (as root); else nothing is let in.
class ReaderAtTheCreate {
 public:
  explicit ReaderAtTheCreate(std::string path) {
    path_ = std::move(path);
    opened_ = false;
    reader_ = -1;
    if (geteuid() != 0) return;
    saved_ = sys;
    sys.openat = [](int dir, const char* name, int flags, mode_t mode) {
      const int fd = RealSyscalls().openat(dir, name, flags, mode);
      if (fd >= 0 && (flags & O_CREAT) != 0 && reader_ < 0) Admit();
      return fd;
    };
  }
  ~ReaderAtTheCreate() {
    if (geteuid() != 0) return;
    sys = saved_;
    if (reader_ > 0) {
      kill(reader_, SIGKILL);
      WaitChild(reader_);
    }
  }
  // Whether the reader got the file open.
  bool Opened() const { return opened_; }

 private:
  static void Admit() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    reader_ = fork();
    if (reader_ == 0) {
      char got = 'N';
      if (setresgid(5555, 5555, 5555) == 0 && setgroups(0, nullptr) == 0 &&
          setresuid(5555, 5555, 5555) == 0) {
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (fd >= 0) got = fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'L' : 'O';
      }
      if (write(ready[1], &got, 1) != 1) _exit(1);
      for (;;) pause();  // holding what it got
    }
    close(ready[1]);
    char got = 'N';
    if (reader_ < 0 || read(ready[0], &got, 1) != 1) got = 'N';
    close(ready[0]);
    opened_ = got != 'N';
  }

  static inline std::string path_;
  static inline bool opened_;
  static inline pid_t reader_;
  Syscalls saved_{};
};

// A lock file only its writers may open: whatever the umask a run is started under, and
// whatever mode a lock file of this user's was given, no class of users keeps a permission
// to read it without the one to write it, not even at the moment the run has just made it.
TEST_F(BoardLockTest, TheLockFileIsReadableOnlyByThoseWhoMayWriteIt) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const struct {
    mode_t umask;
    int existing;  // the mode of a lock file there before, or -1
    mode_t mode;
  } cases[] = {
      {022, -1, 0600},   {002, -1, 0660},   {077, -1, 0600},   {0, -1, 0666},
      {022, 0644, 0600}, {022, 0664, 0660}, {022, 0604, 0600}, {022, 0462, 0062},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.existing) + " under umask " +
                 ::testing::PrintToString(c.umask));
    unlink(LockFile().c_str());
    if (c.existing >= 0) {
      WriteFile(LockFile(), "");
      chmod(LockFile().c_str(), static_cast<mode_t>(c.existing));
    }
    const mode_t saved = umask(c.umask);
    auto host = Host();
    std::optional<LockHolder> holder;
    bool opened = false;
    {
      ReaderAtTheCreate reader(LockFile());
      SyscallFaults faults;  // a run kept waiting does not really wait
      holder = host->LockBoard(kLockName);
      opened = reader.Opened();
    }
    umask(saved);
    EXPECT_FALSE(holder);
    EXPECT_FALSE(opened);
    EXPECT_EQ(ModeOf(LockFile()), c.mode);
    // The next run, too, gets the lock at once.
    host.reset();
    SyscallFaults faults;
    EXPECT_FALSE(Host()->LockBoard(kLockName));
    EXPECT_EQ(faults.count(Call::kNanosleep), 0);
  }
}

// The ACL entries of the lock file, as getfacl lists them (no header, no effective
// rights); "" when setfacl cannot be had here.
std::string Acl(const std::string& path) {
  const ProcessResult r =
      RunProcess("/usr/bin/getfacl", {"-c", "-E", "-p", path}, {"PATH=/usr/bin:/bin"}, "/");
  return r.exit_code == 0 ? r.out : "";
}
bool SetAcl(const std::vector<std::string>& arguments) {
  if (access("/usr/bin/setfacl", X_OK) != 0) return false;
  return RunProcess("/usr/bin/setfacl", arguments, {"PATH=/usr/bin:/bin"}, "/").exit_code == 0;
}

// An ACL may let a user or group read the lock file that may not write it, as a default
// ACL of the board's directory gives a new one: the run takes that reading away, entry by
// entry, and leaves the writers their permissions.
TEST_F(BoardLockTest, AnAclEntryThatReadsWithoutWritingLosesItsRead) {
  WriteFile(LockFile(), "");
  chmod(LockFile().c_str(), 0600);
  if (!SetAcl({"-m", "u:5555:r--,u:5556:rw-,g:5557:r--,g:5558:rw-", LockFile()})) {
    GTEST_SKIP() << "no ACLs here (setfacl, Debian package acl)";
  }
  EXPECT_FALSE(Host()->LockBoard(kLockName));
  EXPECT_EQ(Acl(LockFile()),
            "user::rw-\nuser:5555:---\nuser:5556:rw-\ngroup::---\ngroup:5557:---\n"
            "group:5558:rw-\nmask::rw-\nother::---\n\n");

  unlink(LockFile().c_str());
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_TRUE(SetAcl({"-d", "-m", "u:5555:r--,g:5557:rw-", dir / "pb"}));
  const mode_t saved = umask(022);
  {
    ReaderAtTheCreate reader(LockFile());
    SyscallFaults faults;
    EXPECT_FALSE(Host()->LockBoard(kLockName));
    EXPECT_FALSE(reader.Opened());
  }
  umask(saved);
  EXPECT_EQ(Acl(LockFile()),
            // The owning group's x, from the directory's, was never granted: the mask lacks it.
            "user::rw-\nuser:5555:---\ngroup::--x\ngroup:5557:rw-\nmask::rw-\nother::---\n\n");
}

// What a board writer may put under the lock file's name is refused (75) before it is
// opened, or once it is: nothing else is locked, created, changed or followed, and no run
// hangs on a FIFO.
TEST_F(BoardLockTest, SomethingElseUnderTheLockFilesNameIsRefused) {
  const std::string victim = dir / "victim";
  const bool root = geteuid() == 0;
  const struct {
    const char* what;
    std::function<void(const std::string& at)> plant;
    bool root_only;  // only root can lay it out
  } cases[] = {
      {"a link to a file elsewhere",
       [&](const std::string& at) { ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0); }, false},
      {"a link to nothing",
       [&](const std::string& at) { ASSERT_EQ(symlink((dir / "nothing").c_str(), at.c_str()), 0); },
       false},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }, false},
      {"a directory", [](const std::string& at) { MakeDirectory(at); }, false},
      {"a second name of a file elsewhere",
       [&](const std::string& at) { ASSERT_EQ(link(victim.c_str(), at.c_str()), 0); }, false},
      {"a character device",
       [&](const std::string& at) {
         if (root) {
           ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         }
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root_only && !root) continue;
    const std::string at = LockFile();
    std::filesystem::remove_all(at);
    std::filesystem::remove_all(dir / "nothing");
    WriteFile(victim, "victim\n");
    chmod(victim.c_str(), 0644);
    c.plant(at);
    struct stat planted {};
    ASSERT_EQ(lstat(at.c_str(), &planted), 0);
    auto host = Host();
    EXPECT_EQ(ErrorOf([&] { host->LockBoard(kLockName); }), 75);
    struct stat after {};
    ASSERT_EQ(lstat(at.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, planted.st_ino);
    EXPECT_EQ(after.st_mode, planted.st_mode);
    EXPECT_EQ(ReadFile(victim), "victim\n");
    EXPECT_EQ(ModeOf(victim), 0644u);
    EXPECT_FALSE(Locked(victim));
    EXPECT_FALSE(Exists(dir / "nothing"));
  }
}

// The lock file replaced (renamed over) while a run takes its lock: the run holds the
// lock of the file the name then stands for, the one any later run takes.
TEST_F(BoardLockTest, ALockFileReplacedMeanwhileIsNotTheOneHeld) {
  static std::string path;
  static int replaced;
  path = LockFile();
  replaced = 0;
  WriteFile(path, "");
  const Syscalls saved = sys;
  sys.lock_range = [](int fd, int command, struct flock* range) {
    if (command == F_OFD_SETLK && replaced++ == 0) {
      WriteFile(path + ".new", "");
      rename((path + ".new").c_str(), path.c_str());
    }
    return RealSyscalls().lock_range(fd, command, range);
  };
  auto host = Host();
  const std::optional<LockHolder> holder = host->LockBoard(kLockName);
  sys = saved;
  EXPECT_FALSE(holder);
  EXPECT_EQ(replaced, 2);
  EXPECT_TRUE(Locked(path));
  EXPECT_THROW(HoldBoardLock(path), std::runtime_error);
}

}  // namespace
}  // namespace truvo::platform
