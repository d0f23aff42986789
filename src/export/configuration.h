#pragma once

#include <string>
#include <string_view>

#include "fileio/files.h"

namespace truvo {

// The bytes of `text` before its first NUL; a text with no NUL raises 5.
std::string CutAtNul(std::string_view text);

// The directory of echomail.jam, from record 1 of config.pro; ends in a backslash.
std::string ReadConfiguration(fileio::Files& files, std::string_view home_directory);

}  // namespace truvo
