// The idle game played headless by the bot, end to end: from empty stores, across a
// restart in the same data folder, through a prestige, and with a damaged balance file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/idle_session.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/enhancement.h"
#include "game/offline_reward.h"
#include "game/prestige.h"
#include "game/upgrade_shop.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/idle_session.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;

// A data folder of its own for each test, removed afterwards.
/// A data folder of the test's own.
class DataDir {
 public:
  // The tests that open a game declare their DataDir before it. Locals are destroyed in reverse
  // order, so the session is gone before the folder goes.
  explicit DataDir(const std::string& name) : dir_("e2e_" + name) {}
  std::string str() const { return dir_.path().string(); }
  const fs::path& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
};

// Sets only the fields named here; run length and output format keep their defaults unless the
// test changes them on the returned options.
RunOptions Options(const DataDir& dir, std::uint64_t seed, bool bot = true) {
  RunOptions o;
  o.seed = seed;
  o.dataDir = dir.str();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = bot;
  return o;
}

std::unique_ptr<IdleSession> OpenGame(const RunOptions& o) { return testing::OpenQuietGame(o); }

// Dereferences without a check, so call it only after Start, when the scene holds an Arrows. It
// looks the object up anew on each call; a reference kept across a prestige could belong to the
// scene that was replaced.
Arrows& BallsOf(IdleSession& game) { return *game.engine().scene()->FindObjectOfType<Arrows>(); }

// A file that can't be opened gives an empty string, so a search in the result fails the test
// instead of crashing it.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every ball's centre inside the walls; the field is 9 x 8 units around the origin.
int BallsOutsideField(Scene& scene) {
  // Counts balls, not frames. The isfinite checks are needed because NaN compares false with both
  // limits and would pass as inside. A centre exactly on a limit, such as y = 4.0, half of the 8
  // units, still counts as inside.
  int outside = 0;
  for (MoverPhys* m : scene.FindObjectsOfType<MoverPhys>()) {
    const glm::vec3 p = m->transform().position();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > idle_world::kFieldHalf.x ||
        std::abs(p.y) > 4.0f)
      ++outside;
  }
  return outside;
}

#if defined(__SANITIZE_ADDRESS__)
// Shortens the headless summary run below when the address sanitizer slows everything down.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(IdleEndToEnd, ThirtyMinutesOfBotPlayFromEmptyStores) {
  DataDir dir("thirty");
  auto game = OpenGame(Options(dir, 20261223));
  ASSERT_TRUE(game);
  game->Start();
  const IdleAssets& a = game->content().assets;
  // -1 means not reached yet, and each time is written once, at the first frame that meets its
  // condition. The lower bounds further down turn a ball or merge that never came into a failure;
  // for stage 10 the check on the summary's stage does that.
  double firstBall = -1, firstMerge = -1, stage10 = -1;
  int outside = 0, frame = 0;
  game->Run(30 * 60, [&] {
    // Frames are 1/60 s, so frame 3600 is 60.0 s. The count goes up before the division, which
    // makes the first callback 1/60 s and not zero, so a recorded time is positive.
    const double t = ++frame / 60.0;
    // Fetched every frame rather than once before the run, because a scene reload during play
    // would leave an older reference behind.
    Scene& scene = *game->engine().scene();
    // A new game already has one ball, so a count of 2 is the first one gained.
    if (firstBall < 0 && BallsOf(*game)._tierArrowBases[0]->_allCount >= 2) firstBall = t;
    if (firstMerge < 0 && a.merge[1]->Value()) firstMerge = t;
    if (stage10 < 0 && a.stage->Count() >= 10) stage10 = t;
    // Samples twice a simulated second, 3600 times in the half hour. The sum is over samples, so
    // one ball that stays outside is counted again each time; only zero passes.
    if (frame % 30 == 0) outside += BallsOutsideField(scene);
  });
  const RunSummary summary = game->Summarize();
  std::printf("after 30 min: %s\nfirst ball %.0f s, first merge %.0f s, stage 10 at %.0f s\n",
              summary.Line().c_str(), firstBall, firstMerge, stage10);
  EXPECT_GE(summary.stage, 10);
  EXPECT_TRUE(a.merge[1]->Value()) << "no merge in 30 minutes";
  EXPECT_EQ(summary.errors, 0) << "an error line was logged";
  EXPECT_EQ(outside, 0) << "a ball left the field";
  // The balance's promises to a steady player.
  EXPECT_GT(firstBall, 0);
  EXPECT_LE(firstBall, 60);
  EXPECT_GT(firstMerge, 0);
  EXPECT_LE(firstMerge, 15 * 60);
  EXPECT_LE(stage10, 30 * 60);
  // The analytics went to the data folder.
  game->Stop();
  const std::string events = ReadFile(dir.path() / "analytics.jsonl");
  // The quotation marks belong to the search text, so "merge_2" can't be satisfied by a longer
  // name such as "merge_20".
  EXPECT_NE(events.find("\"buy_first_upgrade\""), std::string::npos);
  EXPECT_NE(events.find("\"merge_2\""), std::string::npos);
  EXPECT_NE(events.find("\"complete_level_10\""), std::string::npos);
}

