#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/run_context.h"
#include "platform/read_only_host.h"

namespace truvo::check {

// A DOS name and the host path it stands for (none when it cannot be resolved).
struct NamedPath {
  std::string name;
  std::optional<std::string> path;
};

struct Area {
  std::uint32_t number;  // among the JAM areas, in file order
  std::string echo_tag;
  std::string base_path;
};

struct TossTag {
  std::string tag;
  std::vector<std::uint32_t> areas;  // numbers of the areas it matched
};

// What a run of truvo would do on the board the environment names, found by running it
// on a host that changes nothing.
struct CheckReport {
  RunOutcome outcome;
  std::string home_entry;                   // "PROBOARD=..." as found, or ""
  std::optional<NamedPath> home_directory;  // once found
  std::vector<std::string> drive_entries;   // the DOSDRIVE_X entries the names use
  std::optional<NamedPath> export_directory;
  std::vector<Area> areas;
  std::vector<TossTag> tags;
  std::vector<platform::ReadOnlyHost::Change> changes;
  std::vector<std::string> screen;  // rows the console would show
  std::vector<std::string> system_log;
  // With TRUVO_PATHS=host: the lines echomail.jam would get, and what would keep a scanner
  // on the host from using them.
  bool host_paths = false;
  std::vector<std::string> jam_lines;
  std::vector<std::string> warnings;
  // What a failure on error 75 was about when a link or file was refused.
  std::optional<platform::Refusal> refusal;
};

// The longest area path CrashMail II keeps in its configuration.
inline constexpr std::size_t kScannerPathLimit = 79;

CheckReport CheckBoard(std::vector<std::string> environment);

}  // namespace truvo::check
