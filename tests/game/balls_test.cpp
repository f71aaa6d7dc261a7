/*
 * Exercises the ball tiers, the controller above them and single balls, from price and damage
 * arithmetic to purchase, merge, save, restore, hits and speed-up. The shared fixture makes the
 * entity kinds and data variables, and Build loads a scene whose controller and tiers point to
 * them. A test then changes those variables or calls the tier or controller, and checks counts,
 * money, stored keys, logged events and the order of callbacks. Saved values must be in the
 * preferences before Build or Init reads them. Build makes no balls; a test that wants the saved
 * ones calls Init and then RestoreArrows.
 */
#include "game/balls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ball_fixtures.h"
#include "platform/input.h"
#include "platform/stores.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::BallDef;
using testing::BallPrefab;
using testing::Economy;
using testing::EngineTest;
using testing::MakeTier;

/// A tier that counts its saves.
class CountingTier : public TierArrow {
 public:
  // Forwards to the base after counting, so the preference keys are still written and tests that
  // read them can use this tier too.
  void SaveData() override {
    ++saves;
    TierArrow::SaveData();
  }
  int saves = 0;
};

// The kinds and data variables are made once per test, so a test that calls Build in a loop wires
// each new scene to the same ones. Such a test has to set the values it depends on in every round.
class BallsTest : public EngineTest {
 protected:
  BallsTest() {
    kinds = testing::MakeBallKinds(engine.assets());
    eco = testing::MakeEconomy(engine.assets());
  }

  Prefab Ball() const {
    // Standing balls: these tests are about the bookkeeping, not the flight.
    return BallPrefab(BallDef{.entities = kinds.targets, .activated = false});
  }

  /// A scene with a controller and `tiers` tiers named Tier1, Tier2, ...
  void Build(int tiers = 3) {
    // The builder captures `this` so that it can leave the new controller in `arrows`, where the
    // test body picks it up once the scene is loaded.
    LoadScene([this, tiers](Scene& s) {
      testing::IgnoreBallPairs(s);
      GameObject& o = s.CreateObject("Arrows");
      arrows = &o.AddComponent<Arrows>();
      testing::Wire(*arrows, eco);
      for (int t = 1; t <= tiers; ++t) {
        // Damage coefficients 2 and 3 give 2 + 3 x (level - 1): 2 at level 1, 5 at level 2, 8 at
        // level 3. Many expected values below rest on this. Prices keep the defaults of MakeTier,
        // 10 + 5k to add a ball and 50 + 20n + 2n² to raise level n.
        auto& tier =
            MakeTier<CountingTier>(s, "Tier" + std::to_string(t), eco, Ball(), {2.0f, 3.0f});
        // The push order decides the tier number: the first one pushed is tier 1 for the
        // controller.
        arrows->_tierArrowBases.push_back(&tier);
      }
    });
  }
  // Tier numbers start at 1 while the vector starts at 0. The index is not checked, so `t` must
  // lie between 1 and the number given to Build.
  TierArrowBase& Tier(int t) { return *arrows->_tierArrowBases[static_cast<std::size_t>(t - 1)]; }
  // The cast holds only because Build makes every tier a CountingTier.
  CountingTier& Counting(int t) { return static_cast<CountingTier&>(Tier(t)); }

  testing::BallKinds kinds;
  Economy eco;
  // Null until Build runs, then the controller of the scene built last.
  Arrows* arrows = nullptr;
};

// ---- Tier arithmetic

struct PriceCase {
  const char* name;
  // Entry i is multiplied by k to the power i, so an empty list gives a price of 0.
  std::vector<float> coefficients;
  int count;  // _allCount for the add price, _curLevel for the others
  // A plain factor on the price: 0.5 halves it.
  float discount = 1;
  // A percentage taken off what the discount leaves.
  float enhancement = 0;
  float want = 0;
};

// The add price uses k = _allCount + 1, the number of the ball about to be bought. With (10, 5)
// the first costs 10 + 5 x 1 = 15 and the fourth 10 + 5 x 4 = 30; with (10, 0, 1) the third costs
// 10 + 3² = 19. The discount case goes 100 x 0.5 = 50, then 20 percent off leaves 40.
TEST_F(BallsTest, AddPrice) {
  Build(1);
  const PriceCase cases[] = {
      {"first of (10, 5)", {10, 5}, 0, 1, 0, 15},
      {"after three purchases", {10, 5}, 3, 1, 0, 30},
      {"square term", {10, 0, 1}, 2, 1, 0, 19},
      {"discount then enhancement", {100}, 0, 0.5f, 20, 40},
      {"no coefficients", {}, 5, 1, 0, 0},
  };
  // One tier serves all cases, so each case writes all four inputs and nothing carries over from
  // the case before.
  TierArrowBase& t = Tier(1);
  for (const PriceCase& c : cases) {
    SCOPED_TRACE(c.name);
    t._priceAddFactors = c.coefficients;
    t._allCount = c.count;
    eco.discountAdd->_count = c.discount;
    eco.cheapAdd->_count = c.enhancement;
    EXPECT_FLOAT_EQ(t.GetPriceAdd(), c.want);
  }
}

