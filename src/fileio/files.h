#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace truvo::fileio {

enum class FileMode { kInput, kOutput, kAppend, kRecord };

struct FileEntry {
  std::int16_t number = 0;
  platform::Handle handle = -1;
  FileMode mode = FileMode::kInput;
  bool is_device = false;
  int block_length = 0;
  // Input: one block and where it came from.
  std::string buffer;
  std::uint64_t buffer_offset = 0;
  std::size_t valid = 0;
  std::size_t next = 0;
  // Record.
  bool at_end = false;
};

// The table of open files, keyed by small file numbers, and the text and record
// operations on them. Output is never buffered: each WriteText and EndLine is one write.
class Files {
 public:
  explicit Files(platform::Host& host) : host_(host) {}
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  void OpenFile(std::int16_t number, std::string_view name, FileMode mode, int block_length);
  void CloseFile(std::int16_t number);
  void CloseAll();
  bool IsOpen(std::int16_t number) const;

  std::string ReadField(std::int16_t number);
  bool AtEnd(std::int16_t number);
  void WriteText(std::int16_t number, std::string_view text);
  void EndLine(std::int16_t number);
  void DeleteFiles(std::string_view name);

  void ReadRecord(std::int16_t number, std::uint32_t record, char* buffer, int size);
  std::uint64_t FileLength(std::int16_t number);

 private:
  FileEntry& Find(std::int16_t number);
  void FindAppendPosition(FileEntry& entry);
  // Input reading: the block at the read position, fetched afresh.
  void Refresh(FileEntry& entry);
  int Peek(FileEntry& entry);  // the next byte, or -1 at the end of the file
  void Write(FileEntry& entry, std::string_view bytes);

  platform::Host& host_;
  std::list<FileEntry> table_;  // most recently opened first
};

// Bytes offset .. offset + width - 1 of a record buffer, as stored.
std::string FieldText(const char* buffer, int offset, int width);

inline constexpr char kCtrlZ = 26;

}  // namespace truvo::fileio
