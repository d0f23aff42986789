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
constexpr std::uint64_t kHigh = kOnes * 0x80;
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

std::uint64_t Word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// 0x80 in each byte of `word` that is `byte`, 0 in every other (exactly: no borrow runs
// from one byte into the next).
constexpr std::uint64_t BytesEqual(std::uint64_t word, char byte) {
  const std::uint64_t t = word ^ (kOnes * static_cast<unsigned char>(byte));
  return ~(((t & ~kHigh) + ~kHigh) | t) & kHigh;
}

// The first byte from `at` on that is none of `kBytes`, or `end`: eight at a time, so
// that a run of them, however long, costs about what copying it does.
template <char... kBytes>
const char* SkipAll(const char* at, const char* end) {
  if constexpr (kLittleEndian) {
    for (; end - at >= 8; at += 8) {
      const std::uint64_t word = Word(at);
      const std::uint64_t in_set = (BytesEqual(word, kBytes) | ...);
      if (in_set != kHigh) return at + std::countr_zero(~in_set & kHigh) / 8;
    }
  }
  while (at < end && ((*at == kBytes) || ...)) ++at;
  return at;
}

// The first byte from `at` on that ends or interrupts an unquoted field, or `end`.
const char* PlainRun(const char* at, const char* end) {
  // Eight bytes at a time: every byte that can is below kFirstPlain, and the lowest byte
  // flagged below is one (a borrow only runs upwards from such a byte), so reading goes on
  // from there.
  while (end - at >= 8) {
    const std::uint64_t word = Word(at);
    const std::uint64_t low = (word - kOnes * kFirstPlain) & ~word & kHigh;
    if (low == 0) {
      at += 8;
      continue;
    }
    if constexpr (kLittleEndian) at += std::countr_zero(low) / 8;
    if (kByteClass[static_cast<unsigned char>(*at)] != kFieldByte) return at;
    ++at;
  }
  while (at < end && kByteClass[static_cast<unsigned char>(*at)] == kFieldByte) ++at;
  return at;
}

// The common field, found with scans of the block from `at` to `end`: an unquoted field
// of field bytes after blanks, no longer than `longest`, ended inside the block by a
// comma, an LF, or a CR with the byte after it at hand too. Returns the byte that ends
// it, with `at` moved to its first byte, or null where the field is not such a one.
const char* PlainFieldAt(const char*& at, const char* end, std::size_t longest) {
  while (at < end && *at == ' ') ++at;
  if (at == end || *at == kQuote) return nullptr;
  const char* run = PlainRun(at, end);
  if (static_cast<std::size_t>(run - at) > longest || run + 1 >= end ||
      kByteClass[static_cast<unsigned char>(*run)] != kFieldEnd) {
    return nullptr;
  }
  return run;
}

// Past the comma or line end at `run` (which has the byte after it at hand).
const char* AfterFieldEnd(const char* run) {
  return run + (run[0] == '\r' && run[1] == '\n' ? 2 : 1);
}

// Adds the bytes from `from` to `to` to the field being read, unless that makes it longer
// than the longest kept: then none of it is kept, however long it grows.
void Keep(InputState& in, std::string& field, const char* from, const char* to) {
  const std::size_t size = static_cast<std::size_t>(to - from);
  const std::uint64_t had = in.field_length;
  in.field_length += size;
  if (in.field_length <= in.longest) {
    field.append(from, size);
  } else if (had <= in.longest) {
    field.clear();
  }
}

// Four CR LF line ends, as a word.
constexpr std::uint64_t kCrLfs = kOnes * '\r' + (kOnes & 0x00ff00ff00ff00ffu) * ('\n' - '\r') * 256;
static_assert(!kLittleEndian || kCrLfs == 0x0a0d0a0d0a0d0a0du);