// Unlike the add price, nothing is added to the count here: level 1 costs 50 + 20 + 2 = 72 and
// level 3 costs 50 + 60 + 18 = 128.
TEST_F(BallsTest, LevelUpPriceUsesTheLevelItself) {
  Build(1);
  TierArrowBase& t = Tier(1);
  t._priceUpgradeFactors = {50, 20, 2};
  t._curLevel = 1;
  EXPECT_FLOAT_EQ(t.GetPriceUpgrade(), 72);
  t._curLevel = 3;
  EXPECT_FLOAT_EQ(t.GetPriceUpgrade(), 128);
  // Both reductions multiply: 128 x 0.5 = 64, and 50 percent off that leaves 32.
  eco.discountUpgrade->_count = 0.5f;
  eco.cheapLevel->_count = 50;
  EXPECT_FLOAT_EQ(t.GetPriceUpgrade(), 32);
}

// The base damage grows with level - 1, so the first coefficient alone is the damage at level 1.
// The bonus is a percentage, the other three are factors, and all of them multiply.
TEST_F(BallsTest, DamageByLevelAndFactors) {
  Build(1);
  TierArrowBase& t = Tier(1);
  t._addDamageFactors = {2, 3};
  for (const auto& [level, want] : {std::pair{1, 2.0f}, {2, 5.0f}, {3, 8.0f}}) {
    t._curLevel = level;
    EXPECT_FLOAT_EQ(t.GetDamageArrow(), want) << "level " << level;
  }
  // Back at level 1 the base is 2: ten percent more is 2.2, and the x2 factor makes it 4.4.
  t._curLevel = 1;
  eco.damageBonus->_count = 10;
  EXPECT_FLOAT_EQ(t.GetDamageArrow(), 2.2f);
  eco.x2->_count = 2;
  EXPECT_FLOAT_EQ(t.GetDamageArrow(), 4.4f);
  // The bonus and x2 go back to neutral so that the last check sees the two damage factors alone:
  // 2 x 1.5 x 2 = 6.
  eco.x2->_count = 1;
  eco.damageBonus->_count = 0;
  eco.factorDamage->_count = 1.5f;
  eco.factorDamagePrestige->_count = 2;
  EXPECT_FLOAT_EQ(t.GetDamageArrow(), 6.0f);
}

// Damage is rounded to one decimal. 0.25 and 0.75 are exact in binary, so they are true halves:
// 0.25 goes down to 0.2 and 0.75 up to 0.8. Rounding halves away from zero would give 0.3 for the
// first.
TEST_F(BallsTest, RoundingOfExactHalvesGoesToTheEvenDigit) {
  Build(1);
  TierArrowBase& t = Tier(1);
  t._addDamageFactors = {0.25f};
  EXPECT_FLOAT_EQ(t.GetDamageArrow(), 0.2f);
  t._addDamageFactors = {0.75f};
  EXPECT_FLOAT_EQ(t.GetDamageArrow(), 0.8f);
}

// The tier total is rounded again after the multiplication by the ball count, so the float error
// of 7 x 1.3 does not reach the caller. An empty tier totals 0.
TEST_F(BallsTest, DamageOfAllBallsIsRoundedProduct) {
  Build(1);
  TierArrowBase& t = Tier(1);
  t._addDamageFactors = {1.3f};
  EXPECT_EQ(t.GetDamageAllArrows(), 0.0f);
  for (int i = 0; i < 7; ++i) t.AddArrow({}, arrows, false);
  // Exactly: the plain product is 9.0999994, within a few units of the last place.
  EXPECT_EQ(t.GetDamageAllArrows(), 9.1f);
}

// The tier holds ten balls by default. The ninth leaves room for one more, the tenth does not, and
// emptying the tier opens it again unless _closeAdd is set, which refuses even an empty tier.
TEST_F(BallsTest, CheckCanAddStopsAtTheMaximumOrWhenClosed) {
  Build(1);
  TierArrowBase& t = Tier(1);
  for (int i = 0; i < 9; ++i) t.AddArrow({}, arrows, false);
  EXPECT_TRUE(t.CheckCanAdd());
  t.AddArrow({}, arrows, false);
  EXPECT_FALSE(t.CheckCanAdd());
  t.DestroyArrows();
  EXPECT_TRUE(t.CheckCanAdd());
  t._closeAdd = true;
  EXPECT_FALSE(t.CheckCanAdd());
}

// ---- Tier state

