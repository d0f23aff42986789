/*
 * Runs each sequence of writes and cuts on a new FileContent over ten old bytes with a limit of 4,
 * then compares its state and reads the written part back.
 */
#include "check/file_content.h"

#include <gtest/gtest.h>

namespace truvo::check {
namespace {

// The old content of every file below.
const std::string kOld = "0123456789";
std::string Old(std::uint64_t at, std::size_t length) { return kOld.substr(at, length); }

TEST(FileContent, HoldsWhatTheFileWouldHoldAndCountsWhatIsPastTheLimit) {
  // For kCut, at is the new length and data is unused.
  struct Step {
    enum { kWrite, kCut } what;
    std::uint64_t at;
    std::string data;
  };
  // In "past the limit", the first write holds 4 bytes and counts 4, and the second only counts
  // its 3: the size is 10 + 4 + 7 = 21, and the 3 line ends all lie among the counted bytes.
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::uint64_t kept;
    std::string bytes;
    std::uint64_t size;
    bool complete;
    std::uint64_t line_ends;
  } cases[] = {
      {"appended", {{Step::kWrite, 10, "ab\n"}}, 10, "ab\n", 13, true, 1},
      {"old bytes written over", {{Step::kWrite, 8, "xyz"}}, 8, "xyz", 11, true, 0},
      {"cut, then written", {{Step::kCut, 4, ""}, {Step::kWrite, 4, "z\n"}}, 4, "z\n", 6, true, 1},
      {"written past the end", {{Step::kWrite, 12, "q"}}, 10, std::string("\0\0q", 3), 13, true, 0},
      {"past the limit",
       {{Step::kWrite, 10, "abcdef\n\n"}, {Step::kWrite, 18, "gh\n"}},
       10,
       "abcd",
       21,
       false,
       3},
      {"cut within what was only counted",
       {{Step::kWrite, 10, "abcdefgh"}, {Step::kCut, 15, ""}},
       10,
       "abcd",
       15,
       false,
       0},
      {"cut back into what was kept",
       {{Step::kWrite, 10, "abcdefgh"}, {Step::kCut, 12, ""}},
       10,
       "ab",
       12,
       true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileContent content(kOld.size(), 4);
    for (const Step& step : c.steps) {
      if (step.what == Step::kWrite) {
        content.Write(step.at, step.data, Old);
      } else {
        content.Cut(step.at);
      }
    }
    EXPECT_EQ(content.Kept(), c.kept);
    EXPECT_EQ(content.Bytes(), c.bytes);
    EXPECT_EQ(content.Size(), c.size);
    EXPECT_EQ(content.Complete(), c.complete);
    EXPECT_EQ(content.LineEnds(), c.line_ends);
    char buffer[16];
    // The buffer is longer than the bytes of every case, so one read has to return them all.
    const std::optional<std::size_t> read = content.ReadWritten(c.kept, buffer, sizeof buffer);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(buffer, *read), c.bytes);
    // At the end of the file, complete content gives 0 bytes; content with counted bytes gives
    // none.
    EXPECT_EQ(content.ReadWritten(c.size, buffer, sizeof buffer),
              c.complete ? std::optional<std::size_t>(0) : std::nullopt);
  }
}

}  // namespace
}  // namespace truvo::check
