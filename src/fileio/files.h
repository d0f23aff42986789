#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/run_error.h"
#include "platform/host.h"

namespace truvo::fileio {

enum class FileMode { kInput, kOutput, kAppend, kRecord };

inline constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};

enum class FieldTail : unsigned char { kNone, kLfOfCr, kAfterQuote };

// Input: one block, where it came from, and where reading is in it.
struct InputState {
  std::string buffer;
  std::uint64_t buffer_offset = 0;
  std::size_t valid = 0;
  std::size_t next = 0;
  bool field_ended = false;  // the last field stopped at a field end, not at the end of data
  // What the last field's end still takes when the data goes on after it: the LF of a CR
  // the data ended after, or, after a closing quote, the blanks and LFs it swallows and a
  // comma or line end.
  FieldTail tail = FieldTail::kNone;
  std::string field;  // the last field read for a view, where the block did not hold it
  // A field longer than this is read past: none of it is kept, its view is empty.
  std::size_t longest = kMaxText;
  // The last field: its length (all of it, when read past), the line it starts on, and
  // where it was asked for, to read it again (RewindField; noted where the end of the
  // data can cut a field off, off the common path).
  std::uint64_t field_length = 0;
  std::uint64_t field_line = 1;
  std::uint64_t asked_at = 0;
  std::uint64_t line_ends_asked = 0;
  FieldTail tail_asked = FieldTail::kNone;
  // Line ends read past outside quotes: a CR LF, a CR or an LF alone (and each LF a
  // closing quote swallows), as the reader ends a line.
  std::uint64_t line_ends = 0;
  // Reading ends here (StopAtPresentEnd), or at the end of the file.
  std::uint64_t end = kToTheEnd;
  int rereads = 0;             // times the file was found rewritten shorter and read anew
  bool stopped_short = false;  // ... too often: reading stopped before the data's end
};

// Output and append: the bytes not yet written, of which the first `whole` are whole
// lines, and the offset the next write goes to.
struct OutputState {
  std::string pending;
  std::size_t whole = 0;
  // Where each whole line of `pending` ends (each WriteLine, each EndLine): a write the
  // disk takes in part keeps the lines it stored.
  std::vector<std::size_t> ends;
  std::uint64_t write_at = 0;
  // Appending over a Ctrl-Z: the old bytes from it to the end, at `overwritten_at`, put
  // back by a cut-back that reaches them.
  std::uint64_t overwritten_at = 0;
  std::string overwritten;
};

// Record: a block of whole records and where it came from.
struct RecordState {
  int record_length = 0;  // the block length it was opened with
  std::unique_ptr<char[]> buffer;
  std::size_t size = 0;  // of the buffer
  std::uint64_t buffer_offset = 0;
  std::size_t valid = 0;
  bool at_end = false;
  bool absent = false;  // no such file: it reads as empty and is not created
};

// An open file: what every mode has, and the state of its own mode (the others' stay
// empty).
struct FileEntry {
  std::int16_t number = 0;
  std::string name;  // as the caller spelled it
  platform::Handle handle = platform::kNoHandle;
  FileMode mode = FileMode::kInput;
  InputState input;
  OutputState output;
  RecordState record;
};

// The table of open files, keyed by small file numbers, and the text and record
// operations on them.
//
// Input is read in large blocks at an offset; once a block is used up, the file is read
// again at the read position, so what another program appends meanwhile is seen. Output
// is gathered and written in whole lines, up to kWriteBytes with one system write, and
// whenever it must be on disk: at a sync and at close (where a line never ended is
// written too). A write the disk cannot take whole is cut back to the end of the last
// whole line it stored, with any old bytes it wrote over put back, so what is on disk is
// always whole lines, in program order, and a failed run changes no old byte.
class Files {
 public:
  explicit Files(platform::Host& host) : host_(host) {}
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  void OpenFile(std::int16_t number, std::string_view name, FileMode mode, int block_length);
  // OpenFile of a file that may be missing: false then, nothing opened, the number free.
  bool OpenIfPresent(std::int16_t number, std::string_view name, FileMode mode, int block_length);
  void CloseFile(std::int16_t number);
  void CloseAll();
  bool IsOpen(std::int16_t number) const;
  // The name of the file the latest operation was about (for reports), or "".
  std::string LastFileName() const;

