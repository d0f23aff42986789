// The whole run on a board of 32,767 areas (24,576 of them JAM) with echotoss.log of
// 10,000, 100,000 and 1,000,000 tags: its time, its system calls by kind and its peak
// heap, so that the growth with the input shows; and with a field of up to 256 MiB that
// no tag is as long as. The cost should be that of the I/O
// (a write per 64 KiB of whole lines, reads of large blocks, the syncs before the toss
// log goes), not of comparing tags with areas.
//
// `truvo_bench --board DIR TAGS` writes the same board into DIR instead, for measuring
// the built truvo on it (strace -c -f, callgrind).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "export/run_driver.h"
#include "platform/posix/posix_host.h"
#include "testing/board_records.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"

namespace {

// Heap in use and its peak, kept by the replaced operator new and delete below.
std::atomic<long long> heap_now{0}, heap_peak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  long long now = heap_now += static_cast<long long>(size);
  long long peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Release(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  heap_now -= static_cast<long long>(*static_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

using namespace truvo::testing;
using truvo::testing::Call;

constexpr int kAreas = 32767;
constexpr std::size_t kWriteBytes = 65536;

// A temporary directory, or one given (kept).
class BoardDirectory {
 public:
  explicit BoardDirectory(const char* given) {
    if (given != nullptr) {
      given_ = given;
      MakeDirectory(given_);
    } else {
      temp_.emplace();
    }
  }
  std::string operator/(const std::string& relative) const {
    return (temp_ ? temp_->path() : given_) + "/" + relative;
  }

 private:
  std::optional<TempDir> temp_;
  std::string given_;
};

struct LargeBoard {
  explicit LargeBoard(int tags) : LargeBoard(tags, nullptr) {}
  LargeBoard(int tags, const char* where) : dir(where) {
    MakeDirectory(dir / "c/pb/jam");
    MakeDirectory(dir / "cwd");
    WriteFile(dir / "c/pb/config.pro", ConfigRecord("C:\\PB\\JAM"));
    std::string records;
    for (int i = 0; i < kAreas; ++i) {
      const bool jam = i % 4 != 3;
      std::string tag = "ECHO." + std::to_string(i);
      std::string path = "C:\\PB\\JAM\\AREA" + std::to_string(i);
      records += AreaRecord(jam ? kJamArea : kHudsonArea, path, tag);
      if (jam) table_text_bytes += tag.size() + path.size();
    }
    WriteFile(dir / "c/pb/messages.pb", records);
    for (int i = 0; i < tags; ++i) {
      int area = static_cast<int>((i * 7919LL) % (kAreas * 2));
      toss += "ECHO." + std::to_string(area) + "\r\n";
      if (area < kAreas && area % 4 != 3) ++matches;
    }
    bytes_read = records.size() + toss.size() + 2000;
  }
  BoardDirectory dir;
  std::string toss;
  long matches = 0;
  std::size_t table_text_bytes = 0;
  std::size_t bytes_read = 0;
};

// A fresh toss log and an empty run log, as before a run after the log was rotated: both
// outputs are files that are there already, as they are to the least-I/O program below. (A
// run that creates its log also syncs the directory, so that the log's name lasts.)
void Prepare(const LargeBoard& board) {
  WriteFile(board.dir / "c/pb/echotoss.log", board.toss);
  WriteFile(board.dir / "c/pb/TRUVO.LOG", "");
}

// One run on the board as truvo makes it: the real host layer, no terminal.
void Run(const LargeBoard& board) {
  ScopedWorkingDirectory cwd(board.dir / "cwd");
  truvo::platform::PosixHost host({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + board.dir / "c"}, nullptr);
  truvo::RunTruvo(host);
}

// A failed run must not pass for a fast one.
bool ExportedEveryMatch(const LargeBoard& board) {
  const std::string jam = ReadFile(board.dir / "c/pb/jam/echomail.jam");
  return std::count(jam.begin(), jam.end(), '\n') == board.matches &&
         !Exists(board.dir / "c/pb/echotoss.log");
}

void BM_FullRun(benchmark::State& state) {
  LargeBoard board(static_cast<int>(state.range(0)));
  // Once, untimed, counting: the system calls by kind and the peak heap of a run.
  {
    Prepare(board);
    SyscallFaults counting({}, false);
    heap_peak = heap_now.load();
    const long long base = heap_now;
    Run(board);
    state.counters["peak_heap"] = static_cast<double>(heap_peak - base);
    state.counters["writes"] = static_cast<double>(counting.count(Call::kWrite));
    state.counters["reads"] =
        static_cast<double>(counting.count(Call::kRead) + counting.count(Call::kPread));
    state.counters["seeks"] = static_cast<double>(counting.count(Call::kLseek));
    state.counters["syscalls"] = static_cast<double>(counting.total());
  }
  if (!ExportedEveryMatch(board)) {
    state.SkipWithError("the run did not export every match");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(board);
    state.ResumeTiming();
    Run(board);
  }
  state.counters["matches"] = static_cast<double>(board.matches);
  state.counters["read_limit"] = static_cast<double>(board.bytes_read / 65536 + 50);
  state.counters["table_text"] = static_cast<double>(board.table_text_bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullRun)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A field longer than any echo tag, of 1 MiB to 256 MiB, between two runs of 1,000 tags:
// read past, at the pace of the reads, and the peak heap the same whatever its length.
void BM_LongFieldReadPast(benchmark::State& state) {
  LargeBoard board(1000);
  const std::string tags = board.toss;
  board.toss = tags + std::string(static_cast<std::size_t>(state.range(0)), 'X') + "\r\n" + tags;
  board.matches *= 2;
  {
    Prepare(board);
    heap_peak = heap_now.load();
    const long long base = heap_now;
    Run(board);
    state.counters["peak_heap"] = static_cast<double>(heap_peak - base);
  }
  if (!ExportedEveryMatch(board)) {
    state.SkipWithError("the run did not export every match");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(board);
    state.ResumeTiming();
    Run(board);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LongFieldReadPast)
    ->Arg(1 << 20)
    ->Arg(1 << 24)
    ->Arg(1 << 28)
    ->Unit(benchmark::kMillisecond);

// What the same I/O costs at the least, with the run's promises: the inputs read in 64 KiB
// blocks, the run log and the list written a write per 64 KiB of whole lines, both synced
// before the toss log is deleted. The run above is measured against it.
void BM_SameIoAtTheLeast(benchmark::State& state) {
  LargeBoard board(static_cast<int>(state.range(0)));
  const std::string log_line = "Processing: C:\\PB\\JAM\\AREA12345\r\n";
  const std::string jam_line = "C:\\PB\\JAM\\AREA12345\r\n";
  const std::string toss = board.dir / "c/pb/echotoss.log";
  std::vector<char> block(65536);
  std::string log_out, jam_out;
  // Gathers a line, writing what is gathered first when the line would not fit.
  auto put = [](int fd, std::string& out, const std::string& line) {
    if (out.size() + line.size() > kWriteBytes) {
      benchmark::DoNotOptimize(write(fd, out.data(), out.size()));
      out.clear();
    }
    out += line;
  };
  auto flush = [](int fd, std::string& out) {
    benchmark::DoNotOptimize(write(fd, out.data(), out.size()));
    out.clear();
  };
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(toss, board.toss);
    state.ResumeTiming();
    for (const std::string name : {"c/pb/messages.pb", "c/pb/echotoss.log"}) {
      int fd = open((board.dir / name).c_str(), O_RDONLY);
      while (read(fd, block.data(), block.size()) > 0) {
      }
      close(fd);
    }
    int log = open((board.dir / "c/pb/TRUVO.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int jam =
        open((board.dir / "c/pb/jam/echomail.jam").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (long i = 0; i < board.matches; ++i) {
      put(log, log_out, log_line);
      put(jam, jam_out, jam_line);
    }
    flush(jam, jam_out);
    flush(log, log_out);
    fdatasync(jam);
    fdatasync(log);
    unlink(toss.c_str());
    close(log);
    close(jam);
  }
}
BENCHMARK(BM_SameIoAtTheLeast)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--board") {
    LargeBoard board(std::atoi(argv[3]), argv[2]);
    WriteFile(board.dir / "c/pb/echotoss.log", board.toss);
    std::printf("%s: %ld matches; run it with PROBOARD=C:\\PB DOSDRIVE_C=%s/c\n", argv[2],
                board.matches, argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
