// ReadField and AtEnd over any bytes, across the edge of an input block: every read ends,
// no field holds more bytes than the file or than the longest kept (a longer one is read
// past, empty, with its whole length), and nothing fails.
#include <cstdint>
#include <cstdlib>

#include "fileio/files.h"
#include "fuzz_dir.h"
#include "platform/dos/run_error.h"
#include "platform/posix/posix_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes;
  // An odd first byte puts the rest just before the edge of the first 64 KiB block.
  if (size > 0 && (data[0] & 1)) {
    while (bytes.size() < truvo::fileio::kBlockBytes - 8 + data[0] % 16) bytes += "F\r\n";
  }
  bytes.append(reinterpret_cast<const char*>(data), size);
  const std::string path = FuzzDir() + "/in";
  WriteBytes(path, bytes.data(), bytes.size());
  truvo::platform::PosixHost host({}, nullptr);
  truvo::fileio::Files files(host);
  files.OpenFile(1, path, truvo::fileio::FileMode::kInput, 128);
  std::size_t fields = 0, field_bytes = 0;
  // Fields longer than a few bytes read past, for an input whose first byte says so.
  const std::size_t longest = size > 0 && (data[0] & 2) ? data[0] >> 4 : truvo::kMaxText;
  files.ReadPastLongerThan(1, longest);
  try {
    while (!files.AtEnd(1)) {
      const std::string field = files.ReadField(1);
      const std::uint64_t length = files.FieldLength(1);
      const bool past = files.FieldReadPast(1);
      if (past != (length > longest) || (past ? !field.empty() : field.size() != length)) abort();
      field_bytes += length;
      if (++fields > bytes.size() + 1 || field_bytes > bytes.size()) abort();
    }
  } catch (const truvo::RunError&) {
    abort();
  }
  files.CloseAll();
  return 0;
}
