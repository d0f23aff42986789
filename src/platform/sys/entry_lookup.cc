/*
 * Runs a database lookup with a growing buffer and sorts out which results mean a missing entry.
 */
#include "platform/sys/entry_lookup.h"

#include <cerrno>
#include <vector>

#include "platform/sys/retry.h"

namespace truvo::platform {

int WithEntryBuffer(const std::function<int(char*, std::size_t)>& get) {
  std::vector<char> buffer(kFirstEntryBuffer);
  for (int interruptions = 0;;) {
    const int err = get(buffer.data(), buffer.size());
    if (err == EINTR && ++interruptions < kMaxAttempts) continue;
    // Doubling from 1024 reaches 1 << 20 on the eleventh call, whose ERANGE is then returned.
    if (err == ERANGE && buffer.size() < kLargestEntryBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return err;
  }
}

bool IsNoEntry(int err) { return err == ENOENT || err == ESRCH || err == EBADF || err == EPERM; }

}  // namespace truvo::platform
