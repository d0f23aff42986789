/*
 * Pauses between attempts and measures waits by the monotonic clock.
 */
#include "platform/sys/retry.h"

#include <time.h>

#include <limits>

namespace truvo::platform {

void PauseBeforeRetry(long pause_ns) {
  const timespec wait{0, pause_ns};
  // An interrupted pause only shortens the wait.
  sys.nanosleep(&wait, nullptr);
}

std::optional<long long> MonotonicMs() {
  timespec now{};
  if (sys.clock_gettime(CLOCK_MONOTONIC, &now) != 0) return std::nullopt;
  // Keeps the sum below from overflowing: the seconds times 1000 leave room for the up to 999
  // milliseconds added.
  constexpr long long kMaxSeconds = std::numeric_limits<long long>::max() / 1000 - 1;
  if (now.tv_sec < 0 || now.tv_sec > kMaxSeconds || now.tv_nsec < 0 ||
      now.tv_nsec >= 1'000'000'000) {
    return std::nullopt;
  }
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

int WaitBound::LeftMs() {
  const std::optional<long long> now = MonotonicMs();
  if (!now) return 0;
  if (!start_) start_ = now;
  // With a bound of 50, the first call gives 50, and one 20 ms later gives 30.
  const long long elapsed = *now - *start_;
  if (elapsed < 0 || elapsed >= bound_ms_) return 0;
  return static_cast<int>(bound_ms_ - elapsed);
}

}  // namespace truvo::platform
