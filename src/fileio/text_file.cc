#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "fileio/files.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"

namespace truvo::fileio {
namespace {

constexpr std::size_t kAppendScan = 256;
constexpr char kQuote = '"';

// What each byte is to an unquoted field.
enum ByteClass : unsigned char { kFieldByte, kFieldEnd, kDropped };
constexpr auto kByteClass = [] {
  std::array<ByteClass, 256> classes{};
  classes[','] = classes['\r'] = classes['\n'] = kFieldEnd;
  classes['\t'] = classes[kCtrlZ] = kDropped;
  return classes;
}();

// No byte from this one up ends or interrupts an unquoted field.
constexpr std::uint64_t kFirstPlain = ',' + 1;
static_assert(kFirstPlain > '\r' && kFirstPlain > '\n' && kFirstPlain > '\t' &&
              kFirstPlain > kCtrlZ);
constexpr std::uint64_t kOnes = 0x0101010101010101u;

// The first byte from `at` on that ends or interrupts an unquoted field, or `end`.
const char* PlainRun(const char* at, const char* end) {
  // Eight bytes at a time: every byte that can is below kFirstPlain, and the lowest byte
  // flagged below is one (a borrow only runs upwards from such a byte), so reading goes on
  // from there.
  while (end - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    const std::uint64_t low = (word - kOnes * kFirstPlain) & ~word & kOnes * 0x80;
    if (low == 0) {
      at += 8;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) at += std::countr_zero(low) / 8;
    if (kByteClass[static_cast<unsigned char>(*at)] != kFieldByte) return at;
    ++at;
  }
  while (at < end && kByteClass[static_cast<unsigned char>(*at)] == kFieldByte) ++at;
  return at;
}

bool IsTextOutput(FileMode mode) { return mode == FileMode::kOutput || mode == FileMode::kAppend; }

// Adds the bytes from `from` to `to` to a field; 15 when it would grow past kMaxText.
void AddToField(std::string& field, const char* from, const char* to) {
  const std::size_t size = static_cast<std::size_t>(to - from);
  CheckTextLength(field.size() + size);
  field.append(from, size);
}

}  // namespace

void Files::FindAppendPosition(FileEntry& entry) {
  std::uint64_t length = host_.Size(entry.handle);
  std::uint64_t at = length > kAppendScan ? length - kAppendScan : 0;
  // The last 256 bytes at most, in one read: the first Ctrl-Z among them, or the end.
  char tail[kAppendScan];
  std::size_t got = host_.ReadAt(entry.handle, at, tail, static_cast<std::size_t>(length - at));
  const void* ctrl_z = std::memchr(tail, kCtrlZ, got);
  const std::size_t from =
      ctrl_z ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - tail) : got;
  entry.output.overwritten.assign(tail + from, got - from);
  at += from;
  // Writing goes on from the handle's position.
  host_.Seek(entry.handle, at);
  entry.output.write_at = entry.output.overwritten_at = at;
}

void Files::Fill(FileEntry& entry, std::uint64_t at) {
  entry.input.buffer_offset = at;
  entry.input.next = 0;
  entry.input.valid = 0;
  if (at >= entry.input.end) return;
  const std::size_t size = static_cast<std::size_t>(
      std::min<std::uint64_t>(entry.input.buffer.size(), entry.input.end - at));
  entry.input.valid = host_.ReadAt(entry.handle, at, entry.input.buffer.data(), size);
}

void Files::StopAtPresentEnd(std::int16_t number) {
  FileEntry& entry = Input(number);
  entry.input.end = host_.Size(entry.handle);
}

void Files::Refresh(FileEntry& entry) {
  // Only a used-up block is read again: at the read position, so that what another
  // program has added since the last look is seen.
  if (entry.input.next < entry.input.valid) return;
  const std::uint64_t at = entry.input.buffer_offset + entry.input.next;
  Fill(entry, at);
  // A file now shorter than what was read of it has been written anew: everything in it
  // is new, so it is read again from its start, to the end it has now. Tags read twice
  // export twice, harmlessly. A file that keeps being rewritten is left at last.
  if (entry.input.valid > 0 || at == 0 || entry.input.stopped_short) return;
  const std::uint64_t length = host_.Size(entry.handle);
  if (length >= at) return;
  if (++entry.input.rereads > kMaxRereads) {
    entry.input.stopped_short = true;
    return;
  }
  entry.input.after_cr = false;
  if (entry.input.end != kToTheEnd) entry.input.end = length;
  Fill(entry, 0);
}

