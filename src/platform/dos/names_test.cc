#include "platform/dos/names.h"

#include <gtest/gtest.h>

namespace truvo::platform {
namespace {

// How a DOS name falls apart: its drive, where its directory part ends, its file name.
TEST(DosNames, DriveDirectoryPartAndFileName) {
  struct Case {
    const char* name;
    char drive;
    const char* file;
  } cases[] = {
      {"C:\\PB\\ECHOTOSS.LOG", 'C', "ECHOTOSS.LOG"},
      {"c:ECHOTOSS.LOG", 'C', "ECHOTOSS.LOG"},
      {"\\PB/msgbase\\", 0, ""},
      {"PB/echomail.jam", 0, "echomail.jam"},
      {"1:X", 0, "X"},  // a drive is a letter
      {"plain", 0, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DriveOf(c.name), c.drive);
    EXPECT_EQ(FileNamePart(c.name), c.file);
  }
  EXPECT_EQ(SplitAt("\\PB\\\\msgbase/x", IsSeparator),
            (std::vector<std::string_view>{"PB", "msgbase", "x"}));
  EXPECT_TRUE(EqualIgnoringAsciiCase("EchoToss.Log", "ECHOTOSS.LOG"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xc3\xa4", "\xc3\x84"));  // only ASCII letters
  EXPECT_TRUE(HasWildcard("*.LOG"));
  EXPECT_FALSE(HasWildcard("ECHOTOSS.LOG"));
}

}  // namespace
}  // namespace truvo::platform
