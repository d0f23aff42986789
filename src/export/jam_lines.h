#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host.h"

namespace truvo {

inline constexpr std::string_view kJamPathsVariable = "TRUVO_PATHS";

// What echomail.jam names a base by: its path as messages.pb gives it (for a scanner
// inside the emulator), or the host path (for a scanner on the host, such as CrashMail II).
enum class JamPaths { kDos, kHost };

// TRUVO_PATHS: unset or "dos", "host"; any other value raises 5 (named in `subject`
// when given).
JamPaths ReadJamPaths(const std::vector<std::string>& environment, std::string* subject = nullptr);

// The line echomail.jam gets for each matching area, each base mapped once per run. A
// base that cannot be mapped raises the mapping's error, with the area and its base path
// named in the run's outcome.
class JamLines {
 public:
  JamLines(platform::Host& host, JamPaths paths, std::string& subject)
      : host_(host), paths_(paths), subject_(subject) {}
  std::string_view LineFor(std::uint32_t entry, std::string_view tag, std::string_view base_path);

 private:
  platform::Host& host_;
  JamPaths paths_;
  std::string& subject_;  // the run's
  std::unordered_map<std::uint32_t, std::string> host_paths_;
};

}  // namespace truvo
