#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_files.h"
#include "export/run_observer.h"
#include "fileio/files.h"

namespace truvo {

// The JAM areas of messages.pb in file order, numbered 1 to AreaCount(); entry 0 is never
// filled and has empty texts. The texts of every entry stand end to end in blocks of one
// store, so a large board costs little more than the bytes of its tags and paths.
class AreaTable {
 public:
  AreaTable();
  // A new last entry: an echo tag of 0 to 61 bytes and a base path of 0 to 81.
  void Add(std::string_view echo_tag, std::string_view base_path);
  std::size_t AreaCount() const { return entries_.size() - 1; }
  std::string_view EchoTag(std::size_t n) const;
  std::string_view BasePath(std::size_t n) const;

 private:
  struct Entry {
    std::uint32_t at;  // where the tag starts, the path following it
    std::uint8_t tag_size;
    std::uint8_t path_size;
  };
  static constexpr std::size_t kStoreBlock = 65536;
  const char* Text(const Entry& e) const;
  const char* TextAt(std::uint32_t offset) const;

  std::vector<std::unique_ptr<char[]>> store_;  // blocks of kStoreBlock bytes
  std::size_t used_ = kStoreBlock;              // bytes taken in the last block
  std::vector<Entry> entries_;
};

// The longest echo tag an area can have: its field's width in a record of messages.pb.
inline constexpr std::size_t kLongestEchoTag = board::kEchoTagWidth;

// `text` without the NUL bytes at its end (a view of `text`).
std::string_view StripTrailingNuls(std::string_view text);

// The number of 500-byte records read from a file of `length` bytes: the length divided
// by 500, rounded to the nearest whole number, an exact half to the even neighbour.
std::uint64_t AreaRecordCount(std::uint64_t length);

// The JAM areas of messages.pb in `home_directory`, read as file 1; `observer` is told of
// the records.
AreaTable BuildAreaTable(fileio::Files& files, std::string_view home_directory,
                         RunObserver& observer = NoObserver());

// An entry found by its tag: its number (0: none) and its base path.
struct TagMatch {
  std::uint32_t entry = 0;
  std::string_view base_path;
  bool more = false;  // a later entry has the same tag
};

// The entries whose tag equals a text, in table order: the same answer as comparing the
// text with every tag, without the cost of doing so.
//
// The table must outlive the index, which holds no texts of its own: a hash table of the
// first entry of each tag (a table has at most 32,767 entries, as a board has areas), and
// for each entry the next one with the same tag.
//   for (auto m = index.First(tag); m.entry != 0; m = index.Next(m)) ...
class TagIndex {
 public:
  explicit TagIndex(const AreaTable& table);
  TagMatch First(std::string_view tag) const;
  TagMatch Next(const TagMatch& match) const;
  // For a batch of look-ups: the tag's hash, its slot asked of memory meanwhile, and the
  // look-up with it.
  std::uint64_t Prefetch(std::string_view tag) const;
  TagMatch First(std::string_view tag, std::uint64_t hash) const;

  // A slot is four bytes: the entry (0: the slot is empty), and above it the tag's size and
  // bits of its hash, so that a tag that is not there is passed over on the slots alone.
  // At least twice as many slots as entries: probes stay short, and the slots of a board's
  // 32,767 areas take 256 KiB.
  static constexpr int kEntryBits = 15, kTagSizeBits = 6, kHashBits = 11;
  static_assert(kEntryBits + kTagSizeBits + kHashBits == 32);

 private:
  std::size_t Find(std::string_view tag, std::uint64_t hash) const;  // where `tag` is or goes

  const AreaTable& table_;
  int shift_;  // the hash shifted right by this many bits is a slot's place
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint16_t> next_;  // for each entry, the next with the same tag (0: none)
};

}  // namespace truvo
