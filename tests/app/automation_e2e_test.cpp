// The field's answer to a tap and the helpers that play after prestiges, in the real game:
// a tap pays through the balls' hit path and at its rate only, buttons and empty field stay
// what they are, and each helper acts only once unlocked and switched on, its switch kept
// across a restart.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/idle_session.h"
#include "content/idle_assets.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "game/automation.h"
#include "game/balls.h"
#include "game/field_tap.h"
#include "game/play_field.h"
#include "game/statistics.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics_colliders.h"
#include "platform/physics_world.h"
#include "platform/render.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/idle_session.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
namespace names = idle_names;

constexpr int kFinger = 3;

std::unique_ptr<IdleSession> OpenGame(const fs::path& dir) {
  RunOptions o;
  o.seed = 5;
  o.dataDir = dir.string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  auto game = testing::OpenQuietGame(o);
  if (game) game->Start();
  return game;
}

Scene& SceneOf(IdleSession& game) { return *game.engine().scene(); }

template <class T>
T& Only(IdleSession& game) {
  T* c = SceneOf(game).FindObjectOfType<T>();
  EXPECT_TRUE(c);
  return *c;
}

float Count(IdleSession& game, const char* key) {
  return game.engine().assets().Get<FloatData>(key).Count();
}

std::string Caption(IdleSession& game, const std::string& name) {
  GameObject* o = SceneOf(game).Find(name);
  if (!o) return "<no " + name + ">";
  for (Transform* child : o->transform().children())
    if (auto* t = child->gameObject().GetComponent<Text>()) return t->text;
  return "<no caption>";
}

bool Press(IdleSession& game, const std::string& name) {
  std::string why;
  return PressNamed(SceneOf(game), name, &why);
}

glm::vec2 ScreenOf(Scene& s, glm::vec3 world) {
  const glm::vec3 p = Camera::main(s)->WorldToScreenPoint(world);
  return {p.x, p.y};
}

void Tap(Scene& s, glm::vec2 screen) {
  s.input().TouchBegin(kFinger, screen);
  s.input().TouchEnd(kFinger, screen);
}

// A block still standing with health for more than `hits` taps.
Area* StandingBlock(Scene& s, float damage, int hits = 1) {
  for (Area* a : s.FindObjectsOfType<Area>())
    if (a->_collider && a->_collider->enabled() && a->Health() &&
        a->Health()->_health > damage * static_cast<float>(hits))
      return a;
  return nullptr;
}

// Every hit the ball controller reports, whoever struck it.
struct HitLog {
  std::vector<BlockHit> hits;
  explicit HitLog(Arrows& arrows) {
    arrows.onHitAction.Add(this, "Log", [this](const BlockHit& h) { hits.push_back(h); });
  }
  // The hits struck at `world` (a tap's point), not by a ball flying past.
  std::vector<BlockHit> At(glm::vec3 world) const {
    std::vector<BlockHit> out;
    for (const BlockHit& h : hits)
      if (std::abs(h.point.x - world.x) < 0.05f && std::abs(h.point.y - world.y) < 0.05f &&
          h.point.z == 0.0f)
        out.push_back(h);
    return out;
  }
};

TEST(FieldTapE2E, ATapOnABlockPaysWhatABallHitOfTheSameDamagePays) {
  testing::TempDir dir("tap_pays");
  auto game = OpenGame(dir.path());
  game->Run(2);
  Scene& s = SceneOf(*game);
  FieldTap& tap = Only<FieldTap>(*game);
  Arrows& arrows = Only<Arrows>(*game);
  HitLog log(arrows);
  // The first ball is of tier 1: its hits and a tap deal the same damage.
  const float damage = tap.TapDamage();
  ASSERT_GT(damage, 0);
  EXPECT_EQ(damage, arrows._tierArrowBases[0]->GetDamageArrow());
  Area* block = StandingBlock(s, damage);
  ASSERT_TRUE(block);
  const float health = block->Health()->_health;
  const glm::vec3 at = block->transform().position();
  Tap(s, ScreenOf(s, at));
  game->Frame();
  const std::vector<BlockHit> tapped = log.At(at);
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_EQ(tapped[0].area, block);
  EXPECT_LE(block->Health()->_health, health - damage + 1e-3f);
  // A ball's hit, by the same factors: credited to the uncollected money the same way.
  game->Run(20);
  std::vector<BlockHit> byBalls;
  for (const BlockHit& h : log.hits)
    if (h.point.z != 0.0f || std::abs(h.point.x - at.x) > 0.05f) byBalls.push_back(h);
  ASSERT_FALSE(byBalls.empty());
  EXPECT_GT(tapped[0].earned, 0);
  EXPECT_FLOAT_EQ(byBalls.front().earned, tapped[0].earned);
}

