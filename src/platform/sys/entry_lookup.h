#pragma once

#include <cstddef>
#include <functional>

namespace truvo::platform {

// A password or group entry's strings stand in the caller's buffer: grown up to this,
// then given up.
inline constexpr std::size_t kFirstEntryBuffer = 1024;
inline constexpr std::size_t kLargestEntryBuffer = 1 << 20;

// Calls `get(buffer, size)` (a *_r lookup of the user or group database: 0 or an error
// number, errno untouched) again while it is interrupted, a bounded number of times, and
// with larger buffers while it asks for them; its last result.
int WithEntryBuffer(const std::function<int(char*, std::size_t)>& get);

// Whether a lookup's result means "no such entry", as some databases say it.
bool IsNoEntry(int err);

}  // namespace truvo::platform
