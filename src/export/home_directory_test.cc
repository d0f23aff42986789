#include "export/home_directory.h"

#include <gtest/gtest.h>

#include <optional>

#include "export/run_driver.h"
#include "platform/dos/environment.h"
#include "testing/error_of.h"
#include "testing/system_log.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

const std::string kNotSetEntry =
    std::string(kTestBanner) + "Error: Environment variable not set!\r\n";

// The home directory found with these entries, or nullopt when it is not set.
std::optional<std::string> Find(const std::vector<std::string>& entries) {
  const std::optional<std::string_view> variable = HomeVariable(entries);
  if (!variable) return std::nullopt;
  return FindHomeDirectory(platform::EnvironmentValue(entries, *variable));
}

class HomeDirectoryTest : public ::testing::Test {
 protected:
  // A whole run with these entries, from column 20 of the screen.
  void Run(std::vector<std::string> entries) {
    TestHost host(std::move(entries), std::make_unique<FakeTerminal>(80, 25, 20));
    CapturedSystemLog log;
    RunTruvo(host);
    top_row = host.screen()->Row(1);
    second_row = host.screen()->Row(2) + host.screen()->Row(3);
    clears = host.screen()->clears();
    system_log = log.Texts();
  }

  TempDir dir;
  ScopedWorkingDirectory cwd{dir.path()};
  std::string top_row, second_row;
  int clears = 0;
  std::vector<std::string> system_log;
};

TEST_F(HomeDirectoryTest, WorkedExamples) {
  using V = std::vector<std::string>;
  const std::string three = "   ";
  struct Case {
    V entries;
    std::optional<std::string> home;
  } cases[] = {
      {V{"PROBOARD=C:\\PB"}, "C:\\PB\\"},
      {V{"PROBOARD=c:\\pb\\"}, "C:\\PB\\"},
      {V{"PROBOARD = C:\\PB"}, "C:\\PB\\"},
      {V{"PROBOARD=" + three + "D:\\BBS"}, "D:\\BBS\\"},
      {V{"PROBOARD=X=C:\\PB"}, "C:\\PB\\"},
      {V{"PROBOARD== =C:\\PB"}, "=C:\\PB\\"},
      {V{"PROBOARD=C:\\PB  "}, "C:\\PB  \\"},
      {V{"PROBOARD=" + three, "PB=E:\\PB"}, "\\"},
      {V{"PROBOARD==  "}, "\\"},
      {V{"PROBOARD=", "PB=E:\\PB"}, "E:\\PB\\"},
      {V{"PB=e:\\pb"}, "E:\\PB\\"},
      {V{"PROBOARDX=C:\\X", "PB=C:\\PB"}, "C:\\PB\\"},
      {V{"PROBOARD=C:/PB/"}, "C:/PB/\\"},
      {V{"PROBOARD=C:"}, "C:\\"},
      // Bytes above 127 keep their values (host names are UTF-8, not code page 437).
      {V{"PROBOARD=C:\\M\x81LLER"}, "C:\\M\x81LLER\\"},
      {V{"PROBOARD=C:\\MüLLER"}, "C:\\MüLLER\\"},
      {V{"PROBOARD=C:\\PB", "PROBOARD=D:\\OTHER"}, "C:\\PB\\"},
      {V{"PROBOARD=C:\\PB\\ "}, "C:\\PB\\ \\"},
      {V{"PROBOARD=\tC:\\PB"}, "\tC:\\PB\\"},
      {V{"PROBOARD"}, std::nullopt},  // a name with no "=" has no value
      {V{"PROBOARD", "PB=C:\\PB"}, "C:\\PB\\"},
      // ...and is still the first match: a later entry with a value is not used.
      {V{"PROBOARD", "PROBOARD=C:\\PB"}, std::nullopt},
      {V{"PROBOARD", "PROBOARD=C:\\PB", "PB=D:\\BBS"}, "D:\\BBS\\"},
      {V{"proboard=C:\\PB"}, std::nullopt},
      {V{"PBX=C:\\X"}, std::nullopt},
      {V{"PATH=/bin"}, std::nullopt},
      {V{}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.entries));
    EXPECT_EQ(Find(c.entries), c.home);
  }
}

TEST_F(HomeDirectoryTest, NotSetLeavesOneLineInTheSystemLog) {
  Run({"PATH=/bin"});
  EXPECT_EQ(system_log, std::vector<std::string>{"environment variable PROBOARD not set (nor PB)"});
}

TEST_F(HomeDirectoryTest, NotSetClearsTheScreenShowsOneLineAndLogsIt) {
  Run({"PBX=C:\\X"});
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(top_row, "Environment variable 'PROBOARD' not set!");
  EXPECT_EQ(second_row, "");
  EXPECT_EQ(ReadFile(dir / "truvo.err"), kNotSetEntry);
  EXPECT_EQ(ReadFile(dir / "truvo.err").size(), 62u);
  Run({});
  EXPECT_EQ(ReadFile(dir / "truvo.err"), std::string(kNotSetEntry) + kNotSetEntry);
}

// The entry cannot be written (a directory stands where truvo.err should be): the run
// ends silently, the message line being the only trace.
TEST_F(HomeDirectoryTest, NotSetWithAnErrorLogThatCannotBeOpenedEndsSilently) {
  MakeDirectory(dir / "truvo.err");
  Run({});
  EXPECT_EQ(top_row, "Environment variable 'PROBOARD' not set!");
  EXPECT_EQ(second_row, "");
  // One line per run: the failure to write the entry follows the one already logged.
  EXPECT_EQ(system_log, std::vector<std::string>{"environment variable PROBOARD not set (nor PB)"});
}

TEST_F(HomeDirectoryTest, ALongValueIsTooLongAText) {
  EXPECT_EQ(Find({"PROBOARD=" + std::string(32749, 'a')}), std::string(32749, 'A') + "\\");
  EXPECT_EQ(ErrorOf([] { Find({"PROBOARD=" + std::string(32750, 'a')}); }), 15);
  // A run ends on it silently: no entry, nothing on the screen.
  Run({"PROBOARD=" + std::string(32750, 'a')});
  EXPECT_FALSE(Exists(dir / "truvo.err"));
  EXPECT_EQ(top_row, "");
  EXPECT_EQ(second_row, "");
}

}  // namespace
}  // namespace truvo
