/*
 * Drives the ball controller and the money, then checks what the tier rows show and which buttons
 * they enable. Saved ball counts have to be written before Start(), which builds the scene from
 * them; after that a test acts through the controller, the money or the shop's event and reads the
 * row's fields directly. A row draws on two tiers: its own for count, level and damage, and the
 * one below for merge progress. Money changes reach the rows through a listener, while a full
 * refresh rewrites them from the controller's state.
 */
#include "game/tier_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "idle_fixture.h"

namespace brickfield {
namespace {

using testing::IdleScene;

// Tier t: damage t + (level - 1); add price 10 + 5k with k = balls bought + 1; level-up
// price 50 + 20 level + 2 level^2 (72 at level 1, 98 at level 2).
class TierPanelTest : public testing::IdleTest {
 protected:
  // Balls held and balls bought are saved apart, since only the bought count drives the add price.
  // Left out, bought equals count; an explicit 0 is kept, as for a tier filled by merging alone.
  void SaveBalls(int tier, int count, int bought = -1) {
    const std::string name = "Tier" + std::to_string(tier);
    prefs().SetInt(name + "count", count);
    prefs().SetInt(name + "allCount", bought < 0 ? count : bought);
  }
  static bool Shown(const Component* c) { return c->gameObject().activeInHierarchy(); }
};

TEST_F(TierPanelTest, LockedRowShowsMergeProgressUntilTheTierBelowIsFull) {
  // Three short of a full tier, so the three purchases below fill it exactly. They cost 50, 55 and
  // 60.
  SaveBalls(1, 7);
  IdleScene& s = Start();
  ArrowsTierUI& row2 = s.row(2);
  EXPECT_FALSE(row2._unlocked);
  EXPECT_EQ(row2._unlockT->text, "merge \n7/10");
  EXPECT_FALSE(row2._unlockButton->interactable);
  EXPECT_TRUE(Shown(row2._unlockButton));
  EXPECT_FALSE(Shown(row2._countT)) << "a locked row hides its figures";

  money().SetCount(10000);
  for (int i = 0; i < 3; ++i) s.arrows->AddArrow(1);
  ASSERT_EQ(s.tier(1).GetCount(), 10);
  EXPECT_EQ(s.row(1)._priceAddT->text, "Full");
  EXPECT_FALSE(s.row(1)._addButton->interactable);
  EXPECT_TRUE(s.row(1)._isFull);
  // At ten balls the progress figure disappears and the button opens, but the row stays locked
  // until a merge really takes place.
  EXPECT_EQ(row2._unlockT->text, "merge");
  EXPECT_TRUE(row2._unlockButton->interactable);
  EXPECT_FALSE(row2._unlocked);
}

TEST_F(TierPanelTest, MergeIntoTierTwoUnlocksItsRowAndMovesTheProgressUp) {
  SaveBalls(1, 10);
  IdleScene& s = Start();
  // Takes all ten balls of tier 1 and leaves one in tier 2. The bought count of tier 1 is not
  // reduced, so its price does not fall back.
  s.arrows->Merge(2);

  ArrowsTierUI& row1 = s.row(1);
  EXPECT_EQ(row1._countT->text, "0");
  // Ten bought: the next ball is the eleventh, 10 + 5 x 11.
  EXPECT_EQ(row1._priceAddT->text, "add one \n65");

  ArrowsTierUI& row2 = s.row(2);
  EXPECT_TRUE(row2._unlocked);
  EXPECT_EQ(row2._countT->text, "1");
  EXPECT_EQ(row2._priceAddT->text, "merge \n0/10");
  EXPECT_FALSE(row2._addButton->interactable);
  EXPECT_TRUE(Shown(row2._countT));
  EXPECT_FALSE(Shown(row2._unlockButton));
  EXPECT_EQ(row2._levelT->text, "level 1");
  EXPECT_EQ(row2._damageT->text, "2");

  ArrowsTierUI& row3 = s.row(3);
  EXPECT_FALSE(row3._unlocked);
  // Row 3 counts the balls of tier 2, so the single merged ball already shows as progress here.
  EXPECT_EQ(row3._unlockT->text, "merge \n1/10");
  EXPECT_FALSE(row3._unlockButton->interactable);
}

TEST_F(TierPanelTest, FullTierShowsMergeProgressUntilAFullRefreshWritesItsCount) {
  SaveBalls(1, 9);
  SaveBalls(2, 10, 0);
  IdleScene& s = Start();
  ArrowsTierUI& row2 = s.row(2);
  ASSERT_EQ(row2._priceAddT->text, "Full");

  money().SetCount(10000);
  // The tenth ball of tier 1 makes row 2 rewrite its label from the tier below alone. That
  // replaces "Full" although tier 2 still holds ten, and the button has to stay off.
  s.arrows->AddArrow(1);
  EXPECT_EQ(row2._priceAddT->text, "merge \n10/10");
  EXPECT_FALSE(row2._addButton->interactable) << "no merge into a full tier";

  s.arrows->UpdateAllArrows();
  EXPECT_EQ(row2._priceAddT->text, "Full");
  EXPECT_FALSE(row2._addButton->interactable);
}

TEST_F(TierPanelTest, MergeIntoTheLastTierTouchesNoRowAfterIt) {
  // Four balls in tier 1 tell the two sources apart: the merge empties tier 2, yet row 2 must go
  // on reporting tier 1.
  SaveBalls(1, 4);
  SaveBalls(2, 10, 0);
  IdleScene& s = Start();
  // With three rows, tier 3 has no row above it whose progress the merge could update.
  ASSERT_EQ(s.rows.size(), 3u);
  s.arrows->Merge(3);

  EXPECT_EQ(s.tier(3).GetCount(), 1);
  ArrowsTierUI& row3 = s.row(3);
  EXPECT_TRUE(row3._unlocked);
  EXPECT_EQ(row3._countT->text, "1");
  EXPECT_EQ(row3._priceAddT->text, "merge \n0/10");
  ArrowsTierUI& row2 = s.row(2);
  EXPECT_EQ(row2._countT->text, "0");
  EXPECT_EQ(row2._priceAddT->text, "merge \n4/10") << "progress of tier 1 after the merge";
  EXPECT_FALSE(row2._addButton->interactable);
}

TEST_F(TierPanelTest, MergedRowOffersTheNextMergeWhenTheTierBelowIsFull) {
  SaveBalls(1, 10);
  SaveBalls(2, 10, 0);
  IdleScene& s = Start();
  s.arrows->Merge(3);
  // Tier 1 still holds 10: row 2, now empty, can take a merge at once.
  EXPECT_EQ(s.row(2)._priceAddT->text, "merge");
  EXPECT_TRUE(s.row(2)._addButton->interactable);
}

TEST_F(TierPanelTest, ButtonsEnableFromMoneyEqualToThePrice) {
  // One free ball: the add price is 10 + 5 x 2 = 20; the level-up price is 72.
  struct Case {
    float money;
    bool add;
    bool upgrade;
  };
  const Case cases[] = {
      {19.9f, false, false}, {20.0f, true, false}, {71.9f, true, false}, {72.0f, true, true}};
  IdleScene& s = Start();
  ArrowsTierUI& row1 = s.row(1);
  for (const Case& c : cases) {
    // No refresh is called here, so the buttons can only change through the money listener.
    money().SetCount(c.money);
    EXPECT_EQ(row1._addButton->interactable, c.add) << c.money;
    EXPECT_EQ(row1._upgradeButton->interactable, c.upgrade) << c.money;
  }

  // The refresh applies the same rule as the money listener.
  money().SetCount(72);
  s.arrows->UpdateAllArrows();
  EXPECT_TRUE(row1._upgradeButton->interactable);
  money().SetCount(20);
  s.arrows->UpdateAllArrows();
  EXPECT_TRUE(row1._addButton->interactable);

  // The controller itself wants strictly more than the price.
  money().SetCount(72);
  s.arrows->UpgradeArrows(1);
  EXPECT_EQ(s.tier(1).GetLevel(), 1);
  EXPECT_EQ(row1._levelT->text, "level 1");
}

TEST_F(TierPanelTest, AFullFirstTierKeepsItsAddButtonOffWhateverTheMoney) {
  SaveBalls(1, 10);
  IdleScene& s = Start();
  ArrowsTierUI& row1 = s.row(1);
  ASSERT_TRUE(row1._isFull);
  money().SetCount(10000);
  EXPECT_FALSE(row1._addButton->interactable);
  EXPECT_EQ(row1._priceAddT->text, "Full");
  EXPECT_TRUE(row1._upgradeButton->interactable) << "the level-up still follows the money";

  // Merged away, the tier takes balls again and the money counts once more.
  s.arrows->Merge(2);
  ASSERT_FALSE(row1._isFull);
  // Ten balls remain bought after the merge, so the next one costs 65, far below this amount.
  money().SetCount(10001);
  EXPECT_TRUE(row1._addButton->interactable);
}

TEST_F(TierPanelTest, MoneyChangesReevaluateFirstRowAndUnlockedRowsOnly) {
  SaveBalls(1, 1);
  // Tier 3 holds a ball while tier 2 has none, which gives an unlocked row above a locked one.
  // Each row is unlocked by its own tier, not by the row before it.
  SaveBalls(3, 1, 0);
  IdleScene& s = Start();
  ASSERT_TRUE(s.row(3)._unlocked);
  ASSERT_FALSE(s.row(2)._unlocked);
  for (int t = 1; t <= 3; ++t) ASSERT_FALSE(s.row(t)._upgradeButton->interactable) << t;

  money().SetCount(1000);
  EXPECT_TRUE(s.row(1)._addButton->interactable);
  EXPECT_TRUE(s.row(1)._upgradeButton->interactable);
  EXPECT_TRUE(s.row(3)._upgradeButton->interactable);
  EXPECT_FALSE(s.row(2)._upgradeButton->interactable) << "a locked row does not follow money";

  money().SetCount(5);
  EXPECT_FALSE(s.row(1)._addButton->interactable);
  EXPECT_FALSE(s.row(1)._upgradeButton->interactable);
  EXPECT_FALSE(s.row(3)._upgradeButton->interactable);
}

TEST_F(TierPanelTest, LevelUpRefreshesItsRow) {
  IdleScene& s = Start();
  money().SetCount(1000);
  s.arrows->UpgradeArrows(1);
  ArrowsTierUI& row1 = s.row(1);
  EXPECT_EQ(row1._levelT->text, "level 2");
  EXPECT_EQ(row1._damageT->text, "2");
  // Level 2 costs 50 + 40 + 8 = 98, and the step up to it cost 72.
  EXPECT_EQ(row1._priceLevelUpT->text, "level up \n98");
  EXPECT_TRUE(row1._upgradeButton->interactable) << "928 left, above 98";
}

TEST_F(TierPanelTest, ShopUpdateRefreshesEveryRow) {
  IdleScene& s = Start();
  content.eco.factorDamage->SetCount(2);
  // Setting the factor alone leaves the text as it was; the row picks up the new damage, 1 x 2,
  // when the shop raises its event.
  ASSERT_EQ(s.row(1)._damageT->text, "1");
  s.upgrades->onUpdate.Invoke();
  EXPECT_EQ(s.row(1)._damageT->text, "2");
}

TEST_F(TierPanelTest, UnsubscribesWhenDestroyed) {
  IdleScene& s = Start();
  const int before = s.arrows->onAddArrowTierAction.Count();
  scene().Destroy(s.panel->gameObject());
  // The destroyed panel drops its listeners by the end of this frame, so the counts are read after
  // it.
  RunFrames(1);
  EXPECT_EQ(s.arrows->onAddArrowTierAction.Count(), before - 1);
  EXPECT_EQ(money().onChanged.Count(), 0) << "the rows no longer follow the money";
  money().SetCount(1000);
  s.arrows->AddArrow(1);  // must not reach the destroyed rows
  EXPECT_EQ(s.tier(1).GetCount(), 2);
}

}  // namespace
}  // namespace brickfield
