#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>

namespace truvo::platform {

// Every system call the host layer makes, one row each, in SQLite's aSyscall manner:
// X(slot, Kind, "name", real function, type). The host layer calls nothing else, so a
// test can put its own function in any slot (to count calls, fail them with an errno, or
// transfer fewer bytes) and see what the layer above makes of it; tests name a call
// testing::Call::k<Kind> and traces print "name". Variadic calls get fixed signatures,
// with their real function written in syscalls.cc. A new call is one row.
// clang-format off
#define TRUVO_SYSCALLS(X)                                                                      \
  X(open, Open, "open", Open, int(const char* path, int flags, mode_t mode))                   \
  X(openat, Openat, "openat", OpenAt, int(int dir_fd, const char* path, int flags, mode_t mode)) \
  X(close, Close, "close", ::close, int(int fd))                                               \
  X(read, Read, "read", ::read, ssize_t(int fd, void* buffer, size_t size))                    \
  X(pread, Pread, "pread", ::pread, ssize_t(int fd, void* buffer, size_t size, off_t at))      \
  X(write, Write, "write", ::write, ssize_t(int fd, const void* data, size_t size))            \
  X(lseek, Lseek, "lseek", ::lseek, off_t(int fd, off_t offset, int whence))                   \
  X(fstat, Fstat, "fstat", ::fstat, int(int fd, struct stat* st))                              \
  X(lstat, Lstat, "lstat", ::lstat, int(const char* path, struct stat* st))                    \
  X(fstatat, Fstatat, "fstatat", ::fstatat,                                                    \
    int(int dir_fd, const char* path, struct stat* st, int flags))                             \
  X(readlinkat, Readlinkat, "readlinkat", ::readlinkat,                                        \
    ssize_t(int dir_fd, const char* path, char* buffer, size_t size))                          \
  X(ftruncate, Ftruncate, "ftruncate", ::ftruncate, int(int fd, off_t length))                 \
  X(fcntl, Fcntl, "fcntl", Fcntl, int(int fd, int command, int argument))                      \
  X(opendir, Opendir, "opendir", ::opendir, DIR*(const char* path))                            \
  X(fdopendir, Fdopendir, "fdopendir", ::fdopendir, DIR*(int fd))                              \
  X(readdir, Readdir, "readdir", ::readdir, dirent*(DIR* dir))                                \
  X(closedir, Closedir, "closedir", ::closedir, int(DIR* dir))                                \
  X(unlinkat, Unlinkat, "unlinkat", ::unlinkat, int(int dir_fd, const char* path, int flags))  \
  X(renameat2, Renameat2, "renameat2", ::renameat2,                                            \
    int(int old_dir, const char* old_path, int new_dir, const char* new_path, unsigned flags)) \
  X(faccessat, Faccessat, "faccessat", ::faccessat,                                            \
    int(int dir_fd, const char* path, int mode, int flags))                                    \
  X(fdatasync, Fdatasync, "fdatasync", ::fdatasync, int(int fd))                               \
  X(fsync, Fsync, "fsync", ::fsync, int(int fd))                                               \
  /* A record lock (F_OFD_SETLK, F_OFD_GETLK, F_SETLK) on a byte range. */                  \
  X(lock_range, LockRange, "fcntl(lock)", LockRange, int(int fd, int command, struct flock* range)) \
  X(fchmod, Fchmod, "fchmod", ::fchmod, int(int fd, mode_t mode))                              \
  /* Never fails: a test's fault here stands for nothing. */                                 \
  X(umask, Umask, "umask", ::umask, mode_t(mode_t mask))                                       \
  X(nanosleep, Nanosleep, "nanosleep", ::nanosleep, int(const timespec* wait, timespec* left)) \
  X(clock_gettime, ClockGettime, "clock_gettime", ::clock_gettime,                             \
    int(clockid_t clock, timespec* now))                                                      \
  X(time, Time, "time", ::time, time_t(time_t* now))                                           \
  X(poll, Poll, "poll", ::poll, int(pollfd* fds, nfds_t count, int timeout_ms))               \
  X(get_window_size, GetWindowSize, "ioctl(TIOCGWINSZ)", GetWindowSize,                        \
    int(int fd, winsize* size))                                                                \
  /* Puts one byte back into a terminal's input. */                                            \
  X(give_back, GiveBack, "ioctl(TIOCSTI)", GiveBack, int(int fd, const char* byte))            \
  X(tcgetattr, Tcgetattr, "tcgetattr", ::tcgetattr, int(int fd, termios* settings))            \
  X(tcsetattr, Tcsetattr, "tcsetattr", ::tcsetattr,                                            \
    int(int fd, int when, const termios* settings))                                            \
  X(tcgetpgrp, Tcgetpgrp, "tcgetpgrp", ::tcgetpgrp, pid_t(int fd))                             \
  X(getpgrp, Getpgrp, "getpgrp", ::getpgrp, pid_t())                                           \
  X(sigprocmask, Sigprocmask, "sigprocmask", ::sigprocmask,                                    \
    int(int how, const sigset_t* set, sigset_t* old))                                          \
  X(getcwd, Getcwd, "getcwd", ::getcwd, char*(char* buffer, size_t size))                      \
  X(getuid, Getuid, "getuid", ::getuid, uid_t())                                               \
  X(geteuid, Geteuid, "geteuid", ::geteuid, uid_t())                                           \
  X(getgid, Getgid, "getgid", ::getgid, gid_t())                                               \
  X(getegid, Getegid, "getegid", ::getegid, gid_t())                                           \
  X(getpwuid_r, GetpwuidR, "getpwuid_r", ::getpwuid_r,                                         \
    int(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** found))                  \
  /* Who may write a place: its ACL, and the users of a group (in the child of below). */   \
  X(fgetxattr, Fgetxattr, "fgetxattr", ::fgetxattr,                                            \
    ssize_t(int fd, const char* name, void* value, size_t size))                               \
  /* The board's lock file's ACL, its readers who may not write it left out. */            \
  X(fsetxattr, Fsetxattr, "fsetxattr", ::fsetxattr,                                            \
    int(int fd, const char* name, const void* value, size_t size, int flags))                  \
  X(getgrgid_r, GetgrgidR, "getgrgid_r", ::getgrgid_r,                                         \
    int(gid_t gid, group* entry, char* buffer, size_t size, group** found))                    \
  X(getpwnam_r, GetpwnamR, "getpwnam_r", ::getpwnam_r,                                         \
    int(const char* name, passwd* entry, char* buffer, size_t size, passwd** found))           \
  X(setpwent, Setpwent, "setpwent", ::setpwent, void())                                        \
  X(getpwent_r, GetpwentR, "getpwent_r", ::getpwent_r,                                         \
    int(passwd* entry, char* buffer, size_t size, passwd** found))                             \
  X(endpwent, Endpwent, "endpwent", ::endpwent, void())                                        \
  /* A root run becoming the board's owner. */                                                 \
  X(getgrouplist, Getgrouplist, "getgrouplist", ::getgrouplist,                               \
    int(const char* user, gid_t group, gid_t* groups, int* count))                             \
  X(setgroups, Setgroups, "setgroups", ::setgroups, int(size_t count, const gid_t* groups))    \
  X(setresgid, Setresgid, "setresgid", ::setresgid, int(gid_t real, gid_t effective, gid_t saved)) \
  X(setresuid, Setresuid, "setresuid", ::setresuid, int(uid_t real, uid_t effective, uid_t saved)) \
  X(getresgid, Getresgid, "getresgid", ::getresgid,                                            \
    int(gid_t* real, gid_t* effective, gid_t* saved))                                          \
  X(getresuid, Getresuid, "getresuid", ::getresuid,                                            \
    int(uid_t* real, uid_t* effective, uid_t* saved))                                          \
  /* The password database is read in a child process of its own: however its library */    \
  /* fails (memory running out in it ends it by a signal), the run only learns that it did. */ \
  X(pipe2, Pipe2, "pipe2", ::pipe2, int(int* fds, int flags))                                  \
  X(fork, Fork, "fork", ::fork, pid_t())                                                       \
  X(waitpid, Waitpid, "waitpid", ::waitpid, pid_t(pid_t pid, int* status, int options))        \
  X(exit_now, ExitNow, "_exit", ::_exit, void(int status))                                     \
  /* Connects to the system log now (openlog with LOG_NDELAY), so that a run that becomes */  \
  /* another user keeps the connection its caller could make. */                               \
  X(open_system_log, OpenSystemLog, "openlog", OpenSystemLog, void())                          \
  /* One line to the system log (openlog, syslog), ident "truvo", user, at `priority` */       \
  /* (LOG_INFO, LOG_ERR); the connection is kept for the next line. */                         \
  X(system_log, SystemLog, "syslog", SystemLog, void(int priority, const char* line))
// clang-format on

template <typename Function>
using SyscallSlot = Function*;

// The table of plain function pointers, one slot per row.
struct Syscalls {
#define TRUVO_SYSCALL_SLOT(slot, kind, name, real, type) SyscallSlot<type> slot;
  TRUVO_SYSCALLS(TRUVO_SYSCALL_SLOT)
#undef TRUVO_SYSCALL_SLOT
};

// The table in use. Starts out holding the real calls.
extern Syscalls sys;

// The real calls, for putting back what a test replaced.
const Syscalls& RealSyscalls();

}  // namespace truvo::platform
