/*
 * Tests UserName against a fake password lookup put into the system call table. FakeDatabase sets
 * the shared answers, needed size and call count, then installs FakeGetpwuid; its destructor puts
 * the real lookup back, so nothing fake outlives a case.
 */
#include "platform/sys/path_facts.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {

// A password database of one entry whose strings need `needed` bytes, answering with the
// errors of `answers` first.
std::vector<int> answers;
std::size_t needed = 0;
int calls = 0;

int FakeGetpwuid(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** found) {
  ++calls;
  *found = nullptr;
  // Scripted errors are used up one per call, before the size or uid is looked at.
  if (!answers.empty()) {
    const int err = answers.front();
    answers.erase(answers.begin());
    return err;
  }
  if (size < needed) return ERANGE;
  if (uid != 999) return 0;
  std::strcpy(buffer, "bbs");
  entry->pw_name = buffer;
  *found = entry;
  return 0;
}

struct FakeDatabase {
  FakeDatabase(std::vector<int> first, std::size_t size) {
    answers = std::move(first);
    needed = size;
    calls = 0;
    sys.getpwuid_r = FakeGetpwuid;
  }
  ~FakeDatabase() { sys.getpwuid_r = RealSyscalls().getpwuid_r; }
};

// The call counts follow the buffer's doubling: 5000 bytes fit at 8192, after 1024, 2048 and 4096,
// so four calls. 1 << 30 is never reached, and the eleventh call, at 1 << 20, is the last.
TEST(UserName, IsTheLoginNameOrNoneWhateverTheDatabaseAnswers) {
  struct Case {
    const char* what;
    std::vector<int> first;
    std::size_t needed;
    uid_t uid;
    std::optional<std::string> name;
    int calls;
  } cases[] = {
      {"found", {}, 10, 999, "bbs", 1},
      {"no entry", {}, 10, 1234, std::nullopt, 1},
      {"interrupted, then found", {EINTR, EINTR}, 10, 999, "bbs", 3},
      {"a larger buffer each time", {}, 5000, 999, "bbs", 4},
      {"a database that cannot be read", {EIO}, 10, 999, std::nullopt, 1},
      {"an entry too large to take", {}, std::size_t(1) << 30, 999, std::nullopt, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDatabase database(c.first, c.needed);
    EXPECT_EQ(UserName(c.uid), c.name);
    EXPECT_EQ(calls, c.calls);
  }
}

// Reads the host's own database, which must name uid 0 "root".
TEST(UserName, RootIsRoot) { EXPECT_EQ(UserName(0), "root"); }

}  // namespace
}  // namespace truvo::platform
