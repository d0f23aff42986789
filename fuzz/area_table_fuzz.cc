// The area table over any messages.pb, held to the model of its records: exactly the JAM
// areas the records hold, in file order, each tag and base path as stored; and the index
// finds every entry under its own tag.
#include <cstdint>
#include <cstdlib>

#include "export/area_table.h"
#include "fuzz_dir.h"
#include "platform/dos/run_error.h"
#include "platform/posix/posix_host.h"
#include "testing/board_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteBytes(FuzzDir() + "/messages.pb", reinterpret_cast<const char*>(data), size);
  truvo::platform::PosixHost host({}, nullptr);
  truvo::fileio::Files files(host);
  const truvo::AreaTable table = truvo::BuildAreaTable(files, FuzzDir() + "/");
  const auto areas =
      truvo::testing::AreasOf(std::string_view(reinterpret_cast<const char*>(data), size));
  if (table.AreaCount() != areas.size()) abort();
  const truvo::TagIndex index(table);
  for (std::uint32_t n = 1; n <= table.AreaCount(); ++n) {
    if (table.EchoTag(n) != areas[n - 1].tag || table.BasePath(n) != areas[n - 1].path) abort();
    bool found = false;
    for (auto m = index.First(table.EchoTag(n)); m.entry != 0 && !found; m = index.Next(m)) {
      found = m.entry == n && m.base_path == table.BasePath(n);
    }
    if (!found) abort();
  }
  return 0;
}
