// The whole run with each system call of a clean run failed in turn, with every errno it
// can give, once and from then on, and with short transfers.
#include "export/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "testing/board.h"
#include "testing/board_records.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

// How a board's files are spelled on the host: DOSBox writes upper case, dosemu lower.
struct Spelling {
  const char* label;
  std::string pb, config, messages, toss, jam, log;
  const char* toss_bytes;
};

// Spelled by a DOS program, it ends in a line end; by a Linux tool, its last line has none.
constexpr char kDosToss[] = "FIDONEWS\r\nNOPE\r\nLINUX\r\n";
constexpr char kLinuxToss[] = "FIDONEWS\nNOPE\nLINUX";
const Spelling kUpper{"upper",       "PB",           "CONFIG.PRO",
                      "MESSAGES.PB", "ECHOTOSS.LOG", "JAM/ECHOMAIL.JAM",
                      "TRUVO.LOG",   kDosToss};
const Spelling kLower{"lower",       "pb",           "config.pro",
                      "messages.pb", "echotoss.log", "jam/echomail.jam",
                      "truvo.log",   kLinuxToss};

constexpr char kOldJam[] = "C:\\PB\\JAM\\OLD\r\n";
constexpr char kOldLog[] = "----- 03-06-2026 -----\r\nProcessing: C:\\PB\\JAM\\OLD\r\n";
constexpr char kNotFoundEntry[] = "----- 03-07-2026 -----\r\nError: File Not Found\r\n";

using Files = std::map<std::string, std::string>;  // path under the board's root -> bytes

struct Outcome {
  Files files;
  std::vector<Call> trace;
  bool fired = false;
  std::string escaped;  // what got out of the run, if anything did
};

class FaultLoop {
 public:
  explicit FaultLoop(const Spelling& s) : s_(s) {}

  std::string Pb(const std::string& name) const { return "c/" + s_.pb + "/" + name; }

  void LayOut(const TempDir& dir) const {
    MakeDirectory(dir / std::filesystem::path(Pb(s_.jam)).parent_path().string());
    MakeDirectory(dir / "cwd");
    WriteFile(dir / Pb(s_.config), ConfigRecord("C:\\PB\\JAM"));
    WriteFile(dir / Pb(s_.messages), AreaRecord(3, "C:\\PB\\JAM\\FIDO", "FIDONEWS") +
                                         AreaRecord(0, "C:\\PB\\HUDSON", "LINUX") +
                                         AreaRecord(3, "C:\\PB\\JAM\\LINUX", "LINUX"));
    WriteFile(dir / Pb(s_.toss), s_.toss_bytes);
    WriteFile(dir / Pb(s_.jam), kOldJam);
    WriteFile(dir / Pb(s_.log), kOldLog);
  }

  // Runs truvo on `dir` under `fault` and takes every file afterwards.
  Outcome Run(const TempDir& dir, Fault fault) const {
    Outcome outcome;
    {
      ScopedWorkingDirectory cwd(dir / "cwd");
      TestHost host({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir / "c"});
      SyscallFaults faults(fault);
      try {
        RunTruvo(host);
      } catch (const std::exception& e) {
        outcome.escaped = e.what();
      } catch (...) {
        outcome.escaped = "an exception";
      }
      outcome.trace = faults.trace();
      outcome.fired = faults.fired();
    }
    outcome.files = Snapshot(dir);
    return outcome;
  }

  static Files Snapshot(const TempDir& dir) { return testing::Snapshot(dir.path()); }

