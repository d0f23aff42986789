/*
 * Gets the export directory from the board's configuration: one fixed-length record is read, and
 * its path field is cut at the first NUL and made to end in a backslash.
 */
#include "export/configuration.h"

#include <array>

#include "board/board_files.h"
#include "export/run_context.h"
#include "platform/dos/run_error.h"

namespace truvo {
namespace {

using board::kConfigRecordLength;
using board::kExportPathOffset;
using board::kExportPathWidth;

}  // namespace

std::string CutAtNul(std::string_view text) {
  std::size_t nul = text.find('\0');
  // Only a missing NUL raises; one at position 0 gives an empty text.
  if (nul == std::string_view::npos) Raise(ErrorNumber::kArgumentOutOfRange);
  return std::string(text.substr(0, nul));
}

std::string ReadConfiguration(fileio::Files& files, std::string_view home_directory) {
  std::string name = JoinText(home_directory, board::kConfigFile);
  files.OpenFile(kBoardFile, name, fileio::FileMode::kRecord, kConfigRecordLength);
  std::array<char, kConfigRecordLength> record;
  files.ReadRecord(kBoardFile, 1, record.data(), kConfigRecordLength);
  const std::string_view field =
      fileio::FieldText(record.data(), kExportPathOffset, kExportPathWidth);
  // Closed before the field is examined, so that no file is open if it is bad.
  files.CloseFile(kBoardFile);
  // A field of C:\PB\JAM followed by a NUL comes back as C:\PB\JAM\.
  return WithTrailingBackslash(CutAtNul(field));
}

}  // namespace truvo
