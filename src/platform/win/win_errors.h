#pragma once

#include <cstdint>

// Win32 failures as the DOS conditions the run's error numbers come from.
namespace truvo::platform {

// The DOS condition a Win32 error code stands for: 1 to 33 are the DOS codes themselves
// (Win32 kept them), except 14, which Win32 made "out of memory"; the rest as below.
int DosCodeForWin32(std::uint32_t error);

// Whether a Win32 error says the disk has no room (a short write, error 61).
bool IsNoRoomWin32(std::uint32_t error);

// Raises the error number of `error` (a GetLastError() value).
[[noreturn]] void RaiseWin32(std::uint32_t error, std::uint32_t line = __builtin_LINE());

// Raises the error number of GetLastError().
[[noreturn]] void RaiseLastError(std::uint32_t line = __builtin_LINE());

}  // namespace truvo::platform
