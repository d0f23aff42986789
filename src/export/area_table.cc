#include "export/area_table.h"

#include <algorithm>
#include <array>
#include <cstring>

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

std::string_view StripTrailingNuls(std::string_view text, std::string_view nul_text) {
  while (!text.empty() && text.substr(text.size() - 1) == nul_text) text.remove_suffix(1);
  return text;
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
  run.outcome.area_records = count;
  if (count > kMaxAreaRecords) Raise(9);
  AreaTable table;
  std::array<char, kAreaRecordLength> record;
  for (std::uint32_t n = 1; n <= count; ++n) {
    run.files.ReadRecord(kBoardFile, n, record.data(), kAreaRecordLength);
    if (static_cast<unsigned char>(record[kBaseTypeOffset]) != kJamBase) continue;
    table.Add(StripTrailingNuls(fileio::FieldText(record.data(), kEchoTagOffset, kEchoTagWidth),
                                run.nul_text),
              StripTrailingNuls(fileio::FieldText(record.data(), kBasePathOffset, kBasePathWidth),
                                run.nul_text));
  }
  run.files.CloseFile(kBoardFile);
  return table;
}

AreaTable::AreaTable() { entries_.push_back({0, 0, 0}); }

void AreaTable::Add(std::string_view echo_tag, std::string_view base_path) {
  const std::size_t size = echo_tag.size() + base_path.size();
  if (size == 0) {  // two empty texts take no room
    entries_.push_back({0, 0, 0});
    return;
  }
  if (used_ + size > kStoreBlock) {
    store_.push_back(std::make_unique<char[]>(kStoreBlock));
    used_ = 0;
  }
  char* text = store_.back().get() + used_;
  std::memcpy(text, echo_tag.data(), echo_tag.size());
  std::memcpy(text + echo_tag.size(), base_path.data(), base_path.size());
  entries_.push_back({static_cast<std::uint32_t>((store_.size() - 1) * kStoreBlock + used_),
                      static_cast<std::uint8_t>(echo_tag.size()),
                      static_cast<std::uint8_t>(base_path.size())});
  used_ += size;
}

const char* AreaTable::Text(const Entry& e) const {
  return e.tag_size + e.path_size == 0 ? "" : store_[e.at / kStoreBlock].get() + e.at % kStoreBlock;
}

std::string_view AreaTable::EchoTag(std::size_t n) const {
  const Entry& e = entries_[n];
  return {Text(e), e.tag_size};
}

std::string_view AreaTable::BasePath(std::size_t n) const {
  const Entry& e = entries_[n];
  return {Text(e) + e.tag_size, e.path_size};
}

namespace {

std::uint32_t HashOf(std::string_view tag) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : tag) hash = (hash ^ c) * 16777619u;
  return hash;
}

constexpr std::uint32_t kEntryBits = 0xffff;

}  // namespace

TagIndex::TagIndex(const AreaTable& table) : table_(table), next_(table.AreaCount() + 1, 0) {
  // A power of two at least twice the entries: probes stay short, for the tags that are
  // not there too.
  std::size_t size = 16;
  while (size < table.AreaCount() * 2) size *= 2;
  slots_.assign(size, 0);
  // From the last entry to the first, each put in front of its tag's chain: the chains
  // come out in table order.
  for (std::uint32_t n = static_cast<std::uint32_t>(table.AreaCount()); n >= 1; --n) {
    const std::string_view tag = table.EchoTag(n);
    std::uint32_t& slot = slots_[Slot(tag, HashOf(tag))];
    next_[n] = slot & kEntryBits;
    slot = (HashOf(tag) & ~kEntryBits) | n;
  }
}

std::size_t TagIndex::Slot(std::string_view tag, std::uint32_t hash) const {
  // A slot holds the upper half of its tag's hash beside the entry number, so that most
  // tags that are not the one looked for are passed without touching the table.
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = (hash * 2654435769u >> 7) & mask;
  for (;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    if (slot == 0) return at;
    if ((slot & ~kEntryBits) == (hash & ~kEntryBits) && table_.EchoTag(slot & kEntryBits) == tag) {
      return at;
    }
  }
}

std::uint32_t TagIndex::First(std::string_view tag) const {
  return slots_[Slot(tag, HashOf(tag))] & kEntryBits;
}

}  // namespace truvo
