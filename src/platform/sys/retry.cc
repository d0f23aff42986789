#include "platform/sys/retry.h"

namespace truvo::platform {

void PauseBeforeRetry(long pause_ns) {
  const timespec wait{0, pause_ns};
  // An interrupted pause only shortens the wait.
  sys.nanosleep(&wait, nullptr);
}

}  // namespace truvo::platform
