// The purchase steps, statistics and achievements played through the interface, headless:
// buttons pressed by name, across restarts in the same data folder and through a prestige.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "content/balance.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/achievements.h"
#include "game/balls.h"
#include "game/bulk_buy.h"
#include "game/economy.h"
#include "game/statistics.h"
#include "platform/engine.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/idle_session.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Each test opens a session on a temporary folder, writes any saved values it needs into the
// preferences, starts the game, runs game time and then compares the scene, the preferences and
// the texts on screen. The folder is what successive sessions share, so a restart means stopping
// one session, destroying it and opening the next on the same path. The purchase cases build their
// starting position with a modified copy of the assets, while the achievement cases collect
// announcements during the run. Preferences go in between opening and Start, and scene objects are
// looked up again after a run that may have reloaded the scene.
RunOptions Options(const fs::path& dataDir, bool bot, const fs::path& assets) {
  RunOptions o;
  o.seed = 11;
  o.dataDir = dataDir.string();
  o.assetsDir = assets;
  o.bot = bot;
  return o;
}

std::unique_ptr<IdleSession> OpenGame(const RunOptions& o) { return testing::OpenQuietGame(o); }

Scene& SceneOf(IdleSession& game) { return *game.engine().scene(); }

// False means that no object has this name, or else it is the event system's own answer. The
// purchase loop ignores the result and compares the tier's figures instead.
bool Press(IdleSession& game, const std::string& name) {
  Scene& scene = SceneOf(game);
  GameObject* o = scene.Find(name);
  if (!o) return false;
  return scene.FindObjectOfType<EventSystem>()->Press(*o);
}

// Takes the first direct child that carries a Text. A missing button and a button without such a
// child both give an empty string.
std::string CaptionOf(IdleSession& game, const std::string& button) {
  GameObject* o = SceneOf(game).Find(button);
  if (!o) return "";
  for (Transform* child : o->transform().children())
    if (auto* t = child->gameObject().GetComponent<Text>()) return t->text;
  return "";
}

// Index 0 is the tier that the Tier1 preferences and TierAdd(1) refer to. The reference belongs to
// the current scene, so it must not be kept across a prestige.
TierArrowBase& FirstTier(IdleSession& game) {
  return *SceneOf(game).FindObjectOfType<Arrows>()->_tierArrowBases[0];
}

// ---- purchase steps

