#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/run_context.h"

namespace truvo {

struct EchoArea {
  std::string echo_tag;   // 0 to 61 bytes
  std::string base_path;  // 0 to 81 bytes
};

// The JAM areas of messages.pb in file order. Entry 0 is never filled; the areas are
// entries 1 to AreaCount().
struct AreaTable {
  std::vector<EchoArea> entries;
  std::size_t AreaCount() const { return entries.empty() ? 0 : entries.size() - 1; }
};

// `text` without the NUL bytes at its end.
std::string StripTrailingNuls(std::string_view text, std::string_view nul_text);

// The number of 500-byte records read from a file of `length` bytes: the length divided
// by 500, rounded to the nearest whole number, an exact half to the even neighbour.
std::uint64_t AreaRecordCount(std::uint64_t length);

AreaTable BuildAreaTable(RunContext& run, std::string_view home_directory);

// The numbers of the entries whose tag equals a text, in table order: the same answer as
// comparing the text with every tag, without the cost of doing so.
class TagIndex {
 public:
  explicit TagIndex(const AreaTable& table);
  const std::vector<std::uint32_t>& Matches(std::string_view tag) const;

 private:
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> entries_;
  std::vector<std::uint32_t> none_;
};

}  // namespace truvo
