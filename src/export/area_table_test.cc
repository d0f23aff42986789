#include "export/area_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <random>

#include "testing/board_records.h"
#include "testing/error_of.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

TEST(AreaRecordCount, RoundsToTheNearestWithHalvesToEven) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0},
      {249, 0},
      {250, 0},
      {251, 1},
      {500, 1},
      {749, 1},
      {750, 2},
      {1000, 2},
      {1250, 2},
      {1251, 3},
      {1260, 3},
      {1750, 4},
      {16383749, 32767},
      {16383750, 32768},
      {32767749, 65535},
      {32767750, 65536},
  };
  for (auto [length, count] : cases) EXPECT_EQ(AreaRecordCount(length), count) << length;
}

TEST(StripTrailingNuls, DropsOnlyTheNulsAtTheEnd) {
  EXPECT_EQ(StripTrailingNuls(std::string("AB\0C\0\0", 6)), std::string("AB\0C", 4));
  EXPECT_EQ(StripTrailingNuls(std::string(5, '\0')), "");
  EXPECT_EQ(StripTrailingNuls("ABC "), "ABC ");
  // Every length of kept text in every width of field, a NUL inside the text and a high
  // byte as its last: only the NULs after it go.
  for (std::size_t width = 0; width <= 81; ++width) {
    for (std::size_t kept = 0; kept <= width; ++kept) {
      std::string text(kept, 'T');
      if (kept >= 2) text[kept / 2] = '\0';
      if (kept >= 1) text[kept - 1] = '\xff';
      const std::string field = text + std::string(width - kept, '\0');
      ASSERT_EQ(StripTrailingNuls(field), text) << width << " " << kept;
    }
  }
}

class AreaTableTest : public ::testing::Test {
 protected:
  AreaTable Build(const std::string& bytes) {
    WriteFile(dir / "messages.pb", bytes);
    AreaTable table = BuildAreaTable(files, dir.path() + "/");
    EXPECT_FALSE(files.IsOpen(1));
    return table;
  }
  TempDir dir;
  TestHost host;
  fileio::Files files{host};
};

TEST_F(AreaTableTest, SelectsJamAreasInFileOrderWithTheirFieldsAsStored) {
  std::string bytes;
  // 131 is no JAM base though its low seven bits are 3.
  for (unsigned char type : {0, 1, 2, 4, 131, 255}) bytes += AreaRecord(type, "C:\\NOT", "ECHO1");
  bytes += AreaRecord(kJamArea, "C:\\JAM\\ONE", "ECHO1");
  bytes += AreaRecord(kJamArea, "C:\\JAM\\TWO", "ECHO1");  // same tag: a second entry
  bytes += AreaRecord(kJamArea, "C:\\JAM\\OLD", std::string("ECHO1\0OLD", 9));
  bytes += AreaRecord(kJamArea, "C:\\JAM\\SPACE", "ECHO1   ");
  bytes += AreaRecord(kJamArea, std::string(81, 'P'), std::string(61, 'T'));  // no NUL at all
  bytes += AreaRecord(kJamArea, "", "");
  AreaTable table = Build(bytes);
  EXPECT_EQ(Build(AreaRecord(kJamArea, "", "")).AreaCount(), 1u);  // the first entry empty
  ASSERT_EQ(table.AreaCount(), 6u);
  EXPECT_EQ(table.EchoTag(0), "");
  EXPECT_EQ(table.BasePath(0), "");
  const std::pair<std::string, std::string> expected[] = {
      {"ECHO1", "C:\\JAM\\ONE"},
      {"ECHO1", "C:\\JAM\\TWO"},
      {std::string("ECHO1\0OLD", 9), "C:\\JAM\\OLD"},
      {"ECHO1   ", "C:\\JAM\\SPACE"},
      {std::string(61, 'T'), std::string(81, 'P')},
      {"", ""},
  };
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(table.EchoTag(i + 1), expected[i].first) << i;
    EXPECT_EQ(table.BasePath(i + 1), expected[i].second) << i;
  }
}

TEST_F(AreaTableTest, APartialLastRecordIsReadWhenTheCountRoundsUp) {
  const std::string jam = AreaRecord(kJamArea, "C:\\JAM\\LAST", "LASTTAG");
  // After a first whole record, the last one has `tail` bytes in the file; 750 bytes
  // (q = 1, odd) and more all round up to two records.
  const std::pair<std::size_t, std::string> cases[] = {
      {250, ""}, {251, ""}, {308, ""}, {311, "LAS"}, {369, "LASTTAG"}, {499, "LASTTAG"}};
  for (const auto& [tail, tag] : cases) {
    SCOPED_TRACE(tail);
    AreaTable table = Build(AreaRecord(kJamArea, "C:\\JAM\\FIRST", "FIRST") + jam.substr(0, tail));
    ASSERT_EQ(table.AreaCount(), 2u);
    EXPECT_EQ(table.BasePath(2), "C:\\JAM\\LAST");
    EXPECT_EQ(table.EchoTag(2), tag);
  }
  // 1250 bytes: q = 2 is even, so the last 250 bytes are never read.
  AreaTable even = Build(jam + jam + jam.substr(0, 250));
  EXPECT_EQ(even.AreaCount(), 2u);
  // 250 bytes or fewer: nothing is read.
  EXPECT_EQ(Build(jam.substr(0, 250)).AreaCount(), 0u);
  EXPECT_EQ(Build("").AreaCount(), 0u);
}

