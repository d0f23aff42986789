/*
 * Throws failures as RunError values.
 */
#include "platform/dos/run_error.h"

namespace truvo {

void Raise(ErrorNumber number, std::uint32_t line) { throw RunError{number, line}; }

// Only the pointer is stored, so `why` must outlive the handler.
void RaiseBecause(ErrorNumber number, const char* why, std::uint32_t line) {
  throw RunError{number, line, why};
}

}  // namespace truvo
