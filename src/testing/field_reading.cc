/*
 * Reads a file field by field with either reader and records the reader's state after each field,
 * so that two runs can be compared as whole Readings. The file can grow between fields.
 */
#include "testing/field_reading.h"

#include <cstdlib>
#include <fstream>

#include "fileio/files.h"
#include "platform/dos/run_error.h"

namespace truvo::testing {

Reading ReadEveryField(platform::Host& host, const std::string& path, std::size_t first_size,
                       const std::vector<std::string>& later, bool view, std::size_t longest) {
  fileio::Files files(host);
  files.OpenFile(1, path, fileio::FileMode::kInput, 128);
  files.ReadPastLongerThan(1, longest);
  // The bound counts the pieces still to come: 5 bytes at first and pieces of 2 and 3 allow 10
  // fields, and an eleventh aborts.
  std::size_t bytes = first_size;
  for (const std::string& piece : later) bytes += piece.size();
  Reading reading;
  try {
    // Only an exception ends this loop; a RunError becomes part of the result.
    for (;;) {
      std::string field;
      if (view) {
        // The end is asked for first, as the export does; past it, ReadField's error.
        if (files.AtEnd(1)) Raise(ErrorNumber::kInputPastEnd);
        field = files.ReadFieldView(1);
      } else {
        field = files.ReadField(1);
      }
      reading.fields.push_back(field);
      reading.positions.push_back(files.ReadPosition(1));
      reading.ended.push_back(files.FieldEnded(1));
      reading.lengths.push_back(files.FieldLength(1));
      reading.lines.push_back(files.FieldLine(1));
      reading.read_past.push_back(files.FieldReadPast(1));
      if (reading.fields.size() > bytes) std::abort();  // every field takes a byte
      if (reading.fields.size() <= later.size()) {
        // The stream is a temporary, closed at the end of this statement, so the piece is written
        // out before the next read.
        std::ofstream(path, std::ios::binary | std::ios::app) << later[reading.fields.size() - 1];
      }
    }
  } catch (const RunError& error) {
    reading.error = Value(error.number);
  }
  files.CloseAll();
  return reading;
}

}  // namespace truvo::testing
