// A run looks each directory on the way to the board up once: a board whose directories
// dosemu2 left in lower case (C:\BBS\PB on disk as c/bbs/pb), named in upper case by its
// files, has every directory it passes listed at most once a run, whatever the run opens,
// creates, renames or looks a host path up in there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "export/run_driver.h"
#include "platform/sys/syscalls.h"
#include "testing/board_records.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

// How many times each directory (by inode) was opened to be listed.
std::map<ino_t, int>* listings = nullptr;

DIR* CountingFdopendir(int fd) {
  struct stat st {};
  if (listings != nullptr && fstat(fd, &st) == 0) ++(*listings)[st.st_ino];
  return ::fdopendir(fd);
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

TEST(DirectoriesListed, EachDirectoryOnTheWayIsListedAtMostOnceARun) {
  for (const char* paths : {"", "TRUVO_PATHS=host"}) {
    SCOPED_TRACE(paths);
    TempDir dir;
    MakeDirectory(dir / "c/bbs/pb");
    MakeDirectory(dir / "c/bbs/msgbase");
    WriteFile(dir / "c/bbs/pb/config.pro", ConfigRecord("C:\\BBS\\MSGBASE"));
    std::string areas, toss;
    for (int i = 0; i < 20; ++i) {
      const std::string tag = "T" + std::to_string(i);
      areas += AreaRecord(kJamArea, "C:\\BBS\\MSGBASE\\" + tag, tag);
      WriteFile(dir / ("c/bbs/msgbase/" + tag + ".jhr"), "");
      toss += tag + "\r\n";
    }
    WriteFile(dir / "c/bbs/pb/messages.pb", areas);
    WriteFile(dir / "c/bbs/pb/echotoss.log", toss);
    std::map<ino_t, int> counted;
    {
      ScopedWorkingDirectory cwd(dir / "c/bbs/pb");
      std::vector<std::string> env = {"PROBOARD=C:\\BBS\\PB", "DOSDRIVE_C=" + dir / "c"};
      if (*paths != '\0') env.emplace_back(paths);
      TestHost host(env);
      listings = &counted;
      platform::sys.fdopendir = CountingFdopendir;
      RunTruvo(host);
      platform::sys.fdopendir = platform::RealSyscalls().fdopendir;
      listings = nullptr;
    }
    EXPECT_FALSE(Exists(dir / "c/bbs/pb/echotoss.log")) << "the run failed";
    const std::string jam = ReadFile(dir / "c/bbs/msgbase/echomail.jam");
    EXPECT_EQ(std::count(jam.begin(), jam.end(), '\n'), 20);
    for (const char* on_the_way : {"c", "c/bbs"}) {
      EXPECT_LE(counted[InodeOf(dir / on_the_way)], 1) << on_the_way;
    }
    // The base directory, whose bases are many, is listed once for their names too.
    EXPECT_LE(counted[InodeOf(dir / "c/bbs/msgbase")], 2);
  }
}

}  // namespace
}  // namespace truvo