int Files::Peek(FileEntry& entry) {
  if (entry.input.next == entry.input.valid) {
    // An empty block has only just been read: that is the end, without a second look.
    if (entry.input.valid == 0) return -1;
    Fill(entry, entry.input.buffer_offset + entry.input.valid);
    if (entry.input.valid == 0) return -1;
  }
  return static_cast<unsigned char>(entry.input.buffer[entry.input.next]);
}

int Files::SkipBlanks(FileEntry& entry) {
  int c = Peek(entry);
  // A line end written in two pieces: the LF after a CR that ended the data then is the
  // rest of that line end, not an empty line.
  if (entry.input.after_cr && c >= 0) {
    entry.input.after_cr = false;
    if (c == '\n') {
      ++entry.input.next;
      c = Peek(entry);
    }
  }
  while (c == ' ' || c == kCtrlZ) {
    ++entry.input.next;
    c = Peek(entry);
  }
  return c;
}

bool Files::AtEndLooking(FileEntry& entry) {
  if (entry.mode == FileMode::kRecord) return entry.record.at_end;
  if (entry.mode != FileMode::kInput) Raise(ErrorNumber::kBadFileMode);
  Refresh(entry);
  // Blanks alone before the end make no field: the data has ended there.
  return SkipBlanks(entry) < 0;
}

void Files::Rewind(std::int16_t number, std::uint64_t offset) {
  FileEntry& entry = Input(number);
  entry.input.buffer_offset = offset;
  entry.input.next = entry.input.valid = 0;
  entry.input.after_cr = false;
}

bool Files::WaitForWriters(std::int16_t number) {
  return host_.WaitForWriters(Input(number).handle);
}

std::string Files::ReadField(std::int16_t number) {
  std::string field;
  ReadFieldInto(Input(number), field);
  return field;
}

std::string_view Files::ReadFieldView(std::int16_t number) {
  FileEntry& entry = Input(number);
  InputState& in = entry.input;
  // The common case, found with scans of the block at hand: an unquoted field of field
  // bytes after blanks, ended inside the block by a comma, an LF, or a CR with the byte
  // after it at hand too. Anything else is left to the one reader that defines a field.
  if (!in.after_cr && in.next < in.valid) {
    const char* at = in.buffer.data() + in.next;
    const char* const end = in.buffer.data() + in.valid;
    while (at < end && *at == ' ') ++at;
    if (at < end && *at != kQuote) {
      const char* run = PlainRun(at, end);
      const std::size_t size = static_cast<std::size_t>(run - at);
      if (run + 1 < end && kByteClass[static_cast<unsigned char>(*run)] == kFieldEnd &&
          size <= kMaxText) {
        const bool cr_lf = run[0] == '\r' && run[1] == '\n';
        in.next = static_cast<std::size_t>(run - in.buffer.data()) + (cr_lf ? 2 : 1);
        in.field_ended = true;
        return {at, size};
      }
    }
  }
  ReadFieldInto(entry, in.field);
  return in.field;
}

void Files::ReadFieldInto(FileEntry& entry, std::string& field) {
  Refresh(entry);
  auto consume = [&entry] { ++entry.input.next; };

  int c = SkipBlanks(entry);
  if (c < 0) Raise(ErrorNumber::kInputPastEnd);

  field.clear();
  if (c == kQuote) {
    consume();
    while ((c = Peek(entry)) >= 0 && c != kQuote) {
      const char* byte = entry.input.buffer.data() + entry.input.next;
      AddToField(field, byte, byte + 1);
      consume();
    }
    entry.input.field_ended = c == kQuote;
    if (c == kQuote) consume();
    while ((c = Peek(entry)) == '\n' || c == ' ' || c == '\t' || c == kCtrlZ) consume();
  } else {
    // Lines end in CR LF, CR or LF alike: DOS and Linux tools write the same file.
    c = ReadUnquoted(entry, field);
    entry.input.field_ended = c >= 0;
  }
  // A comma ends the field; so does a line end (CR and one LF after it, or LF alone).
  entry.input.after_cr = false;
  if (c == ',' || c == '\n') {
    consume();
  } else if (c == '\r') {
    consume();
    const int next = Peek(entry);
    if (next == '\n') consume();
    entry.input.after_cr = next < 0;
  }
}

