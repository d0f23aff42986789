// The hand-over of echotoss.log as the run sees it through the test host: what other
// programs do to the file meanwhile, what an earlier run left, a writer that holds on,
// what reaches stable storage before a name changes, and a board that never stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "export/echo_toss_export.h"
#include "testing/export_test.h"
#include "testing/syscall_faults.h"

namespace truvo {
namespace {

using namespace truvo::testing;

// What other programs do to echotoss.log while a run is reading it, just before the run
// hands it over, and what the run must make of it: no tag that was in the file then is
// lost, and nothing is left under the name it was handed over under.
TEST_F(ExportTest, TheTossLogIsHandedOverWithWhatOthersWroteMeanwhile) {
  const std::string fido = "C:\\PB\\JAM\\FIDO\r\n";
  const std::string linux = "C:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\n";
  auto append = [this](const std::string& bytes) {
    std::ofstream(board.Pb("echotoss.log"), std::ios::binary | std::ios::app) << bytes;
  };
  struct Case {
    const char* what;
    std::string toss;
    std::function<void()> meanwhile;
    std::string jam;
    std::string toss_after;  // "<none>": deleted
  } cases[] = {
      {"a tag appended", "FIDONEWS\r\n", [&] { append("LINUX\r\n"); }, fido + linux, "<none>"},
      {"a last line finished", "FIDONEWS\r\nLIN", [&] { append("UX\r\n"); }, fido + linux,
       "<none>"},
      {"a last line left as it was", "FIDONEWS\r\nLINUX", [] {}, fido + linux, "<none>"},
      {"rewritten shorter", "FIDONEWS\r\nNOPE\r\n",
       [&] { WriteFile(board.Pb("echotoss.log"), "LINUX\r\n"); }, fido + linux, "<none>"},
      {"replaced by a new file", "FIDONEWS\r\n",
       [&] {
         WriteFile(board.Pb("new"), "LINUX\r\n");
         std::filesystem::rename(board.Pb("new"), board.Pb("echotoss.log"));
       },
       fido, "LINUX\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board.Toss(c.toss);
    host.before_rename = c.meanwhile;
    Run();
    EXPECT_EQ(ReadIfThere(board.Jam()), c.jam);
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), c.toss_after);
    EXPECT_EQ(ReadIfThere(board.Pb(kTaken)), "<none>");
    EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
    std::filesystem::remove(board.Pb("echotoss.log"));
  }
}

// A run that fails once echotoss.log is handed over leaves the file as it was, under the
// name it was handed over under, and writes nothing into a fresh echotoss.log: the next
// run exports it first.
TEST_F(ExportTest, TagsThatArriveAsTheLogGoesAndCannotBeExportedWaitForTheNextRun) {
  board.Toss("FIDONEWS\r\n");
  host.before_rename = [this] {
    std::ofstream(board.Pb("echotoss.log"), std::ios::binary | std::ios::app)
        << "LINUX\r\nSP  \r\n";
    host.Fail({HostCall::kWrite, "echomail.jam", kEveryCall, ErrorNumber::kDiskFull});
  };
  Run();
  EXPECT_EQ(ReadIfThere(board.Pb(kTaken)), "FIDONEWS\r\nLINUX\r\nSP  \r\n");
  EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "<none>");
  EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\FIDO\r\n");
  host.ClearFaults();
  host.before_rename = nullptr;
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()),
            "C:\\PB\\JAM\\FIDO\r\nC:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\n"
            "C:\\PB\\JAM\\SP\r\n");
  EXPECT_EQ(ReadIfThere(board.Pb(kTaken)), "<none>");
  EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
}

