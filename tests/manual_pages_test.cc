// What the manual pages promise a script or a sysop about truvo-check's report: every
// step and warning key it can give is documented, and every section a diagnosis points
// to exists.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "check/check_report.h"
#include "check/warnings.h"
#include "platform/dos/error_number.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Manual(const char* name) {
  return Read(std::string(TRUVO_SOURCE_DIR) + "/man/" + name);
}

// The keys of a quoted list in mdoc: ".Ql key" lines.
bool Documented(const std::string& page, std::string_view key) {
  return page.find("\n.Ql " + std::string(key) + "\n") != std::string::npos ||
         page.find("\n.Ql " + std::string(key) + " ") != std::string::npos;
}

TEST(ManualPages, EveryStepOfAFailureIsDocumented) {
  const std::string page = Manual("truvo-check.1");
  std::set<std::string_view> keys{truvo::check::StepOf({}).key};
  for (int step = static_cast<int>(truvo::RunStep::kReadingExitSetting);
       step <= static_cast<int>(truvo::RunStep::kClosing); ++step) {
    truvo::check::RunUse used;
    used.step = static_cast<truvo::RunStep>(step);
    keys.insert(truvo::check::StepOf(used).key);
  }
  for (std::string_view key : keys) EXPECT_TRUE(Documented(page, key)) << key;
}

TEST(ManualPages, EveryWarningKeyIsDocumented) {
  const std::string page = Manual("truvo-check.1");
  using Kind = truvo::check::Warning::Kind;
  for (Kind kind :
       {Kind::kNoConfiguration, Kind::kNoAreas, Kind::kPartialRecord, Kind::kLockHeld,
        Kind::kLongHostPath, Kind::kNoJamBase, Kind::kExtensionCase, Kind::kFieldReadPast}) {
    const std::string_view key = truvo::check::WarningKey(kind);
    EXPECT_FALSE(key.empty());
    EXPECT_TRUE(Documented(page, key)) << key;
  }
}

// The sections that `code` points to as "see SECTION in PAGE(1)", with the page.
std::vector<std::pair<std::string, std::string>> Pointers(const std::string& code) {
  std::vector<std::pair<std::string, std::string>> found;
  for (std::size_t at = code.find("see "); at != std::string::npos;
       at = code.find("see ", at + 1)) {
    std::size_t end = at + 4;
    while (end < code.size() &&
           (std::isupper(static_cast<unsigned char>(code[end])) || code[end] == ' ')) {
      ++end;
    }
    const std::string section = code.substr(at + 4, end - at - 4);
    for (const char* page : {"truvo(1)", "truvo-check(1)"}) {
      if (section.size() > 1 && section.ends_with(' ') &&
          code.compare(end, 3 + std::strlen(page), "in " + std::string(page)) == 0) {
        found.emplace_back(section.substr(0, section.size() - 1), page);
      }
    }
  }
  return found;
}

// "see SECTION in truvo(1)" in what truvo-check says names a section of that page.
TEST(ManualPages, EverySectionAFixPointsToExists) {
  int pointers = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(TRUVO_SOURCE_DIR) + "/src")) {
    if (entry.path().extension() != ".cc") continue;
    for (const auto& [section, page] : Pointers(Read(entry.path().string()))) {
      ++pointers;
      const std::string target = Manual(page == "truvo(1)" ? "truvo.1" : "truvo-check.1");
      EXPECT_NE(target.find("\n.Sh " + section + "\n"), std::string::npos)
          << entry.path() << ": see " << section << " in " << page;
    }
  }
  EXPECT_GT(pointers, 0);
}

// truvo(1)'s DIAGNOSTICS lists each error number a run can end on by its meaning, as the
// system-log line gives it, and no number the program does not have.
TEST(ManualPages, EveryErrorNumberIsListedWithItsMeaning) {
  const std::string page = Manual("truvo.1");
  const std::size_t from = page.find("\n.Sh DIAGNOSTICS\n");
  const std::size_t to = page.find("\n.Sh ", from + 1);
  ASSERT_NE(from, std::string::npos);
  const std::string section = page.substr(from, to - from);
  std::set<unsigned> listed;
  for (std::size_t at = section.find("\n.It "); at != std::string::npos;
       at = section.find("\n.It ", at + 1)) {
    const std::size_t end = section.find('\n', at + 1);
    const std::string item = section.substr(at + 5, end - at - 5);
    if (item.empty() || !std::isdigit(static_cast<unsigned char>(item[0]))) continue;
    const unsigned number = static_cast<unsigned>(std::stoul(item));
    listed.insert(number);
    const std::string_view meaning = truvo::ErrorMeaning(static_cast<truvo::ErrorNumber>(number));
    EXPECT_NE(meaning, "error") << "truvo(1) lists error " << number << ", which truvo lacks";
    EXPECT_EQ(section.compare(end + 1, meaning.size(), meaning), 0)
        << "error " << number << " is not listed as \"" << meaning << "\"";
  }
  // 14 and 27 are DOS conditions no system call here reports; 241 and up show on the
  // terminal ("Error N at pgm-ctr"), which the section tells apart.
  for (unsigned number = 1; number < 241; ++number) {
    if (number == 14 || number == 27) continue;
    if (truvo::ErrorMeaning(static_cast<truvo::ErrorNumber>(number)) == "error") continue;
    EXPECT_TRUE(listed.contains(number)) << "error " << number << " is not in truvo(1)";
  }
}

}  // namespace
