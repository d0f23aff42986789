// The whole run on a board of 32,767 JAM areas and an echotoss.log of 100,000 tags:
// its cost should be that of the I/O, not of comparing every tag with every area.
#include <benchmark/benchmark.h>

#include "export/run_driver.h"
#include "testing/board_records.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace {

using namespace truvo::testing;

void BM_FullRun(benchmark::State& state) {
  const int areas = static_cast<int>(state.range(0));
  const int tags = static_cast<int>(state.range(1));
  TempDir dir;
  WriteFile(dir / "config.pro", ConfigRecord(""));
  std::string records;
  for (int i = 0; i < areas; ++i) {
    records += AreaRecord(3, "/msgbase/AREA" + std::to_string(i), "ECHO." + std::to_string(i));
  }
  WriteFile(dir / "messages.pb", records);
  std::string toss;
  for (int i = 0; i < tags; ++i) {
    toss += "ECHO." + std::to_string((i * 7919) % (areas * 2)) + "\r\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(dir / "echotoss.log", toss);
    TestHost host({"PROBOARD=" + dir.path()});
    state.ResumeTiming();
    truvo::RunTruvo(host);
  }
  state.SetItemsProcessed(state.iterations() * tags);
}
BENCHMARK(BM_FullRun)->Args({32767, 100000})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
