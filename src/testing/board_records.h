#pragma once

#include <string>
#include <string_view>

namespace truvo::testing {

// Puts `text` into a field of `record` at `offset`; the rest of the field stays NUL.
inline void PutField(std::string& record, std::size_t offset, std::string_view text) {
  record.replace(offset, text.size(), text);
}

// A 500-byte messages.pb record: base type at 87, base path at 88, echo tag at 308.
inline std::string AreaRecord(unsigned char base_type, std::string_view base_path,
                              std::string_view echo_tag) {
  std::string record(500, '\0');
  record[87] = static_cast<char>(base_type);
  PutField(record, 88, base_path);
  PutField(record, 308, echo_tag);
  return record;
}

// A 2000-byte config.pro record with the export directory at 239.
inline std::string ConfigRecord(std::string_view export_directory) {
  std::string record(2000, '\0');
  PutField(record, 239, export_directory);
  return record;
}

}  // namespace truvo::testing
