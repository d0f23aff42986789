#include <cstring>

#include "fileio/files.h"
#include "platform/run_error.h"

namespace truvo::fileio {

void Files::ReadRecord(std::int16_t number, std::uint32_t record, char* buffer, int size) {
  FileEntry& entry = Find(number);
  if (entry.mode != FileMode::kRecord || entry.is_device) Raise(54);
  const std::uint64_t length = static_cast<std::uint64_t>(entry.block_length);
  if (record == 0 || record * length >= (std::uint64_t{1} << 32)) Raise(63);
  if (size > entry.block_length) Raise(59);
  if (size < 1) Raise(5);
  // One read at the record's offset straight into the caller's buffer; what lies past the
  // end reads as zeros.
  std::size_t want = static_cast<std::size_t>(size);
  std::size_t got =
      entry.absent ? 0 : host_.ReadAt(entry.handle, (record - 1) * length, buffer, want);
  entry.at_end = got != want;
  if (got < want) std::memset(buffer + got, 0, want - got);
}

std::uint64_t Files::FileLength(std::int16_t number) {
  FileEntry& entry = Find(number);
  if (entry.is_device || entry.absent) return 0;
  return host_.Size(entry.handle);
}

std::string FieldText(const char* buffer, int offset, int width) {
  return std::string(buffer + offset, static_cast<std::size_t>(width));
}

}  // namespace truvo::fileio
