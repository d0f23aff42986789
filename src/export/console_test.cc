/*
 * Plays short scripts of console calls against a fake terminal and compares the rows shown and the
 * final cursor position. The cases lie on both sides of each wrapping decision: a text that just
 * fits, one that fits only on a fresh row, and one longer than any row.
 */
#include "export/console.h"

#include <gtest/gtest.h>

#include "testing/test_host.h"

namespace truvo {
namespace {

using testing::FakeTerminal;
using testing::TestHost;

// What the screen shows after a sequence of console calls: each text is written, "\n"
// ends the line, "\f" clears the screen.
struct ScreenCase {
  std::string name;
  int start_column, width, height;
  // The first call has to be a text that is not empty: a clear or line end before it would set the
  // column to 1, and the terminal would never be asked for its start column.
  std::vector<std::string> calls;
  // Written without trailing spaces, so "Processing: " is expected as "Processing:".
  std::vector<std::string> rows;  // from row 1; the rest are blank
  int row, column;                // the cursor afterwards
};

TEST(Console, ShowsWhatTheTextScreenWould) {
  const std::string p68(68, 'p'), p69(69, 'p'), p80(80, 'p'), p81(81, 'p');
  // "Processing: " takes 12 columns, so a path starts in column 13 and 68 bytes reach column 80
  // exactly. With 69 the last would land in column 81, so the path moves to the next row whole; 81
  // bytes fit on no row and are split 68 and 13.
  const std::vector<ScreenCase> cases = {
      {"a text that does not fit what is left of the row starts on the next",
       75,
       80,
       25,
       {std::string(10, 'x')},
       {"", std::string(10, 'x')},
       2,
       11},
      {"a text longer than a row starts at the cursor and goes on in column 1",
       75,
       80,
       25,
       {std::string(90, 'y')},
       {std::string(74, ' ') + std::string(6, 'y'), std::string(80, 'y'), std::string(4, 'y')},
       3,
       5},
      {"a text that just fits moves the cursor on at once",
       75,
       80,
       25,
       {"123456"},
       {std::string(74, ' ') + "123456"},
       2,
       1},
      {"a line ending in the last column leaves an empty row",
       1,
       80,
       25,
       {"Processing: ", p68, "\n", "next", "\n"},
       {"Processing: " + p68, "", "next"},
       4,
       1},
      {"a base path of 69 bytes starts on the next row",
       1,
       80,
       25,
       {"Processing: ", p69, "\n"},
       {"Processing:", p69},
       3,
       1},
      {"so does one of 80 bytes",
       1,
       80,
       25,
       {"Processing: ", p80, "\n"},
       {"Processing:", p80, ""},
       4,
       1},
      {"one longer than a row runs on from the cursor",
       1,
       80,
       25,
       {"Processing: ", p81, "\n"},
       {"Processing: " + p81.substr(0, 68), p81.substr(68)},
       3,
       1},
      {"the bottom row scrolls one row per line end",
       1,
       20,
       3,
       {"one", "\n", "two", "\n", "three", "\n", "four", "\n"},
       {"three", "four", ""},
       3,
       1},
      {"the start column counts from where the cursor stood",
       40,
       80,
       25,
       {"a", "b", ""},
       {std::string(39, ' ') + "ab"},
       1,
       42},
      {"clear starts at the top", 40, 80, 25, {"a", "\f", "top"}, {"top"}, 1, 4},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host and console for each case, since a console keeps the column and the terminal it
    // was given.
    TestHost host({}, std::make_unique<FakeTerminal>(c.width, c.height, c.start_column));
    Console console(host);
    for (const std::string& call : c.calls) {
      if (call == "\n") {
        console.ConsoleEndLine();
      } else if (call == "\f") {
        console.ConsoleClear();
      } else {
        console.ConsoleWrite(call);
      }
    }
    FakeTerminal& tty = *host.screen();
    // Goes over the full height, so that stray text below the expected rows fails too.
    for (int r = 1; r <= c.height; ++r) {
      const std::size_t i = static_cast<std::size_t>(r - 1);
      EXPECT_EQ(tty.Row(r), i < c.rows.size() ? c.rows[i] : "") << "row " << r;
    }
    EXPECT_EQ(tty.row(), c.row);
    EXPECT_EQ(tty.column(), c.column);
    // The terminal is asked where the cursor is once, at the first text.
    EXPECT_EQ(tty.start_column_asks(), 1);
  }
}

}  // namespace
}  // namespace truvo