// What a restart must give back.
struct Progress {
  // Balls and levels have one entry per tier in the order of _tierArrowBases, so comparing the
  // vectors also catches a tier that is missing or out of place. The uncollected money is left
  // out, because a restart may give back a value some seconds old.
  std::vector<int> balls;
  std::vector<int> levels;
  float money = 0;
  int stage = 0;
  int shopBought = 0;
  float factorEarn = 0;
  float factorDamage = 0;
  std::vector<int> enhancementLevels;
  int crystals = 0;
  float allDamage = 0;
};

Progress Read(IdleSession& game) {
  Progress p;
  const IdleAssets& a = game.content().assets;
  for (const TierArrowBase* t : BallsOf(game)._tierArrowBases) {
    p.balls.push_back(t->GetCount());
    p.levels.push_back(t->GetLevel());
  }
  p.money = a.money->Count();
  p.stage = a.stage->Count();
  p.shopBought = a.upgradesBought->Count();
  p.factorEarn = a.factorEarn->Count();
  p.factorDamage = a.factorDamage->Count();
  for (const Enhancement* e : a.allEnhancements) p.enhancementLevels.push_back(e->Level());
  p.crystals = a.crystalls->Count();
  p.allDamage = BallsOf(game).AllDamage();
  return p;
}

TEST(IdleEndToEnd, RestartInTheSameFolderResumesTheRunAndPaysTheTimeAway) {
  DataDir dir("restart");
  // The test sets both clock times itself. The expected time away is the whole difference between
  // them, 7 minutes; the five minutes played in the first run are not taken off.
  const LocalDateTime left{2026, 3, 14, 10, 0};
  constexpr int kAwayMinutes = 7;
  Progress before;
  std::vector<float> lateUncollected;
  {
    // The inner scope destroys the first session before a second one opens the same folder.
    auto game = OpenGame(Options(dir, 5));
    ASSERT_TRUE(game);
    game->engine().clock().Set(left);
    // Crystals to spend, so that the first run buys enhancements (the offline minutes too).
    game->engine().prefs().SetInt("Crystalls", 200);
    game->Start();
    int frame = 0;
    const IdleAssets& a = game->content().assets;
    // Records from frame 16741 to 18000, the last 21 s: one second more than the oldest save can
    // be. The restored amount must equal one of these values exactly.
    game->Run(5 * 60, [&] {
      // The last forced save of the uncollected money is at most 20 s old.
      if (++frame > (5 * 60 - 21) * 60) lateUncollected.push_back(a.uncollectedMoney->Count());
    });
    before = Read(*game);
    ASSERT_EQ(game->Summarize().errors, 0);
    game->Stop();
  }
  // Guards against an empty comparison: if nothing had been bought, a fresh game could match many
  // of the figures below without restoring anything.
  ASSERT_GT(before.shopBought, 0) << "the first run should have bought in the shop";
  ASSERT_GT(before.stage, 0);

  // The seed differs from the first run's, so equal figures have to come from the stores and not
  // from the same random sequence played again.
  auto game = OpenGame(Options(dir, 6));
  ASSERT_TRUE(game);
  game->engine().clock().Set({2026, 3, 14, 10, kAwayMinutes});
  // Read before Start, so the cap below uses the value the game found on opening, whatever Start
  // does to the key.
  const float bonusMinutes =
      static_cast<float>(game->engine().prefs().GetInt("IdleGainsBonusMinutes"));
  game->Start();
  const Progress after = Read(*game);
  EXPECT_EQ(after.balls, before.balls);
  EXPECT_EQ(after.levels, before.levels);
  // Exact float equality is intended: the stored amount must come back without rounding.
  EXPECT_EQ(after.money, before.money);
  EXPECT_EQ(after.stage, before.stage);
  EXPECT_EQ(after.shopBought, before.shopBought);
  EXPECT_EQ(after.factorEarn, before.factorEarn);
  EXPECT_EQ(after.factorDamage, before.factorDamage);
  EXPECT_EQ(after.enhancementLevels, before.enhancementLevels);
  EXPECT_EQ(after.crystals, before.crystals);
  const float uncollected = game->content().assets.uncollectedMoney->Count();
  EXPECT_NE(std::find(lateUncollected.begin(), lateUncollected.end(), uncollected),
            lateUncollected.end())
      << "uncollected " << uncollected << " is no value of the last 21 s of the first run";

  // The reward: the saved damage total once a second for the minutes away, within the cap.
  const IdleAssets& a = game->content().assets;
  ASSERT_GT(a.idleGainsDuraction->Level(), 0) << "the first run bought no offline minutes";
  auto* offline = game->engine().scene()->FindObjectOfType<OfflineReward>();
  ASSERT_TRUE(offline);
  const float cap = a.idleGainsDuraction->Count() + bonusMinutes;
  const float minutes = std::min(static_cast<float>(kAwayMinutes), cap);
  EXPECT_EQ(offline->_rewardMinutes, minutes);
  // With a damage total of 10, 7 minutes away and a 20 percent increase, this is 10 * 60 * 7 =
  // 4200, then 4200 + 840 = 5040. The total is the one read before the first run stopped.
  float reward = before.allDamage * 60 * minutes;
  reward = reward + reward * a.idleGainIncrease->Count() / 100;
  EXPECT_FLOAT_EQ(offline->_reward, reward);
  Scene& scene = *game->engine().scene();
  ASSERT_TRUE(scene.Find(idle_names::kOfflinePanel)) << "the reward panel is not shown";
  // Taking it pays the reward into the money and closes the card.
  GameObject* take = scene.Find(idle_names::kOfflineCollect);
  ASSERT_TRUE(take);
  ASSERT_TRUE(scene.FindObjectOfType<EventSystem>()->Press(*take));
  EXPECT_FALSE(scene.Find(idle_names::kOfflinePanel));
  // The allowance has a fixed part and one that grows with the reward, since float steps widen
  // with size: a reward of 1,000,000 may be off by about 1.05.
  EXPECT_NEAR(a.money->Count(), before.money + reward, 0.05f + 1e-6f * reward);
}

