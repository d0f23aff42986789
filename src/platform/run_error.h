#pragma once

#include <cstdint>
#include <source_location>

namespace truvo {

// A raised failure. Every operation reports failure by throwing one; nothing returns
// error codes. `location` names the raising statement (its source line).
struct RunError {
  std::uint16_t number;
  std::uint32_t location;
};

[[noreturn]] void Raise(int number, std::source_location where = std::source_location::current());

// The longest text the utility handles; a longer result raises 15.
inline constexpr std::size_t kMaxText = 32750;

}  // namespace truvo
