#include "platform/dos/printable.h"

namespace truvo::platform {

std::string Printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (IsPrintableAscii(c)) {
      shown += static_cast<char>(c);
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    }
  }
  return shown;
}

}  // namespace truvo::platform
