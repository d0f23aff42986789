#pragma once

#include <string>

namespace truvo::testing {

// truvo-check's text report with each wrapped row back on one line, so that rows do not
// depend on how long the board's directory is.
inline std::string Unwrapped(std::string text) {
  const std::string continued = "\n" + std::string(16, ' ');
  for (std::size_t at; (at = text.find(continued)) != std::string::npos;) {
    text.replace(at, continued.size(), " ");
  }
  return text;
}

// `text` with each "@" made the board's directory `dir` (which may hold an "@" itself).
inline std::string Expand(std::string text, const std::string& dir) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, dir);
    at += dir.size();
  }
  return text;
}

}  // namespace truvo::testing
