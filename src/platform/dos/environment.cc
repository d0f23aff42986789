#include "platform/dos/environment.h"

#include "platform/dos/run_error.h"

namespace truvo::platform {
namespace {

// Where the value of `entry` starts when the entry is one of `name`: the name exactly,
// letter case included, then one byte of `after`, or (when `bare`) nothing at all.
std::optional<std::size_t> ValueStart(std::string_view entry, std::string_view name,
                                      std::string_view after, bool bare) {
  if (!entry.starts_with(name)) return std::nullopt;
  if (entry.size() == name.size()) return bare ? std::optional(name.size()) : std::nullopt;
  if (after.find(entry[name.size()]) == after.npos) return std::nullopt;
  return name.size() + 1;
}

}  // namespace

std::optional<std::string> LookupEntry(const std::vector<std::string>& entries,
                                       std::string_view name) {
  for (const auto& entry : entries) {
    if (const auto at = ValueStart(entry, name, "=", false)) return entry.substr(*at);
  }
  return std::nullopt;
}

EnvLookup LookupIn(const std::vector<std::string>& entries) {
  return [&entries](std::string_view name) { return LookupEntry(entries, name); };
}

std::string EnvironmentValue(const std::vector<std::string>& entries, std::string_view name) {
  for (const auto& entry : entries) {
    const auto at = ValueStart(entry, name, "= ", true);
    if (!at) continue;
    CheckTextLength(entry.size() - *at);
    return entry.substr(*at);
  }
  return {};
}

bool HasEnvironmentValue(const std::vector<std::string>& entries, std::string_view name) {
  for (const auto& entry : entries) {
    if (const auto at = ValueStart(entry, name, "= ", true)) return entry.size() > *at;
  }
  return false;
}

}  // namespace truvo::platform
