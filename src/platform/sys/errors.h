#pragma once

#include <cstdint>

#include "platform/dos/dos_codes.h"
#include "platform/dos/error_number.h"

namespace truvo::platform {

// Where a host call failed; the same errno means different conditions in different places.
enum class Site {
  kLastComponent,       // the file itself (open, create, delete)
  kDirectoryComponent,  // a directory on the way to it
  kRead,
  kWrite,
  kOther,
};

// The DOS condition that a host errno stands for at the given site (0: none).
int DosCodeForErrno(int err, Site site);

// Whether an errno says there is no room (a full disk, a quota, a file-size limit).
bool IsNoRoom(int err);

// errno -> DOS condition -> error number; no room is 61, as a short write is under DOS.
ErrorNumber ErrorNumberForErrno(int err, Site site);

// Raises the error number of `err` at `site`; EAGAIN with kHeldByAnotherProgram as its why.
[[noreturn]] void RaiseErrno(int err, Site site, std::uint32_t line = __builtin_LINE());

}  // namespace truvo::platform
