#pragma once

#include <string>
#include <string_view>

#include "board/board_files.h"

namespace truvo::testing {

// The base types an area record can give.
inline constexpr unsigned char kJamArea = board::kJamBase;
inline constexpr unsigned char kHudsonArea = board::kHudsonBase;
inline constexpr unsigned char kSquishArea = board::kSquishBase;

// Puts `text` into a field of `record` at `offset`; the rest of the field stays NUL.
inline void PutField(std::string& record, std::size_t offset, std::string_view text) {
  record.replace(offset, text.size(), text);
}

// A messages.pb record of the given base type, base path and echo tag.
inline std::string AreaRecord(unsigned char base_type, std::string_view base_path,
                              std::string_view echo_tag) {
  std::string record(board::kAreaRecordLength, '\0');
  record[board::kBaseTypeOffset] = static_cast<char>(base_type);
  PutField(record, board::kBasePathOffset, base_path);
  PutField(record, board::kEchoTagOffset, echo_tag);
  return record;
}

// A config.pro record with the export directory.
inline std::string ConfigRecord(std::string_view export_directory) {
  std::string record(board::kConfigRecordLength, '\0');
  PutField(record, board::kExportPathOffset, export_directory);
  return record;
}

}  // namespace truvo::testing
