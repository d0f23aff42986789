#include "export/area_table.h"

#include <array>

#include "platform/run_error.h"

namespace truvo {
namespace {

constexpr int kAreaRecordLength = 500;
constexpr std::size_t kBaseTypeOffset = 87;
constexpr unsigned char kJamBase = 3;
constexpr int kBasePathOffset = 88;
constexpr int kBasePathWidth = 81;
constexpr int kEchoTagOffset = 308;
constexpr int kEchoTagWidth = 61;
constexpr std::uint64_t kMaxAreaRecords = 32767;

}  // namespace

std::string StripTrailingNuls(std::string_view text, std::string_view nul_text) {
  while (!text.empty() && text.substr(text.size() - 1) == nul_text) text.remove_suffix(1);
  return std::string(text);
}

std::uint64_t AreaRecordCount(std::uint64_t length) {
  std::uint64_t q = length / kAreaRecordLength;
  std::uint64_t r = length % kAreaRecordLength;
  if (r > 250 || (r == 250 && q % 2 == 1)) return q + 1;
  return q;
}

AreaTable BuildAreaTable(RunContext& run, std::string_view home_directory) {
  std::string name = JoinText(home_directory, "messages.pb");
  run.files.OpenFile(kBoardFile, name, fileio::FileMode::kRecord, kAreaRecordLength);
  // Files too long for the 16-bit count are refused like any count above 32,767.
  std::uint64_t count = AreaRecordCount(run.files.FileLength(kBoardFile));
  if (count > kMaxAreaRecords) Raise(9);
  AreaTable table;
  table.entries.reserve(count + 1);
  table.entries.emplace_back();
  std::array<char, kAreaRecordLength> record;
  for (std::uint32_t n = 1; n <= count; ++n) {
    run.files.ReadRecord(kBoardFile, n, record.data(), kAreaRecordLength);
    if (static_cast<unsigned char>(record[kBaseTypeOffset]) != kJamBase) continue;
    EchoArea area;
    area.echo_tag = StripTrailingNuls(
        fileio::FieldText(record.data(), kEchoTagOffset, kEchoTagWidth), run.nul_text);
    area.base_path = StripTrailingNuls(
        fileio::FieldText(record.data(), kBasePathOffset, kBasePathWidth), run.nul_text);
    table.entries.push_back(std::move(area));
  }
  run.files.CloseFile(kBoardFile);
  return table;
}

TagIndex::TagIndex(const AreaTable& table) {
  for (std::uint32_t i = 1; i < table.entries.size(); ++i) {
    entries_[table.entries[i].echo_tag].push_back(i);
  }
}

const std::vector<std::uint32_t>& TagIndex::Matches(std::string_view tag) const {
  auto it = entries_.find(tag);
  return it == entries_.end() ? none_ : it->second;
}

}  // namespace truvo
