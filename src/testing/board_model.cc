/*
 * Works out from plain byte strings what a board's files mean, with no file access and no state
 * between calls. FieldsOf scans its input once from front to back, and AreasOf cuts it into
 * fixed-length records. Appended relies on AppendPositionOf for where the new text goes.
 */
#include "testing/board_model.h"

#include <algorithm>

#include "board/board_files.h"

namespace truvo::testing {
namespace {

constexpr char kCtrlZ = 26;

}  // namespace

std::vector<ModelField> FieldsOf(std::string_view b, std::size_t longest) {
  std::vector<ModelField> out;
  std::size_t at = 0;
  // False at the end of the data, so the scan can test the next byte without a bounds check of its
  // own.
  auto is = [&](char c) { return at < b.size() && b[at] == c; };
  for (;;) {
    // Blanks and Ctrl-Z start no field; when only they are left, the data has ended.
    while (is(' ') || is(kCtrlZ)) ++at;
    if (at == b.size()) return out;
    ModelField field;
    if (is('"')) {
      ++at;
      while (at < b.size() && b[at] != '"') field.text += b[at++];
      field.ended = is('"');
      if (field.ended) ++at;
      // What follows the closing quote up to a separator belongs to no field.
      while (is('\n') || is(' ') || is('\t') || is(kCtrlZ)) ++at;
      // With no separator here nothing is skipped, and the next byte starts a new field: "A"B
      // gives A and B.
      if (is(',')) {
        ++at;
      } else if (is('\r')) {
        ++at;
        if (is('\n')) ++at;
      }
    } else {
      while (at < b.size() && b[at] != ',' && b[at] != '\r' && b[at] != '\n') {
        // Tabs and Ctrl-Z are dropped before the length is taken, so A, tab, B has length 2.
        // Inside quotes they are kept.
        if (b[at] != '\t' && b[at] != kCtrlZ) field.text += b[at];
        ++at;
      }
      field.ended = at < b.size();
      if (is(',') || is('\n')) {
        ++at;
      } else if (is('\r')) {
        // CR LF is one line end, but a lone CR is one too: A CR CR LF B gives A, an empty field
        // and B.
        ++at;
        if (is('\n')) ++at;
      }
    }
    field.length = field.text.size();
    field.read_past = field.length > longest;
    // The length stays, so a caller can still see how long the field was.
    if (field.read_past) field.text.clear();
    out.push_back(std::move(field));
  }
}

std::vector<ModelArea> AreasOf(std::string_view bytes) {
  using namespace board;
  constexpr std::size_t kRecord = kAreaRecordLength;
  // The length in records, to the nearest whole record, a half to the even neighbour.
  std::size_t count = bytes.size() / kRecord;
  const std::size_t rest = bytes.size() % kRecord;
  // With 500-byte records, 250 bytes round to 0 records, 750 to 2, 1250 to 2 and 251 to 1.
  if (rest > kRecord / 2 || (rest == kRecord / 2 && count % 2 == 1)) ++count;
  auto text = [](std::string_view record, int offset, int width) {
    // Only NULs at the end are padding; one inside the text, with whatever follows it, stays.
    std::string_view field = record.substr(offset, width);
    while (!field.empty() && field.back() == '\0') field.remove_suffix(1);
    return std::string(field);
  };
  std::vector<ModelArea> areas;
  for (std::size_t n = 0; n < count; ++n) {
    std::string record(bytes.substr(std::min(bytes.size(), n * kRecord), kRecord));
    // A record cut short by the end of the file reads as if zeros followed, so a tag cut after
    // three bytes is just those three.
    record.resize(kRecord, '\0');
    if (static_cast<unsigned char>(record[kBaseTypeOffset]) != kJamBase) continue;
    areas.push_back({text(record, kEchoTagOffset, kEchoTagWidth),
                     text(record, kBasePathOffset, kBasePathWidth)});
  }
  return areas;
}

std::size_t AppendPositionOf(std::string_view bytes) {
  // Of 301 bytes the first 45 are not searched, so a Ctrl-Z there does not stop the append from
  // going to the end.
  const std::size_t from = bytes.size() > 256 ? bytes.size() - 256 : 0;
  const std::size_t ctrl_z = bytes.find(kCtrlZ, from);
  return ctrl_z == std::string_view::npos ? bytes.size() : ctrl_z;
}

std::string Appended(std::string_view bytes, std::string_view text) {
  const std::size_t at = AppendPositionOf(bytes);
  std::string out(bytes.substr(0, at));
  out += text;
  if (at + text.size() < bytes.size()) out += bytes.substr(at + text.size());
  return out;
}

}  // namespace truvo::testing
