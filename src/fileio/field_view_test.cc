// ReadFieldView against ReadField, the reader that defines a field: over the same bytes,
// grown by the same appends at the same points, both give the same fields, read
// positions, field ends and errors, and see the end of the data at the same place.
#include <gtest/gtest.h>

#include <random>

#include "fileio/files.h"
#include "testing/field_reading.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo::fileio {
namespace {

using namespace truvo::testing;

using truvo::testing::Reading;

class FieldViewTest : public ::testing::Test {
 protected:
  // Reads `path` to its end; after the n-th field, piece n + 1 of `later` is appended.
  Reading Read(const std::string& path, const std::vector<std::string>& later, bool view,
               std::size_t longest) {
    return ReadEveryField(host, path, ReadFile(path).size(), later, view, longest);
  }

  // Both readers over `first` and then the appends, fields longer than `longest` read
  // past; the exact reading.
  Reading Compare(const std::string& first, const std::vector<std::string>& later = {},
                  std::size_t longest = kMaxText) {
    WriteFile(dir / "exact", first);
    WriteFile(dir / "view", first);
    const Reading exact = Read(dir / "exact", later, false, longest);
    const Reading view = Read(dir / "view", later, true, longest);
    EXPECT_EQ(exact, view) << "over " << ::testing::PrintToString(first);
    return exact;
  }

