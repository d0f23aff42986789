#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace truvo::check {

// What a file written in a dry run would hold: the first Kept() bytes of its old content,
// then Bytes(), then Dropped() bytes that were only counted, so that a check of a huge
// toss log stays small. Once bytes are only counted, the content is no longer followed:
// a write within them changes nothing kept.
class FileContent {
 public:
  // Up to `length` bytes of the old content from `at`; fewer where it ends.
  using OldBytes = std::function<std::string(std::uint64_t at, std::size_t length)>;

  FileContent() = default;
  // A file holding `old_length` bytes, whose writes are kept up to `limit` bytes.
  FileContent(std::uint64_t old_length, std::size_t limit) : kept_(old_length), limit_(limit) {}

  std::uint64_t Kept() const { return kept_; }
  const std::string& Bytes() const { return bytes_; }
  bool Complete() const { return dropped_ == 0; }
  // What follows the kept old bytes, and the file's whole length.
  std::uint64_t WrittenSize() const { return bytes_.size() + dropped_; }
  std::uint64_t Size() const { return kept_ + WrittenSize(); }
  // Line ends after the kept old bytes.
  std::uint64_t LineEnds() const;

  // `data` written at offset `at`; old bytes written over are read through `old`.
  void Write(std::uint64_t at, std::string_view data, const OldBytes& old);
  // The file cut to `length` bytes.
  void Cut(std::uint64_t length);
  // Up to `size` bytes from offset `at` (past the kept old bytes) into `buffer`: how many,
  // or none when they were only counted.
  std::optional<std::size_t> ReadWritten(std::uint64_t at, char* buffer, std::size_t size) const;

 private:
  std::uint64_t kept_ = 0;
  std::size_t limit_ = 0;
  std::string bytes_;
  std::uint64_t dropped_ = 0;
  std::uint64_t dropped_line_ends_ = 0;
};

}  // namespace truvo::check
