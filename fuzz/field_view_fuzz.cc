// ReadFieldView against ReadField over any bytes: two files with the same bytes, grown
// by the same appends after the same fields, read one with each; every field, read
// position, field end and error the same, and the end of the data seen at the same place.
//
// The first byte chooses: bit 0, the bytes put just before the edge of the first 64 KiB
// block; bits 1-3, how many equal pieces of the rest are appended as the file is read.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fileio/files.h"
#include "fuzz_dir.h"
#include "platform/dos/run_error.h"
#include "platform/posix/posix_host.h"

namespace {

struct Reading {
  std::vector<std::string> fields;
  std::vector<std::uint64_t> positions;
  std::vector<bool> ended;
  int error = 0;
  bool operator==(const Reading&) const = default;
};

Reading Read(const std::string& path, const std::string& first,
             const std::vector<std::string>& later, bool view) {
  WriteBytes(path, first.data(), first.size());
  truvo::platform::PosixHost host({}, nullptr);
  truvo::fileio::Files files(host);
  files.OpenFile(1, path, truvo::fileio::FileMode::kInput, 128);
  std::size_t bytes = first.size();
  for (const std::string& piece : later) bytes += piece.size();
  Reading reading;
  try {
    for (;;) {
      std::string field;
      if (view) {
        if (files.AtEnd(1)) truvo::Raise(truvo::ErrorNumber::kInputPastEnd);
        field = files.ReadFieldView(1);
      } else {
        field = files.ReadField(1);
      }
      reading.fields.push_back(field);
      reading.positions.push_back(files.ReadPosition(1));
      reading.ended.push_back(files.FieldEnded(1));
      if (reading.fields.size() > bytes) abort();  // every field takes a byte
      if (reading.fields.size() <= later.size()) {
        std::ofstream(path, std::ios::binary | std::ios::app) << later[reading.fields.size() - 1];
      }
    }
  } catch (const truvo::RunError& error) {
    reading.error = truvo::Value(error.number);
  }
  files.CloseAll();
  return reading;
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
  const Reading exact = Read(FuzzDir() + "/exact", first, later, false);
  const Reading view = Read(FuzzDir() + "/view", first, later, true);
  if (!(exact == view)) abort();
  return 0;
}
