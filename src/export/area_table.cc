#include "export/area_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "board/board_files.h"
#include "export/run_context.h"
#include "platform/dos/run_error.h"

namespace truvo {
namespace {

using board::kAreaRecordLength;
using board::kBasePathOffset;
using board::kBasePathWidth;
using board::kBaseTypeOffset;
using board::kEchoTagOffset;
using board::kEchoTagWidth;
using board::kJamBase;
using board::kMaxAreaRecords;

}  // namespace

std::string_view StripTrailingNuls(std::string_view text) {
  // A field is mostly NULs after a short text: eight bytes at a time from the end, the
  // last byte that is not NUL found by its bit.
  std::size_t end = text.size();
  if constexpr (std::endian::native == std::endian::little) {
    for (std::uint64_t word; end >= sizeof word; end -= sizeof word) {
      std::memcpy(&word, text.data() + end - sizeof word, sizeof word);
      if (word != 0)
        return text.substr(0, end - static_cast<std::size_t>(std::countl_zero(word)) / 8);
    }
  }
  while (end > 0 && text[end - 1] == '\0') --end;
  return text.substr(0, end);
}

std::uint64_t AreaRecordCount(std::uint64_t length) {
  std::uint64_t q = length / kAreaRecordLength;
  std::uint64_t r = length % kAreaRecordLength;
  if (r > 250 || (r == 250 && q % 2 == 1)) return q + 1;
  return q;
}

AreaTable BuildAreaTable(fileio::Files& files, std::string_view home_directory,
                         RunObserver& observer) {
  std::string name = JoinText(home_directory, board::kAreasFile);
  files.OpenFile(kBoardFile, name, fileio::FileMode::kRecord, kAreaRecordLength);
  // Files too long for the 16-bit count are refused like any count above 32,767.
  std::uint64_t count = AreaRecordCount(files.FileLength(kBoardFile));
  observer.AreaRecords(count);
  if (count > kMaxAreaRecords) Raise(ErrorNumber::kTooManyAreas);
  AreaTable table;
  std::array<char, kAreaRecordLength> record;
  for (std::uint32_t n = 1; n <= count;) {
    // The records as they stand in the block that holds them, many at a time; the one that
    // the file ends inside, completed with zeros.
    std::string_view records =
        files.RecordsView(kBoardFile, n, static_cast<std::uint32_t>(count - n + 1));
    if (records.empty())
      records = files.RecordView(kBoardFile, n, kAreaRecordLength, record.data());
    for (std::size_t at = 0; at < records.size(); at += kAreaRecordLength, ++n) {
      const char* bytes = records.data() + at;
      if (static_cast<unsigned char>(bytes[kBaseTypeOffset]) != kJamBase) continue;
      table.Add(StripTrailingNuls(fileio::FieldText(bytes, kEchoTagOffset, kEchoTagWidth)),
                StripTrailingNuls(fileio::FieldText(bytes, kBasePathOffset, kBasePathWidth)));
      observer.JamAreaRecord(n);
    }
  }
  files.CloseFile(kBoardFile);
  return table;
}

AreaTable::AreaTable() { entries_.push_back({0, 0, 0}); }

void AreaTable::Add(std::string_view echo_tag, std::string_view base_path) {
  // The fields of a record are no longer; the tag index counts on it.
  if (echo_tag.size() > kEchoTagWidth || base_path.size() > kBasePathWidth)
    Raise(ErrorNumber::kInternalError);
  // No more entries than a board has areas; the tag index counts on that too.
  if (AreaCount() >= kMaxAreaRecords) Raise(ErrorNumber::kTooManyAreas);
  const std::size_t size = echo_tag.size() + base_path.size();
  if (size == 0) {  // two empty texts take no room
    entries_.push_back({0, 0, 0});
    return;
  }
  if (used_ + size > kStoreBlock) {
    store_.push_back(std::make_unique_for_overwrite<char[]>(kStoreBlock));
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

const char* AreaTable::TextAt(std::uint32_t offset) const {
  return store_.empty() ? "" : store_[offset / kStoreBlock].get() + offset % kStoreBlock;
}

const char* AreaTable::Text(const Entry& e) const {
  return e.tag_size + e.path_size == 0 ? "" : TextAt(e.at);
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

std::uint64_t Load8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

std::uint64_t Load4(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// A tag's hash, eight bytes at a time, reading no byte outside the tag: the last word
// overlaps the one before it, a shorter tag is taken as two overlapping halves or three
// bytes.
inline std::uint64_t HashOf(std::string_view tag) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  const char* const p = tag.data();
  const std::size_t size = tag.size();
  std::uint64_t hash = size * kMultiplier;
  auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 32;
  };
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8) mix(Load8(p + at));
    mix(Load8(p + size - 8));
  } else if (size >= 4) {
    mix(Load4(p) << 32 | Load4(p + size - 4));
  } else if (size > 0) {
    auto byte = [p](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(p[at])}; };
    mix(byte(0) << 16 | byte(size / 2) << 8 | byte(size - 1));
  }
  hash *= kMultiplier;
  return hash ^ hash >> 32;
}

