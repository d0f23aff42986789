#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace truvo::platform {

// The entries of the process environment (environ), in order.
std::vector<std::string> ProcessEnvironment();

// Writes all of `bytes` to an open descriptor (a command's standard output, say), waiting
// as long as a slow reader takes; false when it cannot.
bool WriteAll(int fd, std::string_view bytes);

// Process-wide settings that keep the run from being killed or stopped by the host:
// a reader that went away, a terminal write from the background, a file-size limit.
void PrepareProcess();

}  // namespace truvo::platform
