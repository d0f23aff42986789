#pragma once

#include <string>
#include <string_view>

namespace truvo::platform {

// A byte shown as it is: printable ASCII, from the blank to "~".
constexpr bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Bytes as a reader sees them safely: printable ASCII as it is, every other byte (control
// bytes, DEL, bytes above 0x7E) as \xNN, so that no byte from a board file can end a line
// or drive a terminal.
std::string Printable(std::string_view bytes);

}  // namespace truvo::platform
