/*
 * Checks the export directory read from config.pro files written to a temporary directory: whole
 * records, short and overlong files, and no file at all. Where a file was written, file 1 must be
 * closed afterwards, whether the read succeeded or raised.
 */
#include "export/configuration.h"

#include <gtest/gtest.h>

#include "testing/board_records.h"
#include "testing/error_of.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

class ConfigurationTest : public ::testing::Test {
 protected:
  std::string Read() { return ReadConfiguration(files, dir.path() + "/"); }
  TempDir dir;
  TestHost host;
  // Built from `host`, so it has to be declared after it.
  fileio::Files files{host};
};

TEST_F(ConfigurationTest, TheExportDirectoryIsThePathBeforeTheFirstNul) {
  using std::string;
  struct Case {
    string config;
    string directory;
  } cases[] = {
      {testing::ConfigRecord("C:\\PB\\JAM"), "C:\\PB\\JAM\\"},
      {testing::ConfigRecord("C:\\PB\\JAM\\"), "C:\\PB\\JAM\\"},
      {testing::ConfigRecord(""), "\\"},
      {testing::ConfigRecord("D:"), "D:\\"},
      {testing::ConfigRecord(string("C:\\X\0junk", 9)), "C:\\X\\"},
      {testing::ConfigRecord(" c:\\Out "), " c:\\Out \\"},
      {testing::ConfigRecord("C:/PB/"), "C:/PB/\\"},
      {testing::ConfigRecord(string(60, 'p')), string(60, 'p') + "\\"},
      {"", "\\"},
      {string(239, 'x'), "\\"},                         // shorter than 240 bytes
      {string(239, 'x') + "C:\\SHORT", "C:\\SHORT\\"},  // the field lies partly in the file
      {testing::ConfigRecord("C:\\PB") + "more records", "C:\\PB\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    WriteFile(dir / "config.pro", c.config);
    EXPECT_EQ(Read(), c.directory);
    EXPECT_FALSE(files.IsOpen(1));
  }
}

TEST_F(ConfigurationTest, AFieldWithoutNulRaises5AfterClosing) {
  // 61 bytes fill the field and leave no room for a NUL; the 60-byte path in the cases above is
  // the longest that can be read.
  WriteFile(dir / "config.pro", testing::ConfigRecord(std::string(61, 'p')));
  EXPECT_EQ(ErrorOf([&] { Read(); }), 5);
  EXPECT_FALSE(files.IsOpen(1));
}

TEST_F(ConfigurationTest, AMissingFileReadsAsZerosAndIsNotCreated) {
  // With zeros for a record the field starts with a NUL, so the path is empty and only the added
  // backslash remains.
  EXPECT_EQ(Read(), "\\");
  EXPECT_FALSE(Exists(dir / "config.pro"));
  // A missing directory, unlike a missing file, raises 76 instead of reading as zeros.
  EXPECT_EQ(ErrorOf([&] { ReadConfiguration(files, dir.path() + "/NODIR\\"); }), 76);
  EXPECT_FALSE(Exists(dir / "NODIR"));
}

}  // namespace
}  // namespace truvo
