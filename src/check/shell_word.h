#pragma once

#include <string>
#include <string_view>

namespace truvo::check {

// `word` as one word of a shell command a sysop pastes: as it is when it holds only bytes
// no shell treats specially, else in single quotes. Names come from the board's files and
// directories, which the board's user writes, so a name must never become shell syntax.
inline std::string ShellWord(std::string_view word) {
  auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(static_cast<char>(c)) != std::string_view::npos;
  };
  bool quote = word.empty();
  for (const char c : word) quote = quote || !plain(static_cast<unsigned char>(c));
  if (!quote) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace truvo::check
