/*
 * Fills the system call table with the C library's functions, or with thin wrappers where a call
 * is variadic or takes several steps. Callers go through the mutable sys, a copy of the constant
 * kReal, so replacing a slot in sys leaves RealSyscalls() intact to restore from.
 */
#include "platform/syscalls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

namespace truvo::platform {
namespace {

int Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
// The argument is an int, so commands that take a pointer, such as F_SETLK, do not fit this slot.
int Fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int GetWindowSize(int fd, winsize* size) { return ::ioctl(fd, TIOCGWINSZ, size); }
int GiveBack(int fd, const char* byte) { return ::ioctl(fd, TIOCSTI, byte); }
// No LOG_CONS: with no system log the line is dropped, never shown on the console.
void SystemLog(const char* line) {
  openlog("truvo", LOG_PID, LOG_USER);
  // The "%s" keeps a percent sign in the line from being read as a format.
  syslog(LOG_ERR, "%s", line);
  closelog();
}

// Initializers must follow the declaration order in Syscalls; a slot left out would be a null
// pointer.
constexpr Syscalls kReal = {
    .open = Open,
    .close = ::close,
    .read = ::read,
    .pread = ::pread,
    .write = ::write,
    .lseek = ::lseek,
    .fstat = ::fstat,
    .lstat = ::lstat,
    .stat = ::stat,
    .ftruncate = ::ftruncate,
    .fcntl = Fcntl,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .unlink = ::unlink,
    .faccessat = ::faccessat,
    .fdatasync = ::fdatasync,
    .fsync = ::fsync,
    .flock = ::flock,
    .nanosleep = ::nanosleep,
    .clock_gettime = ::clock_gettime,
    .time = ::time,
    .poll = ::poll,
    .get_window_size = GetWindowSize,
    .give_back = GiveBack,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .tcgetpgrp = ::tcgetpgrp,
    .getpgrp = ::getpgrp,
    .sigprocmask = ::sigprocmask,
    .system_log = SystemLog,
};

}  // namespace

// Copied from a constant, so it is filled before any dynamic initializer runs.
Syscalls sys = kReal;

const Syscalls& RealSyscalls() { return kReal; }

}  // namespace truvo::platform