  // What is wrong with `got`, the files after a run under a fault, against the clean run
  // and the board before it; empty when every promise holds.
  std::string Broken(const Outcome& got, const Files& before, const Files& clean,
                     const Fault& fault) const {
    if (!got.escaped.empty()) return "escaped: " + got.escaped;
    const std::string toss = Pb(s_.toss), jam = Pb(s_.jam), log = Pb(s_.log);
    Files rest = got.files;
    const bool toss_kept = rest.count(toss) != 0;
    // Kept whole, or handed back from a tag on (the tags before it exported).
    if (toss_kept && !std::string_view(s_.toss_bytes).ends_with(rest[toss])) {
      return "echotoss.log changed";
    }
    if (!toss_kept && (rest[jam] != clean.at(jam) || rest[log] != clean.at(log))) {
      return "echotoss.log deleted without the whole export";
    }
    const std::string& jam_bytes = rest[jam];
    if (jam_bytes != kOldJam && !clean.at(jam).starts_with(jam_bytes)) {
      return "echomail.jam is no prefix of the clean one";
    }
    const std::string& log_bytes = rest[log];
    if (!log_bytes.starts_with(kOldLog) || !clean.at(log).starts_with(log_bytes)) {
      return "the run log is no prefix of the clean one";
    }
    if (!(jam_bytes.empty() || jam_bytes.ends_with("\r\n")) || !log_bytes.ends_with("\r\n")) {
      return "a line cut short";
    }
    if (rest.count("cwd/truvo.err")) {
      if (rest["cwd/truvo.err"] != kNotFoundEntry || fault.err != ENOENT) {
        return "truvo.err written without a file not found";
      }
      rest.erase("cwd/truvo.err");
    }
    rest.erase(toss);
    Files expected = before;
    expected.erase(toss);
    for (auto& [path, bytes] : rest) {
      if (!expected.count(path)) return "created " + path;
      if (path != jam && path != log && bytes != expected[path]) return "changed " + path;
    }
    if (rest.size() != expected.size()) return "a file vanished";
    return "";
  }

  const Spelling& s_;
};

// The lines of `bytes` that end in CR LF.
std::set<std::string> CompleteLines(const std::string& bytes) {
  std::set<std::string> lines;
  for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.insert(bytes.substr(at, end - at));
  }
  return lines;
}

