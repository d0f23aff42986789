#pragma once

namespace truvo::platform {

// Read-only as DOS has it, from a file's permission bits as a host's stat gives them (the
// POSIX bits; Windows' C runtime gives the same write bits): no write permission for
// anyone. Such a file is never deleted.
constexpr bool IsReadOnlyMode(unsigned mode) { return (mode & 0222) == 0; }

}  // namespace truvo::platform
