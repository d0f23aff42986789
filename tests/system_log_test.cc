// The line a run leaves in the system log, as a log daemon receives it: every run of a
// built binary gets a /dev/log of its own (RunProcess), a socket of the test's.
#include <gtest/gtest.h>
#include <syslog.h>

#include <functional>

#include "testing/board.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;

// ... and a run that read past a field longer than any echo tag, a warning.
TEST(SystemLog, AFailedRunLogsAnErrorNothingTossedANoteASuccessNothing) {
  struct Case {
    std::string what;
    std::function<void(Board&)> arrange;
    std::vector<LoggedLine> lines;
  };
  const std::vector<Case> cases = {
      {"a toss exported", [](Board& b) { b.Toss("ONE\r\n"); }, {}},
      {"nothing tossed",
       [](Board&) {},
       {{LOG_INFO, "nothing tossed: echotoss.log not found, home directory C:\\PB\\"}}},
      {"no export directory",
       [](Board& b) {
         b.Toss("ONE\r\n");
         WriteFile(b.Pb("config.pro"), ConfigRecord("C:\\PB\\GONE"));
       },
       {{LOG_ERR,
         "error 76 (path not found), file C:\\PB\\GONE\\echomail.jam, home directory C:\\PB\\"}}},
      {"a field longer than any echo tag",
       [](Board& b) { b.Toss("ONE\r\n" + std::string(100000, 'X') + "\r\nONE\r\n"); },
       {{LOG_WARNING,
         "a field of 100000 bytes on line 2 read past: longer than any echo tag (61 bytes), "
         "matching no area; file C:\\PB\\echotoss.log, home directory C:\\PB\\"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    c.arrange(board);
    const ProcessResult r = RunProcess(TRUVO_BINARY, {}, board.Environment(), board.dir / "cwd");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.system_log, c.lines);
  }
}

// What the socket receives is syslog's own message: facility user, ident truvo.
TEST(SystemLog, TheMessageCarriesFacilityUserAndIdentTruvo) {
  Board board;
  TempDir scratch;
  LogSocket log(scratch / "log");
  MakeDirectory(scratch / "dev");
  const ProcessResult r =
      RunProcess(TRUVO_WITH_PRIVATE_LOG_BINARY, {log.path(), scratch / "dev", TRUVO_BINARY},
                 board.Environment(), board.dir / "cwd");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> messages = log.TakeRaw();
  ASSERT_EQ(messages.size(), 1u);
  // "<PRI>date time truvo[pid]: text": user (8) + info (6).
  EXPECT_TRUE(messages[0].starts_with("<14>")) << messages[0];
  EXPECT_NE(messages[0].find(" truvo["), std::string::npos) << messages[0];
}

}  // namespace
