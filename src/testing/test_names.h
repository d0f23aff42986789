#pragma once

#include <string>
#include <string_view>

namespace truvo::testing {

// A row's words as a GoogleTest name: each run of bytes other than letters and digits
// made one "_" ("a link of the board's user" -> "a_link_of_the_board_s_user").
inline std::string TestNameOf(std::string_view words) {
  std::string name;
  for (char c : words) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (kept) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

}  // namespace truvo::testing
