#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/sys/syscalls.h"

namespace truvo::testing {

// The system calls of the host layer's table, one value per row.
enum class Call {
#define TRUVO_SYSCALL_KIND(slot, kind, name, real, type) k##kind,
  TRUVO_SYSCALLS(TRUVO_SYSCALL_KIND)
#undef TRUVO_SYSCALL_KIND
};

#define TRUVO_SYSCALL_ONE(slot, kind, name, real, type) +1
inline constexpr int kCallCount = 0 TRUVO_SYSCALLS(TRUVO_SYSCALL_ONE);
#undef TRUVO_SYSCALL_ONE

std::string_view CallName(Call call);

// The calls that move bytes, which a fault can make transfer fewer.
constexpr bool Transfers(Call call) {
  return call == Call::kRead || call == Call::kPread || call == Call::kWrite;
}

// What an injected fault does to its call.
enum class Effect {
  kFails,          // the call fails with the fault's errno
  kShortTransfer,  // a read or write moves fewer bytes than asked (half, at least one)
  kEndsProcess,    // the process ends there (`_exit` with kEndedAtFault, before the call
                   // is made), as a kill would end it
};

// One injected fault: the call numbered `index` (from 0, counting every call the table
// takes, or only the calls of `kind` when it is given) has `effect`. With `forever`, every
// later call of the same kind has it too.
struct Fault {
  int index = -1;
  int err = 0;  // for kFails
  bool forever = false;
  std::optional<Call> kind;
  Effect effect = Effect::kFails;
};

// A short transfer of the call numbered `index`, once or for ever.
inline Fault ShortTransfer(int index, bool forever) {
  Fault fault;
  fault.index = index;
  fault.forever = forever;
  fault.effect = Effect::kShortTransfer;
  return fault;
}
// The process ended at the call numbered `index`.
inline Fault EndAt(int index) {
  Fault fault;
  fault.index = index;
  fault.effect = Effect::kEndsProcess;
  return fault;
}

inline constexpr int kEndedAtFault = 77;

// While alive, every slot of the system-call table goes through a counter that records
// the calls in order and injects the fault, if any; the real calls do the work otherwise,
// except that pauses do not really wait. Puts the real table back when it goes away.
class SyscallFaults {
 public:
  // With `keep_trace` false only the counts are kept: nothing is allocated per call.
  explicit SyscallFaults(Fault fault = {}, bool keep_trace = true);
  ~SyscallFaults();
  SyscallFaults(const SyscallFaults&) = delete;
  SyscallFaults& operator=(const SyscallFaults&) = delete;

  const std::vector<Call>& trace() const { return trace_; }
  // How many calls of a kind were made.
  long count(Call call) const { return counts_[static_cast<int>(call)]; }
  long total() const { return total_; }
  // Whether the fault was injected at all.
  bool fired() const { return fired_; }
  Effect effect() const { return fault_.effect; }

  // Used by the hooks.
  bool Fires(Call call);

 private:
  Fault fault_;
  bool keep_trace_;
  std::vector<Call> trace_;
  long counts_[kCallCount] = {};
  long total_ = 0;
  bool fired_ = false;
  Call faulted_call_{};
};

}  // namespace truvo::testing
