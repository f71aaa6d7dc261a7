// The same seed and the same starting stores give the same final state: the hash of the
// stores and of the balls after a run, compared across runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/headless.h"
#include "app/idle_session.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "platform/engine.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;

constexpr double kRunSeconds = 120;
// The offline reward counts minutes of the local clock; a fixed one keeps them out.
constexpr LocalDateTime kNoon{2026, 6, 1, 12, 0};

// A fresh data folder per run, removed at the end.
using DataDir = testing::TempDir;

RunOptions Options(const DataDir& dir, std::uint64_t seed) {
  RunOptions o;
  o.seed = seed;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = true;
  return o;
}

std::unique_ptr<IdleSession> Open(const DataDir& dir, std::uint64_t seed) {
  std::string error;
  auto game = IdleSession::Open(Options(dir, seed), &error, nullptr);
  EXPECT_TRUE(game) << error;
  if (!game) return nullptr;
  game->engine().log().SetVerbose(false);
  game->engine().clock().Set(kNoon);
  return game;
}

// Plays `seconds` in the folder and returns the hash at the end.
std::string PlayAndHash(const DataDir& dir, std::uint64_t seed, double seconds = kRunSeconds) {
  auto game = Open(dir, seed);
  if (!game) return "";
  game->Start();
  game->Run(seconds);
  return game->StateHash();
}

TEST(Determinism, OneSeedFromEmptyStoresGivesOneHash) {
  DataDir a("a"), b("b"), c("c");
  const std::string first = PlayAndHash(a, 42);
  const std::string second = PlayAndHash(b, 42);
  const std::string otherSeed = PlayAndHash(c, 43);
  std::printf("seed 42: %s and %s; seed 43: %s\n", first.c_str(), second.c_str(),
              otherSeed.c_str());
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, otherSeed);
}

TEST(Determinism, SameStartingStoresAndSeedGiveOneHash) {
  DataDir start("start");
  PlayAndHash(start, 7);
  DataDir a("resume_a"), b("resume_b");
  for (const DataDir* d : {&a, &b}) fs::copy(start.path(), d->path(), fs::copy_options::recursive);
  const std::string first = PlayAndHash(a, 8);
  const std::string second = PlayAndHash(b, 8);
  EXPECT_EQ(first, second);
  DataDir fresh("resume_fresh");
  EXPECT_NE(first, PlayAndHash(fresh, 8)) << "the starting stores did not count";
}

// What the hash covers: every stored value and every ball, but not the date of the last
// save, which is the wall clock's.
TEST(Determinism, HashCoversTheStoresAndTheBallsButNotTheSaveDate) {
  DataDir dir("cover");
  auto game = Open(dir, 3);
  ASSERT_TRUE(game);
  game->Start();
  game->Run(30);
  const std::string base = game->StateHash();
  EXPECT_EQ(game->StateHash(), base) << "hashing changed the state";

  game->engine().saves().Save("DateTime", std::vector<int>{1999, 1, 1, 0, 0});
  EXPECT_EQ(game->StateHash(), base);

  const float money = game->engine().prefs().GetFloat("Money");
  game->engine().prefs().SetFloat("Money", money + 1);
  EXPECT_NE(game->StateHash(), base);
  game->engine().prefs().SetFloat("Money", money);
  EXPECT_EQ(game->StateHash(), base);

  game->engine().saves().Save("SomethingNew", 1);
  EXPECT_NE(game->StateHash(), base);
  game->engine().saves().Delete("SomethingNew");
  EXPECT_EQ(game->StateHash(), base);

  auto* arrows = game->engine().scene()->FindObjectOfType<Arrows>();
  ASSERT_TRUE(arrows);
  ASSERT_FALSE(arrows->_tierArrowBases[0]->AllArrows().empty());
  MoverPhys* ball = arrows->_tierArrowBases[0]->AllArrows()[0]->Mover();
  const glm::vec3 direction = ball->_direction;
  ball->SetDirection(-direction);
  EXPECT_NE(game->StateHash(), base);
  ball->SetDirection(direction);
  EXPECT_EQ(game->StateHash(), base);
}

// The program's own summary carries the hash when asked for it.
TEST(Determinism, SummaryCarriesTheHashWhenAsked) {
  DataDir a("summary_a"), b("summary_b");
  auto summaryOf = [](const DataDir& dir, bool hash) {
    RunOptions o = Options(dir, 11);
    o.seconds = 20;
    o.idle.json = true;
    o.idle.hash = hash;
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(RunHeadless(o, out), 0);
    std::rewind(out);
    std::string text;
    for (int ch; (ch = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(ch));
    std::fclose(out);
    return nlohmann::json::parse(text, nullptr, false);
  };
  const auto with = summaryOf(a, true);
  const auto without = summaryOf(b, false);
  ASSERT_TRUE(with.is_object());
  ASSERT_TRUE(with.contains("hash"));
  EXPECT_EQ(with["hash"].get<std::string>().size(), 16u);
  EXPECT_FALSE(without.contains("hash"));
}

}  // namespace
}  // namespace brickfield
