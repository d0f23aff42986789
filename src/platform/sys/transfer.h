#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace truvo::platform {

// What a transfer does when a call says EAGAIN: the descriptor cannot move bytes now.
enum class NotReady {
  kEnds,   // the transfer ends there, short: a device or FIFO with nothing to give yet
  kPause,  // a pause, then the call again, a bounded number of times in a row
  kPoll,   // a wait until the descriptor is ready, up to `wait_ms` in all (-1: no limit)
};

struct TransferRules {
  NotReady not_ready = NotReady::kPause;
  int wait_ms = -1;  // for kPoll
};

// How a transfer ended: `done` bytes moved, and the errno that stopped it short, or 0 when
// it is whole or a call moved nothing (the end of a file; a write with no room).
struct Transferred {
  std::size_t done = 0;
  int error = 0;
};

// The one loop that moves bytes: a call of the rest after what is moved, until every byte
// is, a call moves none, or one fails for good. An interrupted call is made again, a
// bounded number of times in a row; EAGAIN is answered as `rules` say.
Transferred ReadFullyAt(int fd, std::uint64_t offset, char* buffer, std::size_t size,
                        const TransferRules& rules);
Transferred WriteFully(int fd, std::string_view bytes, const TransferRules& rules);

}  // namespace truvo::platform
