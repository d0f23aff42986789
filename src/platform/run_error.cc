/*
 * Throws each raised failure as a RunError holding number and line.
 */
#include "platform/run_error.h"

namespace truvo {

void Raise(int number, std::uint32_t line) {
  throw RunError{static_cast<std::uint16_t>(number), line};
}

}  // namespace truvo
