// The host path of a base among real JAM header files: a directory of files named from the
// input in a small alphabet, in every spelling of the header's extension, and a base
// looked up in it. The base name comes out as spelled where <base>.jhr is there as given
// (or no header in any letter case), else as the first in byte order of the header files
// that equal it without regard to case spells it; the directories as they are on disk.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "fuzz_dir.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"
#include "platform/posix/host_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int runs = 0;
  const std::string root = FuzzDir() + "/c" + std::to_string(++runs);
  const std::uint8_t* at = data;
  const std::uint8_t* const end = data + size;
  constexpr const char* kExtensions[] = {".jhr", ".JHR", ".Jhr", ".jdt"};
  std::set<std::string> entries;
  const int count = at == end ? 0 : *at++ % 9;
  for (int n = 0; n < count && at != end; ++n) {
    const std::uint8_t extension = *at++;
    const std::string name = NameFrom(at, end);
    if (name.empty()) break;
    entries.insert(name + kExtensions[extension % 4]);
  }
  const std::string base = NameFrom(at, end);
  if (base.empty()) return 0;
  const std::string dir = root + "/PB/msgbase";
  std::filesystem::create_directories(dir);
  for (const std::string& entry : entries) WriteBytes(dir + "/" + entry, "", 0);

  auto env = [&root](std::string_view var) -> std::optional<std::string> {
    if (var == "DOSDRIVE_C") return root;
    return std::nullopt;
  };
  std::string path;
  try {
    truvo::platform::JamHeaders headers;
    path = truvo::platform::HostPathOf(
        "C:\\PB\\MSGBASE\\" + base, env, 'C', [&root] { return root; }, headers);
  } catch (const truvo::RunError&) {
    abort();  // every name here is one a scanner can open
  }
  std::filesystem::remove_all(root);

  const std::string header = base + ".jhr";
  std::string expected = base;
  if (!entries.contains(header)) {
    for (const std::string& entry : entries) {  // in byte order
      if (truvo::platform::EqualIgnoringAsciiCase(entry, header)) {
        expected = entry.substr(0, base.size());
        break;
      }
    }
  }
  if (path != std::filesystem::canonical(FuzzDir()).string() + "/c" + std::to_string(runs) +
                  "/PB/msgbase/" + expected) {
    abort();
  }
  return 0;
}
