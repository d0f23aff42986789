#pragma once

#include <dirent.h>

#include <utility>

namespace truvo::platform {

// The owner of an open descriptor or directory stream: closed (errors ignored) when it goes
// away, unless released. Where a close can fail in a way that matters, the code closes
// explicitly first.
template <typename T, T kNone, int (*kClose)(T)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T value) : value_(value) {}
  Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, kNone)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      Reset();
      value_ = std::exchange(other.value_, kNone);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { Reset(); }

  T get() const { return value_; }
  T release() { return std::exchange(value_, kNone); }
  bool valid() const { return value_ != kNone; }

 private:
  void Reset() {
    if (value_ != kNone) kClose(std::exchange(value_, kNone));
  }
  T value_ = kNone;
};

// Through the table of system calls, so that a test's faults reach them too.
int CloseDescriptor(int fd);
int CloseDirectoryStream(DIR* dir);

// An open descriptor (none: -1).
using Fd = Owned<int, -1, CloseDescriptor>;
// An open directory stream, which owns its descriptor.
using DirStream = Owned<DIR*, nullptr, CloseDirectoryStream>;

}  // namespace truvo::platform
