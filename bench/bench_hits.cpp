// The cost of a ball's hit, end to end: the damage, the block's health events, and the two
// money assignments with their saves and listeners; then 100 balls in a walled field of
// blocks, physics included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/ball_fixtures.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/stores.h"

namespace brickfield {
namespace {

using testing::BallDef;
using testing::BallPrefab;

// An engine whose stores are the in-memory database, or a real save.db in a fresh folder.
std::unique_ptr<Engine> MakeEngine(bool fileStore, Log& log, std::filesystem::path& dir) {
  EngineConfig config{.seed = 7};
  if (fileStore) {
    dir = std::filesystem::temp_directory_path() /
          ("brickfield_bench_hits_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    config.storage = Storage::OpenFolder(dir, log);
  }
  return std::make_unique<Engine>(std::move(config));
}

struct Field {
  testing::BallKinds kinds;
  testing::Economy eco;
  Arrows* arrows = nullptr;
  std::vector<Arrow*> balls;
  std::vector<Area*> blocks;
  float shown = 0;  // what the listeners of the money would show
};

// 100 balls of two tiers, blocks that never break, listeners on every value a hit changes
// (the money panel and the prestige progress listen to the two money variables, a fading
// sprite and the health bar to the block's health).
void BuildField(Engine& engine, Field& f, bool saveMoney, bool walls) {
  f.kinds = testing::MakeBallKinds(engine.assets());
  f.eco = testing::MakeEconomy(engine.assets());
  f.eco.uncollected->_saveActivated = saveMoney;
  f.eco.prestige->_saveActivated = saveMoney;
  f.eco.factorEarn->_count = 1.5f;
  f.eco.uncollected->onChanged.Add([&f](float v) { f.shown = v; });
  f.eco.prestige->onChanged.Add([&f](float v) { f.shown += v / 986143.0f; });
  engine.RegisterScene("Hits", [&f, walls](Scene& s) {
    testing::IgnoreBallPairs(s);
    if (walls) testing::MakeWalledField(s, {3, 5}, 1, f.kinds.wall);
    for (int i = 0; i < 20; ++i) {
      const glm::vec2 at{-2.0f + 1.0f * static_cast<float>(i % 5),
                         1.0f + 0.7f * static_cast<float>(i / 5)};
      Area& a = testing::MakeBlock(s, "Block" + std::to_string(i), at, {0.8f, 0.4f}, 1e15f,
                                   f.kinds.block);
      a.Health()->onChangeHealth.Add([&f](int h) { benchmark::DoNotOptimize(h); });
      a.Health()->onPercentHealth.Add([&f](float p) { benchmark::DoNotOptimize(p); });
      f.blocks.push_back(&a);
    }
    GameObject& o = s.CreateObject("Arrows");
    f.arrows = &o.AddComponent<Arrows>();
    testing::Wire(*f.arrows, f.eco);
    const BallDef def{.speed = 5, .entities = f.kinds.targets, .activated = walls};
    for (int t = 1; t <= 2; ++t) {
      auto& tier = testing::MakeTier(s, "Tier" + std::to_string(t), f.eco, BallPrefab(def),
                                     {t == 1 ? 2.0f : 5.0f});
      tier._maxCount = tier._curCount = 50;
      f.arrows->_tierArrowBases.push_back(&tier);
    }
  });
  engine.LoadScene("Hits");
  f.arrows->_freePos = {0, -3, 0};
  f.arrows->RestoreArrows();
  for (TierArrowBase* t : f.arrows->_tierArrowBases)
    for (Arrow* a : t->AllArrows()) f.balls.push_back(a);
}

// One hit a iteration; the stores tick once per five hits, as at 300 hits a second in
// 60 frames a second. Arguments: the money's save switch, and a file-backed store.
void BM_OneHit(benchmark::State& state) {
  Log log;
  log.SetCapture(true);
  std::filesystem::path dir;
  auto engine = MakeEngine(state.range(1) != 0, log, dir);
  Field f;
  BuildField(*engine, f, state.range(0) != 0, false);
  std::size_t i = 0;
  for (auto _ : state) {
    Arrow* ball = f.balls[i % f.balls.size()];
    Area* block = f.blocks[i % f.blocks.size()];
    benchmark::DoNotOptimize(ball->DamageArea(&block->transform()));
    if (++i % 5 == 0) engine->storage().Tick();
  }
  benchmark::DoNotOptimize(f.shown);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(state.range(0) ? "money saved on every hit" : "money not saved") +
                 (state.range(1) ? ", save.db on disk" : ", in-memory store"));
  engine.reset();
  if (!dir.empty()) std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OneHit)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kNanosecond);

// The write alone, for comparison: one pref float into the pending set.
void BM_PrefWrite(benchmark::State& state) {
  Engine engine;
  float v = 0;
  for (auto _ : state) engine.prefs().SetFloat("UncollectedMoney", v += 0.1f);
}
BENCHMARK(BM_PrefWrite);

// A simulated second (60 frames) of 100 balls in a walled field: physics, bounces and hits.
// "hits" is hits per wall-clock second; its inverse is the cost of a hit with its share of
// the physics.
void BM_FieldSecond(benchmark::State& state) {
  Log log;
  std::filesystem::path dir;
  auto engine = MakeEngine(false, log, dir);
  Field f;
  BuildField(*engine, f, true, true);
  long hits = 0;
  for (Arrow* a : f.balls) a->onDamage.Add([&hits] { ++hits; });
  engine->RunSeconds(5);  // the balls spread out first
  hits = 0;
  for (auto _ : state) engine->RunFrames(60);
  state.counters["hits"] =
      benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kIsRate);
  state.counters["hits_per_sim_s"] =
      benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FieldSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brickfield

BENCHMARK_MAIN();