  TempDir dir;
  TestHost host;
};

// `size` bytes of short lines, the last of them not ended: a field of 10 to 17 bytes that
// what follows goes on with.
std::string Filler(std::size_t size) {
  std::string bytes;
  while (bytes.size() + 18 <= size) bytes += "FILLER\r\n";
  bytes.append(size - bytes.size(), 'A');
  return bytes;
}

TEST_F(FieldViewTest, GivesReadFieldsFieldsOverTheCasesThatMatter) {
  const std::string cases[] = {"ECHO1\r\nECHO2\r\n",
                               "  word  \r\n",
                               "ONE,TWO\r\n",
                               "\"ONE,TWO\"\r\nX\r\n",
                               "A\tB\r\n",
                               "\r\nX\r\n",
                               "A,\r\n",
                               "LAST",
                               "A\r\r\nB",
                               "A\nB\n",
                               "C\rD",
                               "\x1a"
                               "A\r\n",
                               "TAG1\x1aTAG2\r\n",
                               "A\r\n   ",
                               "  \r\n",
                               "!#$%&'()*+-./\r\n",
                               "\xe9\xff\x80\r\n",
                               std::string("NUL\0IN\r\n", 8)};
  for (const std::string& bytes : cases) Compare(bytes);
  // A field as long as a text may be, and one byte more: read past.
  EXPECT_EQ(Compare(std::string(kMaxText, 'T') + "\r\n").read_past, std::vector<bool>{false});
  EXPECT_EQ(Compare(std::string(kMaxText + 1, 'T') + "\r\n").read_past, std::vector<bool>{true});
  EXPECT_EQ(Compare("AB,ABC\r\n\"ABCD\"\r\nX", {}, 3).read_past,
            (std::vector<bool>{false, false, true, false}));
}

TEST_F(FieldViewTest, GivesReadFieldsFieldsAtTheEdgeOfABlock) {
  // Each line end, quote, blank and Ctrl-Z once just before, at and after the edge.
  for (const std::string tail : {"\r\nB\r\n", "\rB", "\r", ",B", "\"Q\"\r\n", " B",
                                 "\x1a"
                                 "B",
                                 "\tB\r\n", "\nB"}) {
    for (std::size_t before = 0; before < 12; ++before) {
      Compare(Filler(kBlockBytes - before) + tail);
      Compare(Filler(kBlockBytes - before) + "\r\n" + tail);
    }
  }
}

TEST_F(FieldViewTest, GivesReadFieldsFieldsWhileTheFileGrows) {
  // A line end written in two pieces, a field finished later, lines added at the end.
  Compare("A\r", {"\nB\r\n"});
  Compare("A\r\nPART", {"IAL\r\n", "C\r\n"});
  Compare("ONE\r\n", {"TWO\r\n", "\r", "\n", "THREE"});
}

TEST_F(FieldViewTest, GivesReadFieldsFieldsOverRandomBytes) {
  // Bytes drawn from those that matter to a field and a few that do not, in runs, some
  // put across the edge of the first block; some appended as it is read.
  const std::string alphabet = std::string("AZaz09._-") + " \t,\r\n\"\x1a\xe9" + '\0';
  std::mt19937 random(25);
  auto some = [&](std::size_t most) {
    std::string bytes;
    for (std::size_t n = random() % most; n > 0; --n) {
      const char c = alphabet[random() % alphabet.size()];
      bytes.append(random() % 4 == 0 ? 1 + random() % 12 : 1, c);
    }
    return bytes;
  };
  for (int round = 0; round < 400; ++round) {
    std::string first = round % 3 == 0 ? Filler(kBlockBytes - random() % 40) : "";
    first += some(60);
    std::vector<std::string> later;
    if (round % 2 == 0) {
      for (int n = random() % 4; n > 0; --n) later.push_back(some(20));
    }
    // Fields longer than a few bytes read past, in one round of three.
    Compare(first, later, round % 3 == 1 ? 1 + random() % 6 : kMaxText);
  }
}

// Fields read in batches (ReadPlainFields) and empty fields passed over in runs
// (ReadEmptyFields, after an empty field) are the fields ReadField gives one by one: the
// same bytes, as many, ending at the same read position, the last on the same line, over
// bytes of every kind in runs that cross the edge of a block and of words.
TEST_F(FieldViewTest, FieldsReadInBatchesAndRunsAreThoseReadOneByOne) {
  const std::string alphabet = ",,,\r\n\r\n  \x1a\t\"AB";
  std::mt19937 random(30);
  for (int round = 0; round < 600; ++round) {
    std::string bytes = round % 4 == 0 ? Filler(kBlockBytes - random() % 40) + "\r\n" : "";
    for (std::size_t n = random() % 80; n > 0; --n) {
      bytes.append(random() % 5 == 0 ? 1 + random() % 20 : 1, alphabet[random() % alphabet.size()]);
    }
    SCOPED_TRACE(
        ::testing::PrintToString(bytes.substr(bytes.size() > 100 ? bytes.size() - 100 : 0)));
    WriteFile(dir / "in", bytes);
    const std::size_t longest = round % 3 == 0 ? 1 + random() % 4 : kMaxText;
    const Reading exact = Read(dir / "in", {}, false, longest);
    Files files(host);
    files.OpenFile(1, dir / "in", FileMode::kInput, 128);
    files.ReadPastLongerThan(1, longest);
    std::size_t at = 0;
    // The fields up to `at` read, the last of them as the exact reader left it.
    auto same_place = [&] {
      EXPECT_EQ(files.ReadPosition(1), exact.positions[at]);
      EXPECT_EQ(files.FieldLine(1), exact.lines[at]);
      EXPECT_EQ(files.FieldLength(1), exact.lengths[at]);
      EXPECT_EQ(files.FieldEnded(1), exact.ended[at]);
      ++at;
    };
    while (!files.AtEnd(1)) {
      std::string_view batch[8];
      if (const std::size_t count = files.ReadPlainFields(1, batch, 1 + random() % 8)) {
        ASSERT_LE(at + count, exact.fields.size());
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(batch[i], exact.fields[at + i]);
        at += count - 1;
        same_place();
        continue;
      }
      ASSERT_LT(at, exact.fields.size());
      EXPECT_EQ(files.ReadFieldView(1), exact.fields[at]);
      if (!exact.fields[at].empty() || exact.read_past[at]) {
        same_place();
        continue;
      }
      at += files.ReadEmptyFields(1);
      ASSERT_LT(at, exact.fields.size());
      EXPECT_EQ(exact.fields[at], "");
      same_place();
    }
    EXPECT_EQ(at, exact.fields.size());
    files.CloseAll();
  }
}

}  // namespace
}  // namespace truvo::fileio
