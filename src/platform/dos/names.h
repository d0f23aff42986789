#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace truvo::platform {

// "\" or "/", as DOS takes either between the components of a name.
bool IsSeparator(char c);
// The position of the last separator in a DOS name, or npos.
std::size_t LastSeparator(std::string_view name);
// The parts of `text` between the bytes that `separator` accepts; empty parts left out.
std::vector<std::string_view> SplitAt(std::string_view text, bool (*separator)(char));
// a-z made A-Z; every other byte as it is (host names may be UTF-8).
char AsciiUpper(char c);
std::string UpperCase(std::string_view text);  // each byte by AsciiUpper
bool HasWildcard(std::string_view name);
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// The environment variable that names the host directory of drive `letter` ("DOSDRIVE_C").
std::string DriveVariable(char letter);

// The drive letter a DOS name starts with ("C:..."), upper case, or 0.
char DriveOf(std::string_view name);

// The position just after the directory part of a DOS name: its last "\" or "/", else its
// drive ("C:"); 0 when it has neither.
std::size_t DirectoryPartLength(std::string_view name);

// What follows the directory part of a DOS name: the name of the file itself.
std::string_view FileNamePart(std::string_view name);

}  // namespace truvo::platform
