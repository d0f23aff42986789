/*
 * Closes what Fd and DirStream own, passing back the call's result.
 */
#include "platform/fd.h"

#include "platform/syscalls.h"

namespace truvo::platform {

int CloseDescriptor(int fd) { return sys.close(fd); }
int CloseDirectoryStream(DIR* dir) { return sys.closedir(dir); }

}  // namespace truvo::platform