// The game's assets with tier 1 holding at most `maxCount` balls.
class AssetsCopy {
 public:
  // Works on a copy, so the shipped assets stay untouched. The edits are plain text replacements
  // of the first match, so they depend on the spacing and the order of entries in balance.json.
  explicit AssetsCopy(int maxCount) : dir_("bulk_assets") {
    fs::copy(BRICKFIELD_ASSETS_DIR, dir_.path(), fs::copy_options::recursive);
    const fs::path balance = dir_.path() / "balance.json";
    std::ifstream in(balance);
    std::stringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    // The closing brace belongs to the pattern: without it a number such as 100 would match by its
    // first two digits.
    const std::string from = "\"maxCount\": 10}";
    const auto at = json.find(from);
    if (at != std::string::npos)
      json.replace(at, from.size(), "\"maxCount\": " + std::to_string(maxCount) + "}");
    // The cases' money is counted in these ball prices, whatever the shipped balance says.
    const auto add = json.find("\"priceAdd\": [");
    // Replaces from the key through the first closing bracket after it. The + 1 takes the bracket
    // along, since the new text brings its own.
    if (add != std::string::npos)
      json.replace(add, json.find(']', add) + 1 - add, "\"priceAdd\": [5, 3, 2, 0.3]");
    // The whole text is already in json, so the reader is closed before the same file is truncated
    // and rewritten.
    in.close();
    std::ofstream(balance, std::ios::trunc) << json;
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  // In the test the copy is declared before the sessions that read it, so it is destroyed after
  // them.
  TempDir dir_;
};

// A starting position, the step to press and the number of purchases expected from it. Prepared
// reads only the money, the two counts and the level; the step and maxCount are for the test
// itself to apply.
struct BulkCase {
  const char* name;
  bool balls;  // else level-ups
  int step;
  float money;
  int count;  // tier 1's balls
  // Set apart from count: "ten balls, money for two" starts with 0 balls in the tier but 10 here.
  // The single purchases watch this figure to tell whether a press bought a ball.
  int allCount;
  int level;
  int maxCount;
  int expectBought;
};

struct Outcome {
  float money = 0;
  int count = 0;
  int allCount = 0;
  int level = 0;
};

Outcome Read(IdleSession& game) {
  const TierArrowBase& t = FirstTier(game);
  return {game.content().assets.money->Count(), t.GetCount(), t._allCount, t.GetLevel()};
}

// The values are written after opening and before Start, so the scene starts from them. Returns
// null when the game could not be opened, which callers must check.
std::unique_ptr<IdleSession> Prepared(const fs::path& dir, const fs::path& assets,
                                      const BulkCase& c) {
  auto game = OpenGame(Options(dir, false, assets));
  if (!game) return game;
  PrefStore& p = game->engine().prefs();
  p.SetFloat("Money", c.money);
  p.SetInt("Tier1count", c.count);
  p.SetInt("Tier1allCount", c.allCount);
  p.SetInt("Tier1lvl", c.level);
  // A ball elsewhere, so that an empty tier 1 gets no free first ball.
  p.SetInt("Tier2count", 1);
  game->Start();
  // A few frames: a row's level-up button appears with its figures. Hits pay into the
  // uncollected money only.
  game->Run(0.1);
  return game;
}

// Two sessions start from the same position: one presses the button once at the chosen step, the
// other presses it repeatedly at x1. Money, counts and level must then agree exactly.
TEST(BulkBuyEndToEnd, AStepSpendsExactlyWhatTheSinglePurchasesSpend) {
  using namespace bulk_steps;
  // Some limits can be read off the figures. With 3 balls and a maximum of 7 there is room for 4,
  // and from 6 balls the step stops at 10, again after 4. The 3e38 is close to the largest float,
  // so the repeat bound ends that case before the money does.
  const BulkCase cases[] = {
      {"ten levels, money enough", false, kTen, 1e6f, 1, 1, 3, 10, 10},
      {"ten levels, money for five", false, kTen, 500, 1, 1, 1, 10, 5},
      {"ten balls, money enough", true, kTen, 1e6f, 0, 10, 1, 10, 10},
      {"ten balls, money for two", true, kTen, 2000, 0, 10, 1, 10, 2},
      {"the tier's maximum count midway", true, kTen, 1e6f, 3, 3, 1, 7, 4},
      {"a merge due midway", true, kTen, 1e6f, 6, 6, 1, 10, 4},
      {"max balls, money for three", true, kMax, 100, 0, 0, 1, 10, 3},
      {"max levels stop at the bound", false, kMax, 3e38f, 1, 1, 1, 10, kMaxRepeats},
      {"nothing affordable", false, kTen, 10, 1, 1, 1, 10, 0},
  };
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(c.name);
    AssetsCopy assets(c.maxCount);
    const std::string button = c.balls ? idle_names::TierAdd(1) : idle_names::TierUpgrade(1);
    // Index 0 is the x1 button, 1 the step of ten and 2 the maximum. Anything other than kTen
    // counts as the maximum here, so the cases must use kTen or kMax.
    const int stepIndex = c.step == kTen ? 1 : 2;

    // One press at the step.
    TempDir bulkDir("bulk_step");
    auto bulk = Prepared(bulkDir.path(), assets.path(), c);
    ASSERT_TRUE(bulk);
    ASSERT_TRUE(Press(*bulk, idle_names::kBulkSteps[stepIndex]));
    const TierArrowBase& tier = FirstTier(*bulk);
    const float money = bulk->content().assets.money->Count();
    // The quote and the caption are both taken before the press, because the purchase changes the
    // money and prices they are worked out from.
    const BulkQuote quote = c.balls ? QuoteBalls(tier, money, c.step == kTen ? 10 : kMaxRepeats)
                                    : QuoteLevels(tier, money, c.step == kTen ? 10 : kMaxRepeats);
    const std::string caption = CaptionOf(*bulk, button);
    // The result is not asserted, since one case expects the press to buy nothing.
    Press(*bulk, button);
    const Outcome stepped = Read(*bulk);

    // The same purchases one press at a time, each price read before it is paid.
    TempDir singleDir("bulk_single");
    auto single = Prepared(singleDir.path(), assets.path(), c);
    ASSERT_TRUE(single);
    TierArrowBase& t = FirstTier(*single);
    // Added up in float and in the order of purchase. The total is later compared without
    // tolerance, and float rounding depends on that order.
    float charged = 0;
    int bought = 0;
    // Pressed until a press buys nothing, or as often as one step may repeat.
    while (bought < (c.step == kTen ? 10 : kMaxRepeats)) {
      const float price = c.balls ? t.GetPriceAdd() : t.GetPriceUpgrade();
      const int before = c.balls ? t._allCount : t.GetLevel();
      Press(*single, button);
      if ((c.balls ? t._allCount : t.GetLevel()) == before) break;
      charged = charged + price;
      ++bought;
      // A merge is due: the step stops here, and so does a player.
      if (c.balls && t.GetCount() >= 10) break;
    }
    const Outcome singles = Read(*single);

    EXPECT_EQ(quote.count, c.expectBought);
    // A case moves either the balls or the level, so one of the two differences is zero. Going
    // from 6 to 10 balls at an unchanged level gives 4 + 0.
    EXPECT_EQ(stepped.count - c.count + (stepped.level - c.level), c.expectBought);
    EXPECT_EQ(bought, c.expectBought);
    // Exact equality matters here: subtracting one rounded sum could leave a slightly different
    // float than subtracting each price in turn.
    EXPECT_EQ(stepped.money, singles.money) << "the step spent otherwise than the singles";
    EXPECT_EQ(stepped.count, singles.count);
    EXPECT_EQ(stepped.allCount, singles.allCount);
    EXPECT_EQ(stepped.level, singles.level);
    EXPECT_EQ(quote.total, charged) << "the caption's sum is not what was charged";
    // With nothing affordable the caption is left unchecked. Otherwise a quote of 4 balls must
    // read "add x4 " on the first line, with the shortened total on the second.
    if (quote.count > 0) {
      const std::string head = c.balls ? "add x" : "level up x";
      EXPECT_EQ(caption, head + std::to_string(quote.count) + " \n" +
                             NumberConverter::ConvertShort(SceneOf(*bulk), quote.total));
    }
    EXPECT_EQ(bulk->Summarize().errors, 0);
  }
}

