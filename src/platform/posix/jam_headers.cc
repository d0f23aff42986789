/*
 * Finds how a base's header file is spelled on disk, whatever the letter case asked for. The first
 * question about a host directory lists it and groups its header names by upper-case form; later
 * ones are answered from that map, so files made since are not seen.
 */
#include "platform/posix/jam_headers.h"

#include <optional>

#include "board/board_files.h"
#include "platform/dos/names.h"
#include "platform/dos/resolution.h"
#include "platform/posix/directory_listing.h"
#include "platform/posix/walk.h"

namespace truvo::platform {

const JamHeaders::Headers& JamHeaders::HeadersIn(const std::string& directory,
                                                 const std::string& host_directory,
                                                 const EnvLookup& env, char current_drive,
                                                 RunUser* user) {
  if (auto known = directories_.find(host_directory); known != directories_.end()) {
    return known->second;
  }
  Headers headers;
  // With no directory to list, the empty map is still stored, and later calls do not walk there
  // again.
  if (const std::optional<Fd> dir = WalkDirectory(directory, env, current_drive, nullptr, user)) {
    const std::string upper_extension = UpperCase(board::kJamHeaderExtension);
    for (std::string& entry : ListDirectoryAt(dir->get())) {
      std::string upper = UpperCase(entry);
      // The length test drops an entry that is the extension alone, with no base name before it.
      if (upper.size() <= upper_extension.size() || !upper.ends_with(upper_extension)) continue;
      headers[std::move(upper)].push_back(std::move(entry));
    }
  }
  // Stored only after a complete listing: an error raised above leaves no entry, so the next call
  // tries again.
  return directories_.emplace(host_directory, std::move(headers)).first->second;
}

std::string JamHeaders::BaseNameOnDisk(const std::string& directory,
                                       const std::string& host_directory, std::string_view base,
                                       const EnvLookup& env, char current_drive, RunUser* user) {
  const std::string header = std::string(base).append(board::kJamHeaderExtension);
  const Headers& headers = HeadersIn(directory, host_directory, env, current_drive, user);
  const auto spelled = headers.find(UpperCase(header));
  if (spelled == headers.end()) return std::string(base);
  // Every entry there is the header in some letter case.
  return CaseVariant(header, spelled->second)->substr(0, base.size());
}

}  // namespace truvo::platform
