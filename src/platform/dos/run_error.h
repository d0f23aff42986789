#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/error_number.h"

namespace truvo {

// A raised failure. Every operation reports failure by throwing one; nothing returns
// error codes. `location` names the raising statement (its source line).
struct RunError {
  ErrorNumber number;
  std::uint32_t location;
};

// `line` is the line of the call that raises (the default argument is taken there).
[[noreturn]] void Raise(ErrorNumber number, std::uint32_t line = __builtin_LINE());

// The longest text the utility handles.
inline constexpr std::size_t kMaxText = 32750;

// Raises 15 for a text of `size` bytes when that is longer than the longest text.
inline void CheckTextLength(std::size_t size, std::uint32_t line = __builtin_LINE()) {
  if (size > kMaxText) Raise(ErrorNumber::kTextTooLong, line);
}

}  // namespace truvo