// Uses the shipped assets, so the case's step and maxCount have no effect here.
TEST(BulkBuyEndToEnd, OneIsTheSinglePurchaseAndItsCaptionsComeBack) {
  TempDir dir("bulk_one");
  const BulkCase c{"", true, 1, 5000, 2, 2, 2, 10, 0};
  auto game = Prepared(dir.path(), BRICKFIELD_ASSETS_DIR, c);
  ASSERT_TRUE(game);
  const std::string add = CaptionOf(*game, idle_names::TierAdd(1));
  const std::string level = CaptionOf(*game, idle_names::TierUpgrade(1));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the caption depends on the shipped balance and is not spelled out.
  EXPECT_EQ(add.rfind("add one \n", 0), 0u) << add;
  EXPECT_EQ(level.rfind("level up \n", 0), 0u) << level;
  ASSERT_TRUE(Press(*game, idle_names::kBulkSteps[1]));
  EXPECT_NE(CaptionOf(*game, idle_names::TierAdd(1)), add);
  ASSERT_TRUE(Press(*game, idle_names::kBulkSteps[0]));
  EXPECT_EQ(CaptionOf(*game, idle_names::TierAdd(1)), add);
  EXPECT_EQ(CaptionOf(*game, idle_names::TierUpgrade(1)), level);
  // One press at x1 buys one ball.
  ASSERT_TRUE(Press(*game, idle_names::TierAdd(1)));
  // The case began with 2 balls, and switching steps back and forth must not have bought any.
  EXPECT_EQ(FirstTier(*game).GetCount(), 3);
}