TEST_F(BallsTest, AddArrowCountsSavesAndAnnounces) {
  // The last argument of AddArrow marks a merged ball. Both kinds count towards _curCount and are
  // announced, but only an unmerged one raises _allCount, from which the add price is worked out.
  Build(1);
  TierArrowBase& t = Tier(1);
  std::vector<int> counts;
  t.onChangeCount.Add([&](int n) { counts.push_back(n); });
  Arrow* a = t.AddArrow({1, 2, 0}, arrows, false);
  Arrow* b = t.AddArrow({1, 2, 0}, arrows, true);  // a merged ball
  // Later lines read through both pointers, so a null here has to end the test.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->_arrows, arrows);
  EXPECT_FLOAT_EQ(a->_damage, 2.0f);
  EXPECT_EQ(a->transform().position(), glm::vec3(1, 2, 0));
  EXPECT_EQ(t.AllArrows(), (std::vector<Arrow*>{a, b}));
  EXPECT_EQ(counts, (std::vector<int>{1, 2}));
  EXPECT_EQ(t._curCount, 2);
  EXPECT_EQ(t._allCount, 1);
  PrefStore& prefs = engine.prefs();
  // Keys are the tier's object name followed by a suffix, so renaming a tier object would lose its
  // saved state.
  EXPECT_EQ(prefs.GetInt("Tier1lvl"), 1);
  EXPECT_EQ(prefs.GetInt("Tier1allCount"), 1);
  EXPECT_EQ(prefs.GetInt("Tier1count"), 2);
}

// The template's object has no Arrow, so AddArrow returns null and leaves both counts and the
// saved count untouched. The key check shows that not even a zero was written.
TEST_F(BallsTest, TemplateWithoutArrowCountsNothing) {
  Build(1);
  TierArrowBase& t = Tier(1);
  t._pref = [](Scene& s) -> GameObject& { return s.CreateObject("NotABall"); };
  EXPECT_EQ(t.AddArrow({}, arrows, false), nullptr);
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(t._allCount, 0);
  EXPECT_FALSE(engine.prefs().HasKey("Tier1count"));
}

TEST_F(BallsTest, LoadKeepsConfiguredValuesForMissingKeys) {
  // Only level and count are saved for tier 1, and nothing for tier 2. Init must take the first
  // two and leave the configured _allCount of 7 and the tier 2 level of 2 alone, not reset them to
  // 0.
  engine.prefs().SetInt("Tier1lvl", 4);
  engine.prefs().SetInt("Tier1count", 3);
  Build(2);
  Tier(2)._curLevel = 2;
  Tier(1)._allCount = 7;
  arrows->Init();
  EXPECT_EQ(Tier(1)._curLevel, 4);
  EXPECT_EQ(Tier(1)._curCount, 3);
  EXPECT_EQ(Tier(1)._allCount, 7);
  EXPECT_EQ(Tier(2)._curLevel, 2);
  EXPECT_EQ(arrows->AllDamage(), 0.0f);  // no ball exists yet
}

// RestoreArrows takes _curCount as the number of balls to make and ends with the same number. Each
// ball is announced, but the tier is saved once, not four times. _allCount stays at 6, so
// restoring does not raise the price, and the balls get the level 2 damage of 5.
TEST_F(BallsTest, RestoreMakesTheSavedBallsAndSavesOnce) {
  Build(1);
  CountingTier& t = Counting(1);
  t._curCount = 4;
  t._allCount = 6;
  t._curLevel = 2;
  std::vector<int> counts;
  t.onChangeCount.Add([&](int n) { counts.push_back(n); });
  t.RestoreArrows({3, 0, 0}, arrows);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(t.saves, 1);
  EXPECT_EQ(t._curCount, 4);
  EXPECT_EQ(t._allCount, 6);
  for (Arrow* a : t.AllArrows()) {
    EXPECT_FLOAT_EQ(a->_damage, 5.0f);
    EXPECT_EQ(a->transform().position(), glm::vec3(3, 0, 0));
  }
}

TEST_F(BallsTest, DestroyArrowsEmptiesTheTierButKeepsLevelAndAllCount) {
  Build(1);
  TierArrowBase& t = Tier(1);
  for (int i = 0; i < 3; ++i) t.AddArrow({}, arrows, false);
  t.UpgradeArrows();
  std::vector<int> counts;
  t.onChangeCount.Add([&](int n) { counts.push_back(n); });
  t.DestroyArrows();
  // Lets a frame pass before the scene is searched for remaining balls.
  RunFrames(1);
  EXPECT_EQ(scene().FindObjectsOfType<Arrow>().size(), 0u);
  // One announcement of 0 for the whole tier, not one for each ball removed.
  EXPECT_EQ(counts, std::vector<int>{0});
  EXPECT_EQ(engine.prefs().GetInt("Tier1count"), 0);
  // Level and purchase count outlive the balls: one upgrade from level 1 gives 2, and three
  // unmerged balls give 3. The next ball is therefore as strong and as dear as before.
  EXPECT_EQ(engine.prefs().GetInt("Tier1lvl"), 2);
  EXPECT_EQ(engine.prefs().GetInt("Tier1allCount"), 3);
}

