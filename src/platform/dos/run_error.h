#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/error_number.h"

namespace truvo {

// A raised failure. Every operation reports failure by throwing one; nothing returns
// error codes. `location` names the raising statement (its source line). `why`, when set,
// says what the number stands for here, where the number alone would mislead a sysop
// (a static text, for the system-log line).
struct RunError {
  ErrorNumber number;
  std::uint32_t location;
  const char* why = nullptr;
};

// `line` is the line of the call that raises (the default argument is taken there).
[[noreturn]] void Raise(ErrorNumber number, std::uint32_t line = __builtin_LINE());
[[noreturn]] void RaiseBecause(ErrorNumber number, const char* why,
                               std::uint32_t line = __builtin_LINE());

// The longest text the utility handles.
inline constexpr std::size_t kMaxText = 32750;

// Raises 15 for a text of `size` bytes when that is longer than the longest text.
inline void CheckTextLength(std::size_t size, std::uint32_t line = __builtin_LINE()) {
  if (size > kMaxText) Raise(ErrorNumber::kTextTooLong, line);
}

}  // namespace truvo
