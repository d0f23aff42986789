// A board program's part in the Windows end-to-end tests (tests/windows/run.sh):
//
//   win_writer append share|noshare FILE TEXT1 TEXT2 READY UNTIL
//     opens FILE to append, sharing delete or not (as the C runtime's fopen does not),
//     appends TEXT1 and a line end, creates READY, waits until UNTIL: "renamed" (FILE has
//     been renamed away by truvo's hand-over) or the path of a file that appears; then
//     appends TEXT2 and a line end through the same handle and closes it.
//   win_writer lock LOCKFILE READY RELEASE
//     holds the board's lock as a run holds it until RELEASE appears.
// Waits are bounded (20 s); exit 0 when everything happened, 1 otherwise.
#include <windows.h>

#include <string>

namespace {

constexpr int kPolls = 2000;
constexpr DWORD kPollMs = 10;

bool There(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool Append(HANDLE file, std::string line) {
  line += "\r\n";
  DWORD written = 0;
  return WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
}

bool Touch(const wchar_t* path) {
  HANDLE made = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  return made != INVALID_HANDLE_VALUE && CloseHandle(made);
}

// Until `path` is there (or, with `gone`, is not), for 20 s at the most.
bool WaitFor(const wchar_t* path, bool gone) {
  for (int poll = 0; poll < kPolls; ++poll) {
    if (There(path) != gone) return true;
    Sleep(kPollMs);
  }
  return false;
}

int AppendAround(wchar_t** argv) {
  const bool shares_delete = std::wstring(argv[2]) == L"share";
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (shares_delete ? FILE_SHARE_DELETE : 0);
  HANDLE file = CreateFileW(argv[3], FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  auto bytes = [](const wchar_t* text) { return std::string(text, text + wcslen(text)); };
  if (!Append(file, bytes(argv[4])) || !Touch(argv[6])) return 1;
  const bool renamed = std::wstring(argv[7]) == L"renamed";
  if (!WaitFor(renamed ? argv[3] : argv[7], renamed)) return 1;
  return Append(file, bytes(argv[5])) && CloseHandle(file) ? 0 : 1;
}

int HoldLock(wchar_t** argv) {
  HANDLE lock = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
  // The byte a run locks (platform/win/win_host_wait.cc).
  OVERLAPPED at{};
  at.Offset = 0;
  if (lock == INVALID_HANDLE_VALUE ||
      !LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) ||
      !Touch(argv[3])) {
    return 1;
  }
  return WaitFor(argv[4], false) && CloseHandle(lock) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"append" && argc == 8) return AppendAround(argv);
  if (mode == L"lock" && argc == 5) return HoldLock(argv);
  return 2;
}
