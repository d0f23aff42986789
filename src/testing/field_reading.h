// Both field readers over one file, for tests and the fuzz target that hold the fast one
// to the exact one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/run_error.h"
#include "platform/host.h"

namespace truvo::testing {

// What a reader made of a file: each field with the read position and the field end after
// it, its length, line and whether it was read past, and the error that stopped it (62,
// input past end, when the data ended).
struct Reading {
  std::vector<std::string> fields;
  std::vector<std::uint64_t> positions;
  std::vector<bool> ended;
  std::vector<std::uint64_t> lengths;
  std::vector<std::uint64_t> lines;
  std::vector<bool> read_past;
  int error = 0;
  bool operator==(const Reading&) const = default;
};

// Reads the file `path` (holding `first_size` bytes) to its end through `host`, with
// ReadFieldView (`view`) or ReadField; after the n-th field, piece n of `later` is
// appended to the file. Fields longer than `longest` are read past. A reader that gives
// more fields than the file has bytes aborts.
Reading ReadEveryField(platform::Host& host, const std::string& path, std::size_t first_size,
                       const std::vector<std::string>& later, bool view,
                       std::size_t longest = kMaxText);

}  // namespace truvo::testing
