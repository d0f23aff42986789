// truvo's command line: -h, --help or --version as the one argument answers and runs nothing;
// every other argument list is ignored, as it always was, and the run goes ahead.
#include <gtest/gtest.h>

#include "testing/board.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;

// Asked for help or the version, truvo answers on standard output and does nothing else:
// no board file read or written, no truvo.err where it is run, no system-log line, on a
// board with mail waiting and where no board is known alike.
TEST(CommandLine, HelpAndVersionAloneAnswerAndChangeNothing) {
  struct Case {
    const char* arg;
    const char* starts;  // what the answer starts with
  } cases[] = {{"--help", "Usage: truvo\n"},
               {"-h", "Usage: truvo\n"},
               {"--version", "truvo " TRUVO_VERSION_TEXT "\n"}};
  for (const Case& c : cases) {
    for (const bool with_board : {true, false}) {
      SCOPED_TRACE(std::string(c.arg) + (with_board ? ", a board with mail" : ", no board"));
      Board board;
      board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
      board.Toss("ONE\r\n");
      const std::vector<std::string> env =
          with_board ? board.Environment() : std::vector<std::string>{"PATH=/usr/bin:/bin"};
      const auto before = Snapshot(board.dir.path());
      const ProcessResult r = RunProcess(TRUVO_BINARY, {c.arg}, env, board.dir / "cwd");
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(r.out.starts_with(c.starts)) << r.out;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(r.system_log.empty());
      EXPECT_EQ(Snapshot(board.dir.path()), before);
    }
  }
}

TEST(CommandLine, TheHelpNamesTheSettingsAndThePages) {
  TempDir dir;
  const ProcessResult r = RunProcess(TRUVO_BINARY, {"--help"}, {}, dir.path());
  for (const char* word :
       {"PROBOARD", "DOSDRIVE_X", "TRUVO_PATHS", "TRUVO_EXIT", "truvo(1)", "truvo-check(1)"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
  EXPECT_TRUE(r.out.ends_with("\n"));
}

// Any other list, whatever it holds, is a run like one with no arguments: the tags are
// exported, echotoss.log goes, nothing is printed.
TEST(CommandLine, EveryOtherArgumentListIsIgnoredAndTheRunGoesAhead) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"--help", "--version"},
      {"--version", "x"},
      {"x", "--help"},
      {"-h", "x"},
      {"-H"},
      {"-V"},
      {"--HELP"},
      {"help"},
      {"--help="},
      {"--vers"},
      {""},
      {"/args", "ignored"},
  };
  for (const auto& args : lists) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    const ProcessResult r = RunProcess(TRUVO_BINARY, args, board.Environment(), board.dir / "cwd");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\ONE\r\n");
    EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
  }
}

// Help that cannot be written is not reported as given.
TEST(CommandLine, HelpThatCannotBeWrittenExitsOne) {
  TempDir dir;
  const ProcessResult r = RunProcess(
      "/bin/sh", {"-c", std::string(TRUVO_BINARY) + " --help >/dev/full"}, {}, dir.path());
  EXPECT_EQ(r.exit_code, 1) << r.err;
}

}  // namespace
