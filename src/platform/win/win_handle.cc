/*
 * Identifies open files by volume and index, and refuses the kinds a board file must not be.
 */
#include "platform/win/win_handle.h"

#include "platform/dos/dos_codes.h"
#include "platform/dos/run_error.h"
#include "platform/win/win_errors.h"

namespace truvo::platform {

FileId IdOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) RaiseLastError();
  return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.dwFileAttributes,
          info.nNumberOfLinks};
}

bool SameFile(const FileId& a, const FileId& b) {
  // Volume 0 on either side matches any: 0 and 7 with equal indexes are one file.
  const bool volumes = a.volume == b.volume || a.volume == 0 || b.volume == 0;
  return volumes && a.high == b.high && a.low == b.low;
}

void CheckKind(const FileId& id) {
  // Tested before the directory bit, as a junction carries both and is reported as a reparse
  // point.
  if ((id.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    RaiseBecause(ErrorNumber::kAccessError, "a reparse point below a drive's directory");
  }
  if ((id.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) RaiseDos(dos::kAccessDenied);
  if (id.links != 1) RaiseBecause(ErrorNumber::kAccessError, "a file with other links");
}

}  // namespace truvo::platform