// A new game's first return pays the content's first-return minutes before any offline
// enhancement; the return after it pays by the enhancement alone, as before.
TEST(IdleEndToEnd, TheFirstReturnPaysWithoutTheOfflineEnhancementAndOnlyOnce) {
  DataDir dir("first return");
  constexpr int kAwayMinutes = 12;
  {
    // No bot: nothing is bought, the one ball earns the damage total.
    auto game = OpenGame(Options(dir, 5, false));
    ASSERT_TRUE(game);
    game->engine().clock().Set({2026, 3, 14, 10, 0});
    game->Start();
    game->Run(120);
    game->Stop();
  }
  struct Visit {
    int minute;
    bool paysFirstReturn;
  };
  // Both visits reopen the same folder, 12 minutes after the previous session's clock: 10:00, then
  // 10:12, then 10:24. The time away is therefore equal, and only the mark stored by the first
  // visit makes the outcomes differ.
  for (const Visit v : {Visit{kAwayMinutes, true}, Visit{2 * kAwayMinutes, false}}) {
    SCOPED_TRACE(v.minute);
    auto game = OpenGame(Options(dir, 6, false));
    ASSERT_TRUE(game);
    game->engine().clock().Set({2026, 3, 14, 10, v.minute});
    const int bonusMinutes = game->engine().prefs().GetInt("IdleGainsBonusMinutes");
    game->Start();
    const IdleAssets& a = game->content().assets;
    ASSERT_EQ(a.idleGainsDuraction->Level(), 0);
    auto* offline = game->engine().scene()->FindObjectOfType<OfflineReward>();
    ASSERT_TRUE(offline);
    const float first = v.paysFirstReturn ? offline->_firstReturnMinutes : 0;
    // If the enhancement and bonus minutes are 0 and the first return grants 10, the first visit
    // pays min(12, 10) = 10 minutes and the second min(12, 0) = 0.
    const float cap = a.idleGainsDuraction->Count() + static_cast<float>(bonusMinutes) + first;
    EXPECT_EQ(offline->_rewardMinutes, std::min(static_cast<float>(kAwayMinutes), cap));
    if (v.paysFirstReturn) {
      ASSERT_GT(offline->_firstReturnMinutes, 0) << "the shipped content pays a first return";
      EXPECT_GT(offline->_reward, 0);
      EXPECT_TRUE(game->engine().scene()->Find(idle_names::kOfflinePanel));
      EXPECT_EQ(game->engine().prefs().GetInt(OfflineReward::kFirstReturnShownKey), 1);
    }
    game->Stop();
  }
}

