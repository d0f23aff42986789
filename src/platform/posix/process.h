#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace truvo::platform {

// The entries of the process environment (environ), in order.
std::vector<std::string> ProcessEnvironment();

// The value of its first entry "NAME=value", not copied (so that it can be asked before
// memory may run out), or none.
std::optional<std::string_view> ProcessEnvironmentValue(std::string_view name);

// Writes all of `bytes` to an open descriptor (a command's standard output, say), waiting
// as long as a slow reader takes; false when it cannot.
bool WriteAll(int fd, std::string_view bytes);

// Process-wide settings that keep the run from being killed or stopped by the host:
// a reader that went away, a terminal write from the background, a file-size limit.
// Memory running out where not even the failure can be raised ends the process with
// `out_of_memory_status`. False, with a system-log line, for a set-user-ID or
// set-group-ID run, which must then touch nothing.
bool PrepareProcess(int out_of_memory_status);

// The system-log line of a refused set-user-ID run.
inline constexpr const char* kSetUserIdRefused =
    "refused: set-user-ID or set-group-ID run (real and effective user or group differ)";

}  // namespace truvo::platform
