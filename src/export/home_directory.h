#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/run_context.h"

namespace truvo {

inline constexpr std::string_view kNotSetMessage = "Environment variable 'PROBOARD' not set!";
inline constexpr std::string_view kNotSetLogMessage = "Error: Environment variable not set!";

// Letters a to z made upper case. Bytes above 127 are left alone: host names are UTF-8.
std::string UpperCase(std::string_view text);

// The board's directory from PROBOARD or PB, upper case, ending in a backslash. When
// neither gives a value it reports that and ends the run.
std::string FindHomeDirectory(RunContext& run);

// The value as it becomes the home directory (stripping and the trailing backslash).
std::string HomeDirectoryFrom(std::string value);

}  // namespace truvo
