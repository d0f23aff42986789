#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

namespace truvo::platform {

// Every system call the host layer makes, as one table of plain function pointers. The
// host layer calls nothing else, so a test can put its own function in any slot (to
// count calls, fail them with an errno, or transfer fewer bytes) and see what the layer
// above makes of it. Variadic calls get fixed signatures here.
struct Syscalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
  ssize_t (*write)(int fd, const void* data, size_t size);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*ftruncate)(int fd, off_t length);
  int (*fcntl)(int fd, int command, int argument);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*unlink)(const char* path);
  int (*faccessat)(int dir_fd, const char* path, int mode, int flags);
  int (*fdatasync)(int fd);
  int (*fsync)(int fd);
  int (*flock)(int fd, int operation);
  int (*nanosleep)(const timespec* wait, timespec* left);
  int (*clock_gettime)(clockid_t clock, timespec* now);
  time_t (*time)(time_t* now);
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  int (*get_window_size)(int fd, winsize* size);
  // Puts one byte back into a terminal's input (TIOCSTI).
  int (*give_back)(int fd, const char* byte);
  int (*tcgetattr)(int fd, termios* settings);
  int (*tcsetattr)(int fd, int when, const termios* settings);
  pid_t (*tcgetpgrp)(int fd);
  pid_t (*getpgrp)();
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
  // One line to the system log (openlog, syslog, closelog), ident "truvo", facility user.
  void (*system_log)(const char* line);
};

// The table in use. Starts out holding the real calls.
extern Syscalls sys;

// The real calls, for putting back what a test replaced.
const Syscalls& RealSyscalls();

}  // namespace truvo::platform