TEST(FieldTapE2E, AtMostTheRateCountsAndTheRestAreDroppedNotKept) {
  testing::TempDir dir("tap_rate");
  auto game = OpenGame(dir.path());
  game->Run(1);
  Scene& s = SceneOf(*game);
  FieldTap& tap = Only<FieldTap>(*game);
  ASSERT_EQ(tap._perSecond, 5);
  // Eight taps within half a second: five count.
  for (int i = 0; i < 8; ++i) {
    Area* block = StandingBlock(s, tap.TapDamage());
    ASSERT_TRUE(block);
    Tap(s, ScreenOf(s, block->transform().position()));
    game->Frame();
    game->Frame();
    game->Frame();
  }
  EXPECT_EQ(tap._hits, 5);
  // The dropped taps are not paid later.
  game->Run(0.4);
  EXPECT_EQ(tap._hits, 5);
  // A second after the first, taps count again.
  game->Run(0.3);
  Area* block = StandingBlock(s, tap.TapDamage());
  ASSERT_TRUE(block);
  Tap(s, ScreenOf(s, block->transform().position()));
  game->Frame();
  EXPECT_EQ(tap._hits, 6);
}

TEST(FieldTapE2E, ATapOnAButtonOrOnEmptyFieldDealsNothing) {
  testing::TempDir dir("tap_nothing");
  auto game = OpenGame(dir.path());
  game->Run(2);
  Scene& s = SceneOf(*game);
  FieldTap& tap = Only<FieldTap>(*game);
  HitLog log(Only<Arrows>(*game));
  // Empty field: a point inside the walls where no block stands.
  glm::vec3 empty{0.0f, -3.5f, 0.0f};
  ASSERT_FALSE(s.physics().OverlapPoint(glm::vec2(empty), LayerToMask(tap._blockLayer)));
  Tap(s, ScreenOf(s, empty));
  game->Frame();
  EXPECT_EQ(tap._hits, 0);
  EXPECT_TRUE(log.At(empty).empty());
  // The settings card lies over the field: a tap on it is the card's, not a block's.
  ASSERT_TRUE(Press(*game, names::kSettingsButton));
  Area* block = StandingBlock(s, tap.TapDamage());
  ASSERT_TRUE(block);
  Tap(s, ScreenOf(s, block->transform().position()));
  game->Frame();
  EXPECT_EQ(tap._hits, 0);
  ASSERT_TRUE(Press(*game, names::kSettingsClose));
  // A button over the field's edge stays a button: the gear opens the settings again.
  auto* gear = s.Find(names::kSettingsButton)->GetComponent<RectTransform>();
  ASSERT_TRUE(gear);
  const Rect r = gear->worldRect();
  Tap(s, {r.x + r.width / 2, r.y + r.height / 2});
  game->Frame();
  game->Frame();
  EXPECT_EQ(tap._hits, 0);
}

// A save that has prestiged `prestiges` times, with `edit` on top.
void PlayedSave(const fs::path& dir, int prestiges,
                const std::function<void(PrefStore&)>& edit = {}) {
  testing::EditStores(dir, [&](Storage& st) {
    st.prefs().SetInt(stat_keys::kPrestiges, prestiges);
    if (edit) edit(st.prefs());
  });
}

