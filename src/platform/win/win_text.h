#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace truvo::platform {

// Board bytes and Windows' UTF-16 names, by one rule whatever code page the process has:
// bytes up to 0x7F as the ASCII characters they are, bytes from 0x80 on as the character
// code page 437 shows for them (0xFF a no-break space), as DOSBox-X names a DOS
// program's files on a Windows disk under its default code page.
std::wstring WideName(std::string_view bytes);

// The bytes a Windows name stands for under the same rule; none when a character has no
// byte (such a name cannot be one that a board file spells).
std::optional<std::string> BoardBytes(std::wstring_view name);

// BoardBytes, with "?" for a character that has no byte (for text that is only shown).
std::string BoardBytesShown(std::wstring_view name);

// The character a screen cell shows for a byte: its code-page-437 glyph (the control
// bytes' pictures too), 0 and 255 as a blank.
wchar_t GlyphOf(unsigned char byte);

}  // namespace truvo::platform
