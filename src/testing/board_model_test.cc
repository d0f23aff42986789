// The small models the fuzz targets hold the product to, held to the product in turn on
// the cases that define fields, areas and appends: a model that drifts from what the
// board's files mean fails here, not as a fuzz crash nobody can read.
#include "testing/board_model.h"

#include <gtest/gtest.h>

#include "export/area_table.h"
#include "fileio/files.h"
#include "testing/board_records.h"
#include "testing/field_reading.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo::testing {
namespace {

// Feeds each input both to the model and, through a real file, to the product's reader, and
// compares text, ending, length and read-past flag field by field.
TEST(BoardModel, ReadsTheFieldsReadFieldReads) {
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    // A third opinion besides the two readers: if the model and the product drifted the same way,
    // comparing them with each other would not show it.
    V fields;  // as the model gives them, each written down once by hand
    // Rows that give no limit use the model's full one. The rows with 4 and 3 show the limit at
    // small sizes: with 4, ABCDE is read past, while AB, tab, C, tab, D fits because its tabs are
    // not counted.
    std::size_t longest = kModelMaxField;
  } cases[] = {
      {"ECHO1\r\nECHO2\r\n", V{"ECHO1", "ECHO2"}},
      {"  word  \r\n", V{"word  "}},
      {"ONE,TWO\r\n", V{"ONE", "TWO"}},
      {"\"ONE,TWO\"\r\nX\r\n", V{"ONE,TWO", "X"}},
      {"\"A\" \t\n,B\r\n", V{"A", "B"}},
      {"\"A\"B\r\n", V{"A", "B"}},
      {"\"A\"\r\r\nB", V{"A", "", "B"}},
      {"\"OPEN", V{"OPEN"}},
      {"\"\"", V{""}},
      {"\"", V{""}},
      {"\"L1\r\nL2\"\r\n", V{"L1\r\nL2"}},
      {"A\"B\"\r\n", V{"A\"B\""}},
      {"A\tB\r\n", V{"AB"}},
      {"\t\r\n", V{""}},
      {"\r\nX\r\n", V{"", "X"}},
      {"A,\r\n", V{"A", ""}},
      {"A,", V{"A"}},
      {",", V{""}},
      {"LAST", V{"LAST"}},
      {"A\r\r\nB", V{"A", "", "B"}},
      {"A\nB\n", V{"A", "B"}},
      {"A\r\nB\nC\rD", V{"A", "B", "C", "D"}},
      {"A\n\r\nB", V{"A", "", "B"}},
      {"\x1a"
       "A\r\n",
       V{"A"}},
      {"TAG1\x1aTAG2\r\n", V{"TAG1TAG2"}},
      {"\"A\x1a"
       "B\"\x1a,C",
       V{"A\x1a"
         "B",
         "C"}},
      {"\x1a \x1a", V{}},
      {"", V{}},
      {"A\r\n   ", V{"A"}},
      {"   ", V{}},
      {" \"A\"  ", V{"A"}},
      {std::string("A\0B\r\n", 5), V{std::string("A\0B", 3)}},
      // Fields longer than the longest kept are read past, empty; the rest as ever.
      {"Y\r\n" + std::string(32750, 'x'), V{"Y", std::string(32750, 'x')}},
      {"Y\r\n" + std::string(32751, 'x') + "\r\nZ", V{"Y", "", "Z"}},
      {"\"" + std::string(32751, 'x') + "\"", V{""}},
      {"ABC,ABCDE,\"AB\tC\",AB\tC\tD\r\n", V{"ABC", "", "AB\tC", "ABCD"}, 4},
      {"ABCD", V{""}, 3},
  };
  for (const auto& c : cases) {
    // Some inputs run to more than 32750 bytes, so a failure message shows only the first 40.
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 40)));
    TempDir dir;
    WriteFile(dir / "in", c.bytes);
    TestHost host;
    const Reading product = ReadEveryField(host, dir / "in", c.bytes.size(), {}, false, c.longest);
    V model_fields;
    // Reading keeps one list per property, so the model's fields are split up the same way to be
    // compared list by list.
    std::vector<bool> model_ended, model_read_past;
    std::vector<std::uint64_t> model_lengths;
    for (const ModelField& f : FieldsOf(c.bytes, c.longest)) {
      model_fields.push_back(f.text);
      model_ended.push_back(f.ended);
      model_lengths.push_back(f.length);
      model_read_past.push_back(f.read_past);
    }
    EXPECT_EQ(model_fields, product.fields);
    EXPECT_EQ(model_ended, product.ended);
    EXPECT_EQ(model_lengths, product.lengths);
    EXPECT_EQ(model_read_past, product.read_past);
    EXPECT_EQ(product.error, 62);  // the end of the data
    EXPECT_EQ(model_fields, c.fields);
  }
}

