/*
 * Reads the path setting and picks each area's line: the board's path unchanged, or a host path
 * cached by entry.
 */
#include "export/jam_lines.h"

#include "platform/dos/environment.h"
#include "platform/dos/run_error.h"

namespace truvo {

std::optional<JamPaths> ReadJamPaths(const std::vector<std::string>& environment) {
  const auto value = platform::LookupEntry(environment, kJamPathsVariable);
  // An empty value is not unset: it matches neither spelling and yields nullopt.
  if (!value || *value == kJamPathsDosValue) return JamPaths::kDos;
  if (*value == kJamPathsHostValue) return JamPaths::kHost;
  return std::nullopt;
}

std::string_view JamLines::LineFor(std::uint32_t entry, std::string_view tag,
                                   std::string_view base_path) {
  if (paths_ == JamPaths::kDos) return base_path;
  auto known = host_paths_.find(entry);
  if (known != host_paths_.end()) return known->second;
  std::string path;
  try {
    path = run_.host.HostPath(base_path);
  } catch (const RunError&) {
    run_.Concerning("area " + std::string(tag) + ", base path " + std::string(base_path));
    throw;
  }
  // The view stays valid as the map grows, since rehashing does not move its elements.
  return host_paths_.emplace(entry, std::move(path)).first->second;
}

}  // namespace truvo
