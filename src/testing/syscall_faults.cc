#include "testing/syscall_faults.h"

#include <cerrno>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "platform/syscalls.h"

namespace truvo::testing {
namespace {

using platform::Syscalls;

SyscallFaults* active = nullptr;

template <auto Slot, Call kCall>
struct Hook;

template <typename R, typename... A, R (*Syscalls::*Slot)(A...), Call kCall>
struct Hook<Slot, kCall> {
  static R Fn(A... args) {
    auto real = platform::RealSyscalls().*Slot;
    if (active != nullptr && active->Fires(kCall)) {
      if constexpr (kCall == Call::kRead || kCall == Call::kPread || kCall == Call::kWrite) {
        std::tuple<A...> call{args...};
        auto& size = std::get<2>(call);
        if (errno == 0 && size > 1) {
          size /= 2;
          return std::apply(real, call);
        }
        if (errno == 0) return std::apply(real, call);
      }
      // A failing close still releases what it closes, as the real calls do.
      if constexpr (kCall == Call::kClose || kCall == Call::kClosedir) {
        const int err = errno;
        real(args...);
        errno = err;
      }
      if constexpr (std::is_void_v<R>) {
        return;
      } else if constexpr (std::is_pointer_v<R>) {
        return nullptr;
      } else {
        return static_cast<R>(-1);
      }
    }
    if constexpr (kCall == Call::kNanosleep) {
      return 0;
    } else {
      return real(args...);
    }
  }
};

constexpr std::string_view kNames[] = {
    "open",           "close",     "read",          "pread",     "write",     "lseek",
    "fstat",          "lstat",     "stat",          "ftruncate", "fcntl",     "opendir",
    "readdir",        "closedir",  "unlink",        "faccessat", "fdatasync", "fsync",
    "flock",          "nanosleep", "clock_gettime", "time",      "poll",      "ioctl(TIOCGWINSZ)",
    "ioctl(TIOCSTI)", "tcgetattr", "tcsetattr",     "tcgetpgrp", "getpgrp",   "sigprocmask",
    "syslog",
};

}  // namespace

static_assert(std::size(kNames) == static_cast<std::size_t>(Call::kSystemLog) + 1,
              "a name for every call, in the order of Call");

std::string_view CallName(Call call) { return kNames[static_cast<int>(call)]; }

SyscallFaults::SyscallFaults(Fault fault, bool keep_trace)
    : fault_(fault), keep_trace_(keep_trace) {
  if (active != nullptr) throw std::logic_error("one SyscallFaults at a time");
  active = this;
  platform::sys = {
      .open = Hook<&Syscalls::open, Call::kOpen>::Fn,
      .close = Hook<&Syscalls::close, Call::kClose>::Fn,
      .read = Hook<&Syscalls::read, Call::kRead>::Fn,
      .pread = Hook<&Syscalls::pread, Call::kPread>::Fn,
      .write = Hook<&Syscalls::write, Call::kWrite>::Fn,
      .lseek = Hook<&Syscalls::lseek, Call::kLseek>::Fn,
      .fstat = Hook<&Syscalls::fstat, Call::kFstat>::Fn,
      .lstat = Hook<&Syscalls::lstat, Call::kLstat>::Fn,
      .stat = Hook<&Syscalls::stat, Call::kStat>::Fn,
      .ftruncate = Hook<&Syscalls::ftruncate, Call::kFtruncate>::Fn,
      .fcntl = Hook<&Syscalls::fcntl, Call::kFcntl>::Fn,
      .opendir = Hook<&Syscalls::opendir, Call::kOpendir>::Fn,
      .readdir = Hook<&Syscalls::readdir, Call::kReaddir>::Fn,
      .closedir = Hook<&Syscalls::closedir, Call::kClosedir>::Fn,
      .unlink = Hook<&Syscalls::unlink, Call::kUnlink>::Fn,
      .faccessat = Hook<&Syscalls::faccessat, Call::kFaccessat>::Fn,
      .fdatasync = Hook<&Syscalls::fdatasync, Call::kFdatasync>::Fn,
      .fsync = Hook<&Syscalls::fsync, Call::kFsync>::Fn,
      .flock = Hook<&Syscalls::flock, Call::kFlock>::Fn,
      .nanosleep = Hook<&Syscalls::nanosleep, Call::kNanosleep>::Fn,
      .clock_gettime = Hook<&Syscalls::clock_gettime, Call::kClockGettime>::Fn,
      .time = Hook<&Syscalls::time, Call::kTime>::Fn,
      .poll = Hook<&Syscalls::poll, Call::kPoll>::Fn,
      .get_window_size = Hook<&Syscalls::get_window_size, Call::kGetWindowSize>::Fn,
      .give_back = Hook<&Syscalls::give_back, Call::kGiveBack>::Fn,
      .tcgetattr = Hook<&Syscalls::tcgetattr, Call::kTcgetattr>::Fn,
      .tcsetattr = Hook<&Syscalls::tcsetattr, Call::kTcsetattr>::Fn,
      .tcgetpgrp = Hook<&Syscalls::tcgetpgrp, Call::kTcgetpgrp>::Fn,
      .getpgrp = Hook<&Syscalls::getpgrp, Call::kGetpgrp>::Fn,
      .sigprocmask = Hook<&Syscalls::sigprocmask, Call::kSigprocmask>::Fn,
      .system_log = Hook<&Syscalls::system_log, Call::kSystemLog>::Fn,
  };
}

SyscallFaults::~SyscallFaults() {
  platform::sys = platform::RealSyscalls();
  active = nullptr;
}

bool SyscallFaults::Fires(Call call) {
  const long index = fault_.kind ? counts_[static_cast<int>(call)] : total_;
  ++counts_[static_cast<int>(call)];
  ++total_;
  if (keep_trace_) trace_.push_back(call);
  if (fault_.kind && call != *fault_.kind) return false;
  bool fires = index == fault_.index || (fault_.forever && fired_ && call == faulted_call_);
  if (!fires) return false;
  fired_ = true;
  faulted_call_ = call;
  errno = fault_.err;
  return true;
}

}  // namespace truvo::testing
