// Runs the built truvo while other programs write echotoss.log, and two runs at once, as a
// tosser's script and a cron job might: no tag that reached echotoss.log may be lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "testing/board.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;

constexpr int kAreas = 2000;

constexpr auto Tag = NumberedTag;
constexpr auto BasePath = NumberedBasePath;
constexpr auto Finish = FinishQuietly;

struct BigBoard : Board {
  BigBoard() {
    std::vector<std::string> records;
    for (int i = 0; i < kAreas; ++i) records.push_back(AreaRecord(kJamArea, BasePath(i), Tag(i)));
    Areas(records);
  }
  StartedProcess Start() const {
    return StartProcess(TRUVO_BINARY, {}, Environment(), dir / "cwd");
  }
};

// Appends one line the way the board does: open, write, close.
void AppendLine(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(fd);
}

// Another program appends a tag every half millisecond while pairs of runs start together,
// over and over; every tag it wrote must be exported by some run, and the run log must
// hold whole entries only.
TEST(Concurrency, TagsAppendedDuringRunsAreNeverLost) {
  BigBoard board;
  const std::string toss = board.Pb("echotoss.log");
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kAreas; ++i) {
      AppendLine(toss, Tag(i) + "\r\n");
      usleep(500);
    }
    done = true;
  });
  int runs = 0;
  while (!done) {
    StartedProcess first = board.Start(), second = board.Start();
    Finish(first);
    Finish(second);
    runs += 2;
  }
  writer.join();
  // A run that finds a leftover (a wait outlasted under load) does only that: the tags
  // behind it take one run more.
  for (int last = 0; last < 2 && (Exists(toss) || Exists(board.Pb("TRUVO.TOS"))); ++last) {
    StartedProcess run = board.Start();
    Finish(run);
  }
  EXPECT_FALSE(Exists(toss));
  EXPECT_FALSE(Exists(board.Pb("TRUVO.TOS")));

  std::set<std::string> exported;
  for (const std::string& line : CrLfLines(ReadFile(board.RunLog()))) {
    if (line.starts_with("Processing: ")) {
      exported.insert(line.substr(12));
    } else {
      EXPECT_TRUE(line.starts_with("----- ") && line.size() == 22) << "not a whole entry: " << line;
    }
  }
  int lost = 0;
  for (int i = 0; i < kAreas; ++i) lost += exported.count(BasePath(i)) == 0;
  EXPECT_EQ(lost, 0) << "over " << runs << " runs";
}

// A writer that keeps echotoss.log open and goes on appending: every tag it wrote while
// the file still had its name (checked after the write) is exported by that run.
TEST(Concurrency, AWriterThatKeepsTheFileOpenLosesNothingWrittenBeforeTheHandOver) {
  BigBoard board;
  const std::string toss = board.Pb("echotoss.log");
  int next = 0;
  for (int round = 0; round < 10 && next < kAreas; ++round) {
    SCOPED_TRACE(round);
    // Not handed on to the run: a run that held it open for writing would wait for itself.
    int fd = open(toss.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<int> confirmed;
    StartedProcess run;
    for (int written = 0; next < kAreas; ++written) {
      if (written == 20) run = board.Start();
      std::string line = Tag(next) + "\r\n";
      ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      if (!Exists(toss)) break;  // the run has taken the file over
      confirmed.push_back(next++);
      usleep(300);
    }
    close(fd);
    if (run.pid > 0) Finish(run);
    std::set<std::string> listed;
    for (const auto& line : CrLfLines(ReadFile(board.Jam()))) listed.insert(line);
    for (int i : confirmed) EXPECT_TRUE(listed.count(BasePath(i))) << Tag(i) << " was lost";
    ++next;
  }
}

// Two runs started together on one toss: one does the job, the other waits for it and
// then finds no echotoss.log, as a run after it would.
TEST(Concurrency, TwoRunsAtOnceDoTheJobOnce) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    BigBoard board;
    board.Toss(Tag(1) + "\r\n" + Tag(7) + "\r\n");
    StartedProcess first = board.Start(), second = board.Start();
    Finish(first);
    Finish(second);
    std::vector<std::string> log = CrLfLines(ReadFile(board.RunLog()));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "Processing: " + BasePath(1));
    EXPECT_EQ(log[2], "Processing: " + BasePath(7));
    EXPECT_EQ(ReadFile(board.Jam()), BasePath(1) + "\r\n" + BasePath(7) + "\r\n");
    std::string err = ReadFile(board.ErrorLog());
    EXPECT_EQ(err.size(), 47u);
    EXPECT_TRUE(err.ends_with("\r\nError: File Not Found\r\n"));
  }
}

// A program that opened echotoss.log before the hand-over writes one more tag 50 ms after
// the hand-over began (once the name no longer stands for the file it holds): that tag is
// exported, by this run or by the next one.
TEST(Concurrency, ATagWrittenDuringTheHandOverIsExportedByThisRunOrTheNext) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    BigBoard board;
    const std::string toss = board.Pb("echotoss.log");
    board.Toss(Tag(1) + "\r\n");
    const int fd = open(toss.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat held {};
    ASSERT_EQ(fstat(fd, &held), 0);
    StartedProcess run = board.Start();
    auto handed_over = [&] {
      struct stat named {};
      return stat(toss.c_str(), &named) != 0 || named.st_ino != held.st_ino;
    };
    for (int polls = 0; polls < 100'000 && !handed_over(); ++polls) usleep(100);
    EXPECT_TRUE(handed_over());
    usleep(50 * 1000);
    const std::string late = Tag(2) + "\r\n";
    EXPECT_EQ(write(fd, late.data(), late.size()), static_cast<ssize_t>(late.size()));
    close(fd);
    Finish(run);
    // The board's next toss, and the run after it.
    AppendLine(toss, Tag(3) + "\r\n");
    StartedProcess next = board.Start();
    Finish(next);

    std::set<std::string> exported;
    for (const std::string& line : CrLfLines(ReadFile(board.RunLog()))) {
      if (line.starts_with("Processing: ")) exported.insert(line.substr(12));
    }
    for (int i : {1, 2, 3}) EXPECT_TRUE(exported.count(BasePath(i))) << Tag(i) << " was lost";
    EXPECT_FALSE(Exists(toss));
  }
}

// Another program holds the board's lock for a second and a half: the run waits without
// touching anything, and once the lock is given up it does its work.
TEST(Concurrency, ARunWaitsForTheBoardsLockAndThenExports) {
  BigBoard board;
  board.Toss(Tag(1) + "\r\n" + Tag(7) + "\r\n");
  const int lock = HoldBoardLock(board.LockFile());
  const auto before = Snapshot(board.dir.path());
  StartedProcess run = board.Start();
  usleep(1500 * 1000);
  int status = 0;
  const bool waiting = waitpid(run.pid, &status, WNOHANG) == 0;
  EXPECT_EQ(Snapshot(board.dir.path()), before);
  close(lock);
  if (!waiting) FAIL() << "the run did not wait for the lock";
  Finish(run);
  EXPECT_EQ(ReadFile(board.Jam()), BasePath(1) + "\r\n" + BasePath(7) + "\r\n");
  EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
  EXPECT_FALSE(Exists(board.ErrorLog()));
}

}  // namespace
