#include <algorithm>
#include <cstring>

#include "fileio/files.h"
#include "platform/dos/run_error.h"

namespace truvo::fileio {

void Files::ReadRecord(std::int16_t number, std::uint32_t record, char* buffer, int size) {
  const std::string_view bytes = RecordView(number, record, size, buffer);
  if (bytes.data() != buffer) std::memcpy(buffer, bytes.data(), bytes.size());
}

std::string_view Files::RecordView(std::int16_t number, std::uint32_t record, int size,
                                   char* spare) {
  FileEntry& entry = Find(number);
  if (entry.mode != FileMode::kRecord) Raise(ErrorNumber::kBadFileMode);
  const std::uint64_t length = static_cast<std::uint64_t>(entry.record.record_length);
  if (record == 0 || record * length >= (std::uint64_t{1} << 32))
    Raise(ErrorNumber::kBadRecordNumber);
  if (size > entry.record.record_length) Raise(ErrorNumber::kBadRecordLength);
  if (size < 1) Raise(ErrorNumber::kArgumentOutOfRange);
  const std::size_t want = static_cast<std::size_t>(size);
  const std::uint64_t offset = (record - 1) * length;
  // Records come from a block of whole records read at once. A record the block does not
  // hold whole (it lies beyond it, or beyond what the file held when it was read) is read
  // with a new block from its own offset, so that what another program appended is seen.
  if (!entry.record.absent && (offset < entry.record.buffer_offset ||
                               offset + want > entry.record.buffer_offset + entry.record.valid)) {
    const std::size_t records = std::max<std::size_t>(1, kBlockBytes / length);
    entry.record.buffer.resize(records * length);
    entry.record.buffer_offset = offset;
    entry.record.valid =
        host_.ReadAt(entry.handle, offset, entry.record.buffer.data(), entry.record.buffer.size());
  }
  std::size_t got = 0;
  const char* held_at = nullptr;
  if (!entry.record.absent && offset >= entry.record.buffer_offset) {
    const std::uint64_t held = entry.record.buffer_offset + entry.record.valid;
    got = offset >= held ? 0 : std::min<std::size_t>(want, held - offset);
    held_at = entry.record.buffer.data() + (offset - entry.record.buffer_offset);
  }
  entry.record.at_end = got != want;
  if (got == want) return {held_at, want};
  // What lies past the end reads as zeros.
  if (got > 0) std::memmove(spare, held_at, got);
  std::memset(spare + got, 0, want - got);
  return {spare, want};
}

std::uint64_t Files::FileLength(std::int16_t number) {
  FileEntry& entry = Find(number);
  if (entry.record.absent) return 0;
  return host_.Size(entry.handle);
}

std::string_view FieldText(const char* buffer, int offset, int width) {
  return std::string_view(buffer + offset, static_cast<std::size_t>(width));
}

}  // namespace truvo::fileio
