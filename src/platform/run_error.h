#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/error_number.h"

namespace truvo {

// A raised failure. Every operation reports failure by throwing one; nothing returns
// error codes. `location` names the raising statement (its source line).
struct RunError {
  ErrorNumber number;
  std::uint32_t location;
};

// `line` is the line of the call that raises (the default argument is taken there).
[[noreturn]] void Raise(ErrorNumber number, std::uint32_t line = __builtin_LINE());

// The longest text the utility handles; a longer result raises 15.
inline constexpr std::size_t kMaxText = 32750;

}  // namespace truvo
