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
      {"1:X", 0, "1:X"},  // a drive is a letter
      // Past the drive a ":" is part of a name: the base C:\JAM\A:B is the files A:B.*.
      {"C:\\JAM\\A:B", 'C', "A:B"},
      {"C:A:B", 'C', "A:B"},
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

TEST(UpperCase, MapsOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("az AZ 09 {}`@ \x84\x94\x81\x82\xa4\x86\x87"),
            "AZ AZ 09 {}`@ \x84\x94\x81\x82\xa4\x86\x87");
}

}  // namespace
}  // namespace truvo::platform