// What an earlier run handed over and did not finish is the run's whole work: exported
// and deleted, while echotoss.log waits untouched for the next run.
TEST_F(ExportTest, AnEarlierRunsHandedOverFileIsFinishedFirst) {
  const std::string fido = "C:\\PB\\JAM\\FIDO\r\n";
  const std::string linux = "C:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\n";
  struct Case {
    const char* what;
    const char* taken_name;   // as spelled on the host
    std::string taken, toss;  // "<none>": no such file
    std::function<void()> arrange;
    std::string jam, taken_after, toss_after, error_log;
  } cases[] = {
      {"alone", kTaken, "FIDONEWS\r\n", "<none>", [] {}, fido, "<none>", "<none>", "<none>"},
      {"with echotoss.log", kTaken, "FIDONEWS\r\n", "LINUX\r\n", [] {}, fido, "<none>", "LINUX\r\n",
       "<none>"},
      {"spelled in lower case", "truvo.tos", "FIDONEWS\r\n", "LINUX\r\n", [] {}, fido, "<none>",
       "LINUX\r\n", "<none>"},
      {"empty", kTaken, "", "LINUX\r\n", [] {}, "", "<none>", "LINUX\r\n", "<none>"},
      {"its export fails", kTaken, "FIDONEWS\r\n", "LINUX\r\n",
       [this] {
         host.Fail({HostCall::kWrite, "echomail.jam", kEveryCall, ErrorNumber::kDiskFull});
       },
       "", "FIDONEWS\r\n", "LINUX\r\n", "<none>"},
      {"neither there", kTaken, "<none>", "<none>", [] {}, "old\r\n", "<none>", "<none>",
       std::string(kBanner) + "Error: File Not Found\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(board.Jam(), "old\r\n");
    if (c.taken != "<none>") WriteFile(board.Pb(c.taken_name), c.taken);
    if (c.toss != "<none>") board.Toss(c.toss);
    c.arrange();
    Run();
    host.ClearFaults();
    EXPECT_EQ(ReadIfThere(board.Jam()), c.jam);
    EXPECT_EQ(ReadIfThere(board.Pb(c.taken_name)), c.taken_after);
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), c.toss_after);
    EXPECT_EQ(ReadIfThere(board.ErrorLog()), c.error_log);
    if (c.toss_after != "<none>" && c.taken_after == "<none>") {
      // The next run does echotoss.log.
      Run();
      EXPECT_EQ(ReadIfThere(board.Jam()), linux);
      EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "<none>");
    }
    std::filesystem::remove(board.Pb(c.taken_name));
    std::filesystem::remove(board.Pb("echotoss.log"));
    std::filesystem::remove(board.ErrorLog());
  }
}

// The name is truvo's own: something else under it is refused like any board file the
// run cannot use, and neither it nor echotoss.log is touched.
TEST_F(ExportTest, SomethingElseUnderTheHandOverNameIsRefusedNotDeleted) {
  board.Toss("LINUX\r\n");
  MakeDirectory(board.Pb(kTaken));
  Run();
  EXPECT_TRUE(std::filesystem::is_directory(board.Pb(kTaken)));
  EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "LINUX\r\n");
  EXPECT_EQ(ReadIfThere(board.Jam()), "<none>");
}

// A writer that keeps the file open past the wait: the run exports what is there and
// leaves the file for the next run, which exports what the writer added later.
TEST_F(ExportTest, AFileAWriterStillHoldsIsLeftForTheNextRun) {
  struct Case {
    const char* what;
    bool leftover;  // the writer holds an earlier run's handed-over file, not echotoss.log
  } cases[] = {{"echotoss.log", false}, {"an earlier run's file", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string held = c.leftover ? board.Pb(kTaken) : board.Pb("echotoss.log");
    WriteFile(held, "FIDONEWS\r\n");
    if (c.leftover) board.Toss("SP  \r\n");
    std::ofstream writer(held, std::ios::binary | std::ios::app);
    {
      SyscallFaults faults;  // the waits do not really wait
      Run();
    }
    EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\FIDO\r\n");
    EXPECT_EQ(ReadIfThere(board.Pb(kTaken)), "FIDONEWS\r\n");
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), c.leftover ? "SP  \r\n" : "<none>");
    writer << "LINUX\r\n";
    writer.close();
    Run();
    EXPECT_EQ(ReadIfThere(board.Jam()),
              "C:\\PB\\JAM\\FIDO\r\nC:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\n");
    EXPECT_EQ(ReadIfThere(board.Pb(kTaken)), "<none>");
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), c.leftover ? "SP  \r\n" : "<none>");
    if (c.leftover) {
      Run();
      EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\SP\r\n");
      EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "<none>");
    }
    EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
  }
}

// The board writes a line's CR, then its LF after the run has looked: no empty tag comes
// of it (an empty tag would match the area without one).
TEST_F(ExportTest, ALineEndSplitAcrossTheHandOverIsOneLineEnd) {
  board.Toss("FIDONEWS\r");
  host.before_rename = [this] {
    std::ofstream(board.Pb("echotoss.log"), std::ios::binary | std::ios::app) << "\nLINUX\r\n";
  };
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()),
            "C:\\PB\\JAM\\FIDO\r\nC:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\n");
  EXPECT_EQ(ReadIfThere(board.Pb(kTaken)), "<none>");
}