TEST_F(BallsTest, SpeedUpAndBackOnEveryBallOfTheTier) {
  Build(1);
  TierArrowBase& t = Tier(1);
  for (int i = 0; i < 2; ++i) t.AddArrow({}, arrows, false);
  t.AccelerateArrows(3);
  for (Arrow* a : t.AllArrows()) EXPECT_EQ(a->Mover()->_speedFactor, 3.0f);
  t.DecelerateArrows();
  for (Arrow* a : t.AllArrows()) EXPECT_EQ(a->Mover()->_speedFactor, 1.0f);
}

// ---- The controller

TEST_F(BallsTest, PurchaseNeedsMoneyStrictlyAboveThePrice) {
  struct Case {
    std::vector<float> coefficients;
    float money;
    bool bought;
    float left;
  } cases[] = {
      {{10, 5}, 15.1f, true, 0.1f}, {{10, 5}, 15.0f, false, 15.0f}, {{12.5f}, 20.0f, true, 7.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.money);
    Build(1);
    Tier(1)._priceAddFactors = c.coefficients;
    eco.money->SetCount(c.money);
    // Has to follow Build, because enabling the controller loads this flag from the preferences,
    // where an earlier case may have left it set.
    eco.firstBall->SetValue(false);
    analytics().events.clear();
    int announced = 0;
    arrows->onAddArrowTierAction.Add([&](int) { ++announced; });
    arrows->AddArrow(1);
    EXPECT_EQ(Tier(1).GetCount(), c.bought ? 1 : 0);
    EXPECT_FLOAT_EQ(eco.money->Count(), c.left);
    EXPECT_EQ(announced, c.bought ? 1 : 0);
    EXPECT_EQ(analytics().Count("buy_first_upgrade"), c.bought ? 1 : 0);
  }
}

// By the time the tier callback runs, AllDamage already includes the new ball, hence a total of 2
// and not 0. The ball callback comes after it.
TEST_F(BallsTest, PurchaseAnnouncesAfterTheDamageTotalInOrder) {
  Build(1);
  eco.money->SetCount(100);
  std::vector<std::string> order;
  arrows->onAddArrowTierAction.Add([&](int t) {
    order.push_back("tier " + std::to_string(t) + " total " +
                    std::to_string(static_cast<int>(arrows->AllDamage())));
  });
  arrows->onAddArrowAction.Add(
      [&](Arrow& a) { order.push_back(a.gameObject().name() == "Ball" ? "ball" : "?"); });
  arrows->AddArrow(1);
  EXPECT_EQ(order, (std::vector<std::string>{"tier 1 total 2", "ball"}));
  EXPECT_TRUE(eco.firstBall->Value());
}

TEST_F(BallsTest, FirstPurchaseIsLoggedOnce) {
  Build(1);
  eco.money->SetCount(1000);
  for (int i = 0; i < 3; ++i) arrows->AddArrow(1);
  EXPECT_EQ(Tier(1).GetCount(), 3);
  EXPECT_EQ(analytics().Count("buy_first_upgrade"), 1);
}

// The third purchase is refused for lack of room although money is left, and nothing is charged:
// only the first two prices, 15 and 20, are gone.
TEST_F(BallsTest, FullTierRefusesAPurchase) {
  Build(1);
  Tier(1)._maxCount = 2;
  eco.money->SetCount(1000);
  for (int i = 0; i < 3; ++i) arrows->AddArrow(1);
  EXPECT_EQ(Tier(1).GetCount(), 2);
  EXPECT_FLOAT_EQ(eco.money->Count(), 1000 - 15 - 20);
}

// _maxTier only rises: buying in tier 1 after tier 2 leaves it at 2.
TEST_F(BallsTest, BuyingAHigherTierRaisesTheMaxTier) {
  Build(3);
  eco.money->SetCount(1000);
  arrows->AddArrow(2);
  EXPECT_EQ(arrows->_maxTier, 2);
  arrows->AddArrow(1);
  EXPECT_EQ(arrows->_maxTier, 2);
}

