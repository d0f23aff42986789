// Runs the built truvo while the board holds echotoss.log open and writes it, as it does
// during a toss: killed in the middle of the hand-over, outlasted by the writer, failing
// on a full disk, or finding what an earlier run left. No tag is lost, no line garbled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "testing/board.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;

constexpr char kTaken[] = "TRUVO.TOS";
// Looks for a file the run makes: this many times, a millisecond apart at the most.
constexpr int kLooks = 5000;
constexpr useconds_t kLookPauseUs = 1000;

constexpr auto Tag = NumberedTag;
constexpr auto BasePath = NumberedBasePath;
std::string Line(int i) { return BasePath(i) + "\r\n"; }

struct HandOverBoard : Board {
  HandOverBoard() {
    std::vector<std::string> records;
    for (int i = 0; i < 10; ++i) records.push_back(AreaRecord(kJamArea, BasePath(i), Tag(i)));
    // An empty field would match this one.
    records.push_back(AreaRecord(kJamArea, "C:\\PB\\JAM\\NOTAG", ""));
    Areas(records);
  }
  std::string TossLog() const { return Pb("echotoss.log"); }
  std::string Taken() const { return Pb(kTaken); }
  StartedProcess Start(const ProcessOptions& options = {}) const {
    return StartProcess(TRUVO_BINARY, {}, Environment(), dir / "cwd", options);
  }
  // A run to its end, with nothing on the standard streams and exit code 0.
  void Run() const {
    StartedProcess run = Start();
    Finish(run);
  }
  static void Finish(StartedProcess& run) { FinishQuietly(run); }
  // Whether the run has handed echotoss.log over, looked for a bounded number of times.
  bool HandedOver() const {
    for (int look = 0; look < kLooks; ++look) {
      if (Exists(Taken()) && !Exists(TossLog())) return true;
      usleep(kLookPauseUs);
    }
    return false;
  }
};

// The board's way of writing echotoss.log: open for appending and keep it open (not handed
// on to the runs this test starts).
struct Writer {
  explicit Writer(const std::string& path)
      : fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
  ~Writer() { Close(); }
  void Write(const std::string& bytes) const {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd;
};

// Killed while it waits for the board to finish writing the file it has taken over (by
// SIGKILL, or a signal that ends it by default: a shutdown, a closed terminal, a cron
// job's time limit): the file keeps its tags, and those the board adds, under the name of
// the hand-over; the next run exports them all.
TEST(HandOver, ARunKilledWhileTheBoardStillWritesLosesNoTag) {
  for (int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    HandOverBoard board;
    Writer writer(board.TossLog());
    ASSERT_GE(writer.fd, 0);
    writer.Write(Tag(1) + "\r\n" + Tag(2) + "\r\n");
    StartedProcess run = board.Start();
    ASSERT_TRUE(board.HandedOver());
    writer.Write(Tag(3) + "\r\n");
    kill(run.pid, signal);
    const ProcessResult killed = WaitProcess(run);
    EXPECT_EQ(killed.signal, signal);
    writer.Write(Tag(4) + "\r\n");
    writer.Close();
    EXPECT_EQ(ReadIfThere(board.Taken()),
              Tag(1) + "\r\n" + Tag(2) + "\r\n" + Tag(3) + "\r\n" + Tag(4) + "\r\n");
    board.Run();
    EXPECT_EQ(ReadIfThere(board.Jam()), Line(1) + Line(2) + Line(3) + Line(4));
    EXPECT_EQ(ReadIfThere(board.Taken()), "<none>");
    EXPECT_EQ(ReadIfThere(board.TossLog()), "<none>");
    EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
  }
}

// A writer that closes the file well within the run's wait (0.3 s after the hand-over, a
// third of it) has its tags exported by the same run, and nothing is left for the next.
TEST(HandOver, AWriterThatClosesWithinTheWaitIsExportedByTheSameRun) {
  HandOverBoard board;
  Writer writer(board.TossLog());
  ASSERT_GE(writer.fd, 0);
  writer.Write(Tag(1) + "\r\n");
  StartedProcess run = board.Start();
  ASSERT_TRUE(board.HandedOver());
  usleep(300'000);
  writer.Write(Tag(2) + "\r\n");
  writer.Close();
  HandOverBoard::Finish(run);
  EXPECT_EQ(ReadIfThere(board.Jam()), Line(1) + Line(2));
  EXPECT_EQ(ReadIfThere(board.Taken()), "<none>");
  EXPECT_EQ(ReadIfThere(board.TossLog()), "<none>");
}

// The board keeps the file open for longer than a run waits: the run ends normally with
// what was there, and leaves the file; what the board writes afterwards is in it, for the
// next run. A fresh echotoss.log meanwhile waits until a run has done the left file.
TEST(HandOver, ABoardThatHoldsTheFilePastTheWaitLosesNothing) {
  HandOverBoard board;
  Writer writer(board.TossLog());
  ASSERT_GE(writer.fd, 0);
  writer.Write(Tag(1) + "\r\n");
  board.Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), Line(1));
  EXPECT_EQ(ReadIfThere(board.TossLog()), "<none>");
  writer.Write(Tag(2) + "\r\n");
  {
    Writer fresh(board.TossLog());
    fresh.Write(Tag(3) + "\r\n");
  }
  // Still held: the left file is exported again, echotoss.log is not touched.
  board.Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), Line(1) + Line(2));
  EXPECT_EQ(ReadIfThere(board.TossLog()), Tag(3) + "\r\n");
  writer.Close();
  board.Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), Line(1) + Line(2));
  EXPECT_EQ(ReadIfThere(board.Taken()), "<none>");
  EXPECT_EQ(ReadIfThere(board.TossLog()), Tag(3) + "\r\n");
  board.Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), Line(3));
  EXPECT_EQ(ReadIfThere(board.Taken()), "<none>");
  EXPECT_EQ(ReadIfThere(board.TossLog()), "<none>");
  EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
}

