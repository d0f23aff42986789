// The waits of the host layer: for another run's lock on a board, and for other writers of
// a file to finish.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/run_error.h"
#include "platform/posix/posix_host.h"
#include "platform/sys/errors.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {

// Waiting for another run's lock: this many pauses of this length, a minute.
constexpr int kLockWaits = 1200;
constexpr long kLockPauseNs = 50'000'000;
static_assert(kLockWaits * kLockPauseNs == 60'000'000'000, "the wait the log line names");
constexpr const char* kLockHeld = "the board's lock is held by another program; waited 60 s";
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

void PosixHost::LockDirectory(std::string_view name) {
  // One lock per host: a later run on the same host gives up the earlier run's.
  lock_ = Fd();
  Fd dir = OpenDirectory(name);
  for (int wait = 0;; ++wait) {
    if (sys.flock(dir.get(), LOCK_EX | LOCK_NB) == 0) break;
    int err = errno;
    // A file system without locks: runs on it go unguarded, as they always did.
    if (err == ENOLCK || err == EINVAL || err == ENOTSUP || err == ENOSYS) break;
    if ((err == EINTR || IsAgain(err)) && wait < kLockWaits) {
      PauseBeforeRetry(kLockPauseNs);
      continue;
    }
    // Another run kept the board for too long: this one touches nothing.
    if (IsAgain(err)) RaiseBecause(ErrorNumberForDosCode(dos::kSharingViolation), kLockHeld);
    RaiseErrno(err, Site::kOther);
  }
  lock_ = std::move(dir);
}

}  // namespace truvo::platform
