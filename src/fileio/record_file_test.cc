#include <gtest/gtest.h>

#include "fileio/files.h"
#include "testing/error_of.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo::fileio {
namespace {

using namespace truvo::testing;

class RecordFileTest : public ::testing::Test {
 protected:
  // A file whose byte i is 'A' + i % 26.
  void MakeFile(std::size_t length) {
    std::string bytes(length, 0);
    // 500 % 26 is 6, so record 2 starts with 'G', not 'A': a read from the neighbouring record
    // would show.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('A' + i % 26);
    content = bytes;
    WriteFile(dir / "rec", bytes);
    files.OpenFile(1, dir / "rec", FileMode::kRecord, 500);
  }
  std::string Record(std::uint32_t n, int size = 500) {
    // Filled with '?' so that zeros in the result must have been written by the read.
    std::string buffer(static_cast<std::size_t>(size), '?');
    files.ReadRecord(1, n, buffer.data(), size);
    return buffer;
  }

  TempDir dir;
  TestHost host;
  // Declared after the host it uses, so it is destroyed first.
  Files files{host};
  std::string content;
};

TEST_F(RecordFileTest, RecordsPastTheEndAreCompletedWithZeros) {
  MakeFile(1260);
  EXPECT_EQ(files.FileLength(1), 1260u);
  EXPECT_FALSE(files.AtEnd(1));
  struct Case {
    std::uint32_t n;
    std::string bytes;
    bool at_end;
  } cases[] = {
      {2, content.substr(500, 500), false},
      {3, content.substr(1000) + std::string(240, '\0'), true},
      {4, std::string(500, '\0'), true},
      {1, content.substr(0, 500), false},
  };
  // Record 1 comes last to show that a full read clears the end mark left by record 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(Record(c.n), c.bytes);
    EXPECT_EQ(files.AtEnd(1), c.at_end);
  }
  EXPECT_EQ(Record(2, 10), content.substr(500, 10));  // only the bytes asked for
}

// Records are read many at a time; each still comes out as the file holds it, across the
// edges of those blocks, and one beyond what the file held is read anew.
TEST_F(RecordFileTest, EveryRecordOfALongFileComesOutAsStored) {
  MakeFile(500 * 300 + 260);
  for (std::uint32_t n = 1; n <= 301; ++n) {
    SCOPED_TRACE(n);
    std::string expected = content.substr((n - 1) * 500, 500);
    expected.resize(500, '\0');
    ASSERT_EQ(Record(n), expected);
    EXPECT_EQ(files.AtEnd(1), n == 301);
  }
  EXPECT_EQ(Record(150), content.substr(149 * 500, 500));   // back again
  WriteFile(dir / "rec", content + std::string(240, 'z'));  // another program adds
  EXPECT_EQ(Record(301), content.substr(300 * 500) + std::string(240, 'z'));
  EXPECT_FALSE(files.AtEnd(1));
}

// Many whole records at a time, as the file holds them: up to the count asked for, no
// more than one block holds, none where the file ends inside the record.
TEST_F(RecordFileTest, RecordsComeManyAtATimeAsStored) {
  MakeFile(500 * 300 + 260);
  std::string seen;
  std::uint32_t n = 1;
  for (std::string_view records; !(records = files.RecordsView(1, n, 302 - n)).empty();) {
    ASSERT_EQ(records.size() % 500, 0u);
    ASSERT_LE(records.size(), kRecordBlockBytes);
    EXPECT_FALSE(files.AtEnd(1));
    seen += records;
    n += static_cast<std::uint32_t>(records.size() / 500);
  }
  EXPECT_EQ(n, 301u);
  EXPECT_EQ(seen, content.substr(0, 500 * 300));
  EXPECT_TRUE(files.AtEnd(1));
  EXPECT_EQ(files.RecordsView(1, 299, 1), content.substr(298 * 500, 500));  // as many as asked
  EXPECT_EQ(files.RecordsView(1, 302, 5), "");
  WriteFile(dir / "rec", content + std::string(240, 'z'));  // another program adds
  EXPECT_EQ(files.RecordsView(1, 301, 5), content.substr(300 * 500) + std::string(240, 'z'));
  EXPECT_EQ(ErrorOf([&] { files.RecordsView(1, 0, 1); }), 63);
  EXPECT_EQ(ErrorOf([&] { files.RecordsView(1, 8589935, 1); }), 63);  // n*L >= 2^32
  EXPECT_EQ(ErrorOf([&] { files.RecordsView(1, 1, 0); }), 5);
  EXPECT_EQ(ErrorOf([&] { files.RecordsView(9, 1, 1); }), 52);
  // No record past 2^32 bytes is given, however many are asked for.
  EXPECT_EQ(files.RecordsView(1, 8589934, 100), "");
}

TEST_F(RecordFileTest, BadRecordNumbersAndSizesAreRefused) {
  MakeFile(10);
  char buffer[501];
  EXPECT_EQ(ErrorOf([&] { files.ReadRecord(1, 0, buffer, 500); }), 63);
  EXPECT_EQ(ErrorOf([&] { files.ReadRecord(1, 8589935, buffer, 500); }), 63);  // n*L >= 2^32
  // 8589934 * 500 is 4294967000, just under 2^32: accepted, though far past the end of 10 bytes.
  EXPECT_EQ(ErrorOf([&] { files.ReadRecord(1, 8589934, buffer, 500); }), 0);
  EXPECT_EQ(ErrorOf([&] { files.ReadRecord(1, 1, buffer, 501); }), 59);
  EXPECT_EQ(ErrorOf([&] { files.ReadRecord(9, 1, buffer, 500); }), 52);
}

TEST_F(RecordFileTest, AMissingFileReadsAsZerosAndIsNotCreated) {
  files.OpenFile(1, dir / "new.pro", FileMode::kRecord, 2000);
  EXPECT_EQ(files.FileLength(1), 0u);
  std::string buffer(2000, '?');
  files.ReadRecord(1, 1, buffer.data(), 2000);
  EXPECT_EQ(buffer, std::string(2000, '\0'));
  EXPECT_TRUE(files.AtEnd(1));
  EXPECT_EQ(files.RecordsView(1, 1, 1), "");
  files.CloseFile(1);
  EXPECT_FALSE(Exists(dir / "new.pro"));
}

TEST_F(RecordFileTest, LengthFollowsTheFileAsOtherProgramsChangeIt) {
  MakeFile(1000);
  // Record 4 starts at byte 1500, so 250 of the new 1750 bytes fall in it.
  WriteFile(dir / "rec", std::string(1750, 'z'));
  EXPECT_EQ(files.FileLength(1), 1750u);
  EXPECT_EQ(Record(4), std::string(250, 'z') + std::string(250, '\0'));
}

TEST(FieldText, KeepsEveryByteOfTheField) {
  const char record[] = "xxABC\0\0\0yy";
  // The explicit 6 keeps the zeros; without it the expected string would stop at "ABC".
  EXPECT_EQ(FieldText(record, 2, 6), std::string("ABC\0\0\0", 6));
}

}  // namespace
}  // namespace truvo::fileio