static_assert(kMaxAreaRecords < std::uint32_t{1} << TagIndex::kEntryBits);
static_assert(kEchoTagWidth < 1 << TagIndex::kTagSizeBits);

constexpr std::uint32_t kEntryMask = (std::uint32_t{1} << TagIndex::kEntryBits) - 1;

// What a slot holds above the entry for a tag of `size` bytes with `hash`: the size, and
// hash bits other than those that place the slot.
std::uint32_t KeyOf(std::size_t size, std::uint64_t hash) {
  constexpr int kSizeAt = TagIndex::kEntryBits, kHashAt = kSizeAt + TagIndex::kTagSizeBits;
  return static_cast<std::uint32_t>(size) << kSizeAt | static_cast<std::uint32_t>(hash) << kHashAt;
}

}  // namespace

TagIndex::TagIndex(const AreaTable& table) : table_(table), next_(table.AreaCount() + 1, 0) {
  int bits = 6;
  while ((std::size_t{1} << bits) < 2 * table.AreaCount()) ++bits;
  shift_ = 64 - bits;
  slots_.assign(std::size_t{1} << bits, 0);
  // From the last entry to the first, each put in front of its tag's chain: the chains
  // come out in table order.
  for (std::uint32_t n = static_cast<std::uint32_t>(table.AreaCount()); n >= 1; --n) {
    const std::string_view tag = table.EchoTag(n);
    const std::uint64_t hash = HashOf(tag);
    std::uint32_t& slot = slots_[Find(tag, hash)];
    next_[n] = static_cast<std::uint16_t>(slot & kEntryMask);
    slot = KeyOf(tag.size(), hash) | n;
  }
}

inline std::size_t TagIndex::Find(std::string_view tag, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t key = KeyOf(tag.size(), hash);
  // The top bits of the hash place it; a slot of another tag is mostly passed on its size
  // and hash bits, without touching the table.
  for (std::size_t at = hash >> shift_;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    if (slot == 0) return at;
    if ((slot & ~kEntryMask) == key && table_.EchoTag(slot & kEntryMask) == tag) return at;
  }
}

TagMatch TagIndex::First(std::string_view tag) const { return First(tag, HashOf(tag)); }

std::uint64_t TagIndex::Prefetch(std::string_view tag) const {
  const std::uint64_t hash = HashOf(tag);
  __builtin_prefetch(&slots_[hash >> shift_]);
  return hash;
}

TagMatch TagIndex::First(std::string_view tag, std::uint64_t hash) const {
  // No tag of the table is longer than a slot's size can say.
  if (tag.size() >= std::size_t{1} << kTagSizeBits) return {};
  const std::uint32_t n = slots_[Find(tag, hash)] & kEntryMask;
  if (n == 0) return {};
  return {n, table_.BasePath(n), next_[n] != 0};
}

TagMatch TagIndex::Next(const TagMatch& match) const {
  if (!match.more) return {};
  const std::uint32_t n = next_[match.entry];
  return {n, table_.BasePath(n), next_[n] != 0};
}

}  // namespace truvo