TEST(AutomationE2E, LockedHelpersDoNothingAndTheirSwitchesSayWhy) {
  testing::TempDir dir("automation_locked");
  // An old save: none of the helpers' keys, no prestige; money waiting, ten balls to merge.
  PlayedSave(dir.path(), 0, [](PrefStore& p) {
    p.SetFloat(idle_keys::kUncollectedMoney, 500);
    p.SetFloat(idle_keys::kMoney, 1e6f);
    p.SetInt(names::TierObject(1) + "count", 10);
    p.SetInt(names::TierObject(1) + "allCount", 10);
  });
  auto game = OpenGame(dir.path());
  Automation& a = Only<Automation>(*game);
  const float money = Count(*game, idle_keys::kMoney);
  game->Run(12);
  EXPECT_FALSE(a.AutoCollectUnlocked());
  EXPECT_FALSE(a.AutoMergeUnlocked());
  EXPECT_FALSE(a.AutoBuyUnlocked());
  EXPECT_EQ(a._collects + a._merges + a._buys, 0);
  EXPECT_EQ(Count(*game, idle_keys::kMoney), money);
  EXPECT_EQ(Only<Arrows>(*game)._tierArrowBases[0]->GetCount(), 10);
  ASSERT_TRUE(Press(*game, names::kSettingsButton));
  EXPECT_EQ(Caption(*game, names::kSettingsAutoCollect), "Auto-collect\n1 prestige");
  EXPECT_EQ(Caption(*game, names::kSettingsAutoMerge), "Auto-merge\n1 prestige");
  EXPECT_EQ(Caption(*game, names::kSettingsAutoBuy), "Auto-buy\n3 prestiges");
  // Greyed: a locked switch takes no press and saves nothing.
  EXPECT_FALSE(Press(*game, names::kSettingsAutoMerge));
  EXPECT_FALSE(game->engine().storage().prefs().HasKey(idle_setting_keys::kAutoMerge));
}

TEST(AutomationE2E, AutoCollectCollectsOnItsTimerUntilSwitchedOffAndTheSwitchIsKept) {
  testing::TempDir dir("automation_collect");
  PlayedSave(dir.path(), 1);
  {
    auto game = OpenGame(dir.path());
    Automation& a = Only<Automation>(*game);
    ASSERT_TRUE(a.AutoCollectActive());
    // Nobody presses collect: the helper does, every five seconds.
    game->Run(11);
    EXPECT_EQ(a._collects, 2);
    EXPECT_GT(Count(*game, idle_keys::kMoney), 0);
    ASSERT_TRUE(Press(*game, names::kSettingsButton));
    EXPECT_EQ(Caption(*game, names::kSettingsAutoCollect), "Auto-collect\nON");
    ASSERT_TRUE(Press(*game, names::kSettingsAutoCollect));
    EXPECT_EQ(Caption(*game, names::kSettingsAutoCollect), "Auto-collect\nOFF");
    ASSERT_TRUE(Press(*game, names::kSettingsClose));
    const float money = Count(*game, idle_keys::kMoney);
    game->Run(11);
    EXPECT_EQ(a._collects, 2);
    EXPECT_EQ(Count(*game, idle_keys::kMoney), money);
    game->Stop();
  }
  auto game = OpenGame(dir.path());
  EXPECT_FALSE(Only<Automation>(*game).AutoCollectActive());
  ASSERT_TRUE(Press(*game, names::kSettingsButton));
  EXPECT_EQ(Caption(*game, names::kSettingsAutoCollect), "Auto-collect\nOFF");
}

TEST(AutomationE2E, ASaveThatPrestigedBeforeTheStatisticsCountsItsFirstPrestige) {
  testing::TempDir dir("automation_first_prestige");
  testing::EditStores(dir.path(), [](Storage& st) { st.prefs().SetInt("FirstPrestige", 1); });
  auto game = OpenGame(dir.path());
  Automation& a = Only<Automation>(*game);
  EXPECT_EQ(a.Prestiges(), 1);
  EXPECT_TRUE(a.AutoCollectActive());
  EXPECT_FALSE(a.AutoBuyUnlocked());
}

TEST(AutomationE2E, AutoMergeMergesAsThePanelAllowsOnceSwitchedOn) {
  testing::TempDir dir("automation_merge");
  PlayedSave(dir.path(), 1, [](PrefStore& p) {
    p.SetInt(names::TierObject(1) + "count", 10);
    p.SetInt(names::TierObject(1) + "allCount", 10);
  });
  {
    auto game = OpenGame(dir.path());
    Arrows& arrows = Only<Arrows>(*game);
    // Unlocked but not asked for: off by default, nothing merges.
    game->Run(2);
    EXPECT_EQ(arrows._tierArrowBases[0]->GetCount(), 10);
    ASSERT_TRUE(Press(*game, names::kSettingsButton));
    EXPECT_EQ(Caption(*game, names::kSettingsAutoMerge), "Auto-merge\nOFF");
    ASSERT_TRUE(Press(*game, names::kSettingsAutoMerge));
    ASSERT_TRUE(Press(*game, names::kSettingsClose));
    game->Run(1);
    EXPECT_EQ(arrows._tierArrowBases[0]->GetCount(), 0);
    EXPECT_EQ(arrows._tierArrowBases[1]->GetCount(), 1);
    EXPECT_EQ(Only<Automation>(*game)._merges, 1);
    // The merge unlocked the row, as the player's press would.
    EXPECT_EQ(Caption(*game, names::TierAdd(2)).rfind("merge", 0), 0u);
    game->Stop();
  }
  // The switch is kept; ten new balls merge again at once.
  PlayedSave(dir.path(), 1, [](PrefStore& p) { p.SetInt(names::TierObject(1) + "count", 10); });
  auto game = OpenGame(dir.path());
  game->Run(1);
  EXPECT_EQ(Only<Arrows>(*game)._tierArrowBases[1]->GetCount(), 2);
}

