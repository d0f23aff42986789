#pragma once

#include <functional>

#include "platform/dos/run_error.h"

namespace truvo::testing {

// The number of the RunError that `call` raises, or 0 when it raises none.
inline int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunError& e) {
    return Value(e.number);
  }
  return 0;
}

}  // namespace truvo::testing
