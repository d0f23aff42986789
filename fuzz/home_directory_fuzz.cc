// The home directory from any environment entries (one a line): the entry it comes from
// has a value, and the directory found from it is never empty and ends in a backslash
// (or the value is too long to take).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "export/home_directory.h"
#include "platform/dos/environment.h"
#include "platform/dos/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> entries(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      entries.emplace_back();
    } else {
      entries.back() += static_cast<char>(data[i]);
    }
  }
  const std::optional<std::string_view> variable = truvo::HomeVariable(entries);
  if (!variable) return 0;
  if (*variable != "PROBOARD" && *variable != "PB") abort();
  std::string home;
  try {
    const std::string value = truvo::platform::EnvironmentValue(entries, *variable);
    if (value.empty()) abort();
    home = truvo::FindHomeDirectory(value);
  } catch (const truvo::RunError& error) {
    if (error.number != truvo::ErrorNumber::kTextTooLong) abort();
    return 0;
  }
  if (home.empty() || home.back() != '\\') abort();
  return 0;
}