// ---- statistics

Statistics& StatsOf(IdleSession& game) { return *SceneOf(game).FindObjectOfType<Statistics>(); }

// Plain values copied out of the scene, so they can still be compared after their session is gone.
struct Figures {
  double moneyEarned, moneyEarnedRun, playSeconds;
  std::int64_t hits, blocksBroken, ballsBought, merges, prestiges;
  int bestStage;
};

// The values are matched to the fields by position. Swapping two neighbours of the same type would
// still compile and mix up the comparisons, so keep this in the order of the struct.
Figures Copy(const Statistics& s) {
  return {s.moneyEarned, s.moneyEarnedRun, s.playSeconds, s.hits,     s.blocksBroken,
          s.ballsBought, s.merges,         s.prestiges,   s.bestStage};
}

// Three sessions share one folder: the bot plays for 120 seconds, the bot prestiges within another
// 30, and a last session without the bot checks what was kept.
TEST(StatisticsEndToEnd, APrestigeClearsOnlyTheRunAndARestartKeepsEverything) {
  TempDir dir("stats");
  Figures played{};
  {
    auto game = OpenGame(Options(dir.path(), true, BRICKFIELD_ASSETS_DIR));
    ASSERT_TRUE(game);
    game->Start();
    game->Run(120);
    const Statistics& s = StatsOf(*game);
    EXPECT_GT(s.hits, 0);
    EXPECT_GT(s.moneyEarned, 0);
    EXPECT_GT(s.blocksBroken, 0);
    EXPECT_GT(s.ballsBought, 0);
    EXPECT_GT(s.bestStage, 0);
    // Before the first prestige, the lifetime and the run cover the same earnings.
    EXPECT_EQ(s.moneyEarned, s.moneyEarnedRun);
    EXPECT_NEAR(s.playSeconds, 120, 0.1);
    played = Copy(s);
    game->Stop();
  }
  Figures prestiged{};
  {
    auto game = OpenGame(Options(dir.path(), true, BRICKFIELD_ASSETS_DIR));
    ASSERT_TRUE(game);
    // Ten sparks at hand: the bot cashes them in.
    game->engine().prefs().SetInt("CountSpark", 10);
    game->engine().prefs().SetInt("AllCountSpark", 10);
    game->Start();
    // The restart kept everything.
    const Statistics& s = StatsOf(*game);
    // Compared straight after Start, before Run can add new hits or purchases to the loaded
    // totals.
    EXPECT_EQ(s.hits, played.hits);
    EXPECT_EQ(s.blocksBroken, played.blocksBroken);
    EXPECT_EQ(s.ballsBought, played.ballsBought);
    EXPECT_EQ(s.bestStage, played.bestStage);
    // Compared at float precision, so the test does not require every digit of the double to
    // survive the save.
    EXPECT_FLOAT_EQ(static_cast<float>(s.moneyEarned), static_cast<float>(played.moneyEarned));
    game->Run(30);
    // Without a prestige the checks below would prove nothing, so the test stops here.
    ASSERT_GE(game->bot()->stats().prestiges, 1);
    // Looked up again because the prestige reloaded the scene, and the earlier reference belongs
    // to the old one.
    const Statistics& after = StatsOf(*game);
    EXPECT_EQ(after.prestiges, 1);
    EXPECT_GE(after.moneyEarned, played.moneyEarned);
    EXPECT_GT(after.hits, played.hits);
    EXPECT_GE(after.bestStage, played.bestStage) << "the best stage fell with the run's stage";
    // The right side is what this session earned, plus 1 for rounding. If 1000 was earned before
    // and the lifetime now stands at 1300, the run must be below 301; a run that was not cleared
    // would show about 1300.
    EXPECT_LT(after.moneyEarnedRun, after.moneyEarned - played.moneyEarned + 1)
        << "the run's money did not start over";
    // The run's clock restarts partway through the 30 seconds, while the lifetime clock goes on to
    // 120 + 30 = 150.
    EXPECT_LT(after.runSeconds, 30);
    EXPECT_NEAR(after.playSeconds, 150, 0.1);
    prestiged = Copy(after);
    game->Stop();
  }
  auto game = OpenGame(Options(dir.path(), false, BRICKFIELD_ASSETS_DIR));
  ASSERT_TRUE(game);
  game->Start();
  const Statistics& s = StatsOf(*game);
  EXPECT_FLOAT_EQ(static_cast<float>(s.moneyEarned), static_cast<float>(prestiged.moneyEarned));
  EXPECT_FLOAT_EQ(static_cast<float>(s.moneyEarnedRun),
                  static_cast<float>(prestiged.moneyEarnedRun));
  EXPECT_EQ(s.hits, prestiged.hits);
  EXPECT_EQ(s.blocksBroken, prestiged.blocksBroken);
  EXPECT_EQ(s.ballsBought, prestiged.ballsBought);
  EXPECT_EQ(s.merges, prestiged.merges);
  EXPECT_EQ(s.prestiges, 1);
  EXPECT_EQ(s.bestStage, prestiged.bestStage);
  EXPECT_FLOAT_EQ(static_cast<float>(s.playSeconds), static_cast<float>(prestiged.playSeconds));
  // The page shows them.
  game->Run(0.1);
  ASSERT_TRUE(Press(*game, idle_names::kTrophy));
  GameObject* hits = SceneOf(*game).Find(idle_names::StatisticValue(stat_keys::kHits));
  ASSERT_TRUE(hits);
  // Compared with the live figure, not the copied one, because the short run above may have added
  // hits.
  EXPECT_EQ(hits->GetComponent<Text>()->text,
            NumberConverter::ConvertShort(SceneOf(*game), static_cast<float>(s.hits)));
  EXPECT_EQ(game->Summarize().errors, 0);
}

