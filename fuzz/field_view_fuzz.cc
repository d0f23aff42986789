// ReadFieldView against ReadField over any bytes: two files with the same bytes, grown
// by the same appends after the same fields, read one with each; every field, read
// position, field end and error the same, and the end of the data seen at the same place.
//
// The first byte chooses: bit 0, the bytes put just before the edge of the first 64 KiB
// block; bits 1-3, how many equal pieces of the rest are appended as the file is read;
// bits 4-7, when not 0, the longest field kept (a longer one is read past).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fileio/files.h"
#include "fuzz_dir.h"
#include "platform/posix/posix_host.h"
#include "testing/field_reading.h"

namespace {

using truvo::testing::Reading;

Reading Read(const std::string& path, const std::string& first,
             const std::vector<std::string>& later, bool view, std::size_t longest) {
  WriteBytes(path, first.data(), first.size());
  truvo::platform::PosixHost host({}, nullptr);
  return truvo::testing::ReadEveryField(host, path, first.size(), later, view, longest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string first;
  if (data[0] & 1) {
    while (first.size() < truvo::fileio::kBlockBytes - 8 + data[0] % 16) first += "F\r\n";
  }
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t pieces = 1 + ((data[0] >> 1) & 7);
  const std::size_t piece = rest.size() / pieces;
  first += rest.substr(0, piece);
  std::vector<std::string> later;
  for (std::size_t n = 1; n < pieces; ++n) {
    later.push_back(rest.substr(n * piece, n + 1 == pieces ? std::string::npos : piece));
  }
  const std::size_t longest = data[0] >> 4 != 0 ? data[0] >> 4 : truvo::kMaxText;
  const Reading exact = Read(FuzzDir() + "/exact", first, later, false, longest);
  const Reading view = Read(FuzzDir() + "/view", first, later, true, longest);
  if (!(exact == view)) abort();
  return 0;
}