// What reaches stable storage before a name changes: both outputs at their full size
// before echotoss.log is handed over, and again before the handed-over file is deleted
// (a leftover alone: before its delete, with no hand-over at all).
TEST_F(ExportTest, BothOutputsAreSyncedWholeBeforeTheHandOverAndBeforeTheDelete) {
  const std::string fido = "C:\\PB\\JAM\\FIDO\r\n", linux = "C:\\PB\\JAM\\LINUX\r\n";
  const std::string jam = "C:\\PB\\JAM\\echomail.jam", log = "C:\\PB\\TRUVO.LOG";
  auto synced = [](const std::string& name, std::size_t size) {
    return "sync " + name + " " + std::to_string(size);
  };
  const std::size_t banner = std::string_view(kBanner).size(), line = 12 + 16;
  {
    SCOPED_TRACE("a hand-over");
    board.Toss("FIDONEWS\r\n");
    host.before_rename = [this] {
      std::ofstream(board.Pb("echotoss.log"), std::ios::binary | std::ios::app) << "LINUX\r\n";
    };
    Run();
    ASSERT_EQ(ReadIfThere(board.Jam()), fido + linux + "C:\\PB\\JAM\\LINUX2\r\n");
    const std::vector<std::string> expected = {
        synced(jam, fido.size()),
        synced(log, banner + line),
        "rename C:\\PB\\echotoss.log",
        synced(jam, ReadFile(board.Jam()).size()),
        synced(log, ReadFile(board.RunLog()).size()),
        "delete C:\\PB\\TRUVO.TOS",
    };
    EXPECT_EQ(host.events, expected);
  }
  {
    SCOPED_TRACE("a leftover alone");
    host.events.clear();
    host.before_rename = nullptr;
    std::filesystem::remove(board.RunLog());
    WriteFile(board.Pb(kTaken), "FIDONEWS\r\n");
    board.Toss("LINUX\r\n");
    Run();
    const std::vector<std::string> expected = {
        synced(jam, fido.size()),
        synced(log, banner + line),
        "delete C:\\PB\\TRUVO.TOS",
    };
    EXPECT_EQ(host.events, expected);
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "LINUX\r\n");
  }
}

// The board's way of writing echotoss.log: open for appending and kept open.
struct Appender {
  explicit Appender(const std::string& path)
      : fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)) {}
  ~Appender() {
    if (fd >= 0) close(fd);
  }
  bool Write(const std::string& bytes) const {
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  int fd;
};

std::string Repeated(const std::string& line, int times) {
  std::string lines;
  for (int i = 0; i < times; ++i) lines += line;
  return lines;
}

// A board program that appends faster than a run reads, without end (here: before each of
// the run's reads of the file, more than a read takes, a matching tag and lines that match
// nothing): the run still ends, each pass at the end it saw as it began, and leaves the
// rest in the handed-over file; the next run after the program stops exports every tag.
TEST_F(ExportTest, ABoardThatNeverStopsAppendingCannotKeepARunGoing) {
  board.Toss("FIDONEWS\r\n");
  std::string chunk = "FIDONEWS\r\n";
  while (chunk.size() < 100'000) chunk += "NO.SUCH.AREA.AT.ALL\r\n";
  constexpr int kMostChunks = 640;  // 64 MB: the disk an unbounded run would fill
  int chunks = 0;
  {
    const Appender board_program(board.Pb("echotoss.log"));
    ASSERT_GE(board_program.fd, 0);
    host.read_key = "echotoss.log";
    host.before_read = [&] {
      if (chunks < kMostChunks && board_program.Write(chunk)) ++chunks;
    };
    SyscallFaults faults;  // the waits do not really wait
    Run();
    host.before_read = nullptr;
  }
  EXPECT_LT(chunks, 20);
  EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "<none>");
  ASSERT_TRUE(Exists(board.Pb(kTaken)));
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), Repeated("C:\\PB\\JAM\\FIDO\r\n", chunks + 1));
  EXPECT_EQ(ReadIfThere(board.Pb(kTaken)), "<none>");
}

