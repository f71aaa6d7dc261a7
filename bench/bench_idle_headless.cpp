// The idle game played headless by the bot for ten simulated hours: wall time, the
// multiple of real time, and the peak memory after the first simulated minute and at the
// end (memory must stay flat). Prints one row per simulated hour; judges nothing.
//
//   bench_idle_headless [--sim_hours=N] [--seed=S] [benchmark flags]

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// The runner and the bot live in the app library, which the benchmarks do not link; they
// are compiled in here as the program compiles them.
#include "app/bot.h"
#include "app/idle_session.h"
#include "bench/sim_bench.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/balls.h"
#include "platform/engine.h"

namespace {

using namespace brickfield;

double gHours = 10;
std::uint64_t gSeed = 1;

void BM_IdleBotPlay(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brickfield_bench_idle_headless";
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    RunOptions o;
    o.seed = gSeed;
    o.dataDir = dir.string();
    o.assetsDir = std::filesystem::path(__FILE__).parent_path().parent_path() / "assets";
    o.bot = true;
    std::string error;
    int code = 0;
    auto game = IdleSession::Open(o, &error, &code);
    if (!game) {
      state.SkipWithError(error.c_str());
      return;
    }
    game->engine().log().SetVerbose(false);
    game->Start();
    const IdleAssets& a = game->content().assets;
    game->Run(60);
    const double peakAfterMinute = bench::PeakMiB();
    std::printf("%6s %8s %9s %7s %6s %9s %9s %10s %9s %s\n", "hour", "wall s", "x real", "stage",
                "spark", "sparksAll", "prestige", "rss MiB", "peak MiB", "balls per tier");
    double lastWall = game->Summarize().wallSeconds;
    for (int hour = 1; hour <= static_cast<int>(gHours); ++hour) {
      game->Run(hour == 1 ? 3600 - 60 : 3600);
      const RunSummary s = game->Summarize();
      std::string balls;
      for (int n : s.ballsPerTier) balls += std::to_string(n) + " ";
      std::printf("%6d %8.1f %9.0f %7d %6d %9d %9.1f %10.1f %9.1f %s\n", hour, s.wallSeconds,
                  3600.0 / (s.wallSeconds - lastWall), s.stage, s.sparks, a.allCountSpark->Count(),
                  s.prestigeFactor, bench::StatusMiB("VmRSS:"), bench::PeakMiB(), balls.c_str());
      std::fflush(stdout);
      lastWall = s.wallSeconds;
    }
    const RunSummary end = game->Summarize();
    const double peakEnd = bench::PeakMiB();
    state.counters["sim_hours"] = end.simulatedSeconds / 3600.0;
    state.counters["wall_s"] = end.wallSeconds;
    state.counters["x_real_time"] = end.simulatedSeconds / end.wallSeconds;
    state.counters["peak_MiB_1min"] = peakAfterMinute;
    state.counters["peak_MiB_end"] = peakEnd;
    state.counters["peak_ratio"] = peakEnd / peakAfterMinute;
    state.counters["prestiges"] = game->bot()->stats().prestiges;
    state.counters["first_prestige_h"] = game->bot()->stats().firstPrestigeAt / 3600.0;
    state.counters["errors"] = end.errors;
    std::printf("summary: %s\n", end.Line().c_str());
    game->Stop();
  }
  std::filesystem::remove_all(dir);
  state.SetLabel(
      "targets: 10 simulated hours in <= 12 s wall on one core (>= 3000x real time); "
      "peak_ratio <= 1.2");
}

}  // namespace

int main(int argc, char** argv) {
  return brickfield::bench::RunOnce("BM_IdleBotPlay", BM_IdleBotPlay, argc, argv, &gHours, &gSeed);
}