// With no saved ball, RestoreArrows hands out one tier 1 ball at _freePos. It costs nothing and
// logs nothing, but it counts in _allCount, so the next price is 10 + 5 x 2 = 20 instead of 15.
// The order also differs from a restore of saved balls: the tier is announced before the ball.
TEST_F(BallsTest, FreeFirstBallRaisesTheNextPrice) {
  Build(2);
  arrows->_freePos = {1, 1, 0};
  std::vector<std::string> order;
  arrows->onAddArrowTierAction.Add([&](int t) { order.push_back("tier " + std::to_string(t)); });
  arrows->onAddArrowAction.Add([&](Arrow&) { order.push_back("ball"); });
  arrows->onUpdateAllTiersAction.Add([&] { order.push_back("all"); });
  arrows->Init();
  arrows->RestoreArrows();
  EXPECT_EQ(order, (std::vector<std::string>{"tier 1", "ball", "all"}));
  ASSERT_EQ(Tier(1).GetCount(), 1);
  EXPECT_EQ(Tier(1).AllArrows()[0]->transform().position(), glm::vec3(1, 1, 0));
  EXPECT_EQ(Tier(1)._allCount, 1);
  EXPECT_FLOAT_EQ(Tier(1).GetPriceAdd(), 20);  // k = 2 with the free ball
  EXPECT_FLOAT_EQ(arrows->AllDamage(), 2);
  EXPECT_TRUE(analytics().events.empty());
}

// Each saved ball is announced, then its tier, and tier 2, with no balls, is passed over. Tier 3
// at level 3 deals 2 + 3 x 2 = 8 per ball, so the total is 2 + 2 + 8 = 12. The highest tier with
// restored balls becomes _maxTier.
TEST_F(BallsTest, RestoreRemakesSavedBallsOfEveryTier) {
  engine.prefs().SetInt("Tier1count", 2);
  engine.prefs().SetInt("Tier3count", 1);
  engine.prefs().SetInt("Tier3lvl", 3);
  Build(3);
  std::vector<std::string> order;
  arrows->onAddArrowTierAction.Add([&](int t) { order.push_back("tier " + std::to_string(t)); });
  arrows->onAddArrowAction.Add(
      [&](Arrow& a) { order.push_back("ball " + std::to_string(static_cast<int>(a._damage))); });
  arrows->Init();
  arrows->RestoreArrows();
  EXPECT_EQ(order, (std::vector<std::string>{"ball 2", "ball 2", "tier 1", "ball 8", "tier 3"}));
  EXPECT_EQ(arrows->_maxTier, 3);
  EXPECT_FLOAT_EQ(arrows->AllDamage(), 12);
  EXPECT_EQ(Tier(1)._allCount, 0);  // a restore is no purchase
}

TEST_F(BallsTest, UpgradeRaisesEveryBallAtOnceAndLeavesTheAddPrice) {
  Build(1);
  eco.money->SetCount(1000);
  arrows->AddArrow(1);
  arrows->AddArrow(1);
  // Taken before the upgrade to show that the add price follows _allCount and not the level.
  const float addPrice = Tier(1).GetPriceAdd();
  std::vector<int> upgraded;
  arrows->onUpdateTierAction.Add([&](int t) { upgraded.push_back(t); });
  arrows->UpgradeArrows(1);
  // Two balls at 15 and 20, then the level 1 upgrade at 72.
  EXPECT_FLOAT_EQ(eco.money->Count(), 1000 - 15 - 20 - 72);
  for (Arrow* a : Tier(1).AllArrows()) EXPECT_FLOAT_EQ(a->_damage, 5);
  EXPECT_FLOAT_EQ(arrows->AllDamage(), 10);
  EXPECT_EQ(upgraded, std::vector<int>{1});
  EXPECT_EQ(Tier(1)._allCount, 2);
  EXPECT_FLOAT_EQ(Tier(1).GetPriceAdd(), addPrice);

  // Level 2 costs 50 + 40 + 8 = 98. As with a purchase, the money has to be more than the price.
  eco.money->SetCount(98);  // the level 2 price exactly: refused
  arrows->UpgradeArrows(1);
  EXPECT_EQ(Tier(1).GetLevel(), 2);
  EXPECT_EQ(upgraded.size(), 1u);
}

TEST_F(BallsTest, ALevelUpAnnouncesTheNewLevel) {
  Build(1);
  std::vector<int> levels;
  Tier(1).onUpgradeArrow.Add([&](int level) { levels.push_back(level); });
  Tier(1).UpgradeArrows();
  Tier(1).UpgradeArrows();
  EXPECT_EQ(levels, (std::vector<int>{2, 3}));
}

