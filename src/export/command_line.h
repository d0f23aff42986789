#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace truvo {

// What truvo answers instead of running: its help for "-h" or "--help" and its version for
// "--version", each only as the one argument. Any other argument list asks nothing and is
// ignored, so that no batch file or cron line changes what it does: none is returned.
std::optional<std::string_view> AnswerInsteadOfRunning(const std::vector<std::string>& args);

}  // namespace truvo
