#include "export/console.h"

#include <gtest/gtest.h>

#include "testing/test_host.h"

namespace truvo {
namespace {

using testing::FakeTerminal;
using testing::TestHost;

struct Screen {
  explicit Screen(int start_column = 1, int width = 80, int height = 25)
      : host({}, std::make_unique<FakeTerminal>(width, height, start_column)) {}
  FakeTerminal& tty() { return *host.screen(); }
  TestHost host;
  Console console{host};
};

TEST(Console, WrapsAsTheTextScreenDoes) {
  // A short text that does not fit in what is left of the row starts on the next one.
  {
    Screen s(75);
    s.console.ConsoleWrite(std::string(10, 'x'));
    EXPECT_EQ(s.tty().Row(1), "");
    EXPECT_EQ(s.tty().Row(2), std::string(10, 'x'));
    EXPECT_EQ(s.tty().column(), 11);
  }
  // A text longer than a row starts at the cursor and goes on in column 1.
  {
    Screen s(75);
    s.console.ConsoleWrite(std::string(90, 'y'));
    EXPECT_EQ(s.tty().Row(1), std::string(74, ' ') + std::string(6, 'y'));
    EXPECT_EQ(s.tty().Row(2), std::string(80, 'y'));
    EXPECT_EQ(s.tty().Row(3), std::string(4, 'y'));
  }
  // A text that just fits is written where it is.
  {
    Screen s(75);
    s.console.ConsoleWrite("123456");
    EXPECT_EQ(s.tty().Row(1), std::string(74, ' ') + "123456");
    EXPECT_EQ(s.tty().row(), 2);  // the last column moved the cursor on at once
    EXPECT_EQ(s.tty().column(), 1);
  }
}

TEST(Console, ALineEndingInTheLastColumnLeavesAnEmptyRow) {
  Screen s;
  s.console.ConsoleWrite("Processing: ");
  s.console.ConsoleWrite(std::string(68, 'p'));  // ends exactly in column 80
  s.console.ConsoleEndLine();
  s.console.ConsoleWrite("next");
  s.console.ConsoleEndLine();
  EXPECT_EQ(s.tty().Row(1), "Processing: " + std::string(68, 'p'));
  EXPECT_EQ(s.tty().Row(2), "");
  EXPECT_EQ(s.tty().Row(3), "next");
}

TEST(Console, BasePathsOf69To80BytesStartOnTheNextRow) {
  for (std::size_t length : {68u, 69u, 80u, 81u}) {
    SCOPED_TRACE(length);
    Screen s;
    std::string path(length, 'j');
    s.console.ConsoleWrite("Processing: ");
    s.console.ConsoleWrite(path);
    s.console.ConsoleEndLine();
    if (length == 68u) {
      EXPECT_EQ(s.tty().Row(1), "Processing: " + path);
    } else if (length <= 80u) {
      EXPECT_EQ(s.tty().Row(1), "Processing:");
      EXPECT_EQ(s.tty().Row(2), path);
    } else {
      // Longer than a row: no pre-wrap, it runs on from column 13.
      EXPECT_EQ(s.tty().Row(1), "Processing: " + path.substr(0, 68));
      EXPECT_EQ(s.tty().Row(2), path.substr(68));
    }
  }
}

TEST(Console, TheBottomRowScrollsOneRowPerLineEnd) {
  Screen s(1, 20, 3);
  for (const char* text : {"one", "two", "three", "four"}) {
    s.console.ConsoleWrite(text);
    s.console.ConsoleEndLine();
  }
  EXPECT_EQ(s.tty().Row(1), "three");
  EXPECT_EQ(s.tty().Row(2), "four");
  EXPECT_EQ(s.tty().Row(3), "");
  EXPECT_EQ(s.tty().row(), 3);
}

TEST(Console, TheStartColumnIsAskedOnceAndClearStartsAtTheTop) {
  Screen s(40);
  s.console.ConsoleWrite("a");
  s.console.ConsoleWrite("b");
  EXPECT_EQ(s.tty().start_column_asks(), 1);
  EXPECT_EQ(s.tty().Row(1), std::string(39, ' ') + "ab");
  s.console.ConsoleClear();
  s.console.ConsoleWrite("top");
  EXPECT_EQ(s.tty().Row(1), "top");
  EXPECT_EQ(s.tty().start_column_asks(), 1);
  s.console.ConsoleWrite("");
  EXPECT_EQ(s.tty().column(), 4);
}

TEST(Console, WithoutATerminalEverythingIsDropped) {
  TestHost host;
  Console console(host);
  console.ConsoleClear();
  console.ConsoleWrite("nobody sees this");
  console.ConsoleEndLine();
  EXPECT_EQ(host.Console(), nullptr);
}

}  // namespace
}  // namespace truvo
