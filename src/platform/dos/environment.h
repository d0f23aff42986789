#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace truvo::platform {

// Looks an environment variable up (for the drive variables DOSDRIVE_A..DOSDRIVE_Z).
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The first entry "NAME=value" of a list of environment entries.
std::optional<std::string> LookupEntry(const std::vector<std::string>& entries,
                                       std::string_view name);

// LookupEntry over `entries`, which must outlive the lookup.
EnvLookup LookupIn(const std::vector<std::string>& entries);

// The value of the first entry named exactly `name` and followed by "=", a blank or its
// end; empty when there is none. The board's own variables (PROBOARD, PB) are read so, as
// DOS reads them. Raises 15 for a value longer than the longest text.
std::string EnvironmentValue(const std::vector<std::string>& entries, std::string_view name);
// Whether that value is there and not empty, however long it is.
bool HasEnvironmentValue(const std::vector<std::string>& entries, std::string_view name);

}  // namespace truvo::platform