// ---- achievements

// Every unlock announced in a session, by id, and every title the banner showed.
struct Announced {
  // Counts rather than a set, so that a second announcement of the same id shows up as 2.
  std::map<std::string, int> unlocks;
  std::vector<std::string> toasts;
};

// Attaches to the achievements list from inside the run's callback, so unlocks raised before the
// first callback are not counted. The handler keeps a reference to seen, which must therefore
// outlive the game.
void RunWatching(IdleSession& game, double seconds, Announced& seen) {
  // Remembers which list already has the handler. Without it, every callback would add another one
  // and a single unlock would be counted many times.
  const Achievements* watched = nullptr;
  game.Run(seconds, [&] {
    Scene& scene = SceneOf(game);
    auto* list = scene.FindObjectOfType<Achievements>();
    // A prestige reload brings a new list: follow it.
    if (list != watched) {
      watched = list;
      list->onUnlock.Add(
          [&seen, list](int i) { ++seen.unlocks[list->_list[static_cast<std::size_t>(i)].id]; });
    }
    // A title stays up over many callbacks, so it is stored only when it differs from the last one
    // stored. A, A, B becomes A, B, while an A returning later is stored again and fails the
    // uniqueness check.
    if (auto* toast = scene.FindObjectOfType<AchievementToast>())
      if (!toast->Showing().empty() &&
          (seen.toasts.empty() || seen.toasts.back() != toast->Showing()))
        seen.toasts.push_back(toast->Showing());
  });
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(AchievementsEndToEnd, UnlockOnceToastOnceAndStayUnlockedAcrossARestart) {
  TempDir dir("achievements");
  Announced first;
  {
    auto game = OpenGame(Options(dir.path(), true, BRICKFIELD_ASSETS_DIR));
    ASSERT_TRUE(game);
    // A save from before the achievements: its merge milestone is earned, not announced.
    game->engine().prefs().SetInt("Merge2", 1);
    game->Start();
    RunWatching(*game, 90, first);
    // Uses count because the subscript would insert a zero entry, and the loop below expects 1 for
    // each entry.
    EXPECT_EQ(first.unlocks.count("Tier2"), 0u) << "an earlier merge was announced";
    EXPECT_EQ(game->engine().prefs().GetInt("AchievementTier2"), 1);
    EXPECT_EQ(first.unlocks["FirstBall"], 1);
    EXPECT_TRUE(Has(first.toasts, "Buy a ball"));
    for (const auto& [id, n] : first.unlocks) EXPECT_EQ(n, 1) << id << " announced twice";
    game->Stop();
  }
  Announced second;
  auto game = OpenGame(Options(dir.path(), true, BRICKFIELD_ASSETS_DIR));
  ASSERT_TRUE(game);
  // Ten sparks: the bot prestiges, and the reload announces the prestige.
  game->engine().prefs().SetInt("CountSpark", 10);
  game->engine().prefs().SetInt("AllCountSpark", 10);
  game->Start();
  RunWatching(*game, 60, second);
  ASSERT_GE(game->bot()->stats().prestiges, 1);
  // Across both sessions an id may be announced once at most: once within this one, and not at all
  // if the first session had it.
  for (const auto& [id, n] : second.unlocks) {
    EXPECT_EQ(n, 1) << id << " announced twice";
    EXPECT_EQ(first.unlocks.count(id), 0u) << id << " announced again after the restart";
  }
  EXPECT_FALSE(Has(second.toasts, "Buy a ball"));
  // Announced by the scene the prestige reloaded.
  EXPECT_TRUE(Has(second.toasts, "Prestige once"));
  for (const std::string& title : second.toasts)
    EXPECT_EQ(std::count(second.toasts.begin(), second.toasts.end(), title), 1) << title;
  // The page ticks what is unlocked.
  ASSERT_TRUE(Press(*game, idle_names::kTrophy));
  // The tab is pressed after the trophy button has opened the page.
  ASSERT_TRUE(Press(*game, idle_names::kAchievementsTab));
  GameObject* cell = SceneOf(*game).Find("AchievementFirstBallTitle");
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->GetComponent<Text>()->text, "\u2713 Buy a ball");
  EXPECT_EQ(game->Summarize().errors, 0);
}