// A board program that rewrites the file 100 bytes shorter before every read of it (by the
// name it has): it is read anew three times at most, then left for the next run, which
// exports it once the program stops.
TEST_F(ExportTest, AFileRewrittenShorterWithoutEndIsLeftForTheNextRun) {
  constexpr int kMostRewrites = 2000;
  int rewrites = 0;
  // Larger than a read, of many lines: a rewrite is seen within the pass.
  const std::string lines = "LINUX\r\n" + Repeated("NOPE\r\n", 40'000);
  auto bytes = [&] {
    return lines.substr(0, lines.size() - 100 * static_cast<std::size_t>(rewrites));
  };
  board.Toss(bytes());
  host.read_key = "echotoss.log";
  host.before_read = [&] {
    if (rewrites == kMostRewrites) return;
    ++rewrites;
    WriteFile(board.Pb(Exists(board.Pb(kTaken)) ? kTaken : "echotoss.log"), bytes());
  };
  Run();
  host.before_read = nullptr;
  EXPECT_LT(rewrites, 100);
  EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "<none>");
  EXPECT_TRUE(ReadIfThere(board.Pb(kTaken)).starts_with("LINUX\r\n"));
  Run();
  EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\LINUX\r\nC:\\PB\\JAM\\LINUX2\r\n");
  EXPECT_EQ(ReadIfThere(board.Pb(kTaken)), "<none>");
}

// echotoss.log written in two pieces, the second as the run hands the file over, exports
// what the whole file holds: what a field's end still takes where the first piece stops
// (after a closing quote: blanks, tabs, LFs, Ctrl-Z, then a comma or a line end; after a
// CR: its LF) is taken from the second, as it would be from the whole file. The board
// has an area with an empty tag, which an empty field made up at the split would export.
TEST_F(ExportTest, ATossLogWrittenInTwoPiecesExportsWhatItHoldsWhole) {
  struct Split {
    std::string first, second;
  } splits[] = {
      {"\"FIDONEWS\"", ",LINUX\r\n"},
      {"\"FIDONEWS\"", "\r\nLINUX\r\n"},
      {"\"FIDONEWS\"", "\nLINUX\r\n"},
      {"\"FIDONEWS\"", "  \t\x1a ,LINUX"},
      {"\"FIDONEWS\" ", " ,LINUX\r\n"},
      {"\"FIDONEWS\"\n\n", "\n,LINUX"},
      {"\"FIDONEWS\"\t", "\r\n"},
      {"\"FIDONEWS\"\r", "\nLINUX\r\n"},
      {"\"FIDONEWS\" \n", "\r\n\r\nLINUX"},  // one line end, then an empty line: EMPTY
      {"\"FIDONEWS\"", "\"LINUX\""},
      {"\"FIDONEWS\"", ",,LINUX"},  // an empty field between: EMPTY
      {"\"FIDO", "NEWS\",LINUX"},
      {"FIDONEWS\r", "\n"},
      {"FIDONEWS,", ",LINUX"},
      {"FIDO", "NEWS,LINUX"},
  };
  auto run_on = [this](const std::string& first, const std::string& second) {
    std::filesystem::remove(board.RunLog());
    board.Toss(first);
    host.before_rename = [this, second] {
      std::ofstream(board.Pb("echotoss.log"), std::ios::binary | std::ios::app) << second;
    };
    Run();
    host.before_rename = nullptr;
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "<none>");
    EXPECT_EQ(ReadIfThere(board.Pb(kTaken)), "<none>");
    return std::pair(ReadIfThere(board.Jam()), ReadIfThere(board.RunLog()));
  };
  for (const Split& split : splits) {
    SCOPED_TRACE(::testing::PrintToString(split.first) + " then " +
                 ::testing::PrintToString(split.second));
    const auto whole = run_on(split.first + split.second, "");
    const auto pieces = run_on(split.first, split.second);
    EXPECT_EQ(pieces, whole);
    // The whole file's own export: its tags, and an empty one only where it has one.
    EXPECT_NE(whole.first.find("C:\\PB\\JAM\\FIDO\r\n"), std::string::npos);
    const bool empty_field = split.second.find("\r\n\r\n") != std::string::npos ||
                             split.second.find(",,") != std::string::npos ||
                             split.first.back() == ',';
    EXPECT_EQ(whole.first.find("EMPTY") != std::string::npos, empty_field);
  }
}

}  // namespace
}  // namespace truvo
