// ReadField and AtEnd over any bytes, across the edge of an input block, held to the
// model of fields: the same fields, each ended or not and of the length the model says,
// those longer than the longest kept read past (empty), and nothing fails.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fileio/files.h"
#include "fuzz_dir.h"
#include "platform/dos/run_error.h"
#include "platform/posix/posix_host.h"
#include "testing/board_model.h"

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
  // Fields longer than a few bytes read past, for an input whose first byte says so.
  const std::size_t longest = size > 0 && (data[0] & 2) ? data[0] >> 4 : truvo::kMaxText;
  files.ReadPastLongerThan(1, longest);
  std::vector<truvo::testing::ModelField> fields;
  try {
    while (!files.AtEnd(1)) {
      std::string text = files.ReadField(1);
      fields.push_back({std::move(text), files.FieldEnded(1),
                        static_cast<std::size_t>(files.FieldLength(1)), files.FieldReadPast(1)});
      if (fields.size() > bytes.size()) abort();
    }
  } catch (const truvo::RunError&) {
    abort();
  }
  files.CloseAll();
  if (fields != truvo::testing::FieldsOf(bytes, longest)) abort();
  return 0;
}
