// What the manual pages promise a script or a sysop about truvo-check's report: every
// step and warning key it can give is documented, and every section a diagnosis points
// to exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "check/check_report.h"
#include "check/warnings.h"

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

// "see SECTION in truvo(1)" in what truvo-check says names a section of that page.
TEST(ManualPages, EverySectionAFixPointsToExists) {
  const std::string page = Manual("truvo.1");
  const std::regex see("see ([A-Z][A-Z ]*[A-Z]) in (truvo(-check)?)\\(1\\)");
  int pointers = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(TRUVO_SOURCE_DIR) + "/src")) {
    if (entry.path().extension() != ".cc") continue;
    const std::string code = Read(entry.path().string());
    for (std::sregex_iterator m(code.begin(), code.end(), see), end; m != end; ++m) {
      ++pointers;
      const std::string target = (*m)[2] == "truvo" ? page : Manual("truvo-check.1");
      EXPECT_NE(target.find("\n.Sh " + (*m)[1].str() + "\n"), std::string::npos)
          << entry.path() << ": " << (*m)[0];
    }
  }
  EXPECT_GT(pointers, 0);
}

}  // namespace
