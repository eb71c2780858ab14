/*
 * Times two jobs that need no window: building captions for successive ticks, and reading,
 * changing and rewriting a settings file in the temporary folder.
 */
#include <benchmark/benchmark.h>

#include <filesystem>

#include "clock/uptime_caption.hpp"
#include "settings/settings_file.hpp"

namespace {

// Consecutive ticks 10 ms apart from `start`, as the timer delivers them.
void BM_Caption(benchmark::State& state, TickCount start) {
  std::string dayText;
  TickCount t = start;
  for (auto _ : state) {
    benchmark::DoNotOptimize(UptimeCaption(t, dayText));
    t += 10;
  }
}
// 3723456 ms gives "1:02 03.45", with no day part.
BENCHMARK_CAPTURE(BM_Caption, typical_tick, TickCount{3723456});
// Starts at "2days + 1:00 03.00", so each call also rebuilds dayText.
BENCHMARK_CAPTURE(BM_Caption, day_tick, TickCount{176403000});

void BM_SettingsReadAndWrite(benchmark::State& state) {
  const auto file = std::filesystem::temp_directory_path() / "tiverlank-bench.ini";
  WriteSettings(file, Settings{});
  for (auto _ : state) {
    Settings s = ReadSettings(file);
    s.PosX += 1;
    WriteSettings(file, s);
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_SettingsReadAndWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
