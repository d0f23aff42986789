// What truvo-check asks of the real host's rules, answered without changing anything: the
// system calls a dry run needs are made here, so that the check makes none of its own.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_host.h"
#include "platform/sys/errors.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {

void PosixHost::MayCreateIn(const WalkedName& walked) {
  if (Retrying([&] { return sys.faccessat(walked.TargetDir(), ".", W_OK | X_OK, AT_EACCESS); }) !=
      0) {
    RaiseErrno(errno, Site::kLastComponent);
  }
}

void PosixHost::MayOpen(const WalkedName& walked, Access access) {
  const int mode = access == Access::kRead        ? R_OK
                   : access == Access::kReadWrite ? R_OK | W_OK
                                                  : W_OK;
  if (Retrying([&] {
        return sys.faccessat(walked.TargetDir(), walked.target.c_str(), mode, AT_EACCESS);
      }) != 0) {
    RaiseErrno(errno, Site::kLastComponent);
  }
}

std::optional<PosixHost::LockProbe> PosixHost::ProbeLock(WalkedName& walked) {
  CheckLockFile(walked);
  // The run makes it, in a directory it must be able to write.
  if (!walked.Reached()) {
    MayCreateIn(walked);
    return LockProbe{};
  }
  // The run opens it for reading and writing.
  MayOpen(walked, Access::kReadWrite);
  // What is asked of it takes a descriptor of the file, for reading only.
  std::optional<Handle> read = OpenWalked(walked, Access::kRead, IfMissing::kFail);
  if (!read) return std::nullopt;  // changed since the walk
  try {
    GuardLockReaders(walked, *read, false);
  } catch (...) {
    Close(*read);
    throw;
  }
  LockProbe probe{.exists = true, .held = LockHeld(*read)};
  Close(*read);
  return probe;
}

}  // namespace truvo::platform
