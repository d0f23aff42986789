#include "platform/dos/error_number.h"

#include <utility>

namespace truvo {
namespace {

using enum ErrorNumber;

constexpr std::pair<ErrorNumber, std::string_view> kMeanings[] = {
    {kHomeNotSet, "environment variable PROBOARD not set (nor PB)"},
    {kArgumentOutOfRange, "argument out of range"},
    {kOutOfMemory, "out of memory"},
    {kTooManyAreas, "too many message areas"},
    {kOutOfStringSpace, "out of string space"},
    {kTextTooLong, "text too long"},
    {kOutOfPaper, "printer out of paper"},
    {kInternalError, "internal error"},
    {kBadFileNumber, "bad file number"},
    {kFileNotFound, "file not found"},
    {kBadFileMode, "bad file mode"},
    {kFileAlreadyOpen, "file already open"},
    {kDeviceIoError, "device I/O error"},
    {kBadRecordLength, "bad record length"},
    {kDiskFull, "disk full"},
    {kInputPastEnd, "input past end"},
    {kBadRecordNumber, "bad record number"},
    {kBadFileName, "bad file name"},
    {kTooManyFiles, "too many files"},
    {kDeviceUnavailable, "device unavailable"},
    {kPermissionDenied, "permission denied"},
    {kDiskNotReady, "disk not ready"},
    {kDiskMediaError, "disk-media error"},
    {kRenameAcrossDisks, "rename across disks"},
    {kAccessError, "path/file access error"},
    {kPathNotFound, "path not found"},
};

}  // namespace

std::string_view ErrorMeaning(ErrorNumber number) {
  for (const auto& [n, text] : kMeanings) {
    if (n == number) return text;
  }
  return "error";
}

}  // namespace truvo