// Merge takes the number of the tier that receives the ball and empties the tier below it. The new
// ball appears at _freePos and is announced like a bought one, so listeners can equip it. It
// changes neither _allCount nor _maxTier, as it was not purchased.
TEST_F(BallsTest, MergeOfTenTier2BallsIntoTier3) {
  Build(3);
  arrows->_freePos = {0, 4, 0};
  for (int i = 0; i < 10; ++i) Tier(2).AddArrow({}, arrows, true);
  std::vector<int> merged;
  arrows->onMergeTierAction.Add([&](int t) { merged.push_back(t); });
  // As the enhancement shop does for every new ball.
  arrows->onAddArrowAction.Add([&](Arrow& a) { a.SetSpeedEnhancement(eco.speed); });
  arrows->Merge(3);
  RunFrames(1);
  EXPECT_EQ(Tier(2).GetCount(), 0);
  EXPECT_EQ(Tier(2)._curCount, 0);
  ASSERT_EQ(Tier(3).GetCount(), 1);
  Arrow& ball = *Tier(3).AllArrows()[0];
  EXPECT_EQ(ball.transform().position(), glm::vec3(0, 4, 0));
  EXPECT_EQ(ball._speedEnhancement, eco.speed);
  EXPECT_EQ(Tier(3)._allCount, 0);
  EXPECT_EQ(merged, std::vector<int>{3});
  EXPECT_EQ(analytics().Count("merge_3"), 1);
  EXPECT_EQ(arrows->_maxTier, 1);
  EXPECT_EQ(scene().FindObjectsOfType<Arrow>().size(), 1u);

  // A second merge makes another ball but logs no second event, as only the first one into a tier
  // is a milestone.
  for (int i = 0; i < 10; ++i) Tier(2).AddArrow({}, arrows, true);
  arrows->Merge(3);
  EXPECT_EQ(Tier(3).GetCount(), 2);
  EXPECT_EQ(analytics().Count("merge_3"), 1);
}

TEST_F(BallsTest, AFirstMergeIntoEachOfTheFirstTiersIsLoggedOnceUnderItsFlag) {
  Build(5);
  struct Case {
    int tier;
    const char* event;  // none beyond the fourth tier
  };
  const Case cases[] = {{2, "merge_2"}, {3, "merge_3"}, {4, "merge_4"}, {5, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tier);
    // Events add up over the cases, so each case compares with the number logged before it.
    const std::size_t logged = analytics().events.size();
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 10; ++i) Tier(c.tier - 1).AddArrow({}, arrows, true);
      arrows->Merge(c.tier);
    }
    EXPECT_EQ(Tier(c.tier).GetCount(), 2);
    // There are four flags, so index 4 for tier 5 would be past the end of the array. The null
    // event keeps that case out of this branch.
    if (c.event) {
      EXPECT_EQ(analytics().events.size(), logged + 1);
      EXPECT_EQ(analytics().Count(c.event), 1);
      EXPECT_TRUE(eco.merge[c.tier - 1]->Value());
    } else {
      EXPECT_EQ(analytics().events.size(), logged);
    }
  }
  EXPECT_FALSE(eco.merge[0]->Value()) << "no merge into tier 1 was made";
}

// The enhancement is a percentage on the mover's _speed: 4 with one upgrade of 50 becomes 6. An
// inactive ball does not follow, so the second upgrade leaves it at 6 instead of 8.
TEST_F(BallsTest, SpeedEnhancementFollowsItsUpgradesWhileEnabled) {
  Build(1);
  Arrow* ball = Tier(1).AddArrow({}, arrows, false);
  ball->Mover()->_speed = 4;
  eco.speed->_deltaCount = 50;
  ball->SetSpeedEnhancement(eco.speed);
  EXPECT_FLOAT_EQ(ball->Mover()->_curSpeed, 4);
  eco.speed->Upgrade();
  EXPECT_FLOAT_EQ(ball->Mover()->_curSpeed, 6);
  ball->gameObject().SetActive(false);
  eco.speed->Upgrade();
  EXPECT_FLOAT_EQ(ball->Mover()->_curSpeed, 6);
}

// With two tiers, 0, 3 and 5 are out of range. Merge(1) is refused as well, since there is no tier
// below the first to take balls from.
TEST_F(BallsTest, InvalidTierNumbersChangeNothing) {
  Build(2);
  eco.money->SetCount(1000);
  arrows->AddArrow(0);
  arrows->AddArrow(3);
  arrows->UpgradeArrows(5);
  arrows->Merge(1);
  arrows->Merge(3);
  EXPECT_FLOAT_EQ(eco.money->Count(), 1000);
  EXPECT_EQ(Tier(1).GetCount() + Tier(2).GetCount(), 0);
}

// The 'a' key fills tier 1 up to ten, so one existing ball leaves nine to be given. They are
// announced, but cost nothing and do not count in _allCount. The 'm' key then merges the full
// tier.
TEST_F(BallsTest, DebugKeysFillTier1AndMergeIntoTier2) {
  Build(2);
  arrows->_debug = true;
  Tier(1).AddArrow({}, arrows, false);
  int given = 0;
  arrows->onAddArrowAction.Add([&](Arrow&) { ++given; });
  engine.input().PressKey('a');
  RunFrames(1);
  engine.input().ReleaseKey('a');
  EXPECT_EQ(Tier(1).GetCount(), 10);
  EXPECT_EQ(given, 9);
  EXPECT_EQ(Tier(1)._allCount, 1);  // free, and not priced
  EXPECT_FLOAT_EQ(eco.money->Count(), 0);
  engine.input().PressKey('m');
  RunFrames(1);
  EXPECT_EQ(Tier(1).GetCount(), 0);
  EXPECT_EQ(Tier(2).GetCount(), 1);
}