TEST(AutomationE2E, AutoBuyBuysTheCheapestAffordableThingOnlyOnceUnlocked) {
  for (const int prestiges : {2, 3}) {
    SCOPED_TRACE(prestiges);
    testing::TempDir dir("automation_buy");
    PlayedSave(dir.path(), prestiges, [](PrefStore& p) {
      p.SetFloat(idle_keys::kMoney, 300);
      p.SetInt(idle_setting_keys::kAutoBuy, 1);
      // Auto-collect would add money: only what is bought moves it.
      p.SetInt(idle_setting_keys::kAutoCollect, 0);
    });
    auto game = OpenGame(dir.path());
    Automation& a = Only<Automation>(*game);
    TierArrowBase& first = *Only<Arrows>(*game)._tierArrowBases[0];
    const float add = first.GetPriceAdd(), level = first.GetPriceUpgrade();
    ASSERT_LT(add, level);
    // Just past one interval after a first look: exactly one purchase falls in it.
    game->Run(a._buySeconds / 2);
    const int balls = first.GetCount();
    game->Run(a._buySeconds * 0.6f);
    if (prestiges < 3) {
      EXPECT_EQ(a._buys, 0);
      EXPECT_EQ(Count(*game, idle_keys::kMoney), 300);
      continue;
    }
    // One purchase an interval, the cheapest first, at the price the add button shows.
    EXPECT_EQ(a._buys, 1);
    EXPECT_EQ(first.GetCount(), balls + 1);
    EXPECT_FLOAT_EQ(Count(*game, idle_keys::kMoney), 300 - add);
    // It stops where the money does: never a purchase at or above what is left.
    game->Run(60);
    EXPECT_GE(Count(*game, idle_keys::kMoney), 0);
    EXPECT_LE(Count(*game, idle_keys::kMoney),
              std::min(first.CheckCanAdd() ? first.GetPriceAdd() : 1e30f, first.GetPriceUpgrade()));
  }
}

TEST(AutomationE2E, AfterItsPrestigeTheBotSwitchesOnWhatUnlockedAndLeavesMergingToIt) {
  testing::TempDir dir("automation_bot");
  // Ready for the first prestige: sparks enough, nothing unlocked yet.
  PlayedSave(dir.path(), 0, [](PrefStore& p) {
    p.SetInt(idle_keys::kCountSpark, 12);
    p.SetInt(idle_keys::kAllCountSpark, 12);
  });
  RunOptions o;
  o.seed = 13;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = true;
  auto game = testing::OpenQuietGame(o);
  ASSERT_TRUE(game);
  game->Start();
  game->Run(60);
  const Bot::Stats& bot = game->bot()->stats();
  ASSERT_GE(bot.prestiges, 1);
  // Auto-collect was on already; auto-merge it switched on; auto-buy waits for prestige 3.
  EXPECT_EQ(bot.switchesOn, 1);
  const PrefStore& prefs = game->engine().storage().prefs();
  EXPECT_EQ(prefs.GetInt(idle_setting_keys::kAutoMerge), 1);
  EXPECT_FALSE(prefs.HasKey(idle_setting_keys::kAutoBuy));
  EXPECT_FALSE(SceneOf(*game).Find(names::kSettingsPanel)) << "the settings left open";
  // Every merge since is the helper's: the bot presses no merge button any more.
  const int merges = bot.merges;
  game->Run(600);
  EXPECT_EQ(bot.merges, merges);
  EXPECT_GT(Only<Automation>(*game)._merges, 0);
}

}  // namespace
}  // namespace brickfield