// Builds the product's area table from a messages.pb on disk and expects the same areas, in the
// same order, as the model finds in the bytes.
TEST(BoardModel, ReadsTheAreasTheAreaTableHolds) {
  // AreaRecord takes the base path before the tag, while the expected ModelArea has the tag first.
  // The rows below also cut this record short: its first 250 bytes hold the type and the path but
  // not the tag, and its first 311 bytes end three characters into the tag.
  const std::string fido = AreaRecord(3, "C:\\PB\\JAM\\FIDO", "FIDONEWS");
  // A record without a single NUL, so each text fills its field to the full width: 61 characters
  // for the tag and 81 for the path.
  const std::string full(500, 'x');
  std::string full_jam = full;
  // The byte at 87 is the base type; 3 makes this a JAM area, where an 'x' would have it skipped.
  full_jam[87] = 3;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<ModelArea> areas;
  } cases[] = {
      {"none", "", {}},
      {"one", fido, {{"FIDONEWS", "C:\\PB\\JAM\\FIDO"}}},
      {"other types skipped",
       AreaRecord(0, "H", "A") + AreaRecord(2, "S", "B") + AreaRecord(4, "X", "C") +
           AreaRecord(255, "Y", "D") + AreaRecord(3, "J", "E"),
       {{"E", "J"}}},
      {"NUL inside kept",
       AreaRecord(3, std::string("P\0Q", 3), std::string("T\0OLD", 5)),
       {{std::string("T\0OLD", 5), std::string("P\0Q", 3)}}},
      {"blanks kept, empty texts", AreaRecord(3, "", "SP  "), {{"SP  ", ""}}},
      {"fields without a NUL", full_jam, {{std::string(61, 'x'), std::string(81, 'x')}}},
      {"half a record alone is none", fido.substr(0, 250), {}},
      {"half a record after an odd count is one",
       fido + fido.substr(0, 250),
       {{"FIDONEWS", "C:\\PB\\JAM\\FIDO"}, {"", "C:\\PB\\JAM\\FIDO"}}},
      {"half a record after an even count is none",
       fido + fido + fido.substr(0, 250),
       {{"FIDONEWS", "C:\\PB\\JAM\\FIDO"}, {"FIDONEWS", "C:\\PB\\JAM\\FIDO"}}},
      {"more than half a record is one", fido.substr(0, 251), {{"", "C:\\PB\\JAM\\FIDO"}}},
      {"a tag cut by the end",
       fido + fido.substr(0, 311),
       {{"FIDONEWS", "C:\\PB\\JAM\\FIDO"}, {"FID", "C:\\PB\\JAM\\FIDO"}}},
      {"three and a half",
       fido + fido + fido + fido.substr(0, 250),
       {{"FIDONEWS", "C:\\PB\\JAM\\FIDO"},
        {"FIDONEWS", "C:\\PB\\JAM\\FIDO"},
        {"FIDONEWS", "C:\\PB\\JAM\\FIDO"},
        {"", "C:\\PB\\JAM\\FIDO"}}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since the records themselves are mostly padding.
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "messages.pb", c.bytes);
    TestHost host;
    fileio::Files files(host);
    const AreaTable table = BuildAreaTable(files, dir.path() + "/");
    std::vector<ModelArea> product;
    // The table numbers its areas from 1, so the count itself is a valid index and the loop
    // includes it.
    for (std::size_t n = 1; n <= table.AreaCount(); ++n) {
      product.push_back({std::string(table.EchoTag(n)), std::string(table.BasePath(n))});
    }
    EXPECT_EQ(AreasOf(c.bytes), product);
    // Holds the model to the areas written out by hand, so an error shared with the product still
    // fails.
    EXPECT_EQ(AreasOf(c.bytes), c.areas);
  }
}

// Appends one line through the product's file layer and through the model, and expects the same
// bytes from both.
TEST(BoardModel, AppendsWhereTheRunLogIsAppendedTo) {
  const std::string ctrl_z = "\x1a";
  // 24 bytes with its CR LF. The row with 40 z's depends on this: its Ctrl-Z is at 1, the line
  // covers bytes 1 to 24, and 17 of the old 42 bytes remain.
  const std::string line = "----- 03-07-2026 -----\r\n";
  struct Case {
    // The last two rows have 301 bytes each and test the edge of the search. A Ctrl-Z at the front
    // lies outside the last 256 bytes and is kept, with the line added at the end; one as the
    // final byte is found and written over.
    std::string old, after;
  } cases[] = {
      {"", line},
      {"OLD\r\n", "OLD\r\n" + line},
      {"OLD\r\n" + ctrl_z, "OLD\r\n" + line},
      {"A" + ctrl_z + "B" + ctrl_z, "A" + line},
      {"A" + ctrl_z + std::string(40, 'z'), "A" + line + std::string(40 - line.size() + 1, 'z')},
      {ctrl_z + std::string(300, 'y'), ctrl_z + std::string(300, 'y') + line},
      {std::string(300, 'y') + ctrl_z, std::string(300, 'y') + line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.old.substr(0, 20)));
    TempDir dir;
    WriteFile(dir / "log", c.old);
    TestHost host;
    fileio::Files files(host);
    files.OpenFile(3, dir / "log", fileio::FileMode::kAppend, 128);
    // The line goes in without its last two bytes because WriteLine ends it with CR LF itself; the
    // expected text includes them once.
    files.WriteLine(3, {line.substr(0, line.size() - 2)});
    // Closed before the log is read back, so that the comparison sees the finished file.
    files.CloseAll();
    EXPECT_EQ(ReadFile(dir / "log"), c.after);
    // The model starts from the old bytes, not from the file just written, so the two results are
    // reached separately.
    EXPECT_EQ(Appended(c.old, line), c.after);
  }
}

}  // namespace
}  // namespace truvo::testing