// The first session receives achievements already unlocked but without their paid marks. It must
// pay both rewards, and the two later sessions must leave the crystals unchanged.
TEST(AchievementsEndToEnd, AnOlderSavesAchievementsPayOnceAcrossRestarts) {
  TempDir dir("achievement_rewards");
  const Balance balance = LoadBalance(fs::path(BRICKFIELD_ASSETS_DIR) / "balance.json");
  const int tier2 = balance.achievementRewards.at("Tier2");
  const int stage1 = balance.achievementRewards.at("Stage1");
  // If both rewards were zero, paying once and paying repeatedly would look the same.
  ASSERT_GT(tier2 + stage1, 0);
  int crystals = 0;
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    auto game = OpenGame(Options(dir.path(), false, BRICKFIELD_ASSETS_DIR));
    ASSERT_TRUE(game);
    if (session == 0) {
      // Earned before they paid anything.
      game->engine().prefs().SetInt(Achievements::Key("Tier2"), 1);
      game->engine().prefs().SetInt(Achievements::Key("Stage1"), 1);
      // Starting from 6 shows that the rewards are added to the balance: rewards of 2 and 3, for
      // example, would have to give 11.
      game->engine().prefs().SetInt("Crystalls", 6);
    }
    game->Start();
    game->Run(2, [] {});
    const int now = game->engine().prefs().GetInt("Crystalls");
    if (session == 0)
      EXPECT_EQ(now, 6 + tier2 + stage1);
    else
      EXPECT_EQ(now, crystals) << "paid again";
    // Carried into the next session, which must find the same amount.
    crystals = now;
    EXPECT_EQ(game->engine().prefs().GetInt(Achievements::PaidKey("Tier2")), 1);
    EXPECT_EQ(game->Summarize().errors, 0);
    game->Stop();
  }
}

}  // namespace
}  // namespace brickfield
