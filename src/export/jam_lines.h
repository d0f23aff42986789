#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/run_context.h"

namespace truvo {

inline constexpr std::string_view kJamPathsVariable = "TRUVO_PATHS";

// TRUVO_PATHS: unset or "dos", "host"; any other value raises 5 (named in `subject`
// when given).
JamPaths ReadJamPaths(const std::vector<std::string>& environment, std::string* subject = nullptr);

// The line echomail.jam gets for each matching area, each base mapped once per run. A
// base that cannot be mapped raises the mapping's error, with the area and its base path
// named in the run's outcome.
class JamLines {
 public:
  explicit JamLines(RunContext& run) : run_(run) {}
  std::string_view LineFor(std::uint32_t entry, std::string_view tag, std::string_view base_path);

 private:
  RunContext& run_;
  std::unordered_map<std::uint32_t, std::string> host_paths_;
};

}  // namespace truvo
