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
#include "app/seed.h"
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

// The program itself, its standard output read whole.
std::string Program(const std::string& args) {
  const std::string command = std::string(BRICKFIELD_GAME) + " " + args + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  for (int ch; (ch = std::fgetc(pipe)) != EOF;) text.push_back(static_cast<char>(ch));
  pclose(pipe);
  return text;
}

TEST(Determinism, ASeedAskedForIsTheSeedPlayed) {
  for (const std::uint64_t s : {0ull, 1ull, 7ull, 18446744073709551615ull})
    EXPECT_EQ(ResolveSeed(s), s);
  EXPECT_NE(ResolveSeed(std::nullopt), 0u);
}

// Without --seed every run draws its own and says it in the summary; --seed with that
// number plays the same game again.
TEST(Determinism, ARunWithoutASeedDrawsOneAndSaysItSoItCanBePlayedAgain) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the tests under node cannot start the program";
#endif
  DataDir a("fresh_seed_a"), b("fresh_seed_b"), c("fresh_seed_c");
  const std::string play = "--headless --seconds 30 --bot --hash --json --data-dir ";
  const auto first = nlohmann::json::parse(Program(play + a.path().string()), nullptr, false);
  const auto second = nlohmann::json::parse(Program(play + b.path().string()), nullptr, false);
  ASSERT_TRUE(first.is_object() && first.contains("seed") && first["seed"].is_number_unsigned());
  ASSERT_TRUE(second.is_object() && second.contains("seed"));
  EXPECT_NE(first["seed"], second["seed"]) << "two launches drew the same seed";
  const std::string seed = std::to_string(first["seed"].get<std::uint64_t>());
  const auto again =
      nlohmann::json::parse(Program(play + c.path().string() + " --seed " + seed), nullptr, false);
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(again["seed"], first["seed"]);
  EXPECT_EQ(again["hash"], first["hash"]) << "the printed seed plays the same game";

  // The summary line and the level mode's say it too.
  DataDir d("fresh_seed_line"), e("fresh_seed_levels");
  EXPECT_NE(
      Program("--headless --seconds 1 --seed 7 --data-dir " + d.path().string()).find("  seed 7\n"),
      std::string::npos);
  const std::string levels =
      Program("--mode levels --headless --seconds 1 --data-dir " + e.path().string());
  EXPECT_NE(levels.find("; seed "), std::string::npos) << levels;
}

}  // namespace
}  // namespace brickfield
