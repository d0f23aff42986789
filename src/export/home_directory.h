#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace truvo {

inline constexpr std::string_view kNotSetMessage = "Environment variable 'PROBOARD' not set!";
inline constexpr std::string_view kNotSetLogMessage = "Error: Environment variable not set!";

// The entry the board's directory comes from: "PROBOARD", or "PB" when PROBOARD gives no
// value; none when neither does (the home directory is not set).
std::optional<std::string_view> HomeVariable(const std::vector<std::string>& entries);

// The board's directory from that entry's value, upper case, ending in a backslash.
std::string FindHomeDirectory(std::string_view value);

// The value as it becomes the home directory (stripping and the trailing backslash).
std::string HomeDirectoryFrom(std::string value);

}  // namespace truvo
