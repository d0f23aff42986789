#include "platform/dos/run_error.h"

namespace truvo {

void Raise(ErrorNumber number, std::uint32_t line) { throw RunError{number, line}; }

}  // namespace truvo
