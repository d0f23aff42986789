#include "platform/win/win_host.h"

#include <utility>

#include "platform/dos/dos_codes.h"
#include "platform/dos/names.h"
#include "platform/dos/printable.h"
#include "platform/dos/run_error.h"
#include "platform/win/win_errors.h"
#include "platform/win/win_text.h"

namespace truvo::platform {
namespace {

bool IsHeld(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A name Windows cannot give a file: a ":" would name a stream of another file, and
// the others and control bytes are refused by every Windows file system.
bool UnfitForWindows(std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != name.npos) {
      return true;
    }
  }
  return false;
}

DWORD AccessMask(Access access) {
  // Every handle may ask for the file's size.
  switch (access) {
    case Access::kRead:
      return GENERIC_READ;
    case Access::kWrite:
      return GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    case Access::kReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    case Access::kAppend:
      return FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  }
  return GENERIC_READ;
}

// CreateFileW, tried again while another program holds the file in a way that excludes
// this open (a DOS program's deny mode).
HANDLE OpenHeldBriefly(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
  for (int attempt = 1;; ++attempt) {
    HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE || !IsHeld(GetLastError()) || attempt == kHeldRetries) {
      return handle;
    }
    Sleep(kHeldPauseMs);
  }
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// A piece no larger than one call takes.
DWORD Piece(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

}  // namespace

WinHost::WinHost(std::vector<std::wstring> environment, TerminalOpener open_terminal,
                 SystemLogSink log)
    : names_(environment), open_terminal_(std::move(open_terminal)), log_(std::move(log)) {
  // Names as DOS's SET leaves them, in upper case: Windows keeps the case a sysop typed
  // ("set proboard=C:\PB"), and either way names the same variable.
  for (const std::wstring& entry : environment) {
    std::string bytes = BoardBytesShown(entry);
    const std::size_t equals = bytes.find('=', 1);
    for (std::size_t i = 0; i < equals && i < bytes.size(); ++i) bytes[i] = AsciiUpper(bytes[i]);
    environment_.push_back(std::move(bytes));
  }
}

WinHost::OpenFile& WinHost::Known(Handle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) RaiseDos(dos::kInvalidFunction);
  return it->second;
}

void WinHost::ChangeDrive(std::string_view directory) {
  if (char drive = DriveOf(directory)) names_.ChangeDrive(drive);
}

Handle WinHost::Open(std::string_view name, Access access, IfMissing if_missing) {
  for (int lookup = 1; lookup <= kLookups; ++lookup) {
    const WinWalked walked = names_.Walk(name);
    if (std::optional<Handle> opened = OpenWalked(name, walked, access, if_missing)) {
      return *opened;
    }
  }
  RaiseDos(dos::kAccessDenied);
}

std::optional<Handle> WinHost::OpenWalked(std::string_view name, const WinWalked& walked,
                                          Access access, IfMissing if_missing) {
  const bool there = walked.Exists();
  if (!there && if_missing == IfMissing::kAbsent) return kNoHandle;
  if (!there && if_missing == IfMissing::kFail) RaiseDos(dos::kFileNotFound);
  if (walked.end == WinWalked::End::kDirectory) RaiseDos(dos::kAccessDenied);
  if (!there && UnfitForWindows(FileNamePart(name))) Raise(ErrorNumber::kBadFileName);
  WinHandle handle(OpenHeldBriefly(walked.path, AccessMask(access),
                                   there ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    // Made or removed since the lookup: it is looked up again.
    if (error == ERROR_FILE_EXISTS || (error == ERROR_FILE_NOT_FOUND && there)) return std::nullopt;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      RaiseDos(dos::kPathNotFound);
    RaiseWin32(error);
  }
  OpenFile file;
  file.id = IdOf(handle.get());
  const DWORD type = GetFileType(handle.get());
  // A character device is let through only where the file layer appends, which refuses
  // it on its own terms (54) before any byte.
  file.device =
      type == FILE_TYPE_CHAR && (access == Access::kReadWrite || access == Access::kAppend);
  if (!file.device) {
    if (type != FILE_TYPE_DISK) RaiseBecause(ErrorNumber::kAccessError, "not a regular file");
    CheckKind(file.id);
  }
  file.path = walked.path;
  file.append = access == Access::kAppend;
  if (!there) file.created_dir = walked.dir;
  file.handle = std::move(handle);
  const Handle number = next_handle_++;
  open_[number] = std::move(file);
  return number;
}

void WinHost::Close(Handle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) RaiseDos(dos::kInvalidFunction);
  HANDLE h = it->second.handle.release();
  open_.erase(it);
  if (!CloseHandle(h)) RaiseLastError();
}

