#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// A directory of the fuzz target's own, made once and kept for the process.
inline const std::string& FuzzDir() {
  static const std::string dir = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/truvo-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }();
  return dir;
}

inline void WriteBytes(const std::string& path, const char* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(data, static_cast<long>(size));
}

// A name of one to three letters of "aAbB" from the input, or "" when it has run out: few
// enough spellings that case variants of one name meet often.
inline std::string NameFrom(const std::uint8_t*& at, const std::uint8_t* end) {
  if (at == end) return "";
  std::string name;
  for (int n = 1 + *at++ % 3; n > 0 && at != end; --n) name += "aAbB"[*at++ % 4];
  return name;
}
