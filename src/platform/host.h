#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace truvo::platform {

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// kAppend writes only, each write at the end of the file as it is then.
enum class Access { kRead, kWrite, kReadWrite, kAppend };

// What an open does when the file does not exist: raise 53, create it empty, or give
// kNoHandle (an expected absence, such as a board file that reads as empty).
enum class IfMissing { kFail, kCreate, kAbsent };

// How much a system-log line matters: a run that failed, or one that found nothing to do.
enum class LogPriority { kInfo, kWarning, kError };

struct SystemLogLine {
  LogPriority priority;
  std::string text;
};

// Who held the board's lock when a run gave up waiting for it: the process the system
// names, or 0 when it names none.
struct LockHolder {
  long process = 0;
  // A read lock, which no run takes: a program that opened the lock file for reading
  // (before it had the mode a run gives it) holds the board until the file is removed.
  bool reader = false;
};
// Who holds the board's lock, as a report names them.
inline std::string HolderText(const LockHolder& holder) {
  std::string who = holder.process > 0 ? "process " + std::to_string(holder.process)
                    : holder.reader    ? std::string("a program")
                                       : std::string("another program");
  if (holder.reader)
    who += " that opened it only for reading (no run does: removing it frees the board)";
  return who;
}
// How long a run waits for the board's lock before it gives up.
inline constexpr int kLockWaitSeconds = 60;

// What a rename did: the file has the new name; the old name stood for another file by
// then; or for none (another program deleted it meanwhile), an answer, not a failure.
enum class Renamed { kRenamed, kOtherFile, kGone };

struct Date {
  int year;
  int month;
  int day;
};

// Everything the utility needs from the operating system, in DOS terms. Every failure is
// a thrown RunError carrying the DOS-classified error number. Names are DOS-style paths.
class Host {
 public:
  virtual ~Host() = default;

  // Opens an existing file, or as `if_missing` says: 53, created empty, or kNoHandle.
  // Never waits on a device or FIFO.
  virtual Handle Open(std::string_view name, Access access, IfMissing if_missing) = 0;
  virtual void Close(Handle handle) = 0;
  // Reads `size` bytes from `offset` on, fewer only at the end of the file, without moving
  // the current position.
  virtual std::size_t ReadAt(Handle handle, std::uint64_t offset, char* buffer,
                             std::size_t size) = 0;
  // Writes at the current position and returns how many bytes were stored: fewer than
  // given when the disk is full.
  virtual std::size_t Write(Handle handle, const char* data, std::size_t size) = 0;
  // Cuts the file at the current position (DOS: a write of zero bytes).
  virtual void Cut(Handle handle) = 0;
  virtual void Seek(Handle handle, std::uint64_t offset) = 0;
  virtual std::uint64_t Size(Handle handle) = 0;
  virtual bool IsCharDevice(Handle handle) = 0;
  // Deletes the named file. With `only_if_open_as` (not kNoHandle), the name is removed only
  // while it still names the file open under that handle; false when it names another file.
  virtual bool Delete(std::string_view name, Handle only_if_open_as) = 0;
  // Gives the file `name` the name `new_name` in the same directory, which must be free in
  // any letter case (else 75), and puts the directory on stable storage. Only while `name`
  // still names the file open under `only_if_open_as`: kOtherFile when it names another
  // file, and then that file keeps its name; kGone when it names none any more.
  virtual Renamed Rename(std::string_view name, std::string_view new_name,
                         Handle only_if_open_as) = 0;
  // Returns once no other process has the file open for writing (so that everything it
  // will ever hold is in it), true; false after about a second when one keeps it open.
  // True after a few milliseconds when the file system cannot tell.
  virtual bool WaitForWriters(Handle handle) = 0;
  // Puts what was written to the file on stable storage, and its name too when this run
  // created it.
  virtual void Sync(Handle handle) = 0;
  // Takes the board's lock for the rest of the host's life: an exclusive lock on the lock
  // file `name` (created empty when missing, never removed), which only a program that may
  // write that file can take or hold; a program that may only read the board keeps no run
  // waiting. (On Linux a write lock of the open file, on Windows LockFileEx on the same
  // file.) Waits for another holder up to about a minute, then gives up and returns that
  // holder; none once the lock is this host's.
  virtual std::optional<LockHolder> LockBoard(std::string_view name) = 0;

  // Makes the drive that `directory` names (if it names one) the current drive, the
  // drive of names that start with a separator and name none.
  virtual void ChangeDrive(std::string_view directory) = 0;

  // The absolute host path by which a program on the host opens the JAM base `name` (see
  // HostPathOf in platform/posix/host_path.h); nothing is opened or created.
  virtual std::string HostPath(std::string_view name) = 0;

  // One line to the system log; nothing when there is none.
  virtual void SystemLog(LogPriority priority, std::string_view line) = 0;

  // The environment entries exactly as the process received them, in order.
  virtual const std::vector<std::string>& Environment() = 0;
  virtual Date Today() = 0;
  // The console's terminal, or null when there is none (output is then dropped); the
  // same answer for the whole run.
  virtual Terminal* Console() = 0;
};

}  // namespace truvo::platform