// Inline: it is most of the reading of every field.
inline int Files::ReadUnquoted(FileEntry& entry, std::string& field) {
  // Runs of field bytes up to the field's end, over as many blocks as it takes; a tab or
  // Ctrl-Z between them is dropped. The caller has a byte at the read position.
  do {
    const char* at = entry.input.buffer.data() + entry.input.next;
    const char* block_end = entry.input.buffer.data() + entry.input.valid;
    const char* run = PlainRun(at, block_end);
    AddToField(field, at, run);
    entry.input.next += static_cast<std::size_t>(run - at);
    if (run < block_end) {
      const unsigned char c = static_cast<unsigned char>(*run);
      if (kByteClass[c] == kFieldEnd) return c;
      ++entry.input.next;
    }
  } while (Peek(entry) >= 0);
  return -1;
}

void Files::WriteOut(FileEntry& entry, std::size_t size) {
  if (size == 0) return;
  OutputState& out = entry.output;
  std::size_t stored = 0;
  try {
    stored = host_.Write(entry.handle, out.pending.data(), size);
  } catch (const RunError&) {
    CutBack(entry, 0);
    throw;
  }
  if (stored < size) {
    CutBack(entry, stored);
    Raise(ErrorNumber::kDiskFull);
  }
  out.write_at += size;
  out.pending.erase(0, size);
  out.whole -= std::min(out.whole, size);
  // Every line end gathered was among the bytes written.
  out.ends.clear();
}

void Files::CutBack(FileEntry& entry, std::size_t stored) {
  OutputState& out = entry.output;
  auto after = std::upper_bound(out.ends.begin(), out.ends.end(), stored);
  const std::uint64_t at = out.write_at + (after == out.ends.begin() ? 0 : *(after - 1));
  // Nothing gathered is tried again: the run is failing.
  out.pending.clear();
  out.whole = 0;
  out.ends.clear();
  out.write_at = at;
  // The failure of the write is the one raised, whatever fails here.
  const std::uint64_t old_end = out.overwritten_at + out.overwritten.size();
  try {
    host_.Seek(entry.handle, at);
    if (at < old_end) {
      const std::size_t from = static_cast<std::size_t>(at - out.overwritten_at);
      host_.Write(entry.handle, out.overwritten.data() + from, out.overwritten.size() - from);
    }
  } catch (const RunError&) {
  }
  // Never shorter than it was, even where the old bytes could not be put back.
  try {
    host_.Seek(entry.handle, std::max(at, old_end));
    host_.Cut(entry.handle);
    host_.Seek(entry.handle, at);
  } catch (const RunError&) {
  }
}

void Files::MakeRoom(FileEntry& entry, std::size_t size) {
  if (!IsTextOutput(entry.mode)) Raise(ErrorNumber::kBadFileMode);
  if (entry.output.pending.size() + size > kWriteBytes) WriteOut(entry, entry.output.whole);
}

void Files::EndGatheredLine(FileEntry& entry) {
  OutputState& out = entry.output;
  out.pending += kLineEnd;
  out.whole = out.pending.size();
  out.ends.push_back(out.whole);
  if (out.whole >= kWriteBytes) WriteOut(entry, out.whole);
}

void Files::WriteText(std::int16_t number, std::string_view text) {
  FileEntry& entry = Find(number);
  MakeRoom(entry, text.size());
  entry.output.pending += text;
}

void Files::EndLine(std::int16_t number) {
  FileEntry& entry = Find(number);
  MakeRoom(entry, kLineEnd.size());
  EndGatheredLine(entry);
}

void Files::WriteLine(std::int16_t number, std::initializer_list<std::string_view> texts) {
  FileEntry& entry = Find(number);
  std::size_t size = kLineEnd.size();
  for (std::string_view text : texts) size += text.size();
  // Gathered whole, as one line however many line ends its texts hold.
  MakeRoom(entry, size);
  for (std::string_view text : texts) entry.output.pending += text;
  EndGatheredLine(entry);
}

bool Files::DeleteOpenFile(std::int16_t number, std::string_view name) {
  const platform::Handle handle = Input(number).handle;
  last_name_ = name;
  last_by_number_ = false;
  return host_.Delete(name, handle);
}

bool Files::RenameOpenFile(std::int16_t number, std::string_view name, std::string_view new_name) {
  const platform::Handle handle = Input(number).handle;
  last_name_ = name;
  last_by_number_ = false;
  return host_.Rename(name, new_name, handle);
}

void Files::Sync(std::int16_t number) {
  FileEntry& entry = Find(number);
  if (!IsTextOutput(entry.mode)) Raise(ErrorNumber::kBadFileMode);
  WriteOut(entry, entry.output.whole);
  host_.Sync(entry.handle);
}

}  // namespace truvo::fileio
