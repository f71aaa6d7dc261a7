// Store costs on the main thread: one preference write, one commit, and the worst frame of
// a long run. Prints figures; judges nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/stores.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// main keeps this at 1 or more, so RunFrames has at least one sample to summarise.
long g_frames = 216000;  // 60 minutes at 60 frames a second; --frames=N changes it

using brickfield::testing::TempDir;

// In whatever unit the samples were in: nanoseconds for single writes, microseconds for commits
// and frames.
struct Figures {
  double median, p99, worst;
};

// Sorts the caller's vector in place and takes the sample at the rounded-down rank, without
// interpolating: of 100 samples, p99 is index 0.99 * 99 = 98. The vector must not be empty, as
// size() - 1 would wrap round and back() has nothing to return.
Figures Summarise(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
  return {at(0.5), at(0.99), samples.back()};
}

// Names are made ahead of the loops (prefix "IntData" gives IntData0, IntData1 and so on), so
// building strings is not part of what is timed.
std::vector<std::string> Keys(const char* prefix, int count) {
  std::vector<std::string> keys;
  for (int n = 0; n < count; ++n) {
    std::string key = prefix;
    key += std::to_string(n);
    keys.push_back(key);
  }
  return keys;
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_PrefWriteExistingKey(benchmark::State& state) {
  TempDir dir("bench_stores");
  Log log;
  auto storage = Storage::OpenFolder(dir.path(), log);
  // An hour is far longer than the run, so the interval does not bring a commit into the measured
  // writes.
  storage->SetCommitInterval(std::chrono::hours(1));
  auto keys = Keys("TierArrow", 100);
  // Creates and commits every key first, so that the timed writes all meet an existing one.
  for (const auto& k : keys) storage->prefs().SetInt(k, 0);
  storage->Commit();
  std::vector<double> samples;
  // Room for 4,194,304 samples, taken before the loop. Once it is full, further writes are still
  // timed but no longer sampled, so the vector never has to grow.
  samples.reserve(1 << 22);
  std::size_t n = 0;
  int value = 0;
  for (auto _ : state) {
    const auto& key = keys[n++ % keys.size()];
    auto start = Clock::now();
    // The value rises on each write, so a key is never given the number it already holds.
    storage->prefs().SetInt(key, ++value);
    auto elapsed = Clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    // Micros times 1000 gives nanoseconds.
    if (samples.size() < samples.capacity()) samples.push_back(Micros(elapsed) * 1000.0);
  }
  auto f = Summarise(samples);
  // The clock's own cost (about 20 ns) is inside every sample.
  state.counters["median_ns"] = f.median;
  state.counters["p99_ns"] = f.p99;
}
BENCHMARK(BM_PrefWriteExistingKey)->UseManualTime();

void BM_Commit100ChangedKeys(benchmark::State& state) {
  TempDir dir("bench_stores");
  Log log;
  auto storage = Storage::OpenFolder(dir.path(), log);
  storage->SetCommitInterval(std::chrono::hours(1));
  auto keys = Keys("FloatData", 100);
  std::vector<double> samples;
  float value = 0;
  for (auto _ : state) {
    value += 1.5f;
    // Every key gets a new value before the clock starts, so each commit has all 100 to write and
    // only the commit is timed.
    for (const auto& k : keys) storage->prefs().SetFloat(k, value);
    auto start = Clock::now();
    storage->Commit();
    auto elapsed = Clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    samples.push_back(Micros(elapsed));
  }
  auto f = Summarise(samples);
  state.counters["median_us"] = f.median;
  state.counters["p99_us"] = f.p99;
  state.counters["worst_us"] = f.worst;
  state.counters["errors"] = log.ErrorCount();
}
BENCHMARK(BM_Commit100ChangedKeys)->UseManualTime();

// One long run of frames of 1000 writes (900 preference writes over 100 keys, 100 saves
// over 20 identifiers) with Tick every frame. `paced` commits every 6th frame, as the
// 100 ms interval does at 60 frames a second of real time; otherwise the wall-clock
// interval decides, which commits far less often at this speed.
void RunFrames(benchmark::State& state, bool paced) {
  for (auto _ : state) {
    TempDir dir("bench_stores");
    Log log;
    auto storage = Storage::OpenFolder(dir.path(), log);
    // With the interval out of the way, the explicit Commit below is what sets the pace.
    if (paced) storage->SetCommitInterval(std::chrono::hours(1));
    auto prefKeys = Keys("IntData", 100);
    auto saveIds = Keys("Enhancement", 20);
    auto& prefs = storage->prefs();
    auto& saves = storage->saves();
    std::vector<double> frames;
    frames.reserve(static_cast<std::size_t>(g_frames));
    long commits = 0;
    auto runStart = Clock::now();
    for (long frame = 0; frame < g_frames; ++frame) {
      auto start = Clock::now();
      // Each key is written nine times a frame with different values; IntData0 ends on frame +
      // 800. Repeated writes between commits are thus part of the load.
      for (int n = 0; n < 900; ++n) prefs.SetInt(prefKeys[n % 100], static_cast<int>(frame + n));
      for (int n = 0; n < 100; ++n)
        saves.Save(saveIds[n % 20], static_cast<float>(frame) * 0.5f + static_cast<float>(n));
      // Read after the writes and before Tick: pending here and no longer pending afterwards means
      // that this frame committed, whether through Tick or through Commit. The frame's sample
      // includes that cost.
      bool pending = storage->HasPending();
      storage->Tick();
      // Frames 5, 11, 17 and so on; the default 216,000 frames give 36,000 commits.
      if (paced && frame % 6 == 5) storage->Commit();
      if (pending && !storage->HasPending()) ++commits;
      frames.push_back(Micros(Clock::now() - start));
    }
    double total = std::chrono::duration<double>(Clock::now() - runStart).count();
    // The checkpoints and the size of the log file are read while the storage is still open, since
    // closing it may change both. A log file that cannot be read is reported as 0 and does not
    // throw.
    int checkpoints = storage->database().CheckpointsDone();
    std::error_code ec;
    auto walBytes = fs::file_size(dir.path() / "save.db-wal", ec);
    state.counters["wal_kib"] = ec ? 0.0 : static_cast<double>(walBytes) / 1024.0;
    auto closeStart = Clock::now();
    // Destroying the storage closes it. This is timed apart from the frames, and total was taken
    // before it.
    storage.reset();
    double closeMs = Micros(Clock::now() - closeStart) / 1000.0;
    auto f = Summarise(frames);
    state.SetIterationTime(total);
    state.counters["frames"] = static_cast<double>(g_frames);
    state.counters["commits"] = static_cast<double>(commits);
    state.counters["checkpoints"] = checkpoints;
    state.counters["median_frame_us"] = f.median;
    state.counters["p99_frame_us"] = f.p99;
    state.counters["worst_frame_us"] = f.worst;
    state.counters["close_ms"] = closeMs;
    state.counters["errors"] = log.ErrorCount();
  }
}

void BM_WorstFrame(benchmark::State& state) { RunFrames(state, false); }
void BM_WorstFramePacedCommits(benchmark::State& state) { RunFrames(state, true); }
// One iteration is already a whole run of g_frames frames, so the library is told not to choose a
// count itself.
BENCHMARK(BM_WorstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WorstFramePacedCommits)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace brickfield

// Takes --frames out of the arguments and hands the rest to the benchmark library. The 9 is the
// length of the prefix: --frames=600 leaves "600". Text that is not a number reads as 0 and is
// raised to 1, like any smaller value.
int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--frames=", 9) == 0)
      brickfield::g_frames = std::max(1L, std::atol(argv[i] + 9));
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
