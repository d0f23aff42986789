// The area table over any messages.pb: no more entries than records, texts within their
// fields, and the index finds every entry under its own tag.
#include <cstdint>
#include <cstdlib>

#include "export/area_table.h"
#include "fuzz_dir.h"
#include "platform/dos/run_error.h"
#include "platform/posix/posix_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteBytes(FuzzDir() + "/messages.pb", reinterpret_cast<const char*>(data), size);
  truvo::platform::PosixHost host({}, nullptr);
  truvo::fileio::Files files(host);
  const truvo::AreaTable table = truvo::BuildAreaTable(files, FuzzDir() + "/");
  if (table.AreaCount() > truvo::AreaRecordCount(size)) abort();
  const truvo::TagIndex index(table);
  for (std::uint32_t n = 1; n <= table.AreaCount(); ++n) {
    if (table.EchoTag(n).size() > 61 || table.BasePath(n).size() > 81) abort();
    bool found = false;
    for (auto m = index.First(table.EchoTag(n)); m.entry != 0 && !found; m = index.Next(m)) {
      found = m.entry == n && m.base_path == table.BasePath(n);
    }
    if (!found) abort();
  }
  return 0;
}