  std::string ReadField(std::int16_t number);
  // ReadField's field, the same bytes, errors and read position, without a copy where the
  // block at hand holds it: a view good until the next operation on the file.
  std::string_view ReadFieldView(std::int16_t number);
  // Up to `most` fields from the read position that the block at hand holds whole, each
  // as ReadFieldView gives it: unquoted, not empty, no longer than the longest kept and
  // ended by a comma or a line end. Views of the block, all good until the next operation
  // on the file; none when the next field is not such a one.
  std::size_t ReadPlainFields(std::int16_t number, std::string_view* fields, std::size_t most);
  // Fields of the input file `number` longer than `longest` bytes (at most kMaxText, as
  // from opening) are read past: they cost no memory however long, and read as empty
  // with FieldReadPast true.
  void ReadPastLongerThan(std::int16_t number, std::size_t longest) {
    Input(number).input.longest = std::min(longest, kMaxText);
  }
  bool FieldReadPast(std::int16_t number) {
    const InputState& in = Input(number).input;
    return in.field_length > in.longest;
  }
  // The last field's length in bytes, whether read past or not, and the line it starts
  // on, from 1 (see InputState::line_ends).
  std::uint64_t FieldLength(std::int16_t number) { return Input(number).input.field_length; }
  std::uint64_t FieldLine(std::int16_t number) { return Input(number).input.field_line; }
  // Reads on past the empty fields that follow, as many as ReadField would give one by
  // one, and returns how many: each is a comma or a line end after blanks; it stops
  // before any other field, and before the end of the data.
  std::uint64_t ReadEmptyFields(std::int16_t number);
  bool AtEnd(std::int16_t number);
  void WriteText(std::int16_t number, std::string_view text);
  void EndLine(std::int16_t number);
  // The texts one after another and a line end, as WriteText of each, then EndLine, but
  // kept whole: a write the disk takes in part keeps all of them or none (so an entry of
  // several lines, given with its inner line ends, is one).
  void WriteLine(std::int16_t number, std::initializer_list<std::string_view> texts);

  // Puts what was written to the file on stable storage.
  void Sync(std::int16_t number);
  // Deletes the file named `name`, which is open for input under `number` and stays
  // readable through it. Raises 53 when the name is gone; false, and nothing deleted, when
  // the name now stands for another file.
  bool DeleteOpenFile(std::int16_t number, std::string_view name);
  // Gives the file named `name`, open for input under `number`, the name `new_name` in the
  // same directory (see Host::Rename): what the rename did.
  platform::Renamed RenameOpenFile(std::int16_t number, std::string_view name,
                                   std::string_view new_name);
  // Waits until no other program writes the input file `number` (see Host::WaitForWriters):
  // false when one still had it open as the wait ended.
  bool WaitForWriters(std::int16_t number);
  // The offset of the next unread byte of a file open for input, and a move back to an
  // earlier one.
  std::uint64_t ReadPosition(std::int16_t number) {
    const FileEntry& entry = Input(number);
    return entry.input.buffer_offset + entry.input.next;
  }
  // Back to where the last field was asked for, when the end of the data cut it off
  // (FieldEnded false), so that the next read gives it again.
  void RewindField(std::int16_t number);
  // Reading the input file `number` ends at the length it has now: what is added later is
  // left unread.
  void StopAtPresentEnd(std::int16_t number);
  // Whether reading stopped before the end of the data, the file having been rewritten
  // shorter more than kMaxRereads times: the rest is left for a later run.
  bool StoppedShort(std::int16_t number) { return Input(number).input.stopped_short; }
  // Whether the last field read was ended by a comma, a line end or a closing quote,
  // rather than by the end of the file (where a writer may not have finished it).
  bool FieldEnded(std::int16_t number) { return Input(number).input.field_ended; }
  void ReadRecord(std::int16_t number, std::uint32_t record, char* buffer, int size);
  // The same record without the copy: a view of the block that holds it, or of `spare`
  // (filled as ReadRecord fills its buffer) where the file ends inside it. Good until the
  // next operation on the file.
  std::string_view RecordView(std::int16_t number, std::uint32_t record, int size, char* spare);
  // Whole records from `record` on, as many as the block that holds it has, up to `count`:
  // a view of the block, good until the next operation on the file; empty where the file
  // holds no whole record there.
  std::string_view RecordsView(std::int16_t number, std::uint32_t record, std::uint32_t count);
  std::uint64_t FileLength(std::int16_t number);