TEST_F(BallsTest, DebugKeysDoNothingWhenOff) {
  Build(2);
  engine.input().PressKey('a');
  RunFrames(1);
  EXPECT_EQ(Tier(1).GetCount(), 0);
}

// ---- Hits and earnings

TEST_F(BallsTest, HitCreditsDamageTimesFactorTimesEnhancement) {
  Build(1);
  Area* block = &testing::MakeBlock(scene(), "Block", {5, 0}, {1, 1}, 8, kinds.block);
  Area* armoured = &testing::MakeBlock(scene(), "Armoured", {7, 0}, {1, 1}, 10, kinds.block, 10);
  GameObject* wall = &testing::MakeWall(scene(), "Wall", {9, 0}, {1, 1}, kinds.wall);
  eco.factorEarn->_count = 1.5f;
  eco.credits->_count = 20;
  Arrow* ball = Tier(1).AddArrow({}, arrows, false);
  ball->SetDamage(4);
  int damaged = 0;
  ball->onDamage.Add([&] { ++damaged; });

  EXPECT_FALSE(ball->DamageArea(&block->transform()));
  EXPECT_FLOAT_EQ(block->Health()->_health, 4);
  EXPECT_FLOAT_EQ(eco.uncollected->Count(), 7.2f);
  EXPECT_FLOAT_EQ(eco.prestige->Count(), 7.2f);
  // Below the armour the health ignores the hit, but the hit still pays.
  EXPECT_FALSE(ball->DamageArea(&armoured->transform()));
  EXPECT_FLOAT_EQ(armoured->Health()->_health, 10);
  EXPECT_FLOAT_EQ(eco.uncollected->Count(), 14.4f);
  // Without a block nothing is dealt or paid.
  EXPECT_FALSE(ball->DamageArea(&wall->transform()));
  EXPECT_EQ(damaged, 2);
  EXPECT_FLOAT_EQ(eco.uncollected->Count(), 14.4f);
  // The hit that empties the block says so.
  EXPECT_TRUE(ball->DamageArea(&block->transform()));
  EXPECT_FLOAT_EQ(eco.prestige->Count(), 21.6f);
}

TEST_F(BallsTest, EarningsAreTheFactorTimesTheDamageThenTimesTheEnhancement) {
  Build(1);
  eco.factorEarn->_count = 1.5f;
  eco.credits->_count = 40;
  // 8.25 x 1.4 is 11.5500002 in floats and rounds up; 1.5 x (5.5 x 1.4) would round down.
  EXPECT_EQ(arrows->AddDamage(5.5f), 11.55f);
  // The two variables take the amount rounded to one decimal, while AddDamage returns the
  // unrounded 11.55.
  EXPECT_EQ(eco.uncollected->Count(), 11.6f);
  EXPECT_EQ(eco.prestige->Count(), 11.6f);
}

// Block health equals the damage, so one hit empties it. All listeners write to one list, which
// pins the order across objects: the block's health events first, then the money, then the ball's
// own onDamage.
TEST_F(BallsTest, AnEmptyingHitReportsTheBlocksHealthBeforeTheMoney) {
  Build(1);
  Area& block = testing::MakeBlock(scene(), "Block", {5, 0}, {1, 1}, 4, kinds.block);
  Arrow* ball = Tier(1).AddArrow({}, arrows, false);
  ball->SetDamage(4);
  std::vector<std::string> order;
  Health& health = *block.Health();
  health.onEmptyHealth.Add([&] { order.push_back("empty"); });
  health.onChangeHealth.Add([&](int) { order.push_back("health"); });
  health.onPercentHealth.Add([&](float) { order.push_back("percent"); });
  eco.uncollected->onChanged.Add([&](float) { order.push_back("money"); });
  ball->onDamage.Add([&] { order.push_back("damage"); });
  EXPECT_TRUE(ball->DamageArea(&block.transform()));
  EXPECT_EQ(order, (std::vector<std::string>{"empty", "health", "percent", "money", "damage"}));
}

// ---- Speed-up