// Where ReadEmptyFields got to in a block.
struct EmptyRun {
  const char* at;        // after the last empty field's end
  std::uint64_t fields;  // empty fields read
  std::uint64_t line_ends;
  bool last_ended_line;  // the last of them ended its line
};

// The empty fields from `at` (a field's start) on, inside the block up to `end`; none
// that the block's end cuts off, nor one ended by a CR that ends the block.
EmptyRun EmptyFieldsIn(const char* at, const char* end) {
  EmptyRun run{at, 0, 0, false};
  const char* from = at;
  for (;;) {
    // Eight bytes at a time while they hold only commas, line ends, blanks and Ctrl-Z
    // (the blanks all before a field's first byte, so no field has one): each comma, each
    // CR, and each LF that no CR just before takes ends a field. A CR that ends the word
    // waits for the next, which tells whether an LF follows it.
    if constexpr (kLittleEndian) {
      while (end - from >= 8) {
        const std::uint64_t word = Word(from);
        // Commas alone, or blank lines, as a file of nothing but them holds: a compare.
        if (word == kOnes * ',' || word == kOnes * '\n' || word == kCrLfs) {
          const bool lines = word != kOnes * ',';
          const std::uint64_t ends = word == kCrLfs ? 4 : 8;
          run.fields += ends;
          run.line_ends += lines ? ends : 0;
          run.last_ended_line = lines;
          from += 8;
          run.at = from;
          continue;
        }
        std::uint64_t cr = BytesEqual(word, '\r');
        const std::uint64_t lf = BytesEqual(word, '\n');
        const std::uint64_t comma = BytesEqual(word, ',');
        const std::uint64_t blank = BytesEqual(word, ' ') | BytesEqual(word, kCtrlZ);
        if ((cr | lf | comma | blank) != kHigh) break;
        std::size_t take = 8;
        if (cr >> 63) {
          cr &= ~(std::uint64_t{0x80} << 56);
          take = 7;
        }
        const std::uint64_t ends = cr | lf | comma;
        const int pairs = std::popcount((cr << 8) & lf);
        const int line_ends = std::popcount(cr | lf) - pairs;
        run.fields += static_cast<std::uint64_t>(std::popcount(ends) - pairs);
        run.line_ends += static_cast<std::uint64_t>(line_ends);
        if (ends != 0) {
          const int last = 63 - std::countl_zero(ends);
          run.at = from + last / 8 + 1;
          run.last_ended_line = (lf | cr) >> last & 1;
        }
        from += take;
      }
    }
    // One field, byte by byte in runs: blanks, then tabs and Ctrl-Z, then its end.
    const char* byte = SkipAll<' ', kCtrlZ>(from, end);
    byte = SkipAll<'\t', kCtrlZ>(byte, end);
    if (byte == end) return run;
    if (*byte == ',' || *byte == '\n') {
      from = byte + 1;
    } else if (*byte == '\r' && byte + 1 < end) {
      from = byte + (byte[1] == '\n' ? 2 : 1);
    } else {
      return run;
    }
    ++run.fields;
    run.last_ended_line = *byte != ',';
    run.line_ends += run.last_ended_line;
    run.at = from;
  }
}

