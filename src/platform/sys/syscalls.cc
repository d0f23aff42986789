#include "platform/sys/syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

namespace truvo::platform {
namespace {

// The rows whose real call is variadic or an ioctl request.
int Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int OpenAt(int dir_fd, const char* path, int flags, mode_t mode) {
  return ::openat(dir_fd, path, flags, mode);
}
int Fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int LockRange(int fd, int command, struct flock* range) { return ::fcntl(fd, command, range); }
int GetWindowSize(int fd, winsize* size) { return ::ioctl(fd, TIOCGWINSZ, size); }
int GiveBack(int fd, const char* byte) { return ::ioctl(fd, TIOCSTI, byte); }
// No LOG_CONS: with no system log the line is dropped, never shown on the console.
constexpr int kLogOptions = LOG_PID;
void OpenSystemLog() { openlog("truvo", kLogOptions | LOG_NDELAY, LOG_USER); }
// The connection stays open: a run that has become another user may not be able to make
// it again.
void SystemLog(int priority, const char* line) {
  openlog("truvo", kLogOptions, LOG_USER);
  syslog(priority, "%s", line);
}

constexpr Syscalls kReal = {
#define TRUVO_SYSCALL_REAL(slot, kind, name, real, type) .slot = real,
    TRUVO_SYSCALLS(TRUVO_SYSCALL_REAL)
#undef TRUVO_SYSCALL_REAL
};

}  // namespace

Syscalls sys = kReal;

const Syscalls& RealSyscalls() { return kReal; }

}  // namespace truvo::platform
