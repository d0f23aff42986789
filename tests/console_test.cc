// truvo's console lines as a sysop sees them in a real terminal (tmux, 80 by 25).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "testing/board.h"
#include "testing/pseudo_terminal.h"
#include "testing/run_process.h"
#include "testing/system_log.h"
#include "testing/tmux.h"

namespace {

using namespace truvo::testing;

// The shell's words that run a command with a /dev/log of the test's own (`log` in `dir`,
// the real /dev mounted on `scratch` there).
std::string PrivateLog(const TempDir& dir, const std::string& scratch) {
  return "'" + std::string(TRUVO_WITH_PRIVATE_LOG_BINARY) + "' '" + dir / "log" + "' '" +
         dir / scratch + "'";
}
std::string PrivateTruvo(const TempDir& dir) {
  return PrivateLog(dir, "dev") + " '" + TRUVO_BINARY + "'";
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    MakeDirectory(log_dir / "dev");
    MakeDirectory(log_dir / "tmux-dev");
  }
  // A script line that runs truvo on the board with only the environment it needs.
  // `locale` is the LANG it runs under: the terminal's character set.
  std::string TruvoCommand(const Board&, const std::string& redirect = "",
                           const std::string& locale = "C.UTF-8") const {
    return "cd '" + board.dir / "cwd" + "' && env -i 'LANG=" + locale +
           "' 'PROBOARD=C:\\PB' 'DOSDRIVE_C=" + board.dir.path() + "' " + PrivateTruvo(log_dir) +
           redirect;
  }
  Board board;
  TempDir log_dir;
  LogSocket log{log_dir / "log"};
  // The terminal's own helpers (utempter) log too: to the same socket.
  Tmux tmux{PrivateLog(log_dir, "tmux-dev") + " /usr/bin/env"};
};

TEST_F(ConsoleTest, TheUntrappedReportStandsOnItsOwnLine) {
  MakeDirectory(board.ErrorLog());  // truvo.err cannot be opened: error 75 in the handler
  // The terminal's settings must be as before once truvo has asked for the cursor.
  tmux.Run(
      "saved=$(stty -g)\nprintf 'before'\n" + TruvoCommand(board) +
      "\nprintf '<END>\\n'\n"
      "if [ \"$(stty -g)\" = \"$saved\" ]; then echo SETTINGS-KEPT; else echo SETTINGS-LOST; fi");
  auto rows = tmux.ScreenWhen("SETTINGS-");
  EXPECT_EQ(rows[0], "before");
  const std::string head = "Error 75 at pgm-ctr: ", tail = "<END>";
  ASSERT_TRUE(rows[1].starts_with(head) && rows[1].ends_with(tail)) << rows[1];
  const std::string location =
      rows[1].substr(head.size(), rows[1].size() - head.size() - tail.size());
  EXPECT_FALSE(location.empty() || location[0] == '0') << rows[1];
  EXPECT_EQ(location.find_first_not_of("0123456789"), std::string::npos) << rows[1];
  EXPECT_EQ(rows[2], "SETTINGS-KEPT");
}

TEST_F(ConsoleTest, ProcessingLinesWrapAsOnTheTextScreen) {
  const std::string long_path = "C:\\PB\\JAM\\" + std::string(59, 'L');  // 69 bytes
  const std::string full_path = "C:\\PB\\JAM\\" + std::string(70, 'F');  // 80 bytes
  board.Areas({
      AreaRecord(kJamArea, "C:\\PB\\JAM\\FIDO", "FIDO"),
      AreaRecord(kJamArea, long_path, "LONG"),
      AreaRecord(kJamArea, full_path, "FULL"),
      AreaRecord(kJamArea, "C:\\\x1b[2J\a\r\nX", "CTRL"),
  });
  board.Toss("FIDO\r\nLONG\r\nFULL\r\nCTRL\r\n");
  // The shell leaves the cursor in column 75, so the first text starts on the next row.
  // Standard output and error go to files: the console lines must not.
  tmux.Run("printf '%74s' ''\n" + TruvoCommand(board, " >out.txt 2>err.txt") + "\nprintf '<END>'");
  auto screen = tmux.ScreenWhen("<END>");
  EXPECT_EQ(screen[0], "");
  std::vector<std::string> rows(screen.begin() + 1, screen.end());
  EXPECT_EQ(rows[0], "Processing: C:\\PB\\JAM\\FIDO");
  EXPECT_EQ(rows[1], "Processing:");
  EXPECT_EQ(rows[2], long_path);
  EXPECT_EQ(rows[3], "Processing:");
  EXPECT_EQ(rows[4], full_path);
  EXPECT_EQ(rows[5], "");  // the path ended in column 80
  EXPECT_EQ(rows[6], "Processing: C:\\←[2J•♪◙X");
  EXPECT_EQ(rows[7], "<END>");
  EXPECT_EQ(ReadFile(board.dir / "cwd/out.txt"), "");
  EXPECT_EQ(ReadFile(board.dir / "cwd/err.txt"), "");
}

