// Bot play for simulated minutes with every invariant checked: balls stay in the field,
// no money, damage, price, position or direction turns NaN, infinite or negative, and no
// error line is logged. The ten-hour soak with its memory figures is bench/bench_soak.cpp.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/idle_session.h"
#include "app/soak_watch.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "platform/engine.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;

// A fresh data folder per run, removed at the end.
using DataDir = testing::TempDir;

std::unique_ptr<IdleSession> OpenBotGame(const DataDir& dir, std::uint64_t seed) {
  RunOptions o;
  o.seed = seed;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = true;
  std::string error;
  auto game = IdleSession::Open(o, &error, nullptr);
  EXPECT_TRUE(game) << error;
  if (game) game->engine().log().SetVerbose(false);
  return game;
}

// Runs `minutes` of game time, checking the balls every frame and everything once a minute.
void Soak(IdleSession& game, testing::SoakWatch& watch, int minutes) {
  for (int minute = 0; minute < minutes; ++minute) {
    game.Run(60, [&] { watch.AfterFrame(); });
    watch.Check();
  }
}

std::string Problems(const testing::SoakFindings& f) {
  std::string out;
  for (const std::string& p : f.problems) out += "\n  " + p;
  return out;
}

TEST(Soak, TwentyMinutesOfBotPlayKeepEveryInvariant) {
  DataDir dir("twenty");
  auto game = OpenBotGame(dir, 77);
  ASSERT_TRUE(game);
  game->Start();
  testing::SoakWatch watch(*game);
  Soak(*game, watch, 20);
  const testing::SoakFindings& f = watch.findings();
  const RunSummary s = game->Summarize();
  std::printf("20 min soak: %s; %ld hits, %ld ball checks, %ld full checks\n", s.Line().c_str(),
              watch.hits(), f.ballChecks, f.checks);
  EXPECT_TRUE(f.clean()) << f.outside << " outside, " << f.badNumbers << " bad numbers, "
                         << f.badDirections << " bad directions, " << f.errorLines << " error lines"
                         << Problems(f);
  EXPECT_EQ(f.checks, 20);
  // A soak in which nothing moves or hits proves nothing.
  EXPECT_GT(watch.hits(), 1000);
  EXPECT_GT(f.ballChecks, 20 * 3600);
  EXPECT_GE(s.stage, 10);
}

TEST(Soak, ChecksGoOnAcrossThePrestigeReload) {
  DataDir dir("prestige");
  auto game = OpenBotGame(dir, 5);
  ASSERT_TRUE(game);
  // Ten sparks gathered: the bot prestiges at once and the scene is built again.
  game->engine().prefs().SetInt("CountSpark", 10);
  game->engine().prefs().SetInt("AllCountSpark", 10);
  game->engine().prefs().SetInt("Stage", 12);
  game->Start();
  const float factorBefore = game->content().assets.factorDamagePrestige->Count();
  testing::SoakWatch watch(*game);
  Soak(*game, watch, 1);
  ASSERT_GT(game->content().assets.factorDamagePrestige->Count(), factorBefore)
      << "the bot did not prestige";
  const long hitsAfterReset = watch.hits();
  Soak(*game, watch, 4);
  const testing::SoakFindings& f = watch.findings();
  EXPECT_TRUE(f.clean()) << Problems(f);
  EXPECT_GT(watch.hits(), hitsAfterReset) << "the balls of the new scene were not followed";
}

// The checks themselves: a soak that cannot see a fault would pass whatever happened.
TEST(Soak, WatchSeesABallOutsideAndMoneyThatIsNotANumber) {
  DataDir dir("watch");
  auto game = OpenBotGame(dir, 1);
  ASSERT_TRUE(game);
  game->Start();
  testing::SoakWatch watch(*game);
  game->Run(1, [&] { watch.AfterFrame(); });
  watch.Check();
  ASSERT_TRUE(watch.findings().clean()) << Problems(watch.findings());

  auto* arrows = game->engine().scene()->FindObjectOfType<Arrows>();
  ASSERT_TRUE(arrows && !arrows->_tierArrowBases[0]->AllArrows().empty());
  MoverPhys* ball = arrows->_tierArrowBases[0]->AllArrows()[0]->Mover();
  ball->transform().SetPosition({6.0f, 0.0f, 0.0f});
  ball->SetDirection({0.6f, 0.6f, 0.0f});
  game->content().assets.money->_count = std::nanf("");
  watch.AfterFrame();
  watch.Check();
  const testing::SoakFindings& f = watch.findings();
  EXPECT_GE(f.outside, 1);
  EXPECT_GE(f.badDirections, 1);
  EXPECT_GE(f.badNumbers, 1);
  EXPECT_FALSE(f.clean());
  EXPECT_FALSE(f.problems.empty());
  game->content().assets.money->_count = 0;
}

}  // namespace
}  // namespace brickfield
