/*
 * Translates between board bytes and UTF-16 through two 256-entry tables, built once on first use
 * from the code page 437 glyphs. WideName and GlyphOf index a table by byte; BoardBytes and
 * BoardBytesShown go the other way by searching the name table. The two tables differ for control
 * bytes, 0x7F and 0xFF, where a name needs the character and the screen needs a picture or a
 * blank.
 */
#include "platform/win/win_text.h"

#include <array>

#include "platform/dos/code_page_437.h"

namespace truvo::platform {
namespace {

// The one UTF-16 unit of a glyph given as UTF-8 (every CP437 glyph is in the BMP).
wchar_t Decode(std::string_view utf8) {
  // The mask undoes sign extension: a char holding 0xE2 may widen to 0xFFFFFFE2.
  const auto b = [&](std::size_t i) { return static_cast<unsigned>(utf8[i]) & 0xFFu; };
  if (utf8.size() == 1) return static_cast<wchar_t>(b(0));
  if (utf8.size() == 2) return static_cast<wchar_t>(((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu));
  // E2 98 BA gives 0x2000 | 0x600 | 0x3A, which is 0x263A.
  return static_cast<wchar_t>(((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu));
}

struct Tables {
  std::array<wchar_t, 256> glyph{};
  std::array<wchar_t, 256> name{};
};

const Tables& TheTables() {
  static const Tables tables = [] {
    Tables t;
    for (int b = 0; b < 256; ++b) {
      t.glyph[b] = Decode(Cp437Glyph(static_cast<unsigned char>(b)));
      t.name[b] = b < 0x80 ? static_cast<wchar_t>(b) : t.glyph[b];
    }
    // The screen shows 0xFF as a blank; as a name's character it is the no-break space.
    t.name[0xFF] = L'\u00A0';
    return t;
  }();
  return tables;
}

std::optional<char> ByteOf(wchar_t c) {
  if (c < 0x80) return static_cast<char>(c);
  const auto& name = TheTables().name;
  for (int b = 0x80; b < 256; ++b) {
    if (name[b] == c) return static_cast<char>(b);
  }
  return std::nullopt;
}

}  // namespace

std::wstring WideName(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  // The unsigned loop variable matters: a negative char would index before the table.
  for (unsigned char c : bytes) wide += TheTables().name[c];
  return wide;
}

std::optional<std::string> BoardBytes(std::wstring_view name) {
  std::string bytes;
  bytes.reserve(name.size());
  for (wchar_t c : name) {
    std::optional<char> b = ByteOf(c);
    if (!b) return std::nullopt;
    bytes += *b;
  }
  return bytes;
}

std::string BoardBytesShown(std::wstring_view name) {
  std::string bytes;
  for (wchar_t c : name) bytes += ByteOf(c).value_or('?');
  return bytes;
}

wchar_t GlyphOf(unsigned char byte) { return TheTables().glyph[byte]; }

}  // namespace truvo::platform