// In the C locale the terminal takes ASCII only: a glyph it has not is "?", one cell.
TEST_F(ConsoleTest, AnAsciiLocaleGetsOneCellPerByteAndNoControl) {
  board.Areas({AreaRecord(kJamArea,
                          "C:\\\x1b[2J\a\x82\xbe\x9b"
                          "2JX",
                          "CTRL")});
  board.Toss("CTRL\r\n");
  tmux.Run(TruvoCommand(board, "", "C") + "\nprintf '<END>'");
  auto rows = tmux.ScreenWhen("<END>");
  EXPECT_EQ(rows[0], "Processing: C:\\?[2J????2JX");
  EXPECT_EQ(rows[1], "<END>");
}

// Text typed while truvo starts belongs to the shell: truvo must not read it away.
TEST_F(ConsoleTest, TypedAheadTextReachesTheShellAfterTheRun) {
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\FIDO", "FIDO")});
  board.Toss("FIDO\r\n");
  tmux.Run("sleep 1\n" + TruvoCommand(board) + "\nread -r typed\necho \"GOT:$typed\"");
  usleep(300 * 1000);
  tmux.Type("hello\n");
  auto rows = tmux.ScreenWhen("GOT:");
  std::string screen;
  for (const auto& row : rows) screen += row + "|";
  EXPECT_NE(screen.find("Processing: C:\\PB\\JAM\\FIDO"), std::string::npos) << screen;
  EXPECT_NE(screen.find("GOT:hello|"), std::string::npos) << screen;
}

// truvo on a terminal of its own, a pseudo-terminal that this test holds the other end of.
ProcessResult TruvoOnTerminal(const Board& board, const PseudoTerminal& terminal) {
  std::vector<std::string> env = board.Environment();
  env.push_back("LANG=C.UTF-8");
  StartedProcess run =
      StartProcess(TRUVO_BINARY, {}, env, board.dir / "cwd", {.terminal = terminal.device()});
  return WaitProcess(run, 30'000);
}

// What truvo sends the terminal: the question where the cursor stands only while nothing
// typed waits in its input, since the answer would come behind the typed text, and the
// typed text stays for the shell.
TEST(TypedAhead, NoCursorQueryIsSentWhileTypedTextWaits) {
  struct Case {
    const char* typed;
    bool asked;
  } cases[] = {
      {"", true},
      {"hello\r", false},
      {"ls -l\rcd\r", false},
      {"hel", false},  // Enter not pressed yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\FIDO", "FIDO")});
    board.Toss("FIDO\r\n");
    PseudoTerminal terminal;
    terminal.Type(c.typed);
    ProcessResult r = TruvoOnTerminal(board, terminal);
    EXPECT_EQ(r.exit_code, 0);
    const std::string sent = terminal.Sent();
    EXPECT_EQ(sent.find("\x1b[6n") != std::string::npos, c.asked) << ::testing::PrintToString(sent);
    EXPECT_NE(sent.find("Processing: C:\\PB\\JAM\\FIDO\r"), std::string::npos)
        << ::testing::PrintToString(sent);
    // The typed text shows once, as it was typed, and stays for the shell.
    std::string typed = c.typed;
    if (!typed.empty()) {
      EXPECT_EQ(sent.find(typed), std::string::npos) << ::testing::PrintToString(sent);
    }
    std::replace(typed.begin(), typed.end(), '\r', '\n');
    EXPECT_EQ(terminal.Input(), typed);
    EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
  }
}

// A terminal that nobody reads (its buffer full) must not hold the run up: truvo drops the
// console and finishes the files.
TEST(StalledTerminal, TheRunFinishesWithCompleteFiles) {
  Board board;
  std::vector<std::string> areas;
  std::string toss, jam;
  for (int i = 0; i < 2000; ++i) {
    const std::string path = "C:\\PB\\JAM\\" + std::string(60, 'P') + std::to_string(i);
    areas.push_back(AreaRecord(kJamArea, path, "T" + std::to_string(i)));
    toss += "T" + std::to_string(i) + "\r\n";
    jam += path + "\r\n";
  }
  board.Areas(areas);
  board.Toss(toss);
  PseudoTerminal terminal;  // nobody ever reads what it shows
  ProcessResult r = TruvoOnTerminal(board, terminal);
  ASSERT_EQ(r.signal, 0) << "truvo was held up by a terminal nobody reads";
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFile(board.Jam()), jam);
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
  EXPECT_TRUE(r.system_log.empty());
}

TEST_F(ConsoleTest, NotSetClearsTheScreenAndShowsTheMessageAtTheTop) {
  tmux.Run("echo one; echo two; echo three\ncd '" + board.dir / "cwd" + "' && env -i " +
           PrivateTruvo(log_dir) + "\nprintf '<END>'");
  auto rows = tmux.ScreenWhen("<END>");
  EXPECT_EQ(rows[0], "Environment variable 'PROBOARD' not set!");
  EXPECT_EQ(rows[1], "<END>");
  EXPECT_EQ(ReadFile(board.ErrorLog()).size(), 62u);
  const std::vector<std::string> messages = log.TakeRaw();
  EXPECT_EQ(
      std::count_if(messages.begin(), messages.end(),
                    [](const std::string& m) { return m.find(" truvo[") != std::string::npos; }),
      1);
}

}  // namespace
