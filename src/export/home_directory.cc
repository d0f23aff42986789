/*
 * Picks the environment entry that names the board's directory and turns its value into an
 * upper-case path ending in a backslash.
 */
#include "export/home_directory.h"

#include "export/run_context.h"
#include "platform/dos/environment.h"
#include "platform/dos/names.h"

namespace truvo {

std::string HomeDirectoryFrom(std::string value) {
  std::size_t equals = value.find('=');
  // Only the first '=' cuts: "X=C:\PB" leaves "C:\PB", while "= =C:\PB" keeps its second '='.
  std::size_t start = equals == std::string::npos ? 0 : equals + 1;
  while (start < value.size() && value[start] == ' ') ++start;
  value.erase(0, start);
  return WithTrailingBackslash(std::move(value));
}

std::optional<std::string_view> HomeVariable(const std::vector<std::string>& entries) {
  for (std::string_view variable : {"PROBOARD", "PB"}) {
    if (platform::HasEnvironmentValue(entries, variable)) return variable;
  }
  return std::nullopt;
}

std::string FindHomeDirectory(std::string_view value) {
  return HomeDirectoryFrom(platform::UpperCase(value));
}

}  // namespace truvo
