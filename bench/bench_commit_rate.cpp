// How often the stores commit and how much the process writes, per minute of play at real
// pace: the real idle game on a save grown by 5.5 hours of bot play, with the stores' wall
// clock moved 1/60 s a frame, so that ten minutes take seconds. The "EveryKeyAnAction" cases
// commit as the stores did before passive keys existed. Prints figures; judges nothing.
//
//   bench_commit_rate [--minutes=M] [benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "content/idle_scene.h"
#include "platform/database.h"
#include "platform/engine.h"
#include "platform/stores.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;

double g_minutes = 10;
constexpr double kGrownSeconds = 5.5 * 3600;
constexpr int kFullTier = 10;

const fs::path kAssets = fs::path(__FILE__).parent_path().parent_path() / "assets";

// A field of /proc/self/io: "write_bytes" counts what reaches the disk's page cache, "wchar"
// every byte handed to write(); 0 without /proc.
double IoField(const char* field) {
  std::ifstream io("/proc/self/io");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(io, line);)
    if (line.rfind(prefix, 0) == 0) return std::strtod(line.c_str() + prefix.size(), nullptr);
  return 0;
}

std::unique_ptr<IdleSession> OpenGame(benchmark::State& state, const fs::path& dir, bool bot) {
  RunOptions o;
  o.dataDir = dir.string();
  o.assetsDir = kAssets;
  o.bot = bot;
  o.seed = 7;
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(o, &error, &code);
  if (!game)
    state.SkipWithError(error.c_str());
  else
    game->engine().log().SetVerbose(false);
  return game;
}

// The save every case starts from, made once: 5.5 hours of unpaced bot play.
const fs::path& GrownSave(benchmark::State& state) {
  static testing::TempDir dir("bench_commit_rate_grown");
  static bool made = false;
  if (!made) {
    made = true;
    auto game = OpenGame(state, dir.path(), true);
    if (game) {
      game->Start();
      game->Run(kGrownSeconds);
      game->Stop();
    }
  }
  return dir.path();
}

struct Counter : CommitObserver {
  void BeforeCommit(const Changes&) override { ++commits; }
  void RolledBack() override {}
  void WritesPending(bool passive) override { actions += !passive; }
  long commits = 0;
  long actions = 0;
};

void RunCase(benchmark::State& state, bool bot, bool fullField, bool passiveKeys = true) {
  for (auto _ : state) {
    const fs::path& grown = GrownSave(state);
    testing::TempDir dir("bench_commit_rate");
    fs::copy(grown, dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    auto game = OpenGame(state, dir.path(), bot);
    if (!game) return;
    Storage& storage = game->engine().storage();
    if (!passiveKeys) storage.SetPassiveKeys({});
    if (fullField)
      for (int tier = 1; tier <= 8; ++tier) {
        storage.prefs().SetInt(idle_names::TierObject(tier) + "count", kFullTier);
        storage.prefs().SetInt(idle_names::TierObject(tier) + "allCount", kFullTier);
      }
    auto now = std::chrono::steady_clock::now();
    storage.SetClockForTest([&now] { return now; });
    game->Start();
    // The start-up (the offline reward, the restored balls) is committed before counting.
    storage.Commit();
    Counter counter;
    storage.SetCommitObserver(&counter);
    const double bytesBefore = IoField("write_bytes");
    const double charsBefore = IoField("wchar");
    const int checkpointsBefore = storage.database().CheckpointsDone();
    const auto frames = static_cast<long>(g_minutes * 60 * 60);
    const auto wallStart = std::chrono::steady_clock::now();
    for (long frame = 0; frame < frames; ++frame) {
      now += std::chrono::microseconds(16667);
      game->Frame();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double bytes = IoField("write_bytes") - bytesBefore;
    const double chars = IoField("wchar") - charsBefore;
    const int checkpoints = storage.database().CheckpointsDone() - checkpointsBefore;
    storage.SetCommitObserver(nullptr);
    const double closeBefore = IoField("write_bytes");
    game->Stop();
    storage.SetClockForTest(nullptr);  // `now` ends with this pass, the stores with `game`
    const double closeBytes = IoField("write_bytes") - closeBefore;
    state.SetIterationTime(wall);
    state.counters["minutes"] = g_minutes;
    state.counters["commits_per_min"] = static_cast<double>(counter.commits) / g_minutes;
    state.counters["action_commits_per_min"] = static_cast<double>(counter.actions) / g_minutes;
    state.counters["kib_written_per_min"] = bytes / 1024.0 / g_minutes;
    state.counters["kib_to_write_per_min"] = chars / 1024.0 / g_minutes;
    state.counters["checkpoints"] = checkpoints;
    state.counters["close_kib"] = closeBytes / 1024.0;
    state.counters["errors"] = game->errors();
  }
}

void BM_PassiveFullField(benchmark::State& state) { RunCase(state, false, true); }
void BM_PassiveFullFieldEveryKeyAnAction(benchmark::State& state) {
  RunCase(state, false, true, false);
}
void BM_BotGrownSaveEveryKeyAnAction(benchmark::State& state) {
  RunCase(state, true, false, false);
}
void BM_PassiveGrownSave(benchmark::State& state) { RunCase(state, false, false); }
void BM_BotGrownSave(benchmark::State& state) { RunCase(state, true, false); }
void BM_BotFullField(benchmark::State& state) { RunCase(state, true, true); }
BENCHMARK(BM_PassiveFullField)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PassiveGrownSave)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BotGrownSave)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BotFullField)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PassiveFullFieldEveryKeyAnAction)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_BotGrownSaveEveryKeyAnAction)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace brickfield

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--minutes=", 10) == 0)
      brickfield::g_minutes = std::max(0.1, std::atof(argv[i] + 10));
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
