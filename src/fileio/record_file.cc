#include <algorithm>
#include <cstring>

#include "fileio/files.h"
#include "platform/dos/run_error.h"

namespace truvo::fileio {
namespace {

// Records whose end lies past 2^32 bytes have no number.
constexpr std::uint64_t kRecordSpace = std::uint64_t{1} << 32;

}  // namespace

void Files::ReadRecord(std::int16_t number, std::uint32_t record, char* buffer, int size) {
  const std::string_view bytes = RecordView(number, record, size, buffer);
  if (bytes.data() != buffer) std::memcpy(buffer, bytes.data(), bytes.size());
}

FileEntry& Files::RecordEntry(std::int16_t number, std::uint32_t record) {
  FileEntry& entry = Find(number);
  if (entry.mode != FileMode::kRecord) Raise(ErrorNumber::kBadFileMode);
  const std::uint64_t length = static_cast<std::uint64_t>(entry.record.record_length);
  if (record == 0 || record * length >= kRecordSpace) Raise(ErrorNumber::kBadRecordNumber);
  return entry;
}

std::size_t Files::HeldFrom(FileEntry& entry, std::uint64_t offset, std::size_t want) {
  RecordState& state = entry.record;
  if (state.absent) return 0;
  // Records come from a block of whole records read at once. A record the block does not
  // hold whole (it lies beyond it, or beyond what the file held when it was read) is read
  // with a new block from its own offset, so that what another program appended is seen.
  if (offset < state.buffer_offset || offset + want > state.buffer_offset + state.valid) {
    const std::size_t length = static_cast<std::size_t>(state.record_length);
    const std::size_t size = std::max<std::size_t>(1, kRecordBlockBytes / length) * length;
    // Never zeroed first: only what the file gives is ever read from it.
    if (state.size != size) {
      state.buffer = std::make_unique_for_overwrite<char[]>(size);
      state.size = size;
    }
    state.buffer_offset = offset;
    state.valid = host_.ReadAt(entry.handle, offset, state.buffer.get(), size);
  }
  const std::uint64_t held = state.buffer_offset + state.valid;
  if (offset < state.buffer_offset || offset >= held) return 0;
  return static_cast<std::size_t>(held - offset);
}

std::string_view Files::RecordView(std::int16_t number, std::uint32_t record, int size,
                                   char* spare) {
  FileEntry& entry = RecordEntry(number, record);
  if (size > entry.record.record_length) Raise(ErrorNumber::kBadRecordLength);
  if (size < 1) Raise(ErrorNumber::kArgumentOutOfRange);
  const std::size_t want = static_cast<std::size_t>(size);
  const std::uint64_t offset = (record - 1) * std::uint64_t(entry.record.record_length);
  const std::size_t got = std::min(want, HeldFrom(entry, offset, want));
  entry.record.at_end = got != want;
  if (got > 0) {
    const char* held_at = entry.record.buffer.get() + (offset - entry.record.buffer_offset);
    if (got == want) return {held_at, want};
    std::memmove(spare, held_at, got);
  }
  // What lies past the end reads as zeros.
  std::memset(spare + got, 0, want - got);
  return {spare, want};
}

std::string_view Files::RecordsView(std::int16_t number, std::uint32_t record,
                                    std::uint32_t count) {
  FileEntry& entry = RecordEntry(number, record);
  if (count < 1) Raise(ErrorNumber::kArgumentOutOfRange);
  const std::uint64_t length = static_cast<std::uint64_t>(entry.record.record_length);
  const std::uint64_t offset = (record - 1) * length;
  // No more than have numbers, nor than asked for.
  const std::uint64_t most =
      std::min<std::uint64_t>(count, (kRecordSpace - 1) / length - record + 1);
  const std::uint64_t whole = std::min(most, HeldFrom(entry, offset, length) / length);
  entry.record.at_end = whole == 0;
  if (whole == 0) return {};
  return {entry.record.buffer.get() + (offset - entry.record.buffer_offset),
          static_cast<std::size_t>(whole * length)};
}

std::uint64_t Files::FileLength(std::int16_t number) {
  FileEntry& entry = Find(number);
  if (entry.record.absent) return 0;
  return host_.Size(entry.handle);
}

}  // namespace truvo::fileio
