// The host path of any base path, as messages.pb might give it, with the home on drive C
// and the current directory inside it: absolute, under drive C's directory (or the
// current directory for a relative name), with no doubled or trailing "/", no "." or ".."
// component, no blank or control byte, and ending in the base name as given.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz_dir.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"
#include "platform/posix/host_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string root = [] {
    std::filesystem::create_directories(FuzzDir() + "/c/PB/MSGBASE");
    return std::filesystem::canonical(FuzzDir() + "/c").string();
  }();
  static const std::string cwd = root + "/PB";
  const std::string name(reinterpret_cast<const char*>(data), size);
  auto env = [](std::string_view var) -> std::optional<std::string> {
    if (var == "DOSDRIVE_C") return root + "//";
    return std::nullopt;
  };
  std::string path;
  try {
    truvo::platform::JamHeaders headers;
    path = truvo::platform::HostPathOf(
        name, env, 'C', [] { return cwd; }, headers);
  } catch (const truvo::RunError&) {
    return 0;
  }
  const bool on_drive = truvo::platform::DriveOf(name) != 0 ||
                        (!name.empty() && truvo::platform::IsSeparator(name[0]));
  const std::string& start = on_drive ? root : cwd;
  if (!path.starts_with(start + "/")) abort();
  if (path.find("//") != std::string::npos || path.ends_with("/")) abort();
  if (path.find("/./") != std::string::npos || path.find("/../") != std::string::npos) abort();
  for (unsigned char c : path) {
    if (c <= ' ') abort();
  }
  const std::size_t separator = name.find_last_of("\\/");
  const std::size_t drive = truvo::platform::DriveOf(name) != 0 ? 2 : 0;
  const std::string base =
      name.substr(separator == name.npos || separator < drive ? drive : separator + 1);
  if (!path.ends_with("/" + base)) abort();
  return 0;
}
