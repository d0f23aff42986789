#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/run_context.h"

namespace truvo {

inline constexpr std::string_view kJamPathsVariable = "TRUVO_PATHS";
// The values TRUVO_PATHS takes, spelled exactly so: kDos (also when unset), kHost.
inline constexpr std::string_view kJamPathsDosValue = "dos";
inline constexpr std::string_view kJamPathsHostValue = "host";

// What echomail.jam names a base by: its path as messages.pb gives it (for the board's
// scanner inside the emulator), or the host path (for a scanner on the host).
enum class JamPaths { kDos, kHost };

// TRUVO_PATHS: unset or "dos", "host"; none for any other value (a run fails then,
// naming the setting).
std::optional<JamPaths> ReadJamPaths(const std::vector<std::string>& environment);

// The line echomail.jam gets for each matching area, each base mapped once per run. A
// base that cannot be mapped raises the mapping's error, the run told what it is about
// (the area and its base path).
class JamLines {
 public:
  JamLines(RunContext& run, JamPaths paths) : run_(run), paths_(paths) {}
  std::string_view LineFor(std::uint32_t entry, std::string_view tag, std::string_view base_path);

 private:
  RunContext& run_;
  JamPaths paths_;
  std::unordered_map<std::uint32_t, std::string> host_paths_;
};

}  // namespace truvo