bool IsTextOutput(FileMode mode) { return mode == FileMode::kOutput || mode == FileMode::kAppend; }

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
  entry.input.tail = FieldTail::kNone;
  entry.input.line_ends = 0;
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
  InputState& in = entry.input;
  int c = Peek(entry);
  if (c >= 0 && in.tail == FieldTail::kLfOfCr) {
    // A line end written in two pieces: the LF after a CR that ended the data then is the
    // rest of that line end, not an empty line.
    in.tail = FieldTail::kNone;
    if (c == '\n') {
      ++in.next;
      c = Peek(entry);
    }
  } else if (c >= 0 && in.tail == FieldTail::kAfterQuote) {
    // So are the bytes a closing quote swallows, and the comma after them.
    c = FinishQuote(entry);
  }
  while (c == ' ' || c == kCtrlZ) {
    const char* at = in.buffer.data() + in.next;
    in.next += static_cast<std::size_t>(SkipAll<' ', kCtrlZ>(at, in.buffer.data() + in.valid) - at);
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

void Files::RewindField(std::int16_t number) {
  InputState& in = Input(number).input;
  in.buffer_offset = in.asked_at;
  in.next = in.valid = 0;
  in.line_ends = in.line_ends_asked;
  in.tail = in.tail_asked;
}

bool Files::WaitForWriters(std::int16_t number) {
  return host_.WaitForWriters(Input(number).handle);
}

namespace {

// Where the field about to be read was asked for, to read it again.
void NoteAsked(InputState& in) {
  in.asked_at = in.buffer_offset + in.next;
  in.line_ends_asked = in.line_ends;
  in.tail_asked = in.tail;
}

}  // namespace

std::string Files::ReadField(std::int16_t number) {
  FileEntry& entry = Input(number);
  std::string field;
  ReadFieldInto(entry, field);
  return field;
}

std::string_view Files::ReadFieldView(std::int16_t number) {
  FileEntry& entry = Input(number);
  InputState& in = entry.input;
  // The common case, found with scans of the block at hand (PlainFieldAt). Anything else
  // is left to the one reader that defines a field.
  if (in.tail == FieldTail::kNone) {
    const char* at = in.buffer.data() + in.next;
    if (const char* run = PlainFieldAt(at, in.buffer.data() + in.valid, in.longest)) {
      const std::size_t size = static_cast<std::size_t>(run - at);
      in.next = static_cast<std::size_t>(AfterFieldEnd(run) - in.buffer.data());
      in.field_ended = true;
      in.field_length = size;
      in.field_line = in.line_ends + 1;
      in.line_ends += *run != ',';
      return {at, size};
    }
  }
  ReadFieldInto(entry, in.field);
  return in.field;
}

std::size_t Files::ReadPlainFields(std::int16_t number, std::string_view* fields,
                                   std::size_t most) {
  FileEntry& entry = Input(number);
  InputState& in = entry.input;
  if (in.tail != FieldTail::kNone) return 0;
  // ReadFieldView's common case, field after field.
  const char* at = in.buffer.data() + in.next;
  const char* const end = in.buffer.data() + in.valid;
  std::size_t count = 0;
  std::uint64_t line_ends = in.line_ends, line = 0;
  while (count < most) {
    const char* start = at;
    const char* run = PlainFieldAt(start, end, in.longest);
    if (run == nullptr || run == start) break;
    fields[count++] = {start, static_cast<std::size_t>(run - start)};
    line = line_ends + 1;
    line_ends += *run != ',';
    at = AfterFieldEnd(run);
  }
  if (count == 0) return 0;
  in.next = static_cast<std::size_t>(at - in.buffer.data());
  in.field_ended = true;
  in.field_length = fields[count - 1].size();
  in.field_line = line;
  in.line_ends = line_ends;
  return count;
}

std::uint64_t Files::ReadEmptyFields(std::int16_t number) {
  FileEntry& entry = Input(number);
  InputState& in = entry.input;
  std::uint64_t fields = 0;
  // Block after block, as long as each ends at a field's start.
  while (in.tail == FieldTail::kNone) {
    Refresh(entry);
    if (in.next >= in.valid) break;
    const char* at = in.buffer.data() + in.next;
    const char* const end = in.buffer.data() + in.valid;
    const EmptyRun run = EmptyFieldsIn(at, end);
    if (run.fields == 0) break;
    fields += run.fields;
    in.line_ends += run.line_ends;
    in.field_line = in.line_ends + (run.last_ended_line ? 0 : 1);
    in.field_length = 0;
    in.field_ended = true;
    in.next += static_cast<std::size_t>(run.at - at);
    if (run.at != end) break;
  }
  return fields;
}

void Files::ReadFieldInto(FileEntry& entry, std::string& field) {
  InputState& in = entry.input;
  // Only a field read here can be cut off by the end of the data, and so read again.
  NoteAsked(in);
  Refresh(entry);
  int c = SkipBlanks(entry);
  if (c < 0) Raise(ErrorNumber::kInputPastEnd);

  field.clear();
  in.field_length = 0;
  in.field_line = in.line_ends + 1;
  if (c == kQuote) {
    ++in.next;
    in.field_ended = ReadQuoted(entry, field);
    // What follows the closing quote belongs to the field's end, wherever the data ends.
    if (in.field_ended) {
      in.tail = FieldTail::kAfterQuote;
      FinishQuote(entry);
    }
    return;
  }
  // Lines end in CR LF, CR or LF alike: DOS and Linux tools write the same file.
  c = ReadUnquoted(entry, field);
  in.field_ended = c >= 0;
  EndField(entry, c);
}

bool Files::ReadQuoted(FileEntry& entry, std::string& field) {
  InputState& in = entry.input;
  while (Peek(entry) >= 0) {
    const char* at = in.buffer.data() + in.next;
    const char* const end = in.buffer.data() + in.valid;
    const void* quote = std::memchr(at, kQuote, static_cast<std::size_t>(end - at));
    const char* to = quote != nullptr ? static_cast<const char*>(quote) : end;
    Keep(in, field, at, to);
    in.next += static_cast<std::size_t>(to - at);
    if (to < end) {
      ++in.next;
      return true;
    }
  }
  return false;
}

int Files::FinishQuote(FileEntry& entry) {
  InputState& in = entry.input;
  // LFs, blanks, tabs and Ctrl-Z, then a comma or a line end.
  int c;
  while ((c = Peek(entry)) >= 0) {
    const char* at = in.buffer.data() + in.next;
    const char* const end = in.buffer.data() + in.valid;
    const char* run = SkipAll<'\n', ' ', '\t', kCtrlZ>(at, end);
    in.line_ends += static_cast<std::uint64_t>(std::count(at, run, '\n'));
    in.next += static_cast<std::size_t>(run - at);
    if (run < end) {
      c = static_cast<unsigned char>(*run);
      EndField(entry, c);
      return Peek(entry);
    }
  }
  return c;  // the data ended first: what comes later goes on with this field's end
}

void Files::EndField(FileEntry& entry, int c) {
  InputState& in = entry.input;
  // A comma ends the field; so does a line end (CR and one LF after it, or LF alone).
  in.tail = FieldTail::kNone;
  if (c == ',' || c == '\n') {
    ++in.next;
    in.line_ends += c == '\n';
  } else if (c == '\r') {
    ++in.next;
    ++in.line_ends;
    const int next = Peek(entry);
    if (next == '\n') ++in.next;
    if (next < 0) in.tail = FieldTail::kLfOfCr;
  }
}

// Inline: it is most of the reading of every field.
inline int Files::ReadUnquoted(FileEntry& entry, std::string& field) {
  InputState& in = entry.input;
  // Runs of field bytes up to the field's end, over as many blocks as it takes; runs of
  // tabs and Ctrl-Z between them are dropped. The caller has a byte at the read position.
  do {
    const char* at = in.buffer.data() + in.next;
    const char* const block_end = in.buffer.data() + in.valid;
    const char* run = PlainRun(at, block_end);
    Keep(in, field, at, run);
    in.next += static_cast<std::size_t>(run - at);
    if (run < block_end) {
      const unsigned char c = static_cast<unsigned char>(*run);
      if (kByteClass[c] == kFieldEnd) return c;
      in.next += static_cast<std::size_t>(SkipAll<'\t', kCtrlZ>(run, block_end) - run);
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

platform::Renamed Files::RenameOpenFile(std::int16_t number, std::string_view name,
                                        std::string_view new_name) {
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
