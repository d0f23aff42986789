#pragma once

#include <string_view>

namespace truvo::platform {

// The UTF-8 text of the glyph the DOS text screen shows for a byte under code page 437
// (the control bytes' pictures too; 0 and 255 as a blank), for a host's console.
std::string_view Cp437Glyph(unsigned char byte);

}  // namespace truvo::platform
