/*
 * Swaps every slot of platform::sys for a generated hook that asks the active SyscallFaults about
 * the call and otherwise passes it to the table saved at construction. Hooks are plain functions
 * without an object, so they reach the injector through unlocked file-level state, which is why
 * only one may exist at a time. Fires counts and decides; Hook turns the decision into a failed
 * return or a shorter transfer.
 */
#include "testing/syscall_faults.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "platform/sys/syscalls.h"

namespace truvo::testing {
namespace {

using platform::Syscalls;

SyscallFaults* active = nullptr;
// The table as it stood before: what an unfailed call goes on to (the test's own
// system-log slot rather than syslog), and what comes back afterwards.
Syscalls before = platform::RealSyscalls();

template <auto Slot, Call kCall>
struct Hook;

// Deduces return and argument types from the slot itself, so one template fits rows of different
// signatures.
template <typename R, typename... A, R (*Syscalls::*Slot)(A...), Call kCall>
struct Hook<Slot, kCall> {
  static R Fn(A... args) {
    auto real = before.*Slot;
    if (active != nullptr && active->Fires(kCall)) {
      if constexpr (Transfers(kCall)) {
        // The size is the third argument of these calls: 10 becomes 5, while 1 stays 1, since a
        // read of 0 bytes would look like end of file.
        if (active->effect() == Effect::kShortTransfer) {
          std::tuple<A...> call{args...};
          auto& size = std::get<2>(call);
          if (size > 1) size /= 2;
          return std::apply(real, call);
        }
      }
      // A failing close still releases what it closes, as the real calls do.
      if constexpr (kCall == Call::kClose || kCall == Call::kClosedir) {
        // Fires has already set the fault's errno, which the real close could overwrite.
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

// Built from the same list as Call, so a Call's value is the index of its name.
constexpr std::string_view kNames[] = {
#define TRUVO_SYSCALL_NAME(slot, kind, name, real, type) name,
    TRUVO_SYSCALLS(TRUVO_SYSCALL_NAME)
#undef TRUVO_SYSCALL_NAME
};

}  // namespace

std::string_view CallName(Call call) { return kNames[static_cast<int>(call)]; }

SyscallFaults::SyscallFaults(Fault fault, bool keep_trace)
    : fault_(fault), keep_trace_(keep_trace) {
  // Thrown before the table is touched, so the injector already in place keeps working.
  if (active != nullptr) throw std::logic_error("one SyscallFaults at a time");
  active = this;
  before = platform::sys;
  platform::sys = {
#define TRUVO_SYSCALL_HOOK(slot, kind, name, real, type) \
  .slot = Hook<&Syscalls::slot, Call::k##kind>::Fn,
      TRUVO_SYSCALLS(TRUVO_SYSCALL_HOOK)
#undef TRUVO_SYSCALL_HOOK
  };
}

SyscallFaults::~SyscallFaults() {
  platform::sys = before;
  active = nullptr;
}

bool SyscallFaults::Fires(Call call) {
  // Taken before the counters move, so numbering starts at 0: with kind kWrite and index 2, the
  // third write is hit however many other calls lie between.
  const long index = fault_.kind ? counts_[static_cast<int>(call)] : total_;
  ++counts_[static_cast<int>(call)];
  ++total_;
  if (keep_trace_) trace_.push_back(call);
  if (fault_.kind && call != *fault_.kind) return false;
  // With `forever` and no kind, the call at the index settles the kind: if it was a read, later
  // reads are hit too and writes go through.
  bool fires = index == fault_.index || (fault_.forever && fired_ && call == faulted_call_);
  if (!fires) return false;
  if (fault_.effect == Effect::kEndsProcess) _exit(kEndedAtFault);
  fired_ = true;
  faulted_call_ = call;
  errno = fault_.err;
  return true;
}

}  // namespace truvo::testing
