#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "fileio/files.h"
#include "testing/error_of.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo::fileio {
namespace {

using namespace truvo::testing;

class TextFileTest : public ::testing::Test {
 protected:
  // Every field of `bytes` as ReadField gives them, and the error that stopped it (0: none).
  std::pair<std::vector<std::string>, int> Fields(const std::string& bytes) {
    WriteFile(dir / "in", bytes);
    files.OpenFile(1, dir / "in", FileMode::kInput, 128);
    std::vector<std::string> fields;
    int error = ErrorOf([&] {
      while (!files.AtEnd(1)) fields.push_back(files.ReadField(1));
    });
    files.CloseFile(1);
    return {fields, error};
  }

  TempDir dir;
  TestHost host;
  Files files{host};
};

TEST_F(TextFileTest, ReadFieldSplitsDosAndLinuxFilesAlike) {
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    V fields;
  } cases[] = {
      {"ECHO1\r\nECHO2\r\n", V{"ECHO1", "ECHO2"}},
      {"  word  \r\n", V{"word  "}},  // leading blanks only
      {"ONE,TWO\r\n", V{"ONE", "TWO"}},
      {"\"ONE,TWO\"\r\nX\r\n", V{"ONE,TWO", "X"}},  // quotes hold the comma
      {"\"A\" \t\n,B\r\n", V{"A", "B"}},            // after quotes: LF, blank, tab
      {"\"A\"B\r\n", V{"A", "B"}},                  // other byte: next field
      {"\"OPEN", V{"OPEN"}},                        // end of file ends quotes
      {"\"L1\r\nL2\"\r\n", V{"L1\r\nL2"}},
      {"A\tB\r\n", V{"AB"}},      // tab dropped
      {"\r\nX\r\n", V{"", "X"}},  // empty line, empty field
      {"A\r\n\r\n", V{"A", ""}},  // a trailing empty line too
      {"A,\r\n", V{"A", ""}},     // and a comma at the end of the last line
      {"A,", V{"A"}},
      {"LAST", V{"LAST"}},  // no line end
      {"A\r\r\nB", V{"A", "", "B"}},
      // Lines from Linux tools: LF alone ends a line, and CR LF stays one line end.
      {"A\nB\n", V{"A", "B"}},
      {"A\r\nB\nC\rD", V{"A", "B", "C", "D"}},
      {"A\n\nB", V{"A", "", "B"}},
      // Ctrl-Z is no data and no end outside quotes: it reads as if it were not there.
      {"\x1a"
       "A\r\n",
       V{"A"}},
      {"TAG1\x1aTAG2\r\n", V{"TAG1TAG2"}},
      {"A\r\n\x1a", V{"A"}},
      {"A\r\n\x1a"
       "B\n",
       V{"A", "B"}},  // a DOS file that a Linux tool appended to
      {"\"A\"\x1a,B\r\n", V{"A", "B"}},
      {"\"A\x1a"
       "B\"\r\n",
       V{"A\x1a"
         "B"}},  // inside quotes it belongs to the field
      {"\x1a", V{}},
      {"", V{}},
      // Blanks alone before the end make no field and no error.
      {"A\r\n   ", V{"A"}},
      {"A\r\n \x1a \x1a", V{"A"}},
      {"\x01\x1b[2J\r\n", V{"\x01\x1b[2J"}},  // control bytes are data
      {std::string("N\0L\r\n", 5), V{std::string("N\0L", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    auto [fields, error] = Fields(c.bytes);
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(error, 0);
  }
}

TEST_F(TextFileTest, ReadingPastTheEndOfTheDataRaises62) {
  for (std::string bytes : {"", "   ", " \x1a "}) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    WriteFile(dir / "in", bytes);
    files.OpenFile(1, dir / "in", FileMode::kInput, 128);
    EXPECT_EQ(ErrorOf([&] { files.ReadField(1); }), 62);
    files.CloseFile(1);
  }
}

TEST_F(TextFileTest, FieldsCrossBlockBoundaries) {
  std::string long_line(300, 'x');
  auto [fields, error] = Fields(std::string(200, ' ') + long_line + "\r\nB\r\n");
  EXPECT_EQ(fields, (std::vector<std::string>{long_line, "B"}));
  EXPECT_EQ(error, 0);
}

// A field longer than the longest kept is read past however it comes to be read: after
// blanks, after or with a dropped byte in it, across the edge of a 64 KiB block, at the
// end of the file, in quotes. It reads as empty, with its whole length and its line; the
// fields around it are read as ever, and nothing fails. One byte shorter is kept whole.
TEST_F(TextFileTest, AFieldLongerThanTheLongestIsReadPastForEveryShape) {
  std::string filler;  // 65,436 bytes of one-byte lines: the next field crosses 65,536
  for (int i = 0; i < 21812; ++i) filler += "F\r\n";
  struct Case {
    const char* shape;
    std::string before, inside, after;  // `inside` goes after the field's first byte
    std::size_t fields_before;
  } cases[] = {
      {"blanks first", "   ", "", "\r\nNEXT", 0},
      {"a tab first", "\t", "", "\r\nNEXT", 0},
      {"a tab inside", "", "\t", "\nNEXT", 0},
      {"a Ctrl-Z inside", "", "\x1a", ",NEXT", 0},
      {"across a block's edge", filler, "", "\rNEXT", 21812},
      {"at the end of the file", "A\r\n", "", "", 1},
      {"in quotes", "\"", "", "\" \n,NEXT", 0},
  };
  for (const Case& c : cases) {
    for (const std::size_t longest : {std::size_t{61}, kMaxText}) {
      for (const std::size_t length : {longest, longest + 1, std::size_t{200000}}) {
        SCOPED_TRACE(std::string(c.shape) + ", " + std::to_string(length) + " bytes of " +
                     std::to_string(longest));
        const std::string text = "T" + std::string(length - 1, 'x');
        WriteFile(dir / "in", c.before + "T" + c.inside + text.substr(1) + c.after);
        files.OpenFile(1, dir / "in", FileMode::kInput, 128);
        files.ReadPastLongerThan(1, longest);
        std::vector<std::string> fields;
        std::vector<std::uint64_t> lengths, lines;
        std::vector<bool> past;
        const int error = ErrorOf([&] {
          while (!files.AtEnd(1)) {
            fields.push_back(files.ReadField(1));
            lengths.push_back(files.FieldLength(1));
            lines.push_back(files.FieldLine(1));
            past.push_back(files.FieldReadPast(1));
          }
        });
        files.CloseFile(1);
        EXPECT_EQ(error, 0);
        ASSERT_GT(fields.size(), c.fields_before);
        const std::size_t at = c.fields_before;
        EXPECT_EQ(fields[at], length > longest ? "" : text);
        EXPECT_EQ(past[at], length > longest);
        EXPECT_EQ(lengths[at], length);
        EXPECT_EQ(lines[at], at + 1);
        const std::vector<std::string> after(fields.begin() + at + 1, fields.end());
        EXPECT_EQ(after,
                  c.after.empty() ? std::vector<std::string>{} : std::vector<std::string>{"NEXT"});
      }
    }
  }
}

// Fields of every length, of plain bytes (high ones too) with tabs and Ctrl-Zs among them,
// ended by every kind of field end at every place within a word of the block: each
// comes out as its plain bytes.
TEST_F(TextFileTest, EveryFieldEndIsFoundWhereverItFalls) {
  std::mt19937 random(11);
  const std::string plain = "AZaz09._-!+#$%&'()*\x80\x9b\xe9\xff";
  const std::string ends[] = {",", "\r\n", "\n", "\r"};
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    std::string field;
    // After a CR, an empty field would make its LF the CR's own.
    const bool after_cr = !bytes.empty() && bytes.back() == '\r';
    const std::size_t length = random() % 40 + (after_cr ? 1 : 0);
    for (std::size_t k = 0; k < length; ++k) {
      const char c = plain[random() % plain.size()];
      field += c;
      bytes += c;
      if (k + 1 < length && random() % 9 == 0) bytes += random() % 2 ? '\t' : '\x1a';
    }
    expected.push_back(field);
    bytes += ends[random() % 4];
  }
  auto [fields, error] = Fields(bytes);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(fields, expected);
}

TEST_F(TextFileTest, AFieldAcrossTheEdgeOfABlockComesOutWhole) {
  std::string filler;
  for (int i = 0; i < 21844; ++i) filler += "F\r\n";  // 65,532 bytes: the next line crosses
  auto [fields, error] = Fields(filler + "CROSS\r\n\"QUO\r\nTED\"\r\nLAST");
  ASSERT_EQ(fields.size(), 21847u);
  EXPECT_EQ(fields[21844], "CROSS");
  EXPECT_EQ(fields[21845], "QUO\r\nTED");
  EXPECT_EQ(fields[21846], "LAST");
  EXPECT_EQ(error, 0);
}

TEST_F(TextFileTest, InputSeesWhatAnotherProgramAddsAfterOpening) {
  WriteFile(dir / "in", "A\r\n");
  files.OpenFile(1, dir / "in", FileMode::kInput, 128);
  EXPECT_EQ(files.ReadField(1), "A");
  {
    // At the end, one look at the file, not two.
    SyscallFaults counting;
    EXPECT_TRUE(files.AtEnd(1));
    EXPECT_EQ(counting.count(Call::kPread) + counting.count(Call::kRead), 1);
  }
  WriteFile(dir / "in", "A\r\nB\r\n");
  EXPECT_FALSE(files.AtEnd(1));
  EXPECT_EQ(files.ReadField(1), "B");
  files.CloseFile(1);
}

// A writer may stop anywhere, a line end too: what it adds after the reader has seen the
// end of the data continues the same text. The LF of a CR LF written after a pause is no
// empty line.
TEST_F(TextFileTest, ALineEndWrittenInTwoPiecesIsOneLineEnd) {
  using V = std::vector<std::string>;
  struct Case {
    std::string first, later;
    V fields;
  } cases[] = {
      {"A\r", "\nB\r\n", V{"A", "B"}},       {"A\r", "\n", V{"A"}},
      {"\"A\"\r", "\nB\n", V{"A", "B"}},      // after a quoted field alike
      {"\"A\"", ",B\n", V{"A", "B"}},         // and the comma after a closing quote
      {"\"A\" \n", "\t\n,B\n", V{"A", "B"}},  // with the blanks and LFs it takes
      {"A\r", "\r\nB\r\n", V{"A", "", "B"}},  // an empty line after it stays one
      {"A\n", "\nB\n", V{"A", "", "B"}},      // so does one after an LF
      {"A,", "\nB\n", V{"A", "", "B"}},       // a comma is no line end
      {"A\r", " \nB\n", V{"A", "", "B"}},     // nor is a CR with a blank after it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.first + c.later));
    WriteFile(dir / "in", c.first);
    files.OpenFile(1, dir / "in", FileMode::kInput, 128);
    V fields;
    while (!files.AtEnd(1)) fields.push_back(files.ReadField(1));
    WriteFile(dir / "in", c.first + c.later);
    while (!files.AtEnd(1)) fields.push_back(files.ReadField(1));
    files.CloseFile(1);
    EXPECT_EQ(fields, c.fields);
    // Read in one go, the same bytes give the same fields.
    EXPECT_EQ(Fields(c.first + c.later).first, c.fields);
  }
}

// A FIFO is no board file: refused at once, never waited on for a writer.
TEST_F(TextFileTest, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(ErrorOf([&] { files.OpenFile(1, dir / "fifo", FileMode::kInput, 128); }), 75);
  EXPECT_FALSE(files.IsOpen(1));
}

TEST_F(TextFileTest, ModesRefuseTheWrongOperation) {
  WriteFile(dir / "in", "A");
  files.OpenFile(1, dir / "in", FileMode::kInput, 128);
  files.OpenFile(2, dir / "out", FileMode::kOutput, 128);
  files.OpenFile(3, dir / "app", FileMode::kAppend, 128);
  EXPECT_EQ(ErrorOf([&] { files.WriteText(1, "x"); }), 54);
  EXPECT_EQ(ErrorOf([&] { files.EndLine(1); }), 54);
  EXPECT_EQ(ErrorOf([&] { files.WriteLine(1, {"x"}); }), 54);
  EXPECT_EQ(ErrorOf([&] { files.ReadField(2); }), 54);
  EXPECT_EQ(ErrorOf([&] { files.AtEnd(3); }), 54);
  char record[16];
  for (std::int16_t number : {1, 2, 3}) {
    EXPECT_EQ(ErrorOf([&] { files.ReadRecord(number, 1, record, sizeof record); }), 54);
  }
  files.CloseAll();
}

// The toss log is deleted by the name it was opened by: the file opening would open, not
// one that differs only in case; a name that is gone is 53, a directory gone 76.
TEST_F(TextFileTest, DeleteOpenFileRemovesTheFileThatNameOpensAndSaysWhenItIsGone) {
  MakeDirectory(dir / "b");
  for (const char* name : {"b/ECHOTOSS.LOG", "b/echotoss.log"}) WriteFile(dir / name, "x");
  files.OpenFile(1, dir / "b/echotoss.log", FileMode::kInput, 128);
  EXPECT_TRUE(files.DeleteOpenFile(1, dir / "b/echotoss.log"));
  EXPECT_FALSE(Exists(dir / "b/echotoss.log"));
  EXPECT_TRUE(Exists(dir / "b/ECHOTOSS.LOG"));
  // Now the name opens ECHOTOSS.LOG, another file than the one open: kept.
  EXPECT_FALSE(files.DeleteOpenFile(1, dir / "b/Echotoss.Log"));
  EXPECT_TRUE(Exists(dir / "b/ECHOTOSS.LOG"));
  EXPECT_EQ(ErrorOf([&] { files.DeleteOpenFile(1, dir / "b/gone.log"); }), 53);
  EXPECT_EQ(ErrorOf([&] { files.DeleteOpenFile(1, dir / "nodir/x.log"); }), 76);
  files.CloseAll();
}

}  // namespace
}  // namespace truvo::fileio
