#include <benchmark/benchmark.h>

#include <filesystem>

#include "clock/uptime_caption.hpp"
#include "settings/settings_file.hpp"

namespace {

void BM_CaptionTypicalTick(benchmark::State& state) {
  std::string dayText;
  TickCount t = 3723456;
  for (auto _ : state) {
    benchmark::DoNotOptimize(UptimeCaption(t, dayText));
    t += 10;
  }
}
BENCHMARK(BM_CaptionTypicalTick);

void BM_CaptionDayTick(benchmark::State& state) {
  std::string dayText;
  TickCount t = 176403000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(UptimeCaption(t, dayText));
    t += 10;
  }
}
BENCHMARK(BM_CaptionDayTick);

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
