// Which tier rows are in reach: up to one beyond the highest tier reached, also when a tier
// below it was merged away before a restart.

#include "content/idle_hints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/tier_panel.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

const std::filesystem::path kAssets =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "assets";

bool Shown(const GameObject& row) {
  const auto* group = row.GetComponent<CanvasGroup>();
  return group && group->alpha > 0 && group->interactable && group->blocksRaycasts;
}

// Rows with nothing but their unlocked state, as the panel leaves them.
class TierRowReachTest : public testing::EngineTest {
 protected:
  static constexpr int kRows = 6;

  void Build(const std::set<int>& unlocked) {
    LoadScene([this, unlocked](Scene& s) {
      panel = &s.CreateObject("Panel").AddComponent<ArrowsTiersUI>();
      rows.clear();
      for (int t = 1; t <= kRows; ++t) {
        GameObject& o = s.CreateObject("Row" + std::to_string(t));
        ArrowsTierUI& row = o.AddComponent<ArrowsTierUI>();
        row._firstTier = t == 1;
        row._unlocked = unlocked.count(t) > 0;
        panel->_tiersUI.push_back(&row);
        CanvasGroup& group = o.AddComponent<CanvasGroup>();
        TierRowLook& look = o.AddComponent<TierRowLook>();
        look._group = &group;
        look._tier = t;
        look._row = &row;
        look._panel = panel;
        rows.push_back(&o);
      }
    });
    RunFrames(1);
  }

  ArrowsTiersUI* panel = nullptr;
  std::vector<GameObject*> rows;
};

TEST_F(TierRowReachTest, RowsShowUpToOneBeyondTheHighestUnlockedRow) {
  struct Case {
    const char* what;
    std::set<int> unlocked;
    int lastShown;
  };
  const Case cases[] = {
      {"a new game", {1}, 2},
      {"tier 2 reached", {1, 2}, 3},
      // A restart after tier 2 was merged away: its row is locked again, the tiers above
      // hold balls.
      {"balls 2/0/1/1", {1, 3, 4}, 5},
      {"only the first and the fourth tier", {1, 4}, 5},
      {"the last tier reached", {1, kRows}, kRows},
  };
  for (const Case& c : cases) {
    Build(c.unlocked);
    for (int t = 1; t <= kRows; ++t)
      EXPECT_EQ(Shown(*rows[static_cast<std::size_t>(t - 1)]), t <= c.lastShown)
          << c.what << ", tier " << t;
  }
}

TEST_F(TierRowReachTest, AHiddenRowShowsOnceAHigherRowUnlocks) {
  Build({1});
  ASSERT_FALSE(Shown(*rows[3]));
  panel->_tiersUI[4]->_unlocked = true;
  RunFrames(1);
  EXPECT_TRUE(Shown(*rows[3]));
  EXPECT_TRUE(Shown(*rows[5]));
}

// The whole idle scene started from a save whose second tier was merged away: balls
// 2/0/1/1, the third tier at level 111.
class TierRowsAfterARestartTest : public testing::EngineTest {
 protected:
  void Load() {
    content = LoadIdleContent(kAssets);
    const auto set = [this](int tier, const char* suffix, int value) {
      engine.prefs().SetInt(idle_names::TierObject(tier) + suffix, value);
    };
    set(1, "count", 2);
    set(1, "allCount", 30);
    set(1, "lvl", 8);
    set(2, "lvl", 20);
    set(3, "count", 1);
    set(3, "lvl", 111);
    set(4, "count", 1);
    set(4, "lvl", 50);
    InstallIdleGame(engine, *content);
    engine.LoadScene(kIdleSceneName);
    RunFrames(3);
  }
  GameObject& Row(int tier) { return *scene().Find(idle_names::TierRow(tier)); }
  std::string TextOf(const std::string& name) {
    GameObject* o = scene().Find(name);
    const Text* t = o ? o->GetComponent<Text>() : nullptr;
    return t ? t->text : "<" + name + " not shown>";
  }

  std::unique_ptr<IdleContent> content;
};

TEST_F(TierRowsAfterARestartTest, ATierAboveAnEmptyOneShowsItsFiguresAndItsButtonsWork) {
  Load();
  const int tiers = static_cast<int>(content->balance.tiers.size());
  ASSERT_GE(tiers, 6);
  for (int t = 1; t <= tiers; ++t) EXPECT_EQ(Shown(Row(t)), t <= 5) << "tier " << t;
  // The emptied tier is locked and says what a merge into it makes.
  EXPECT_EQ(TextOf("Tier2Name"), "10 \u00d7 Tier 1 \u2192 Tier 2");
  EXPECT_EQ(TextOf("Tier2UnlockButtonText"), "merge \n2/10");
  // The tier above it shows its own figures.
  EXPECT_EQ(TextOf(idle_names::TierCount(3)), "1");
  EXPECT_EQ(TextOf("Tier3Level"), "level 111");
  EXPECT_EQ(scene().Find("Tier3Name"), nullptr);

  TierArrowBase& third = *scene().Find(idle_names::TierObject(3))->GetComponent<TierArrowBase>();
  content->assets.money->SetCount(third.GetPriceUpgrade() * 2);
  RunFrames(2);
  GameObject* upgrade = scene().Find(idle_names::TierUpgrade(3));
  ASSERT_NE(upgrade, nullptr);
  EXPECT_TRUE(CanvasGroup::AllowsInteraction(*upgrade));
  auto* events = scene().FindObjectOfType<EventSystem>();
  ASSERT_NE(events, nullptr);
  EXPECT_TRUE(events->Press(*upgrade));
  RunFrames(2);
  EXPECT_EQ(third.GetLevel(), 112);
  EXPECT_EQ(TextOf("Tier3Level"), "level 112");
}

}  // namespace
}  // namespace brickfield
