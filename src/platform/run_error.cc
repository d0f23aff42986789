#include "platform/run_error.h"

namespace truvo {

void Raise(int number, std::source_location where) {
  throw RunError{static_cast<std::uint16_t>(number), static_cast<std::uint32_t>(where.line())};
}

}  // namespace truvo
