/*
 * Checks the crystal shop inside a running idle scene: what a purchase costs, how its row and
 * button react, and how the balls pick up the bonus. Tests set the crystals directly, call
 * Upgrade() with a row index and then read the crystals, the enhancement, the row and the balls.
 * Purchases go through the shop object, so they work whatever the state of the button. Changes to
 * prices or limits are made before the scene starts, and Restart() brings back a scene from the
 * saved state.
 */
#include "game/enhancement_shop.h"

#include <gtest/gtest.h>

#include "game/ball_movement.h"
#include "idle_fixture.h"

namespace brickfield {
namespace {

using testing::IdleScene;

// The shop's rows follow the list: damage, speed, cheaper balls, cheaper levels, sparks.
constexpr int kDamage = 0;
constexpr int kSpeed = 1;
constexpr int kCheapAdd = 2;
constexpr int kCheapLevel = 3;
constexpr int kSparks = 4;

// One index serves both sides: Upgrade() takes it to choose the enhancement, and shopRows uses it
// for the matching row.
class EnhancementShopTest : public testing::IdleTest {
 protected:
  IdleScene& StartShop() { return Start({.enhancements = true}); }
  IntData& crystalls() { return *content.crystalls; }
  Enhancement& damage() { return *content.eco.damageBonus; }
};

// The price is cut to a whole number, not rounded: 12.7 takes 12 and leaves 20 - 12 = 8, where
// rounding would leave 7. A refused purchase changes neither crystals nor level.
TEST_F(EnhancementShopTest, BuyingTakesTheTruncatedPriceWhenItIsAtMostTheCrystals) {
  struct Case {
    float price;
    int crystalls;
    int left;
    int level;
  };
  const Case cases[] = {
      {15.0f, 15, 0, 1},   // exactly as many crystals as the price
      {12.7f, 20, 8, 1},   // 12.7 is taken as 12
      {15.0f, 14, 14, 0},  // too few
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    // The cases share one engine, so a level bought in the previous round would be loaded again
    // and spoil the expected level.
    engine.saves().Delete("DamageBonuslevel");
    engine.saves().Delete("DamageBonuscount");
    damage()._priceBase = c.price;
    // With no increase per level, the base price alone decides the case.
    damage()._deltaPrice = 0;
    IdleScene& s = StartShop();
    crystalls().SetCount(c.crystalls);
    s.enhancements->Upgrade(kDamage);
    EXPECT_EQ(crystalls().Count(), c.left);
    EXPECT_EQ(damage().Level(), c.level);
  }
}

TEST_F(EnhancementShopTest, MaximumStateIsFinal) {
  damage()._maxLevel = 2;
  IdleScene& s = StartShop();
  EnhancementUI& row = *s.shopRows[kDamage].row;
  crystalls().SetCount(100);
  s.enhancements->Upgrade(kDamage);
  // Level 1 of 2 with 85 crystals left: the next price of 20 is covered, so the row stays open.
  EXPECT_FALSE(row._max);
  EXPECT_TRUE(row._buyButton->interactable);
  s.enhancements->Upgrade(kDamage);  // 15 + 20 = 35 taken
  ASSERT_EQ(damage().Level(), 2);
  EXPECT_TRUE(row._max);
  EXPECT_FALSE(row._buyButton->interactable);
  EXPECT_FALSE(s.shopRows[kDamage].info->activeSelf());
  EXPECT_TRUE(s.shopRows[kDamage].max->activeSelf());
  EXPECT_EQ(row._countProgressText->text, "2/2");

  // A change of the crystals makes the row judge its button again; the maximum has to win over an
  // affordable price.
  crystalls().SetCount(100000);
  EXPECT_FALSE(row._buyButton->interactable) << "whatever the crystals";
  // This call bypasses the locked button, so the shop itself has to refuse the upgrade and leave
  // the crystals alone.
  s.enhancements->Upgrade(kDamage);
  EXPECT_EQ(damage().Level(), 2);
  EXPECT_EQ(crystalls().Count(), 100000);

  // A row whose enhancement was saved at its maximum starts in the maximum state.
  Restart();
  // No upgrade happens after the restart, so the row has to derive this state from the loaded
  // level.
  EXPECT_TRUE(idle.shopRows[kDamage].row->_max);
  EXPECT_FALSE(idle.shopRows[kDamage].row->_buyButton->interactable);
}

TEST_F(EnhancementShopTest, RowShowsTheEnhancementAndFollowsItsUpgrades) {
  IdleScene& s = StartShop();
  EnhancementUI& row = *s.shopRows[kDamage].row;
  EXPECT_EQ(row._nameText->text, "DamageBonus");
  EXPECT_EQ(row._descText->text, "better");
  EXPECT_EQ(row._countText->text, "+0%");
  EXPECT_EQ(row._countProgressText->text, "0/10");
  EXPECT_EQ(row._priceText->text, "15");
  EXPECT_FALSE(row._buyButton->interactable) << "no crystals";

  crystalls().SetCount(15);
  EXPECT_TRUE(row._buyButton->interactable);
  for (int i = 0; i < 3; ++i) {
    crystalls().SetCount(100);
    s.enhancements->Upgrade(kDamage);
  }
  // Each level adds 10%, so three levels show +30%.
  EXPECT_EQ(row._countText->text, "+30%");
  EXPECT_EQ(row._countProgressText->text, "3/10");
  // The price starts at 15 and grows by 5 with each level: 15, 20, 25, then 30 for the fourth.
  EXPECT_EQ(row._priceText->text, "30");
  // The bar takes the level as a share of the maximum, 3 / 10.
  EXPECT_FLOAT_EQ(row._imageBar->_targetCount, 0.3f);
  EXPECT_FLOAT_EQ(row._price, 30.0f);
}

TEST_F(EnhancementShopTest, ButtonFollowsTheNewPriceAfterAPurchase) {
  IdleScene& s = StartShop();
  EnhancementUI& row = *s.shopRows[kDamage].row;
  crystalls().SetCount(30);
  s.enhancements->Upgrade(kDamage);  // 15 taken, the next level costs 20
  ASSERT_EQ(crystalls().Count(), 15);
  // The button must be judged by the new price. Measured against the old 15, the remaining 15
  // crystals would wrongly keep it enabled.
  EXPECT_FALSE(row._buyButton->interactable);
}

TEST_F(EnhancementShopTest, TheBuyButtonTakesCrystalsEqualToThePrice) {
  // The first level of the damage enhancement costs 15.
  struct Case {
    int crystalls;
    bool buyable;
  };
  // The order crosses the price in both directions, so a button that only ever switches on, or
  // only off, fails.
  const Case cases[] = {{14, false}, {15, true}, {0, false}, {15, true}, {16, true}, {14, false}};
  IdleScene& s = StartShop();
  GameObject& panel = s.enhancementsUI->gameObject();
  EnhancementUI& row = *s.shopRows[kDamage].row;
  ASSERT_EQ(row._price, 15.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crystalls);
    // Followed while shown...
    crystalls().SetCount(c.crystalls);
    EXPECT_EQ(row._buyButton->interactable, c.buyable);
    // ...and caught up on when shown again.
    panel.SetActive(false);
    // Moves the crystals away and back while hidden, so on return they equal the count the panel
    // last saw. It may not take that as a reason to skip the refresh.
    crystalls().SetCount(c.crystalls == 0 ? 20 : 0);
    crystalls().SetCount(c.crystalls);
    // Puts the button in the wrong state on purpose; only a fresh calculation on enabling can
    // correct it.
    row._buyButton->interactable = !c.buyable;
    panel.SetActive(true);
    EXPECT_EQ(row._buyButton->interactable, c.buyable);
  }
}

TEST_F(EnhancementShopTest, EveryBallFollowsTheSpeedEnhancement) {
  IdleScene& s = StartShop();
  Arrow* first = s.tier(1).AllArrows().front();
  // Pays for the second ball, so the upgrade meets two balls that already exist.
  money().SetCount(1000);
  s.arrows->AddArrow(1);
  Arrow* later = s.tier(1).AllArrows().back();
  ASSERT_NE(first, later);

  crystalls().SetCount(100);
  s.enhancements->Upgrade(kSpeed);
  s.enhancements->Upgrade(kSpeed);
  // Two levels of 10% turn the base speed of 5 into 6.
  for (Arrow* a : {first, later}) EXPECT_FLOAT_EQ(a->Mover()->_curSpeed, 5.0f * 1.2f);

  // A merged ball too.
  prefs().SetInt("Tier1count", 10);
  IdleScene& again = Restart();
  // The merged ball is created after the restart, with no further upgrade, so its speed has to
  // come from the saved level.
  again.arrows->Merge(2);
  EXPECT_FLOAT_EQ(again.tier(2).AllArrows().front()->Mover()->_curSpeed, 5.0f * 1.2f);
}

TEST_F(EnhancementShopTest, DamageAndPriceEnhancementsRefreshTheBalls) {
  IdleScene& s = StartShop();
  Arrow* ball = s.tier(1).AllArrows().front();
  ASSERT_FLOAT_EQ(ball->_damage, 1.0f);
  ASSERT_EQ(s.row(1)._priceAddT->text, "add one \n20");
  crystalls().SetCount(100);

  s.enhancements->Upgrade(kDamage);
  EXPECT_FLOAT_EQ(ball->_damage, 1.1f);
  // With a single ball in play the total equals the damage of that ball.
  EXPECT_FLOAT_EQ(s.arrows->AllDamage(), 1.1f);
  EXPECT_EQ(s.row(1)._damageT->text, "1.1");

  s.enhancements->Upgrade(kCheapAdd);
  EXPECT_EQ(s.row(1)._priceAddT->text, "add one \n18") << "10% off 20";
}

TEST_F(EnhancementShopTest, SparkAndCheaperLevelEnhancementsRefreshTheTierPrices) {
  IdleScene& s = StartShop();
  crystalls().SetCount(100);
  int refreshes = 0;
  s.arrows->onUpdateAllArrows.Add([&] { ++refreshes; });
  // A copy, not a reference: the label changes in place, and a reference would compare the new
  // text with itself.
  const std::string levelUp = s.row(1)._priceLevelUpT->text;

  s.enhancements->Upgrade(kSparks);
  // One purchase must cause exactly one refresh; a doubled subscription would show up here as 2.
  EXPECT_EQ(refreshes, 1);
  s.enhancements->Upgrade(kCheapLevel);
  EXPECT_EQ(refreshes, 2);
  EXPECT_NE(s.row(1)._priceLevelUpT->text, levelUp) << "10% off the level-up price";
}

TEST_F(EnhancementShopTest, PanelRefreshesItsButtonsWhenEnabledAfterTheCrystalsChanged) {
  IdleScene& s = StartShop();
  GameObject& panel = s.enhancementsUI->gameObject();
  EnhancementUI& row = *s.shopRows[kDamage].row;
  panel.SetActive(false);
  crystalls().SetCount(50);
  EXPECT_FALSE(row._buyButton->interactable) << "a hidden row does not follow the crystals";
  panel.SetActive(true);
  EXPECT_TRUE(row._buyButton->interactable);
  // Enabling also records the current count as the one last seen.
  EXPECT_EQ(s.enhancementsUI->_prevCrystall, 50);
  crystalls().SetCount(0);
  EXPECT_FALSE(row._buyButton->interactable) << "enabled again, the row follows once more";
}

TEST_F(EnhancementShopTest, ADisabledShopNoLongerRefreshesTheBalls) {
  IdleScene& s = StartShop();
  Arrow* ball = s.tier(1).AllArrows().front();
  s.enhancements->SetEnabled(false);
  // Upgrades the enhancement directly, so the ball can learn of it only through the shop's
  // subscription.
  damage().Upgrade();
  EXPECT_FLOAT_EQ(ball->_damage, 1.0f);
  s.enhancements->SetEnabled(true);
  damage().Upgrade();
  // Damage is worked out from the full level: the level missed while disabled counts too, giving 1
  // + 2 * 0.1.
  EXPECT_FLOAT_EQ(ball->_damage, 1.2f);
}

}  // namespace
}  // namespace brickfield
