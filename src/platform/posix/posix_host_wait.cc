// The waits of the host layer: for another run's lock on a board, and for other writers of
// a file to finish; and the board's lock itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/dos/run_error.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/who_changes.h"
#include "platform/sys/errors.h"
#include "platform/sys/path_facts.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {

// Waiting for another run's lock: this many pauses of this length, a minute.
constexpr int kLockWaits = 1200;
constexpr long kLockPauseNs = 50'000'000;
static_assert(kLockWaits * kLockPauseNs == kLockWaitSeconds * 1'000'000'000LL);
// Waiting for other writers of a file: this many pauses of this length at the most, this
// many when it cannot be told whether there are any.
constexpr int kWriterWaits = 200;
constexpr int kBlindWaits = 4;
constexpr long kWriterPauseNs = 5'000'000;
}  // namespace

bool PosixHost::WaitForWriters(Handle handle) {
  if (Known(handle).device) return true;
  for (int wait = 0; wait < kWriterWaits; ++wait) {
    // A read lease is granted only while no one has the file open for writing; taken and
    // given back at once, it tells whether a writer is still at work.
    // EAGAIN is the answer here (a writer is still at work), not a call to make again.
    if (RetryingInterrupted([&] { return sys.fcntl(handle, F_SETLEASE, F_RDLCK); }) == 0) {
      // Should giving it back fail, closing the file gives it back.
      sys.fcntl(handle, F_SETLEASE, F_UNLCK);
      return true;
    }
    // Not the owner, or a file system without leases: a short grace instead.
    if (!IsAgain(errno) && wait >= kBlindWaits) return true;
    PauseBeforeRetry(kWriterPauseNs);
  }
  return false;
}

Fd PosixHost::OpenDirectory(std::string_view name) {
  std::optional<Fd> dir = names_.Directory(name);
  if (!dir) RaiseDos(dos::kPathNotFound);
  return std::move(*dir);
}

namespace {

// The board's lock is a write lock on the lock file's first byte, owned by the open file
// (so two hosts of one process exclude each other as two processes do). A write lock is
// granted only on a descriptor open for writing, and the lock file is kept unreadable to
// those who may not write it, so that no one else can take a read lock that keeps a run
// waiting.
constexpr off_t kLockByte = 0;
// The system names no holder of a lock owned by an open file; its holder also takes a
// process's lock on the second byte, which the system names to a run that waits.
constexpr off_t kHolderByte = 1;

struct flock ByteRange(short type, off_t at) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = at;
  range.l_len = 1;
  return range;
}

// A file system without these locks: runs on it go unguarded, as they always did.
bool WithoutLocks(int err) {
  return err == ENOLCK || err == EINVAL || err == ENOTSUP || err == ENOSYS;
}

// Another holder has the lock: F_SETLK may say so either way.
bool LockTaken(int err) { return IsAgain(err) || err == EACCES; }

// The permission to read that a mode grants a class of users without the one to write.
mode_t ReadWithoutWrite(mode_t mode) { return mode & 0444 & ~((mode & 0222) << 1); }

constexpr char kLink[] = "a link, where the board's lock file must be";
constexpr char kReadable[] = "a lock file that users who may not write it may read";

}  // namespace

void PosixHost::CheckLockFile(const WalkedName& walked) {
  if (!walked.Exists()) return;
  // A link planted under the name could make the lock that of any file at all.
  if (S_ISLNK(walked.own.st_mode)) names_.Refuse(walked, walked.own, kLink);
  // Never a device, a FIFO or a directory, not even opened.
  CheckKind(walked, walked.st, Access::kWrite);
}

namespace {

std::optional<std::string> AccessAclBytes(int fd) {
  return AclAttribute(fd, kAccessAclAttribute, Site::kOther);
}

}  // namespace

std::optional<Fd> PosixHost::OpenLockFile(WalkedName& walked) {
  CheckLockFile(walked);
  // Opened, or made, by the rules of every board file (a root run's among them); one it
  // makes is its owner's alone until it has the permissions it keeps: a reader who opened
  // it in between would keep a descriptor it can take a read lock on for ever.
  const std::optional<Handle> opened =
      OpenWalked(walked, Access::kReadWrite, IfMissing::kCreate, true);
  if (!opened) return std::nullopt;
  Fd file(*opened);
  OpenFile& known = Known(*opened);
  const bool device = known.device;
  const bool made = known.created_dir.valid();
  // The directory it was made in is the walk's again, where the name is checked once the
  // lock is taken (a lost lock file needs no sync).
  if (made) {
    (walked.target_dir.valid() ? walked.target_dir : walked.dir) = std::move(known.created_dir);
  }
  open_.erase(*opened);  // the lock's, not a handle the run may close
  struct stat st {};
  if (Retrying([&] { return sys.fstat(file.get(), &st); }) != 0) RaiseErrno(errno, Site::kOther);
  if (device) names_.Refuse(walked, st, "not a regular file");
  if (made) OpenNewLockFile(walked, file.get());
  GuardLockReaders(walked, file.get(), true);
  return file;
}