 private:
  // The open file `number` (52 when none); the last one found is tried first, inline,
  // since a run works on one file for a while.
  FileEntry& Find(std::int16_t number) {
    last_number_ = number;
    last_by_number_ = true;
    if (found_ != nullptr && found_->number == number) return *found_;
    return FindInTable(number);
  }
  FileEntry& FindInTable(std::int16_t number);
  // OpenFile, or with `only_if_present` false for a missing file. Its steps: what makes
  // the request wrong (64, 5, 55, 15), the new entry, the open on the host (a record file
  // that is missing reads as empty), and what the mode does once the file is open.
  bool OpenEntry(std::int16_t number, std::string_view name, FileMode mode, int block_length,
                 bool only_if_present);
  void CheckOpenRequest(std::int16_t number, std::string_view name, FileMode mode,
                        int block_length) const;
  static FileEntry NewEntry(std::int16_t number, std::string_view name, FileMode mode,
                            int block_length);
  void StartMode(FileEntry& entry);
  void FindAppendPosition(FileEntry& entry);
  // Input reading: the block at the read position, fetched afresh.
  void Refresh(FileEntry& entry);
  // Reads the block that starts at `at` into the buffer.
  void Fill(FileEntry& entry, std::uint64_t at);
  int Peek(FileEntry& entry);  // the next byte, or -1 at the end of the file
  // Writes the first `size` bytes gathered with one system write; on any failure the file
  // is cut back and everything gathered is dropped.
  void WriteOut(FileEntry& entry, std::size_t size);
  // Room for `size` more bytes in what a file open for output gathers (54 for another
  // mode): the lines gathered go first when the text would take them past a write.
  void MakeRoom(FileEntry& entry, std::size_t size);
  // Ends the line gathered; the whole lines go out once they fill a write.
  void EndGatheredLine(FileEntry& entry);
  // After a write that stored only `stored` bytes: the file ends after the last whole line
  // among them, and what the write covered of the old bytes is back.
  void CutBack(FileEntry& entry, std::size_t stored);
  // The record file `number`, where `record` has a number (54, 63).
  FileEntry& RecordEntry(std::int16_t number, std::uint32_t record);
  // How many bytes from `offset` on the block holds, once it holds `want` of them where
  // the file has them.
  std::size_t HeldFrom(FileEntry& entry, std::uint64_t offset, std::size_t want);
  FileEntry& Input(std::int16_t number) {  // 54 unless open for input
    FileEntry& entry = Find(number);
    if (entry.mode != FileMode::kInput) Raise(ErrorNumber::kBadFileMode);
    return entry;
  }
  // Consumes the bytes no field starts with: what the last field's end still takes,
  // blanks, and Ctrl-Z, which is never data outside quotes. Returns the next byte, or -1
  // at the end of the file.
  int SkipBlanks(FileEntry& entry);
  // Consumes the bytes after a closing quote that belong to its field's end; the tail is
  // kept for the bytes added later where the data ends first. Returns the next byte.
  int FinishQuote(FileEntry& entry);
  // Consumes the comma or line end `c` that ended a field (nothing for any other byte).
  void EndField(FileEntry& entry, int c);
  // A quoted field from after its opening quote to its closing quote (consumed), into
  // `field`: true when the closing quote was found.
  bool ReadQuoted(FileEntry& entry, std::string& field);
  // AtEnd where the byte at hand does not answer it.
  bool AtEndLooking(FileEntry& entry);
  // An unquoted field from the read position (where a byte is at hand), over as many
  // blocks as it takes, into `field`: the byte that ended it, or -1 at the end of the data.
  int ReadUnquoted(FileEntry& entry, std::string& field);
  // The field from the read position into `field`, byte by byte where it must: what
  // defines a field.
  void ReadFieldInto(FileEntry& entry, std::string& field);

  platform::Host& host_;
  std::list<FileEntry> table_;  // most recently opened first
  // What the latest operation was about: a name being opened or deleted, or an open number.
  std::string last_name_;
  std::int16_t last_number_ = 0;
  bool last_by_number_ = false;
  FileEntry* found_ = nullptr;  // the entry Find gave last, while it is open
};

// Bytes offset .. offset + width - 1 of a record buffer, as stored: a view of the buffer,
// good while the buffer holds that record.
inline std::string_view FieldText(const char* buffer, int offset, int width) {
  return std::string_view(buffer + offset, static_cast<std::size_t>(width));
}

inline constexpr char kCtrlZ = 26;
// What ends every line a text file is written with.
inline constexpr std::string_view kLineEnd = "\r\n";
// The bytes an input block holds.
inline constexpr std::size_t kBlockBytes = 65536;
// How many times a file found rewritten shorter is read again from its start.
inline constexpr int kMaxRereads = 3;
// The bytes a block of records holds at most.
inline constexpr std::size_t kRecordBlockBytes = 65536;
// The most whole lines of output one write takes (a longer line goes alone).
inline constexpr std::size_t kWriteBytes = 65536;

// Inline: it is asked before every field. A byte at hand that no field skips is what the
// full look would find first.
inline bool Files::AtEnd(std::int16_t number) {
  FileEntry& entry = Find(number);
  const InputState& in = entry.input;
  if (entry.mode == FileMode::kInput && in.tail == FieldTail::kNone && in.next < in.valid &&
      in.buffer[in.next] != ' ' && in.buffer[in.next] != kCtrlZ) {
    return false;
  }
  return AtEndLooking(entry);
}

// A handle closed when this goes away unless released: on a path that is already failing,
// where the first failure is the one raised and the close's own is ignored.
class HandleGuard {
 public:
  HandleGuard(platform::Host& host, platform::Handle handle) : host_(host), handle_(handle) {}
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  ~HandleGuard();
  platform::Handle Release() { return std::exchange(handle_, platform::kNoHandle); }

 private:
  platform::Host& host_;
  platform::Handle handle_;
};

}  // namespace truvo::fileio
