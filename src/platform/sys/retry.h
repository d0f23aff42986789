#pragma once

#include <cerrno>
#include <optional>
#include <type_traits>

#include "platform/sys/syscalls.h"

namespace truvo::platform {

// How many times a call that keeps failing with a transient errno (EINTR, or EAGAIN where
// that means "not now" rather than "nothing yet") is made before its failure is raised.
// Bounded, so that a call that fails that way for ever cannot hang the run.
inline constexpr int kMaxAttempts = 64;

inline bool IsAgain(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

inline constexpr long kRetryPauseNs = 1'000'000;

// The wait before a call that said EAGAIN is made again, a millisecond unless told.
void PauseBeforeRetry(long pause_ns = kRetryPauseNs);

// Now by the monotonic clock, in milliseconds; none when the clock cannot be read or
// shows no time it could.
std::optional<long long> MonotonicMs();

// A bound on a wait, by the monotonic clock, counted from the first time LeftMs is asked
// (a wait that never begins never reads the clock). Whatever the clock shows at the start,
// the wait ends within the bound: a clock that cannot be read, or that goes back, leaves
// nothing of it.
class WaitBound {
 public:
  explicit WaitBound(int bound_ms) : bound_ms_(bound_ms) {}
  // How much of the bound is left now: from 0 (the wait is over) to the whole bound.
  int LeftMs();
  // The bound made longer by `ms`.
  void Extend(int ms) { bound_ms_ += ms; }

 private:
  int bound_ms_;
  std::optional<long long> start_;
};

// How a call says it failed (and errno why): -1, or a null pointer.
template <typename Result>
bool Failed(Result result) {
  if constexpr (std::is_pointer_v<Result>) {
    return result == nullptr;
  } else {
    return result == -1;
  }
}

// Makes `call` (which returns -1 or null and sets errno on failure) until it succeeds or
// fails for a reason that is not transient, or `attempts` times. The last result is
// returned, with errno telling its failure.
template <typename Call>
auto Retrying(Call call, int attempts = kMaxAttempts, long pause_ns = kRetryPauseNs)
    -> decltype(call()) {
  for (int attempt = 1;; ++attempt) {
    auto result = call();
    if (!Failed(result) || attempt == attempts) return result;
    if (errno == EINTR) continue;
    if (!IsAgain(errno)) return result;
    PauseBeforeRetry(pause_ns);
  }
}

// As Retrying, for a call whose EAGAIN is an answer rather than "not now": made again only
// when interrupted.
template <typename Call>
auto RetryingInterrupted(Call call) -> decltype(call()) {
  for (int attempt = 1;; ++attempt) {
    auto result = call();
    if (!Failed(result) || attempt == kMaxAttempts || errno != EINTR) return result;
  }
}

}  // namespace truvo::platform
