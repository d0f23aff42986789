// The words of the commands truvo-check's fixes name: pasted into a shell, each is the
// name it stands for, whatever bytes the board's user gave it.
#include "check/shell_word.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace truvo::check {
namespace {

struct WordCase {
  std::string name;
  std::string word;
};

const WordCase kCases[] = {
    {"/srv/bbs/pb/MSGBASE/LINUX.jhr", "/srv/bbs/pb/MSGBASE/LINUX.jhr"},
    {"", "''"},
    {"/srv/my board", "'/srv/my board'"},
    {"A&B.JHR", "'A&B.JHR'"},
    {"X;rm -rf ~", "'X;rm -rf ~'"},
    {"$(id)`id`", "'$(id)`id`'"},
    {"it's", "'it'\\''s'"},
    {"\x82t\xe9.jhr", "'\x82t\xe9.jhr'"},
    {"-n", "-n"},
};

TEST(ShellWord, QuotesWhatAShellWouldReadAsSyntax) {
  for (const WordCase& c : kCases) EXPECT_EQ(ShellWord(c.name), c.word) << c.name;
}

#ifndef _WIN32
// What a shell makes of each word is the name, byte for byte, and runs nothing else.
TEST(ShellWord, AShellReadsEachWordBackAsTheName) {
  for (const WordCase& c : kCases) {
    const std::string command = "printf '%s' " + ShellWord(c.name);
    FILE* shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string out;
    char buffer[256];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, shell)) > 0;)
      out.append(buffer, got);
    EXPECT_EQ(pclose(shell), 0) << c.name;
    EXPECT_EQ(out, c.name);
  }
}
#endif

}  // namespace
}  // namespace truvo::check
