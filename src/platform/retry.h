#pragma once

#include <cerrno>

#include "platform/syscalls.h"

namespace truvo::platform {

// How many times a call that keeps failing with a transient errno (EINTR, or EAGAIN where
// that means "not now" rather than "nothing yet") is made before its failure is raised.
// Bounded, so that a call that fails that way for ever cannot hang the run.
inline constexpr int kMaxAttempts = 64;

inline bool IsAgain(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// A millisecond's wait before a call that said EAGAIN is made again.
void PauseBeforeRetry();

// Makes `call` (which returns -1 and sets errno on failure) until it succeeds or fails for
// a reason that is not transient, or kMaxAttempts times. The last result is returned, with
// errno telling its failure.
template <typename Call>
auto Retrying(Call call) -> decltype(call()) {
  for (int attempt = 1;; ++attempt) {
    auto result = call();
    if (result != -1 || attempt == kMaxAttempts) return result;
    if (errno == EINTR) continue;
    if (!IsAgain(errno)) return result;
    PauseBeforeRetry();
  }
}

}  // namespace truvo::platform