std::size_t WinHost::ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) {
  OpenFile& file = Known(handle);
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at = At(offset + done);
    DWORD got = 0;
    if (!ReadFile(file.handle.get(), buffer + done, Piece(size - done), &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      RaiseWin32(error);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::size_t WinHost::Write(Handle handle, const char* data, std::size_t size) {
  OpenFile& file = Known(handle);
  std::size_t done = 0;
  for (int held = 0; done < size;) {
    // An offset of all ones writes at the end of the file as it is then.
    OVERLAPPED at = file.append ? At(~std::uint64_t{0}) : At(file.position);
    DWORD put = 0;
    if (!WriteFile(file.handle.get(), data + done, Piece(size - done), &put, &at)) {
      const DWORD error = GetLastError();
      // No room is a short write, error 61; a range another program locked, a wait.
      if (IsNoRoomWin32(error)) break;
      if (error == ERROR_LOCK_VIOLATION && ++held < kHeldRetries) {
        Sleep(kHeldPauseMs);
        continue;
      }
      RaiseWin32(error);
    }
    if (put == 0) break;
    done += put;
    file.position += put;
  }
  return done;
}

void WinHost::Cut(Handle handle) {
  OpenFile& file = Known(handle);
  if (file.device) return;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(file.position);
  if (!SetFilePointerEx(file.handle.get(), at, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(file.handle.get())) {
    RaiseLastError();
  }
}

void WinHost::Seek(Handle handle, std::uint64_t offset) { Known(handle).position = offset; }

std::uint64_t WinHost::Size(Handle handle) {
  OpenFile& file = Known(handle);
  if (file.device) return 0;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.handle.get(), &size)) RaiseLastError();
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool WinHost::IsCharDevice(Handle handle) { return Known(handle).device; }

FileId WinHost::Examine(const std::wstring& path) {
  WinHandle look(OpenHeldBriefly(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, 0));
  if (!look.valid()) RaiseLastError();
  const FileId id = IdOf(look.get());
  CheckKind(id);
  return id;
}

bool WinHost::Delete(std::string_view name, Handle only_if_open_as) {
  const WinWalked walked = names_.Walk(name);
  if (!walked.Exists()) RaiseDos(dos::kFileNotFound);
  // The file is deleted through a handle of its own, so the file deleted is the one
  // checked, even should its name be given to another meanwhile.
  WinHandle doomed(OpenHeldBriefly(walked.path, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING, 0));
  if (!doomed.valid()) RaiseLastError();
  const FileId id = IdOf(doomed.get());
  CheckKind(id);
  if (only_if_open_as != kNoHandle && !SameFile(id, Known(only_if_open_as).id)) return false;
  // DOS refuses to delete a read-only file.
  if ((id.attributes & FILE_ATTRIBUTE_READONLY) != 0) RaiseDos(dos::kAccessDenied);
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(doomed.get(), FileDispositionInfo, &disposition,
                                  sizeof disposition)) {
    RaiseLastError();
  }
  return true;
}

Renamed WinHost::Rename(std::string_view name, std::string_view new_name, Handle only_if_open_as) {
  if (new_name.empty() || DirectoryPartLength(new_name) != 0 || UnfitForWindows(new_name)) {
    RaiseDos(dos::kInvalidFunction);
  }
  const WinWalked from = names_.Walk(name);
  if (!from.Exists()) return Renamed::kGone;
  const FileId id = Examine(from.path);
  if (only_if_open_as != kNoHandle && !SameFile(id, Known(only_if_open_as).id)) {
    return Renamed::kOtherFile;
  }
  // A file that could not be deleted is not taken over either: its tags would be stuck.
  if ((id.attributes & FILE_ATTRIBUTE_READONLY) != 0) RaiseDos(dos::kAccessDenied);
  // The new name is free only while no entry of the directory spells it, in any case.
  for (const ListedEntry& entry : ListDirectory(from.dir)) {
    const std::optional<std::string> bytes = BoardBytes(entry.name);
    if (bytes && EqualIgnoringAsciiCase(*bytes, new_name)) RaiseDos(dos::kAccessDenied);
  }
  const std::wstring to = from.dir + L"\\" + WideName(new_name);
  // Renaming an open file works only while every program that has it open shares delete;
  // a DOS program under DOSBox opens, appends and closes, so one that holds it is given a
  // moment, and then the file waits for the next run (70).
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.path.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) break;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) RaiseDos(dos::kAccessDenied);
    if (error == ERROR_FILE_NOT_FOUND) return Renamed::kGone;  // deleted since the look
    if (!IsHeld(error) || attempt == kHeldRetries) RaiseWin32(error);
    Sleep(kHeldPauseMs);
  }
  // What was moved is checked: another program may have put a new file under the old name
  // between the look and the move. That one goes back, if its name is still free.
  const bool ours = SameFile(Examine(to), id);
  if (!ours) MoveFileExW(to.c_str(), from.path.c_str(), MOVEFILE_WRITE_THROUGH);
  if (ours && only_if_open_as != kNoHandle) Known(only_if_open_as).path = to;
  FlushDirectory(from.dir);
  return ours ? Renamed::kRenamed : Renamed::kOtherFile;
}

void WinHost::Sync(Handle handle) {
  OpenFile& file = Known(handle);
  if (file.device) return;
  // A file that cannot be flushed (one open only to be read) has nothing to flush.
  if (!FlushFileBuffers(file.handle.get())) {
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_INVALID_FUNCTION) RaiseWin32(error);
  }
  if (!file.created_dir.empty()) {
    FlushDirectory(file.created_dir);
    file.created_dir.clear();
  }
}

void FlushDirectory(const std::wstring& dir) {
  WinHandle handle(CreateFileW(dir.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return;
  if (!FlushFileBuffers(handle.get())) {
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_INVALID_FUNCTION) RaiseWin32(error);
  }
}

// Printable only: bytes from the board's files can neither end the line nor forge another.
void WinHost::SystemLog(LogPriority priority, std::string_view line) {
  if (log_) log_(priority, WideName(Printable(line)));
}

Date WinHost::Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

Terminal* WinHost::Console() {
  if (!terminal_asked_) {
    terminal_asked_ = true;
    if (open_terminal_) terminal_ = open_terminal_();
  }
  return terminal_.get();
}

}  // namespace truvo::platform
