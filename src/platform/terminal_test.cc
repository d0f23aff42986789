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

}  // namespace
}  // namespace truvo::platform
