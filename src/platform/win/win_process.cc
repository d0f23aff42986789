/*
 * Gives the process its links to Windows: its environment, its standard streams, the event log and
 * the error mode. The functions do not call one another, and the only state kept between calls is
 * the event source that ReportToEventLog registers on first use. Failures to read or write come
 * back as an empty list, no value or false; a failed event report is dropped silently.
 */
#include "platform/win/win_process.h"

#include <windows.h>

#include <string>

namespace truvo::platform {

std::vector<std::wstring> WinProcessEnvironment() {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* at = block; *at != L'\0';) {
    std::wstring entry(at);
    // Steps over the entry and its terminator; an empty string ends the block, as in
    // "A=1\0B=2\0\0".
    at += entry.size() + 1;
    entries.push_back(std::move(entry));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

std::optional<std::string_view> WinEnvironmentValue(const wchar_t* name, char (&buffer)[64]) {
  wchar_t wide[64];
  const DWORD size = GetEnvironmentVariableW(name, wide, 64);
  // Zero covers a missing or an empty variable. A value that does not fit returns the size it
  // needs, so 63 characters is the longest accepted.
  if (size == 0 || size >= 64) return std::nullopt;
  for (DWORD i = 0; i < size; ++i) {
    if (wide[i] >= 0x80) return std::nullopt;  // no value the settings know
    buffer[i] = static_cast<char>(wide[i]);
  }
  // The view points into the caller's buffer and has no terminator.
  return std::string_view(buffer, size);
}

bool WriteAllTo(int stream, std::string_view bytes) {
  HANDLE out = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return bytes.empty();
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    // Stopping at zero bytes written keeps the loop from running forever.
    if (!WriteFile(out, bytes.data(), piece, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

void ReportToEventLog(LogPriority priority, std::wstring_view line) {
  // Registered once, for the process: a source the log does not know still records the
  // line, shown as the event's text.
  static const HANDLE source = RegisterEventSourceW(nullptr, L"truvo");
  if (source == nullptr) return;
  // Copied because ReportEventW needs a terminated string, which a view does not promise.
  const std::wstring text(line);
  const wchar_t* strings[] = {text.c_str()};
  const WORD type = priority == LogPriority::kInfo      ? EVENTLOG_INFORMATION_TYPE
                    : priority == LogPriority::kWarning ? EVENTLOG_WARNING_TYPE
                                                        : EVENTLOG_ERROR_TYPE;
  const DWORD event = priority == LogPriority::kInfo      ? 1
                      : priority == LogPriority::kWarning ? 3
                                                          : 2;
  ReportEventW(source, type, 0, event, nullptr, 1, 0, strings, nullptr);
}

void PrepareWinProcess() {
  // Failures then return to the calling code instead of halting an unattended run at a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

}  // namespace truvo::platform
