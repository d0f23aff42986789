#include <algorithm>
#include <optional>

#include "fileio/files.h"
#include "platform/dos/names.h"
#include "platform/dos/run_error.h"

namespace truvo::fileio {
namespace {

constexpr std::size_t kMaxOpenName = 255;
constexpr int kMaxBlock = 32722;

platform::Access AccessFor(FileMode mode) {
  switch (mode) {
    case FileMode::kOutput:
      return platform::Access::kWrite;
    case FileMode::kAppend:
      return platform::Access::kReadWrite;
    default:
      return platform::Access::kRead;
  }
}

// The board's own files are only ever read: a missing one reads as empty and is not made,
// so that a wrong home directory cannot leave a bogus config.pro behind.
platform::IfMissing IfMissingFor(FileMode mode, bool only_if_present) {
  if (mode == FileMode::kRecord || only_if_present) return platform::IfMissing::kAbsent;
  return mode == FileMode::kInput ? platform::IfMissing::kFail : platform::IfMissing::kCreate;
}

}  // namespace

HandleGuard::~HandleGuard() {
  if (handle_ == platform::kNoHandle) return;
  try {
    host_.Close(handle_);
  } catch (const RunError&) {
  }
}

bool Files::IsOpen(std::int16_t number) const {
  return std::any_of(table_.begin(), table_.end(),
                     [number](const FileEntry& e) { return e.number == number; });
}

std::string Files::LastFileName() const {
  if (last_by_number_) {
    for (const auto& entry : table_) {
      if (entry.number == last_number_) return entry.name;
    }
  }
  return last_name_;
}

FileEntry& Files::FindInTable(std::int16_t number) {
  for (auto& entry : table_) {
    if (entry.number == number) return *(found_ = &entry);
  }
  Raise(ErrorNumber::kBadFileNumber);
}

void Files::OpenFile(std::int16_t number, std::string_view name, FileMode mode, int block_length) {
  OpenEntry(number, name, mode, block_length, false);
}

bool Files::OpenIfPresent(std::int16_t number, std::string_view name, FileMode mode,
                          int block_length) {
  return OpenEntry(number, name, mode, block_length, true);
}

bool Files::OpenEntry(std::int16_t number, std::string_view name, FileMode mode, int block_length,
                      bool only_if_present) {
  last_name_ = name;
  last_by_number_ = false;
  CheckOpenRequest(number, name, mode, block_length);
  FileEntry entry = NewEntry(number, name, mode, block_length);
  entry.handle = host_.Open(entry.name, AccessFor(mode), IfMissingFor(mode, only_if_present));
  if (entry.handle == platform::kNoHandle) {
    if (mode != FileMode::kRecord) return false;
    entry.record.absent = true;
    table_.push_front(std::move(entry));
    return true;
  }
  // On a failure the number stays free; a file created on the way stays on disk.
  HandleGuard guard(host_, entry.handle);
  StartMode(entry);
  table_.push_front(std::move(entry));
  guard.Release();
  return true;
}

void Files::CheckOpenRequest(std::int16_t number, std::string_view name, FileMode mode,
                             int block_length) const {
  // A name longer than opening keeps is a bad name: cut, it would name another file.
  if (name.empty() || name.size() > kMaxOpenName || platform::HasWildcard(name)) {
    Raise(ErrorNumber::kBadFileName);
  }
  // Text output has no block length of its own.
  if (mode == FileMode::kOutput || mode == FileMode::kAppend) block_length = 1;
  if (block_length < 1) Raise(ErrorNumber::kArgumentOutOfRange);
  if (IsOpen(number)) Raise(ErrorNumber::kFileAlreadyOpen);
  if (block_length > kMaxBlock) Raise(ErrorNumber::kTextTooLong);
}

FileEntry Files::NewEntry(std::int16_t number, std::string_view name, FileMode mode,
                          int block_length) {
  FileEntry entry;
  entry.number = number;
  // DOS upper-cases the name here; the host looks every component up without regard to
  // case, so the caller's spelling is kept and only names a file that gets created.
  entry.name = name;
  entry.mode = mode;
  if (mode == FileMode::kRecord) entry.record.record_length = block_length;
  // Input is read in blocks much larger than the block length asked for; what another
  // program appends is still seen, each time a block is used up.
  if (mode == FileMode::kInput) entry.input.buffer.resize(kBlockBytes);
  if (mode == FileMode::kOutput || mode == FileMode::kAppend)
    entry.output.pending.reserve(kWriteBytes);
  return entry;
}

void Files::StartMode(FileEntry& entry) {
  switch (entry.mode) {
    case FileMode::kOutput:
      host_.Cut(entry.handle);
      break;
    case FileMode::kAppend:
      // The host opens no other device than one where the run log goes (every other board
      // file is a regular file); a run log is appended to, which a device cannot take.
      if (host_.IsCharDevice(entry.handle)) Raise(ErrorNumber::kBadFileMode);
      FindAppendPosition(entry);
      break;
    case FileMode::kInput:
      Fill(entry, 0);
      break;
    case FileMode::kRecord:
      break;
  }
}

void Files::CloseFile(std::int16_t number) {
  auto it = std::find_if(table_.begin(), table_.end(),
                         [number](const FileEntry& e) { return e.number == number; });
  if (it == table_.end()) return;
  FileEntry entry = std::move(*it);
  table_.erase(it);
  found_ = nullptr;
  // A close that fails is about this file, whatever the operation before it was about.
  last_name_ = entry.name;
  last_by_number_ = false;
  if (entry.record.absent) return;
  HandleGuard guard(host_, entry.handle);
  // A line never ended is written now: no byte written is lost.
  WriteOut(entry, entry.output.pending.size());
  if (entry.mode == FileMode::kOutput) host_.Cut(entry.handle);
  host_.Close(guard.Release());
}

void Files::CloseAll() {
  // Every file is closed, so that what each has gathered is written; the first failure is
  // the one raised.
  std::optional<RunError> first;
  while (!table_.empty()) {
    try {
      CloseFile(table_.front().number);
    } catch (const RunError& error) {
      if (!first) first = error;
    }
  }
  if (first) throw *first;
}

}  // namespace truvo::fileio
