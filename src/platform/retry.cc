#include "platform/retry.h"

namespace truvo::platform {

void PauseBeforeRetry() {
  const timespec wait{0, 1000000};
  // An interrupted pause only shortens the wait.
  sys.nanosleep(&wait, nullptr);
}

}  // namespace truvo::platform
