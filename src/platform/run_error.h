#pragma once

#include <cstddef>
#include <cstdint>

namespace truvo {

// A raised failure. Every operation reports failure by throwing one; nothing returns
// error codes. `location` names the raising statement (its source line).
struct RunError {
  std::uint16_t number;
  std::uint32_t location;
};

// `line` is the line of the call that raises (the default argument is taken there).
[[noreturn]] void Raise(int number, std::uint32_t line = __builtin_LINE());

// The longest text the utility handles; a longer result raises 15.
inline constexpr std::size_t kMaxText = 32750;

}  // namespace truvo