TEST_F(BallsTest, SpeedUpLastsTwoSecondsAfterTheLastCall) {
  dt = 0.125f;  // exact in binary, so the countdown ends on a frame boundary
  Build(2);
  eco.holdSpeedUp->_count = 50;
  Tier(1).AddArrow({}, arrows, false);
  Tier(2).AddArrow({}, arrows, false);
  // Lists tier 1 first, in order of creation, then tier 2. A ball added late to tier 1 therefore
  // shows up in the middle.
  auto factors = [&] {
    std::vector<float> f;
    for (int t = 1; t <= 2; ++t)
      for (Arrow* a : Tier(t).AllArrows()) f.push_back(a->Mover()->_speedFactor);
    return f;
  };
  arrows->SpeedUp();
  EXPECT_EQ(factors(), (std::vector<float>{3, 3}));
  RunSeconds(1.0f);
  // Eight frames have passed, and this call starts the two seconds afresh. The ball added after it
  // keeps factor 1, because the speed-up reaches only balls that exist at the call.
  arrows->SpeedUp();  // held: lasts longer, no stronger
  Arrow* late = Tier(1).AddArrow({}, arrows, false);
  EXPECT_EQ(factors(), (std::vector<float>{3, 1, 3}));
  // Fifteen of the sixteen frames that make up two seconds, so the speed-up must still be on.
  RunSeconds(1.875f);
  EXPECT_TRUE(arrows->_accelerated);
  EXPECT_EQ(factors()[0], 3.0f);
  RunFrames(1);  // two seconds after the last call
  EXPECT_FALSE(arrows->_accelerated);
  EXPECT_EQ(factors(), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(late->Mover()->_speedFactor, 1.0f);
}

// ---- Free position and the bonus ball

TEST_F(BallsTest, SetFreePosMovesEveryBallAndTheBonusBallWhileItExists) {
  Build(2);
  Tier(1).AddArrow({}, arrows, false);
  Tier(2).AddArrow({}, arrows, false);
  GameObject& bonus = scene().CreateObject("BonusBall");
  arrows->SetBonusBall(&bonus.transform());
  arrows->SetFreePos({2, 3, 0});
  EXPECT_EQ(arrows->_freePos, glm::vec3(2, 3, 0));
  for (int t = 1; t <= 2; ++t)
    EXPECT_EQ(Tier(t).AllArrows()[0]->transform().position(), glm::vec3(2, 3, 0));
  EXPECT_EQ(bonus.transform().position(), glm::vec3(2, 3, 0));

  scene().Destroy(bonus);
  RunFrames(1);
  arrows->SetFreePos({-1, 0, 0});
  for (int t = 1; t <= 2; ++t)
    EXPECT_EQ(Tier(t).AllArrows()[0]->transform().position(), glm::vec3(-1, 0, 0));
  EXPECT_FALSE(arrows->_bonusBallT.alive());
  // New balls appear there too.
  eco.money->SetCount(100);
  arrows->AddArrow(1);
  EXPECT_EQ(Tier(1).AllArrows()[1]->transform().position(), glm::vec3(-1, 0, 0));
}

// The maximum is the damage of one ball of tier _maxTier, whether or not that tier has balls: 2
// for tier 1 at level 1, 5 for tier 3 at level 2.
TEST_F(BallsTest, MaxDamageFollowsTheMaxTier) {
  Build(3);
  Tier(3)._curLevel = 2;
  EXPECT_FLOAT_EQ(arrows->GetMaxDamage(), 2);
  arrows->_maxTier = 3;
  EXPECT_FLOAT_EQ(arrows->GetMaxDamage(), 5);
}

// ---- Full refresh

TEST_F(BallsTest, UpdateAllArrowsRecomputesEveryBallThenAnnounces) {
  Build(2);
  Tier(1).AddArrow({}, arrows, false);
  Tier(2).AddArrow({}, arrows, false);
  eco.factorDamage->_count = 3;
  std::vector<std::string> order;
  arrows->onUpdateAllTiersAction.Add(
      [&] { order.push_back("tiers " + std::to_string(static_cast<int>(arrows->AllDamage()))); });
  arrows->onUpdateAllArrows.Add([&] { order.push_back("arrows"); });
  arrows->UpdateAllArrows();
  for (int t = 1; t <= 2; ++t) EXPECT_FLOAT_EQ(Tier(t).AllArrows()[0]->_damage, 6);
  EXPECT_EQ(order, (std::vector<std::string>{"tiers 12", "arrows"}));
}

TEST_F(BallsTest, EnableLoadsTheMilestoneFlags) {
  // Written before Build, since the flags are read when the controller is enabled and Init is not
  // called here.
  engine.prefs().SetInt("Merge2", 1);
  engine.prefs().SetInt("FirstBall", 1);
  Build(3);
  EXPECT_TRUE(eco.merge[1]->Value());
  EXPECT_TRUE(eco.firstBall->Value());
  EXPECT_FALSE(eco.merge[2]->Value());
  eco.money->SetCount(100);
  arrows->AddArrow(1);
  for (int i = 0; i < 10; ++i) Tier(1).AddArrow({}, arrows, true);
  arrows->Merge(2);
  // Both milestones were already reached in the saved state, so neither the purchase nor the merge
  // logs anything.
  EXPECT_TRUE(analytics().events.empty());
}

}  // namespace
}  // namespace brickfield
