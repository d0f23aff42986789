#include "platform/dos/resolution.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_codes.h"
#include "platform/dos/run_error.h"
#include "testing/error_of.h"

namespace truvo::platform {
namespace {

using testing::ErrorOf;

// Where a name starts: a drive's directory from DOSDRIVE_X, the current drive's root for
// a name that starts with a separator, the host's root only with the board on no drive.
TEST(NameResolution, WhereANameStarts) {
  const std::vector<std::string> env = {"DOSDRIVE_C=/srv/c", "DOSDRIVE_D=/srv/d", "DOSDRIVE_E="};
  const EnvLookup lookup = LookupIn(env);
  struct Case {
    const char* name;
    char current_drive;
    StartsAt at;
    const char* drive_directory;
    bool on_drive;
    const char* rest;
  } cases[] = {
      {"C:\\PB\\X", 0, StartsAt::kDriveRoot, "/srv/c", true, "\\PB\\X"},
      {"d:X", 'C', StartsAt::kDriveRoot, "/srv/d", true, "X"},
      {"\\PB", 'D', StartsAt::kDriveRoot, "/srv/d", true, "\\PB"},
      {"/PB", 0, StartsAt::kHostRoot, "", false, "/PB"},
      {"PB\\X", 'C', StartsAt::kCurrentDirectory, "", true, "PB\\X"},
      {"PB\\X", 0, StartsAt::kCurrentDirectory, "", false, "PB\\X"},
      {"1:X", 0, StartsAt::kCurrentDirectory, "", false, "1:X"},  // a drive is a letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NameStart start = StartOf(c.name, lookup, c.current_drive);
    EXPECT_EQ(start.at, c.at);
    EXPECT_EQ(start.drive_directory, c.drive_directory);
    EXPECT_EQ(start.on_drive, c.on_drive);
    EXPECT_EQ(start.rest, c.rest);
    EXPECT_EQ(OnDrive(c.name, c.current_drive), c.on_drive);
    EXPECT_EQ(StartDrive(c.name, c.current_drive) != 0, c.at == StartsAt::kDriveRoot);
  }
  // A drive no variable maps, or an empty one: 68, on its own or as the current drive.
  EXPECT_EQ(ErrorOf([&] { StartOf("F:\\X", lookup, 0); }), 68);
  EXPECT_EQ(ErrorOf([&] { StartOf("E:\\X", lookup, 0); }), 68);
  EXPECT_EQ(ErrorOf([&] { StartOf("\\X", lookup, 'F'); }), 68);
}

// ".." goes back one component of the name on a drive, and never above where it starts.
TEST(NameResolution, WhatEachComponentDoes) {
  EXPECT_EQ(StepOf(".", true, 0), Step::kStay);
  EXPECT_EQ(StepOf("..", true, 1), Step::kBack);
  EXPECT_EQ(StepOf("..", false, 0), Step::kParent);
  EXPECT_EQ(StepOf("...", true, 0), Step::kEnter);
  EXPECT_EQ(StepOf("PB", true, 0), Step::kEnter);
  EXPECT_EQ(ErrorOf([] { StepOf("..", true, 0); }), 76);
}

// Among names that differ only in letter case: the one spelled exactly so, else the first
// in byte order.
TEST(NameResolution, TheCaseVariantAComponentNames) {
  const std::vector<std::string> entries = {"echotoss.log", "EchoToss.Log", "ECHOTOSS.LOG",
                                            "other"};
  EXPECT_EQ(*CaseVariant("EchoToss.Log", entries), "EchoToss.Log");
  EXPECT_EQ(*CaseVariant("Echotoss.log", entries), "ECHOTOSS.LOG");
  EXPECT_EQ(CaseVariant("echotoss.lo", entries), nullptr);
  EXPECT_EQ(CaseVariant("x", {}), nullptr);
  // Only ASCII letters fold: a UTF-8 name matches only itself.
  EXPECT_EQ(CaseVariant("\xc3\xa4", {"\xc3\x84"}), nullptr);
}

}  // namespace
}  // namespace truvo::platform
