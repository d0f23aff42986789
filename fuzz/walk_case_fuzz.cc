// The walk's choice among names that differ only in letter case, over real directories:
// directories on drive C and files in them, named from the input in a small alphabet so
// that case variants are common; a name looked up is found, component by component, as
// spelled where that entry exists, else as the first in byte order of those that equal it
// without regard to ASCII case; a directory on the way that is missing is error 76, and a
// last component that is missing keeps its spelling.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "fuzz_dir.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"
#include "platform/posix/walk.h"

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return truvo::platform::EqualIgnoringAsciiCase(a, b);
}

// The entry a walk takes for `spelled` among `names`: the same bytes, else the first in
// byte order that equals it without regard to case; none when no name does.
std::optional<std::string> Chosen(const std::set<std::string>& names, const std::string& spelled) {
  if (names.contains(spelled)) return spelled;
  for (const std::string& name : names) {  // in byte order
    if (SameIgnoringCase(name, spelled)) return name;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int runs = 0;
  const std::string root = FuzzDir() + "/c" + std::to_string(++runs);
  const std::uint8_t* at = data;
  const std::uint8_t* const end = data + size;
  // Up to eight files, each in a directory of the drive's root.
  std::set<std::string> dirs;
  std::set<std::pair<std::string, std::string>> files;
  const int count = at == end ? 0 : *at++ % 9;
  for (int n = 0; n < count; ++n) {
    const std::string dir = NameFrom(at, end), file = NameFrom(at, end);
    if (dir.empty() || file.empty()) break;
    dirs.insert(dir);
    files.insert({dir, file});
  }
  const std::string dir = NameFrom(at, end), file = NameFrom(at, end);
  if (dir.empty() || file.empty()) return 0;
  std::filesystem::create_directories(root);
  for (const auto& [d, f] : files) {
    std::filesystem::create_directories(root + "/" + d);
    WriteBytes(root + "/" + d + "/" + f, "", 0);
  }

  auto env = [&root](std::string_view var) -> std::optional<std::string> {
    if (var == "DOSDRIVE_C") return root;
    return std::nullopt;
  };
  std::optional<truvo::platform::ResolvedName> resolved;
  int error = 0;
  try {
    resolved = truvo::platform::ResolveName("C:\\" + dir + "\\" + file, env, 'C');
  } catch (const truvo::RunError& e) {
    error = static_cast<int>(e.number);
  }
  std::filesystem::remove_all(root);

  const std::optional<std::string> chosen_dir = Chosen(dirs, dir);
  if (!chosen_dir) {
    if (error != 76) abort();
    return 0;
  }
  if (error != 0) abort();
  std::set<std::string> in_dir;
  for (const auto& [d, f] : files) {
    if (d == *chosen_dir) in_dir.insert(f);
  }
  const std::optional<std::string> chosen_file = Chosen(in_dir, file);
  if (resolved->exists != chosen_file.has_value()) abort();
  if (resolved->path != root + "/" + *chosen_dir + "/" + chosen_file.value_or(file)) abort();
  return 0;
}