// The board writes a line's CR before the run's wait and its LF after it has begun: one
// line end, no empty tag (which would match the area without one).
TEST(HandOver, ALineEndOnBothSidesOfTheWaitIsOneLineEnd) {
  HandOverBoard board;
  Writer writer(board.TossLog());
  ASSERT_GE(writer.fd, 0);
  writer.Write(Tag(1) + "\r");
  StartedProcess run = board.Start();
  ASSERT_TRUE(board.HandedOver());
  writer.Write("\n" + Tag(2) + "\r\n");
  writer.Close();
  HandOverBoard::Finish(run);
  EXPECT_EQ(ReadIfThere(board.Jam()), Line(1) + Line(2));
  EXPECT_EQ(ReadIfThere(board.Taken()), "<none>");
}

// A run that runs out of room after the hand-over writes nothing into the echotoss.log the
// board has begun meanwhile: the line the board writes in two pieces comes out whole.
TEST(HandOver, AFullDiskAfterTheHandOverLeavesTheBoardsLineWhole) {
  HandOverBoard board;
  // Room in the run log for the banner and one line, not two.
  const std::string banner_and_line = "----- 01-01-2026 -----\r\nProcessing: " + Line(1);
  WriteFile(board.RunLog(), "");
  Writer writer(board.TossLog());
  ASSERT_GE(writer.fd, 0);
  writer.Write(Tag(1) + "\r\n");
  StartedProcess run =
      board.Start({.file_size_limit = static_cast<long long>(banner_and_line.size()) + 5});
  bool handed_over = board.HandedOver();
  // The late tag's line does not fit.
  writer.Write(Tag(2) + "\r\n");
  writer.Close();
  Writer fresh(board.TossLog());
  fresh.Write("ECH");
  const ProcessResult r = WaitProcess(run);
  ASSERT_TRUE(handed_over) << r.err;
  EXPECT_EQ(r.exit_code, 0);
  fresh.Write("O.3\r\n");
  fresh.Close();
  EXPECT_EQ(ReadIfThere(board.TossLog()), Tag(3) + "\r\n");
  EXPECT_EQ(ReadIfThere(board.Taken()), Tag(1) + "\r\n" + Tag(2) + "\r\n");
  // The run log keeps whole lines: the banner and the first match.
  EXPECT_EQ(ReadIfThere(board.RunLog()).size(), banner_and_line.size());
  board.Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), Line(1) + Line(2));
  EXPECT_EQ(ReadIfThere(board.Taken()), "<none>");
  EXPECT_EQ(ReadIfThere(board.TossLog()), Tag(3) + "\r\n");
  board.Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), Line(3));
  EXPECT_EQ(ReadIfThere(board.TossLog()), "<none>");
}

// What an earlier run left under the name of the hand-over is a run's whole work: exported
// and deleted, with or without an echotoss.log beside it, which waits for the next run;
// while the board still holds it, it stays, and echotoss.log waits.
TEST(HandOver, ALeftFileIsARunsWholeWork) {
  struct Case {
    const char* what;
    const char* toss;  // nullptr: none
    bool held;
    std::string jam, taken_after, toss_after;
  } cases[] = {
      {"alone", nullptr, false, Line(1), "<none>", "<none>"},
      {"beside echotoss.log", "ECHO.2\r\n", false, Line(1), "<none>", "ECHO.2\r\n"},
      {"still held by the board", "ECHO.2\r\n", true, Line(1), "ECHO.1\r\n", "ECHO.2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HandOverBoard board;
    WriteFile(board.Taken(), Tag(1) + "\r\n");
    if (c.toss) board.Toss(c.toss);
    Writer writer(c.held ? board.Taken() : board.dir / "elsewhere");
    board.Run();
    EXPECT_EQ(ReadIfThere(board.Jam()), c.jam);
    EXPECT_EQ(ReadIfThere(board.Taken()), c.taken_after);
    EXPECT_EQ(ReadIfThere(board.TossLog()), c.toss_after);
    EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
    writer.Close();
    if (c.held) {
      board.Run();
      EXPECT_EQ(ReadIfThere(board.Jam()), Line(1));
      EXPECT_EQ(ReadIfThere(board.Taken()), "<none>");
      EXPECT_EQ(ReadIfThere(board.TossLog()), Tag(2) + "\r\n");
    }
    if (c.toss) {
      board.Run();
      EXPECT_EQ(ReadIfThere(board.Jam()), Line(2));
      EXPECT_EQ(ReadIfThere(board.TossLog()), "<none>");
    }
  }
}

}  // namespace
