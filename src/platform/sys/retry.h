#pragma once

#include <cerrno>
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
