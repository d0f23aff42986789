#include "platform/terminal.h"

#include <gtest/gtest.h>

namespace truvo::platform {
namespace {

TEST(Cp437Glyph, ShowsEveryByteAsAPrintableGlyph) {
  struct Case {
    unsigned char byte;
    const char* glyph;
  } cases[] = {
      {0, " "},   {1, "☺"},   {7, "•"},   {9, "○"},   {10, "◙"},    {13, "♪"},  {26, "→"},
      {27, "←"},  {31, "▼"},  {32, " "},  {'A', "A"}, {'\\', "\\"}, {127, "⌂"}, {128, "Ç"},
      {154, "Ü"}, {176, "░"}, {205, "═"}, {224, "α"}, {254, "■"},   {255, " "},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int(c.byte);
  // No glyph holds a control byte, so no text can steer the terminal.
  for (int b = 0; b < 256; ++b) {
    std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(b));
    ASSERT_FALSE(glyph.empty()) << b;
    for (unsigned char g : glyph) EXPECT_FALSE(g < 32 || g == 127) << b;
  }
}

TEST(FindCursorReply, TakesTheWholeAnswerAndLeavesEverythingElse) {
  struct Case {
    std::string input;
    int column;
    std::string rest;
  } cases[] = {
      {"\x1b[7;13R", 13, ""},
      {"ab\x1b[12;1Rcd", 1, "abcd"},     // typed before and after the answer
      {"\x1b[7;13", 0, "\x1b[7;13"},     // not whole yet
      {"\x1b[A\x1b[3;4R", 4, "\x1b[A"},  // an arrow key first
      {"\x1b[;4R", 0, "\x1b[;4R"},       // no row
      {"", 0, ""},
      {"x\x1b[2;80R\x1b[2;5R", 80, "x\x1b[2;5R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    CursorReply reply = FindCursorReply(c.input);
    EXPECT_EQ(reply.column, c.column);
    EXPECT_EQ(reply.rest, c.rest);
  }
}

// On a terminal in another character set each byte is still one cell, shown as that set's
// own character for the glyph or as "?", and never as a control of that set (in an 8-bit
// set, 0x80 to 0x9F are controls too: 0x9B starts a control sequence).
TEST(GlyphTable, FollowsTheTerminalsCharacterSet) {
  struct Case {
    const char* codeset;
    unsigned char byte;
    const char* shown;
  } cases[] = {
      {"UTF-8", 0x82, "é"},          {"UTF-8", 0x01, "☺"},         {"UTF-8", 'A', "A"},
      {"ISO-8859-1", 0x82, "\xe9"},  {"ISO-8859-1", 0x9a, "\xdc"}, {"ISO-8859-1", 0x01, "?"},
      {"ISO-8859-1", 0xb0, "?"},     {"ISO-8859-1", 'A', "A"},     {"ISO-8859-1", 0x00, " "},
      {"ANSI_X3.4-1968", 0x82, "?"}, {"ANSI_X3.4-1968", '~', "~"}, {"ANSI_X3.4-1968", 0x7f, "?"},
      {"KOI8-R", 0xb0, "?"},  // KOI8-R has it at 0x90, a control byte of 8-bit sets
      {"ISO-8859-1", 0x9c, "\xa3"},  {"NO-SUCH-SET", 'A', "A"},    {"NO-SUCH-SET", 0x82, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + std::to_string(c.byte));
    EXPECT_EQ(GlyphTable(c.codeset)[c.byte], c.shown);
  }
  for (const char* codeset : {"ISO-8859-1", "ANSI_X3.4-1968", "CP1252", "KOI8-R", "ISO-8859-15"}) {
    SCOPED_TRACE(codeset);
    auto table = GlyphTable(codeset);
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(table[b].size(), 1u) << b;
      const unsigned char shown = static_cast<unsigned char>(table[b][0]);
      EXPECT_TRUE(shown >= 0x20 && shown != 0x7f && (shown < 0x80 || shown >= 0xa0)) << b;
    }
  }
}

}  // namespace
}  // namespace truvo::platform
