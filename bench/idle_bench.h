#pragma once
// Shared by the drawing and window benchmarks: the real idle game opened to be measured.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/idle_session.h"
#include "content/idle_scene.h"
#include "platform/engine.h"
#include "platform/stores.h"

namespace brickfield::bench {

/// The real idle game in fresh stores under `dir`, its log quiet, with `ballsPerTier` balls
/// in each of the 8 tiers (0: a new game), started; with the hit effects or without. Null
/// after skipping the benchmark with the reason.
inline std::unique_ptr<IdleSession> OpenIdleGame(benchmark::State& state,
                                                 const std::filesystem::path& dir, int ballsPerTier,
                                                 bool effects = false) {
  std::filesystem::remove_all(dir);
  RunOptions o;
  o.idle.effects = effects;
  o.dataDir = dir.string();
  o.assetsDir = std::filesystem::path(__FILE__).parent_path().parent_path() / "assets";
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(o, &error, &code);
  if (!game) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  game->engine().log().SetVerbose(false);
  PrefStore& prefs = game->engine().prefs();
  for (int tier = 1; ballsPerTier > 0 && tier <= 8; ++tier) {
    prefs.SetInt(idle_names::TierObject(tier) + "count", ballsPerTier);
    prefs.SetInt(idle_names::TierObject(tier) + "allCount", ballsPerTier);
  }
  game->Start();
  return game;
}

}  // namespace brickfield::bench