bool Covers(const std::set<std::string>& all, const std::set<std::string>& part) {
  return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

// The errnos each call can give, as its manual lists them (and EINTR and EAGAIN
// everywhere, since an interrupted or busy call must never change the outcome).
std::vector<int> ErrnosOf(Call call) {
  switch (call) {
    case Call::kOpen:
    case Call::kOpenat:
      return {ENOENT,  EACCES, EPERM,  EINTR,  EAGAIN,    EMFILE,  ENFILE,       ENOMEM,
              EIO,     ENOSPC, EDQUOT, EROFS,  ELOOP,     ENOTDIR, ENAMETOOLONG, EISDIR,
              ETXTBSY, EBUSY,  ENXIO,  ENODEV, EOVERFLOW, EFBIG,   EINVAL};
    case Call::kClose:
      return {EIO, EINTR, EBADF, ENOSPC, EDQUOT};
    case Call::kRead:
      return {EINTR, EAGAIN, EIO, EISDIR, EBADF, EINVAL, ENOMEM, 0};
    case Call::kPread:
      return {EINTR, EAGAIN, EIO, EISDIR, EBADF, EINVAL, ENOMEM, ESPIPE, EOVERFLOW, ENXIO, 0};
    case Call::kWrite:
      return {EINTR, EAGAIN, EIO, ENOSPC, EDQUOT, EFBIG, EPIPE, EBADF, EINVAL, EPERM, 0};
    case Call::kLseek:
      return {EINVAL, EOVERFLOW, EBADF, ESPIPE, ENXIO, EINTR};
    case Call::kFstat:
    case Call::kLstat:
    case Call::kStat:
    case Call::kFstatat:
      return {EIO, ENOMEM, EOVERFLOW, EACCES, EBADF, ENOENT, ELOOP, ENOTDIR, ENAMETOOLONG, EINTR};
    case Call::kFtruncate:
      return {EINTR, EIO, EFBIG, EPERM, EROFS, EINVAL, EACCES, ETXTBSY};
    case Call::kFcntl:
      return {EINTR, EBADF, EINVAL, EPERM, EAGAIN};
    case Call::kOpendir:
    case Call::kFdopendir:
      return {EACCES, EMFILE, ENFILE, ENOMEM, ENOENT, ENOTDIR, EIO, EINTR};
    case Call::kReadlinkat:
      return {EACCES, EINVAL, EIO, ELOOP, ENOENT, ENOMEM, ENOTDIR, EINTR};
    case Call::kReaddir:
      return {EIO, ENOMEM, EACCES, EINTR, ENOENT, EINVAL, EBADF, EOVERFLOW, EAGAIN};
    case Call::kClosedir:
      return {EBADF, EIO, EINTR};
    case Call::kUnlink:
    case Call::kUnlinkat:
      return {EACCES, EPERM,  EBUSY, EIO,    ENOENT,  EROFS,
              EINTR,  ENOMEM, ELOOP, EISDIR, ENOTDIR, ETXTBSY};
    case Call::kFaccessat:
      return {EACCES, EROFS, EIO, ENOMEM, ELOOP, ENOENT, ETXTBSY, EINTR};
    case Call::kFdatasync:
    case Call::kFsync:
      return {EIO, ENOSPC, EDQUOT, EINVAL, EROFS, EINTR, EBADF};
    case Call::kFlock:
      return {EINTR, EWOULDBLOCK, ENOLCK, EBADF, EINVAL};
    case Call::kNanosleep:
      return {EINTR, EINVAL};
    default:
      return {EINTR, EIO, EINVAL};
  }
}

// Faults after which the run must come out exactly as the clean run: an interruption, a
// busy call once, or fewer bytes than asked.
bool MustNotMatter(const Fault& fault) {
  return fault.err == 0 || (!fault.forever && (fault.err == EINTR || fault.err == EAGAIN));
}

void RunFaultLoop(const Spelling& spelling) {
  FaultLoop loop(spelling);
  TempDir dir;
  loop.LayOut(dir);
  const Files before = FaultLoop::Snapshot(dir);
  const Outcome clean = loop.Run(dir, {});
  ASSERT_EQ(clean.files.at(loop.Pb(spelling.jam)), "C:\\PB\\JAM\\FIDO\r\nC:\\PB\\JAM\\LINUX\r\n");
  ASSERT_EQ(clean.files.at(loop.Pb(spelling.log)),
            std::string(kOldLog) +
                "----- 03-07-2026 -----\r\nProcessing: C:\\PB\\JAM\\FIDO\r\n"
                "Processing: C:\\PB\\JAM\\LINUX\r\n");
  ASSERT_EQ(clean.files.count(loop.Pb(spelling.toss)), 0u);

  std::vector<std::string> broken;
  int injections = 0;
  for (std::size_t i = 0; i < clean.trace.size(); ++i) {
    const Call call = clean.trace[i];
    for (int err : ErrnosOf(call)) {
      for (bool forever : {false, true}) {
        const Fault fault{static_cast<int>(i), err, forever, std::nullopt};
        TempDir run_dir;
        loop.LayOut(run_dir);
        Outcome got = loop.Run(run_dir, fault);
        ++injections;
        std::string what = loop.Broken(got, before, clean.files, fault);
        if (what.empty() && MustNotMatter(fault) && got.files != clean.files) {
          what = "differs from the clean run";
        }
        // The board is left so that the next run, without faults, does the rest of the
        // job: all of it, or what this run handed back. Between them, the two runs list
        // every base path of the clean run.
        if (what.empty() && got.files.count(loop.Pb(spelling.toss))) {
          const std::string jam = loop.Pb(spelling.jam);
          Outcome next = loop.Run(run_dir, {});
          auto listed = CompleteLines(next.files[jam]);
          for (const auto& line : CompleteLines(got.files[jam])) listed.insert(line);
          if (!next.escaped.empty() || next.files.count(loop.Pb(spelling.toss)) ||
              !Covers(CompleteLines(clean.files.at(jam)), CompleteLines(next.files[jam])) ||
              !Covers(listed, CompleteLines(clean.files.at(jam)))) {
            what = "the next run does not do the rest of the job";
          }
        }
        if (!what.empty()) {
          broken.push_back("call " + std::to_string(i) + " " + std::string(CallName(call)) + " " +
                           (err ? std::strerror(err) : "short transfer") +
                           (forever ? " for ever" : " once") + ": " + what);
        }
      }
    }
  }
  std::string report;
  for (std::size_t k = 0; k < broken.size() && k < 30; ++k) report += broken[k] + "\n";
  EXPECT_TRUE(broken.empty()) << broken.size() << " of " << injections << " injections broke a "
                              << "promise:\n"
                              << report;
  std::cout << spelling.label << " board: " << clean.trace.size() << " calls, " << injections
            << " injections, " << broken.size() << " broken\n";
}

// The cost of a run is its I/O: one write per 64 KiB of output and a handful (it was two
// per match), reads of large blocks, no seek per field or record. Deterministic, so pinned
// here; the time is the benchmark's.
TEST(SystemCalls, AMidSizeBoardTakesAWritePer64KiBAndBlockReads) {
  TempDir dir;
  MakeDirectory(dir / "c/pb/jam");
  MakeDirectory(dir / "cwd");
  WriteFile(dir / "c/pb/config.pro", ConfigRecord("C:\\PB\\JAM"));
  std::string areas, toss;
  for (int i = 0; i < 2000; ++i) {
    areas +=
        AreaRecord(i % 2 ? 0 : 3, "C:\\PB\\JAM\\A" + std::to_string(i), "T" + std::to_string(i));
  }
  for (int i = 0; i < 20000; ++i) toss += "T" + std::to_string(i * 7 % 4000) + "\r\n";
  WriteFile(dir / "c/pb/messages.pb", areas);
  WriteFile(dir / "c/pb/echotoss.log", toss);
  std::vector<Call> trace;
  {
    ScopedWorkingDirectory cwd(dir / "cwd");
    TestHost host({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir / "c"});
    SyscallFaults counting;
    RunTruvo(host);
    trace = counting.trace();
  }
  const std::string jam = ReadFile(dir / "c/pb/jam/echomail.jam");
  const auto matches = std::count(jam.begin(), jam.end(), '\n');
  ASSERT_EQ(matches, 5000);
  auto calls = [&](Call c) { return std::count(trace.begin(), trace.end(), c); };
  const std::string log = ReadFile(dir / "c/pb/TRUVO.LOG");
  ASSERT_EQ(jam.size() + log.size(), 224474u);
  // Each of the two files adds at most one write short of 64 KiB (before: 10,001 writes).
  EXPECT_LE(calls(Call::kWrite), static_cast<long>((jam.size() + log.size()) / 65536 + 2));
  EXPECT_LE(calls(Call::kRead) + calls(Call::kPread),
            static_cast<long>((areas.size() + toss.size()) / 65536 + 50));
  EXPECT_LE(calls(Call::kLseek), 5);
  // Both exports are on stable storage before echotoss.log's name goes.
  const auto unlink = std::find(trace.begin(), trace.end(), Call::kUnlinkat);
  ASSERT_NE(unlink, trace.end());
  EXPECT_EQ(std::count(trace.begin(), unlink, Call::kFdatasync), 2);
}

// A run finds the board locked by another run for longer than it waits: it ends having
// touched nothing, and the tags are there for the next run.
TEST(BoardLock, ARunThatCannotHaveTheBoardTouchesNothing) {
  Board board;
  board.Areas({AreaRecord(3, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  const auto before = FaultLoop::Snapshot(board.dir);
  platform::PosixHost other(board.Environment(), nullptr);
  other.LockDirectory("C:\\PB\\");
  {
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    TestHost host(board.Environment());
    SyscallFaults faults;  // the waits do not really wait
    RunTruvo(host);
  }
  EXPECT_EQ(FaultLoop::Snapshot(board.dir), before);
}

TEST(FaultLoop, UpperCaseBoard) { RunFaultLoop(kUpper); }
TEST(FaultLoop, LowerCaseBoard) { RunFaultLoop(kLower); }

}  // namespace
}  // namespace truvo