TEST_F(AreaTableTest, CountsAbove32767AreRefusedBeforeAnyRecordIsRead) {
  const std::pair<off_t, int> cases[] = {
      {16383749, 0}, {16383750, 9}, {32767749, 9}, {32767750, 9}, {off_t{5} << 32, 9}};
  for (auto [length, error] : cases) {
    SCOPED_TRACE(length);
    WriteFile(dir / "messages.pb", AreaRecord(kJamArea, "C:\\JAM\\A", "A"));
    ASSERT_EQ(truncate((dir / "messages.pb").c_str(), length), 0);
    int got = ErrorOf([&] {
      AreaTable table = BuildAreaTable(files, dir.path() + "/");
      EXPECT_EQ(table.AreaCount(), 1u);
    });
    EXPECT_EQ(got, error);
    files.CloseAll();
  }
}

TEST_F(AreaTableTest, AMissingFileGivesAnEmptyTableAndIsNotCreated) {
  AreaTable table = BuildAreaTable(files, dir.path() + "/");
  EXPECT_EQ(table.AreaCount(), 0u);
  EXPECT_FALSE(Exists(dir / "messages.pb"));
}

// The index must answer exactly as comparing a tag with every entry in order does.
// The index keeps sizes in a few bits: a text longer than a record's field is refused.
TEST(AreaTable, RefusesTextsLongerThanTheRecordsFields) {
  AreaTable table;
  table.Add(std::string(61, 'T'), std::string(81, 'P'));
  EXPECT_EQ(table.EchoTag(1).size(), 61u);
  EXPECT_EQ(ErrorOf([&] { table.Add(std::string(62, 'T'), "P"); }), 51);
  EXPECT_EQ(ErrorOf([&] { table.Add("T", std::string(82, 'P')); }), 51);
  EXPECT_EQ(table.AreaCount(), 1u);
}

TEST(TagIndex, GivesTheSameMatchesAsAFullScan) {
  std::mt19937 random(7);
  const std::string alphabet[] = {"", "A", "a", "A ", std::string("A\0", 2), "B", "AB"};
  AreaTable table;
  // Long paths, so that the texts fill more than one block of the table's store.
  auto path = [](int i) { return std::string(70, 'P') + std::to_string(i); };
  for (int i = 0; i < 1000; ++i)
    table.Add(alphabet[random() % 7] + alphabet[random() % 7], path(i));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(table.BasePath(i + 1), path(i));
  TagIndex index(table);
  for (const auto& first : alphabet) {
    for (const auto& second : alphabet) {
      std::string tag = first + second;
      std::vector<std::uint32_t> scan;
      for (std::uint32_t n = 1; n <= table.AreaCount(); ++n) {
        if (table.EchoTag(n) == tag) scan.push_back(n);
      }
      std::vector<std::uint32_t> matches;
      for (auto m = index.First(tag); m.entry != 0; m = index.Next(m)) {
        matches.push_back(m.entry);
        EXPECT_EQ(m.base_path, table.BasePath(m.entry));
      }
      EXPECT_EQ(matches, scan) << ::testing::PrintToString(tag);
    }
  }
  // Fields longer than any tag find nothing, whatever their length's bits look like.
  for (std::size_t length : {62u, 63u, 64u, 65u, 127u, 128u, 1000u, 32750u}) {
    EXPECT_EQ(index.First(std::string(length, 'A')).entry, 0u) << length;
  }
}

// Tags of every size a record holds, many alike but for a byte at either end or the
// middle (where the words of a hash overlap), in a table as full as a board can make it.
TEST(TagIndex, FindsTagsOfEverySizeAmongManyAlike) {
  std::mt19937 random(61);
  auto tag_of = [&random] {
    std::string tag(random() % 62, 'E');
    if (!tag.empty()) tag[random() % tag.size()] = "ABC\xe9"[random() % 4];
    return tag;
  };
  AreaTable table;
  while (table.AreaCount() < 32767) table.Add(tag_of(), std::to_string(table.AreaCount() + 1));
  TagIndex index(table);
  std::map<std::string, std::vector<std::uint32_t>> scan;
  for (std::uint32_t n = 1; n <= table.AreaCount(); ++n)
    scan[std::string(table.EchoTag(n))].push_back(n);
  for (int i = 0; i < 3000; ++i) {
    const std::string tag = tag_of();
    std::vector<std::uint32_t> matches;
    for (auto m = index.First(tag); m.entry != 0; m = index.Next(m)) {
      matches.push_back(m.entry);
      ASSERT_EQ(m.base_path, std::to_string(m.entry));
    }
    ASSERT_EQ(matches, scan[tag]) << ::testing::PrintToString(tag);
  }
}

// Tags of one size, so that only the hash tells them apart before their texts: none is
// taken for another.
TEST(TagIndex, TakesNoTagForAnotherOfItsSize) {
  std::mt19937 random(16);
  auto tag_of = [&random] {
    std::string tag(16, '.');
    for (char& c : tag) c = static_cast<char>('A' + random() % 4);
    return tag;
  };
  AreaTable table;
  std::map<std::string, std::vector<std::uint32_t>> scan;
  while (table.AreaCount() < 32767) {
    const std::string tag = tag_of();
    table.Add(tag, "");
    scan[tag].push_back(static_cast<std::uint32_t>(table.AreaCount()));
  }
  TagIndex index(table);
  for (int i = 0; i < 30000; ++i) {
    const std::string tag = tag_of();
    std::vector<std::uint32_t> matches;
    for (auto m = index.First(tag); m.entry != 0; m = index.Next(m)) matches.push_back(m.entry);
    ASSERT_EQ(matches, scan[tag]) << tag;
  }
}

}  // namespace
}  // namespace truvo