TEST(IdleEndToEnd, PrestigeReloadsTheSceneRaisesTheFactorAndPlayGoesOn) {
  DataDir dir("prestige");
  auto game = OpenGame(Options(dir, 9));
  ASSERT_TRUE(game);
  // Stores as a long run leaves them: ten sparks gathered.
  game->engine().prefs().SetInt("CountSpark", 10);
  game->engine().prefs().SetInt("AllCountSpark", 10);
  game->engine().prefs().SetInt("Stage", 12);
  game->Start();
  const IdleAssets& a = game->content().assets;
  ASSERT_EQ(a.countSpark->Count(), 10);
  const float factorBefore = a.factorDamagePrestige->Count();
  Button* button = nullptr;
  for (Button* b : game->engine().scene()->FindObjectsOfType<Button>(true))
    if (b->gameObject().name() == idle_names::kPrestige) button = b;
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->interactable) << "ten sparks make the prestige button interactable";

  game->Run(30);
  ASSERT_GE(game->bot()->stats().prestiges, 1) << "the bot did not prestige";
  // Each spark adds 0.1, so ten raise the factor by 1.0, for example from 1.0 to 2.0. Spending
  // empties countSpark, while allCountSpark keeps the total ever gathered.
  EXPECT_FLOAT_EQ(a.factorDamagePrestige->Count(), factorBefore + 0.1f * 10);
  EXPECT_EQ(a.countSpark->Count(), 0);
  EXPECT_EQ(a.allCountSpark->Count(), 10);
  // The run started over from the cleared stores...
  Scene& scene = *game->engine().scene();
  auto* prestige = scene.FindObjectOfType<Prestige>();
  ASSERT_TRUE(prestige);
  EXPECT_NE(prestige->_currentBonus->text.find("100"), std::string::npos)
      << prestige->_currentBonus->text;
  // ...and play goes on: stages fall again and the money grows.
  const int stageAfterReset = a.stage->Count();
  EXPECT_LT(stageAfterReset, 12);
  game->Run(3 * 60);
  EXPECT_GT(a.stage->Count(), stageAfterReset);
  EXPECT_GT(BallsOf(*game).AllDamage(), 0);
  EXPECT_EQ(game->Summarize().errors, 0);
  game->Stop();
  EXPECT_NE(ReadFile(dir.path() / "analytics.jsonl").find("\"first_prestige\""), std::string::npos);
}

TEST(IdleEndToEnd, DamagedBalanceStopsStartUpWithOneLineAndExitCodeTwo) {
  const testing::TempDir assetsDir("e2e_damaged_assets");
  const fs::path& assets = assetsDir.path();
  // Copies the files directly inside layouts, not subfolders. The balance file is written
  // separately with its one changed key.
  fs::copy(fs::path(BRICKFIELD_ASSETS_DIR) / "layouts", assets / "layouts");
  std::string text = ReadFile(fs::path(BRICKFIELD_ASSETS_DIR) / "balance.json");
  const auto at = text.find("\"radius\"");
  ASSERT_NE(at, std::string::npos);
  // The 8 characters replaced include both quotation marks. The text stays well-formed JSON, so
  // the start must fail on the missing key and not on parsing.
  text.replace(at, 8, "\"radios\"");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // game opens it.
  std::ofstream(assets / "balance.json") << text;

  DataDir dir("damaged");
  RunOptions o = Options(dir, 1);
  o.assetsDir = assets;
  std::string error;
  int code = 0;
  EXPECT_FALSE(IdleSession::Open(o, &error, &code));
  EXPECT_EQ(code, 2);
  EXPECT_NE(error.find("balance.json"), std::string::npos) << error;
  EXPECT_NE(error.find("balls.radius"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // The program's headless mode returns the same code and prints no summary.
  std::FILE* out = std::tmpfile();
  EXPECT_EQ(RunHeadless(o, out), 2);
  // A position of 0 means nothing at all was written to the stream.
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
}

TEST(IdleEndToEnd, HeadlessSummaryNamesEveryFigure) {
  DataDir dir("summary");
  RunOptions o = Options(dir, 3);
  o.seconds = kSanitized ? 5 : 20;
  o.idle.json = true;
  std::FILE* out = std::tmpfile();
  ASSERT_EQ(RunHeadless(o, out), 0);
  std::rewind(out);
  // One line, however many milestones it carries.
  std::string line;
  // The character is held as an int, so EOF stays distinct from every byte value.
  for (int c = std::fgetc(out); c != EOF && c != '\n'; c = std::fgetc(out))
    line.push_back(static_cast<char>(c));
  std::fclose(out);
  ASSERT_FALSE(line.empty());
  const auto j = nlohmann::json::parse(line);
  for (const char* key : {"stage", "money", "uncollected", "crystals", "sparks", "ballsPerTier",
                          "wallSeconds", "simulatedSeconds"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["ballsPerTier"].size(), 8u);
  // Simulated time must equal the requested length exactly, however long the run took on the wall
  // clock.
  EXPECT_DOUBLE_EQ(j["simulatedSeconds"].get<double>(), o.seconds);
  // A clean exit committed the stores: the run is there for the next start.
  EXPECT_TRUE(fs::exists(dir.path() / "save.db"));
}

}  // namespace
}  // namespace brickfield
