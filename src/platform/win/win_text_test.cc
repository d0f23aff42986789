#include "platform/win/win_text.h"

#include <gtest/gtest.h>

#include "platform/win/win_errors.h"
#include "testing/error_of.h"

namespace truvo::platform {
namespace {

TEST(WinNames, BytesBecomeAsciiOrTheirCodePage437Character) {
  struct Row {
    unsigned char byte;
    wchar_t name;
  };
  const Row rows[] = {{'A', L'A'},    {'~', L'~'},    {0x7F, 0x7F},   {0x80, 0x00C7},
                      {0x81, 0x00FC}, {0x82, 0x00E9}, {0x9B, 0x00A2}, {0xE1, 0x00DF},
                      {0xB0, 0x2591}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (const Row& row : rows) {
    const std::string byte(1, static_cast<char>(row.byte));
    EXPECT_EQ(WideName(byte), std::wstring(1, row.name)) << int{row.byte};
    EXPECT_EQ(BoardBytes(std::wstring(1, row.name)), byte) << int{row.byte};
  }
}

TEST(WinNames, EveryByteComesBackAndACharacterWithoutOneSpellsNoBoardName) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(BoardBytes(WideName(all)), all);
  EXPECT_EQ(BoardBytes(L"EURO\u20AC"), std::nullopt);
  EXPECT_EQ(BoardBytesShown(L"EURO\u20AC\u00E9"), "EURO?\x82");
}

TEST(WinConsoleGlyphs, ControlBytesShowTheirPicturesNeverAControl) {
  EXPECT_EQ(GlyphOf(0x00), L' ');
  EXPECT_EQ(GlyphOf(0x01), 0x263A);
  EXPECT_EQ(GlyphOf(0x0A), 0x25D9);
  EXPECT_EQ(GlyphOf(0x1B), 0x2190);
  EXPECT_EQ(GlyphOf(0x7F), 0x2302);
  EXPECT_EQ(GlyphOf(0xFF), L' ');
  for (int b = 0; b < 256; ++b) EXPECT_GE(GlyphOf(static_cast<unsigned char>(b)), 0x20) << b;
}

TEST(WinErrors, Win32CodesRaiseTheErrorNumbersOfTheirDosConditions) {
  struct Row {
    std::uint32_t win32;
    int number;
  };
  const Row rows[] = {
      {2, 53},     // file not found
      {3, 76},     // path not found
      {4, 67},     // too many open files
      {5, 75},     // access denied
      {8, 7},      // not enough memory
      {14, 7},     // out of memory (DOS had no 14)
      {15, 68},    // invalid drive
      {17, 74},    // not the same device
      {19, 70},    // write protected
      {21, 71},    // not ready
      {32, 70},    // sharing violation
      {33, 70},    // lock violation
      {39, 61},    // handle disk full
      {112, 61},   // disk full
      {80, 75},    // file exists
      {183, 75},   // already exists
      {123, 76},   // invalid name
      {206, 76},   // name too long
      {267, 76},   // a file where a directory should be
      {1117, 57},  // device I/O error
      {87, 75},    // invalid parameter: no DOS condition
  };
  for (const Row& row : rows) {
    EXPECT_EQ(testing::ErrorOf([&] { RaiseWin32(row.win32); }), row.number) << row.win32;
  }
}

}  // namespace
}  // namespace truvo::platform
