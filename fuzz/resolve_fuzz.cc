// Name resolution of any name, as the board's files might give it, with the home on drive
// C: a name that names a drive or starts at a root never comes out outside drive C's
// directory, and a relative one never above the current directory.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz_dir.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"
#include "platform/posix/walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string root = [] {
    std::filesystem::create_directories(FuzzDir() + "/c/PB/JAM");
    return FuzzDir() + "/c";
  }();
  const std::string name(reinterpret_cast<const char*>(data), size);
  auto env = [](std::string_view var) -> std::optional<std::string> {
    if (var == "DOSDRIVE_C") return root;
    return std::nullopt;
  };
  truvo::platform::ResolvedName resolved;
  try {
    resolved = truvo::platform::ResolveName(name, env, 'C');
  } catch (const truvo::RunError&) {
    return 0;
  }
  const std::string& path = resolved.path;
  const bool on_drive = truvo::platform::DriveOf(name) != 0 ||
                        (!name.empty() && truvo::platform::IsSeparator(name[0]));
  if (on_drive) {
    if (path.compare(0, root.size(), root) != 0) abort();
    if (path.size() > root.size() && path[root.size()] != '/') abort();
  } else if (path != "." && !path.starts_with("./")) {
    abort();  // relative names stay under the current directory
  }
  if (path.find("/../") != std::string::npos || path.ends_with("/..")) abort();
  return 0;
}