void PosixHost::OpenNewLockFile(const WalkedName& walked, int fd) {
  // What a board file made there gets: the run's mode less the umask or, in a directory
  // with a default ACL (where the umask does not apply), less what that ACL leaves out.
  mode_t wanted = CreateMode();
  if (const std::optional<std::string> inherited =
          AclAttribute(walked.TargetDir(), kDefaultAclAttribute, Site::kOther)) {
    const std::optional<mode_t> allowed = ModeOfDefaultAcl(*inherited);
    if (!allowed) return;  // an ACL this reader does not know: it stays its owner's
    wanted &= *allowed;
  } else {
    const mode_t umask = sys.umask(077);
    if ((umask & ~mode_t{0777}) != 0) return;  // it cannot be told: it stays its owner's
    sys.umask(umask);
    wanted &= ~umask;
  }
  wanted &= ~ReadWithoutWrite(wanted);
  // The ACL's entries first, while its mask still lets none of them in: those that would
  // read without writing under the mask the mode is about to give lose their read.
  if (const std::optional<std::string> acl = AccessAclBytes(fd)) {
    const std::optional<std::string> trimmed =
        AclWithoutReadOnlyEntries(*acl, static_cast<std::uint16_t>(wanted >> 3 & 07));
    if (trimmed && trimmed->empty()) return;  // an ACL this reader does not know
    if (trimmed && Retrying([&] {
                     return sys.fsetxattr(fd, kAccessAclAttribute, trimmed->data(), trimmed->size(),
                                          0);
                   }) != 0) {
      RaiseErrno(errno, Site::kOther);
    }
  }
  struct stat st {};
  if (Retrying([&] { return sys.fstat(fd, &st); }) != 0) RaiseErrno(errno, Site::kOther);
  if ((st.st_mode & 0777) != wanted && Retrying([&] { return sys.fchmod(fd, wanted); }) != 0) {
    RaiseErrno(errno, Site::kOther);
  }
}

void PosixHost::GuardLockReaders(const WalkedName& walked, int fd, bool fix) {
  // Those who may read it but not write it could hold a read lock: the lock file loses
  // their permission to read (a new one, made under a umask that leaves reading to others,
  // or given an ACL's entries by its directory's default ACL, among them). One this user
  // may not change so is refused.
  struct stat st {};
  if (Retrying([&] { return sys.fstat(fd, &st); }) != 0) RaiseErrno(errno, Site::kOther);
  // The ACL first: the mode shows its named entries only through their mask.
  const std::optional<std::string> acl = AccessAclBytes(fd);
  const std::optional<std::string> trimmed = acl ? AclWithoutReadOnlyEntries(*acl) : std::nullopt;
  if (!trimmed && ReadWithoutWrite(st.st_mode) == 0) return;
  if (trimmed && trimmed->empty()) names_.Refuse(walked, st, kReadable);  // an unknown ACL
  if (!fix) {
    if (EffectiveUser() != 0 && EffectiveUser() != st.st_uid) {
      names_.Refuse(walked, st, kReadable);
    }
    return;
  }
  if (trimmed) {
    if (Retrying([&] {
          return sys.fsetxattr(fd, kAccessAclAttribute, trimmed->data(), trimmed->size(), 0);
        }) != 0 ||
        Retrying([&] { return sys.fstat(fd, &st); }) != 0) {
      names_.Refuse(walked, st, kReadable);
    }
  }
  const mode_t loose = ReadWithoutWrite(st.st_mode);
  if (loose != 0 && Retrying([&] { return sys.fchmod(fd, st.st_mode & 07777 & ~loose); }) != 0) {
    names_.Refuse(walked, st, kReadable);
  }
}

std::optional<LockHolder> PosixHost::LockHeld(int fd) {
  for (const off_t at : {kHolderByte, kLockByte}) {
    struct flock asked = ByteRange(F_WRLCK, at);
    if (RetryingInterrupted([&] { return sys.lock_range(fd, F_OFD_GETLK, &asked); }) != 0) {
      break;  // it cannot be told: as free
    }
    if (asked.l_type == F_UNLCK) continue;
    return LockHolder{asked.l_pid > 0 ? static_cast<long>(asked.l_pid) : 0,
                      asked.l_type == F_RDLCK};
  }
  return std::nullopt;
}

std::optional<LockHolder> PosixHost::LockBoard(std::string_view name) {
  // One lock per host: a later run on the same host gives up the earlier run's.
  lock_ = Fd();
  int waits = 0;
  for (int lookup = 1; lookup <= kLookups; ++lookup) {
    WalkedName walked = names_.Walk(name);
    std::optional<Fd> file = OpenLockFile(walked);
    if (!file) continue;
    const int fd = file->get();
    for (;;) {
      struct flock lock = ByteRange(F_WRLCK, kLockByte);
      if (sys.lock_range(fd, F_OFD_SETLK, &lock) == 0) break;
      const int err = errno;
      if (WithoutLocks(err)) {
        lock_ = std::move(*file);
        return std::nullopt;
      }
      if (err != EINTR && !LockTaken(err)) RaiseErrno(err, Site::kOther);
      if (waits++ < kLockWaits) {
        PauseBeforeRetry(kLockPauseNs);
        continue;
      }
      // Another run kept the board for too long: this one touches nothing.
      if (!LockTaken(err)) RaiseErrno(err, Site::kOther);
      return LockHeld(fd).value_or(LockHolder{});
    }
    // Replaced or removed while this run waited for it: then it is a lock no later run
    // takes, and the file now under the name is locked instead.
    struct stat locked {};
    struct stat named {};
    if (Retrying([&] { return sys.fstat(fd, &locked); }) != 0) RaiseErrno(errno, Site::kOther);
    if (Retrying([&] {
          return sys.fstatat(walked.TargetDir(), walked.target.c_str(), &named,
                             AT_SYMLINK_NOFOLLOW);
        }) != 0) {
      if (errno == ENOENT) continue;
      RaiseErrno(errno, Site::kLastComponent);
    }
    if (named.st_dev != locked.st_dev || named.st_ino != locked.st_ino) continue;
    // Only for the naming: should it fail, a waiting run names no holder.
    struct flock holder = ByteRange(F_WRLCK, kHolderByte);
    sys.lock_range(fd, F_SETLK, &holder);
    lock_ = std::move(*file);
    return std::nullopt;
  }
  RaiseDos(dos::kAccessDenied);
}

}  // namespace truvo::platform
