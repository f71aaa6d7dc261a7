// Ten simulated hours of bot play with the soak test's invariants checked every simulated
// minute (and the balls every frame): balls in the field, no NaN, infinite or negative
// money, damage, price, position or direction, no error line; and memory, which must stay
// flat. Prints one row per simulated hour and the figures at the end; judges nothing (the
// short soak in tests/app judges).
//
//   bench_soak [--sim_hours=N] [--seed=S] [benchmark flags]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/idle_session.h"
#include "app/soak_watch.h"
#include "bench/sim_bench.h"
#include "platform/engine.h"

namespace {

using namespace brickfield;

// Overwritten from the command line through the pointers main passes on. Fractions work: 0.5 hours
// becomes 30 simulated minutes.
double gHours = 10;
std::uint64_t gSeed = 1;

void BM_Soak(benchmark::State& state) {
  // The process id keeps runs going on at the same time out of each other's stores.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("brickfield_bench_soak_" + std::to_string(::getpid()));
  for (auto _ : state) {
    // Each iteration starts without a save, so an earlier game is not continued and the seed
    // decides the play.
    std::filesystem::remove_all(dir);
    RunOptions o;
    o.seed = gSeed;
    o.dataDir = dir.string();
    // Found from this source file's own path, two levels up, so the source tree must be in place
    // when the benchmark runs.
    o.assetsDir = std::filesystem::path(__FILE__).parent_path().parent_path() / "assets";
    o.bot = true;
    std::string error;
    auto game = IdleSession::Open(o, &error, nullptr);
    if (!game) {
      state.SkipWithError(error.c_str());
      return;
    }
    game->engine().log().SetVerbose(false);
    game->Start();
    testing::SoakWatch watch(*game);
    // Plays 60 simulated seconds, looking at the balls after each frame, then makes the wider
    // check once at the end.
    auto minute = [&] {
      game->Run(60, [&] { watch.AfterFrame(); });
      watch.Check();
    };
    // The first minute is played before memory is read, so that loading and the first growth
    // belong to the baseline and not to the later rise.
    minute();
    const double rssMinute = bench::StatusMiB("VmRSS:");
    const double peakMinute = bench::StatusMiB("VmHWM:");
    std::printf("%5s %8s %7s %6s %11s %12s %8s %8s %8s %7s %8s %9s\n", "hour", "wall s", "x real",
                "stage", "hits", "ball checks", "outside", "bad num", "bad dir", "errors",
                "rss MiB", "peak MiB");
    // Fractions of a minute are dropped.
    const int minutes = static_cast<int>(gHours * 60);
    double lastWall = game->Summarize().wallSeconds;
    double lastSim = game->Summarize().simulatedSeconds;
    // Starts at 2 because the first minute is already played. With --sim_hours=1.5 there are 90
    // minutes, and rows appear at 60 and at 90, the last one being printed even though it is not a
    // full hour.
    for (int m = 2; m <= minutes; ++m) {
      minute();
      if (m % 60 != 0 && m != minutes) continue;
      const RunSummary s = game->Summarize();
      const testing::SoakFindings& f = watch.findings();
      // The speed covers only the time since the previous row, not the whole run, so a slowdown
      // late in the game shows. The first row spans 59 minutes, as the clocks were first read
      // after minute one.
      std::printf("%5.1f %8.1f %7.0f %6d %11ld %12ld %8d %8d %8d %7d %8.1f %9.1f\n", m / 60.0,
                  s.wallSeconds, (s.simulatedSeconds - lastSim) / (s.wallSeconds - lastWall),
                  s.stage, watch.hits(), f.ballChecks, f.outside, f.badNumbers, f.badDirections,
                  f.errorLines, bench::StatusMiB("VmRSS:"), bench::StatusMiB("VmHWM:"));
      // Lets a long run be followed row by row when the output goes to a pipe or a file.
      std::fflush(stdout);
      lastWall = s.wallSeconds;
      lastSim = s.simulatedSeconds;
    }
    const RunSummary end = game->Summarize();
    const testing::SoakFindings& f = watch.findings();
    const double rssEnd = bench::StatusMiB("VmRSS:");
    state.counters["sim_hours"] = end.simulatedSeconds / 3600.0;
    state.counters["wall_s"] = end.wallSeconds;
    state.counters["x_real_time"] = end.simulatedSeconds / end.wallSeconds;
    state.counters["rss_MiB_1min"] = rssMinute;
    state.counters["rss_MiB_end"] = rssEnd;
    state.counters["peak_MiB_1min"] = peakMinute;
    state.counters["peak_MiB_end"] = bench::StatusMiB("VmHWM:");
    state.counters["hits"] = static_cast<double>(watch.hits());
    state.counters["checks"] = static_cast<double>(f.checks);
    state.counters["outside"] = f.outside;
    state.counters["bad_numbers"] = f.badNumbers;
    state.counters["bad_directions"] = f.badDirections;
    state.counters["errors"] = f.errorLines;
    std::printf("summary: %s\n", end.Line().c_str());
    std::printf(
        "soak: %.1f simulated hours in %.1f s wall; rss %.1f MiB after 1 min, %.1f MiB at "
        "the end; %ld hits; %ld checks; %d outside, %d bad numbers, %d bad directions, "
        "%d error lines\n",
        end.simulatedSeconds / 3600.0, end.wallSeconds, rssMinute, rssEnd, watch.hits(), f.checks,
        f.outside, f.badNumbers, f.badDirections, f.errorLines);
    // The counters say how many problems there were; these lines say which.
    for (const std::string& p : f.problems) std::printf("  %s\n", p.c_str());
    game->Stop();
  }
  std::filesystem::remove_all(dir);
  state.SetLabel("expected: no problems; rss_MiB_end close to rss_MiB_1min");
}

}  // namespace

// RunOnce receives the addresses of the two settings together with the arguments, so they must be
// globals that the benchmark reads when it starts.
int main(int argc, char** argv) {
  return brickfield::bench::RunOnce("BM_Soak", BM_Soak, argc, argv, &gHours, &gSeed);
}
