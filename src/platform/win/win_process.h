#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

// What a Windows program needs of its process besides the host: its environment, its
// standard handles, the event log.
namespace truvo::platform {

// The entries of the process environment, in order.
std::vector<std::wstring> WinProcessEnvironment();

// The value of the variable `name` (ASCII), in `buffer`, without taking memory (so that it
// can be asked before memory may run out); none when it is not set or does not fit.
std::optional<std::string_view> WinEnvironmentValue(const wchar_t* name, char (&buffer)[64]);

// Writes all of `bytes` to standard output (1) or standard error (2); false when it
// cannot.
bool WriteAllTo(int stream, std::string_view bytes);

// One line in the Application event log, under the source "truvo"; nothing when the log
// cannot be reached.
void ReportToEventLog(LogPriority priority, std::wstring_view line);

// Process-wide settings: no dialog box for a drive without its disk or for a crash, so
// that a run from the Task Scheduler never waits for a click.
void PrepareWinProcess();

}  // namespace truvo::platform
