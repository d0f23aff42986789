/*
 * Models a file as three runs: kept_ untouched old bytes, then bytes_, then dropped_ bytes known
 * only by number. Write and Cut move the borders between the runs; LineEnds and ReadWritten answer
 * from the last two. Arguments are file offsets, so kept_ is subtracted to index bytes_.
 */
#include "check/file_content.h"

#include <algorithm>

namespace truvo::check {

std::uint64_t FileContent::LineEnds() const {
  return static_cast<std::uint64_t>(std::count(bytes_.begin(), bytes_.end(), '\n')) +
         dropped_line_ends_;
}

void FileContent::Write(std::uint64_t at, std::string_view data, const OldBytes& old) {
  // With limit_ 4 and nothing written, appending 8 bytes keeps 4 and counts 4; the next append
  // keeps none, as held bytes must not follow counted ones.
  if (at == Size() && WrittenSize() + data.size() > limit_) {
    // Past what is kept: counted only, never read back.
    const std::size_t keep =
        bytes_.size() < limit_ && dropped_ == 0 ? std::min(data.size(), limit_ - bytes_.size()) : 0;
    bytes_.append(data.substr(0, keep));
    dropped_ += data.size() - keep;
    dropped_line_ends_ +=
        static_cast<std::uint64_t>(std::count(data.begin() + keep, data.end(), '\n'));
    return;
  }
  if (dropped_ != 0) return;  // within what was only counted: the size stays what it was
  if (at < kept_) {
    // Old bytes written over: from here on the content is held whole.
    const std::size_t length = static_cast<std::size_t>(kept_ - at);
    bytes_.insert(0, old ? old(at, length) : std::string(length, '\0'));
    kept_ = at;
  }
  const std::size_t offset = static_cast<std::size_t>(at - kept_);
  // Zeros fill the gap before a write past the end: with kept_ 10, writing at 12 gives offset 2.
  if (offset > bytes_.size()) bytes_.resize(offset, '\0');
  bytes_.replace(offset, std::min(data.size(), bytes_.size() - offset), data);
}

void FileContent::Cut(std::uint64_t length) {
  if (length <= kept_) {
    kept_ = length;
    bytes_.clear();
  } else if (length - kept_ <= bytes_.size()) {
    bytes_.resize(static_cast<std::size_t>(length - kept_));
  } else {
    // Only the counted run shrinks: with kept_ 10, 4 bytes held and 4 counted, a cut to 15 leaves
    // 1 counted.
    dropped_ = std::min(dropped_, length - kept_ - bytes_.size());
    return;
  }
  dropped_ = dropped_line_ends_ = 0;
}

std::optional<std::size_t> FileContent::ReadWritten(std::uint64_t at, char* buffer,
                                                    std::size_t size) const {
  const std::uint64_t from = at - kept_;
  if (from >= bytes_.size()) {
    if (dropped_ != 0) return std::nullopt;
    return 0;
  }
  const std::size_t more = std::min<std::size_t>(size, bytes_.size() - from);
  std::copy_n(bytes_.data() + from, more, buffer);
  return more;
}

}  // namespace truvo::check
