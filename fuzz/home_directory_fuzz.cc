// The home directory from any environment entries (one a line): when one is found it is
// never empty and ends in a backslash; when none is, the run ends on the not-set path.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "export/error_trap.h"
#include "export/home_directory.h"
#include "fuzz_dir.h"
#include "platform/posix_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool in_dir = chdir(FuzzDir().c_str()) == 0;  // truvo.err lands here
  if (!in_dir) abort();
  std::vector<std::string> entries(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      entries.emplace_back();
    } else {
      entries.back() += static_cast<char>(data[i]);
    }
  }
  truvo::platform::PosixHost host(entries, nullptr);
  truvo::RunContext run(host);
  std::string home;
  truvo::RunUnderTrap(run, [&] { home = truvo::FindHomeDirectory(run); });
  if (!home.empty() && home.back() != '\\') abort();
  return 0;
}
