/*
 * Closes descriptors and directory streams for Owned, making each call just once.
 */
#include "platform/sys/fd.h"

#include "platform/sys/syscalls.h"

namespace truvo::platform {

int CloseDescriptor(int fd) { return sys.close(fd); }
int CloseDirectoryStream(DIR* dir) { return sys.closedir(dir); }

}  // namespace truvo::platform
