/*
 * Checks a single Enhancement against the save store, with no scene or shop around it. Init loads
 * level and count from keys built from the asset's name and works out the price; Upgrade raises
 * all three, saves and then raises its events. Tests create an asset, adjust it, and call Init
 * before relying on its state, because Init replaces whatever level and count were set before.
 */
#include "game/enhancement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/stores.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

class EnhancementTest : public testing::EngineTest {
 protected:
  // The name also forms the save keys, so assets that must not share state need different names.
  // Init is left to the caller, which lets a test fill the store or the fields first.
  Enhancement& Make(std::string name, float priceBase = 10, float deltaPrice = 5,
                    float deltaCount = 2.5f, int maxLevel = 10) {
    Enhancement& e = engine.assets().Create<Enhancement>(std::move(name));
    e._priceBase = priceBase;
    e._deltaPrice = deltaPrice;
    e._deltaCount = deltaCount;
    e._maxLevel = maxLevel;
    return e;
  }
  SaveStore& saves() { return engine.saves(); }
};

TEST_F(EnhancementTest, PriceGrowsByOneStepPerLevel) {
  Enhancement& e = Make("Damage");
  e.Init();
  EXPECT_EQ(e.Level(), 0);
  // The price is for the next level: 10 + 5 * (0 + 1) = 15.
  EXPECT_EQ(e.Price(), 15.0f);
  e.Upgrade();
  EXPECT_EQ(e.Price(), 20.0f);
  e.Upgrade();
  EXPECT_EQ(e.Price(), 25.0f);
  EXPECT_EQ(e.Level(), 2);
}

TEST_F(EnhancementTest, CountSumsItsStepsAndItsTextShowsTheWholePart) {
  Enhancement& e = Make("Earnings");
  e._pref = "+";
  e._post = "%";
  e.Init();
  EXPECT_EQ(e.GetCountText(), "+0%");
  for (int i = 0; i < 3; ++i) e.Upgrade();
  EXPECT_EQ(e.Count(), 7.5f);
  EXPECT_EQ(e.GetCountText(), "+7%");

  // Writing the field directly, with no upgrade or Init, shows that the text is made from the
  // current count when asked for.
  e._count = 15.0f;
  EXPECT_EQ(e.GetCountText(), "+15%");
  e._count = -0.5f;  // truncated toward zero, never "-0"
  EXPECT_EQ(e.GetCountText(), "+0%");
  e._count = -2.5f;
  EXPECT_EQ(e.GetCountText(), "+-2%");
  // The value is exact as a float, so the digits are predictable. Converting it to a 32-bit int
  // would be undefined behaviour.
  e._count = 3e9f;  // beyond the range of int
  EXPECT_EQ(e.GetCountText(), "+3000000000%");
}

TEST_F(EnhancementTest, SavesUnderItsNameFollowedByCountAndLevel) {
  Enhancement& speed = Make("Speed");
  speed.Init();
  EXPECT_EQ(speed._nameCount, "Speedcount");
  EXPECT_EQ(speed._nameLevel, "Speedlevel");
  EXPECT_FALSE(saves().Exists("Speedcount"));  // Init alone writes nothing

  speed.Upgrade();
  speed.Upgrade();
  // Two steps of 2.5 are stored as a float, beside the level as an int.
  EXPECT_EQ(saves().LoadFloat("Speedcount"), 5.0f);
  EXPECT_EQ(saves().LoadInt("Speedlevel"), 2);
}

TEST_F(EnhancementTest, InitLoadsTheSavedStateAndIgnoresTheConfiguredOne) {
  saves().Save("Critcount", 7.5f);
  saves().Save("Critlevel", 3);
  Enhancement& saved = Make("Crit");
  saved._level = 9;  // configured values play no part
  saved._count = 99;
  saved.Init();
  EXPECT_EQ(saved.Level(), 3);
  EXPECT_EQ(saved.Count(), 7.5f);
  EXPECT_EQ(saved.Price(), 10.0f + 5.0f * 4);

  Enhancement& fresh = Make("Fresh");
  fresh._level = 4;
  fresh._count = 12;
  // Nothing is saved under this name, so level and count fall back to zero and the price to that
  // of the first level.
  fresh.Init();
  EXPECT_EQ(fresh.Level(), 0);
  EXPECT_EQ(fresh.Count(), 0.0f);
  EXPECT_EQ(fresh.Price(), 15.0f);
}

TEST_F(EnhancementTest, StateSurvivesAnotherInitAsAfterASceneLoad) {
  Enhancement& e = Make("Offline", 3, 1.5f, 10);
  e.Init();
  e.Upgrade();
  e._level = 0;  // as if memory were lost; the store is what counts
  e._count = 0;
  e.Init();
  EXPECT_EQ(e.Level(), 1);
  EXPECT_EQ(e.Count(), 10.0f);
  // The reloaded level 1 gives 3 + 1.5 * 2 = 6, so the price follows the store as well.
  EXPECT_EQ(e.Price(), 6.0f);
}

TEST_F(EnhancementTest, CanUpgradeNeedsRoomAndAtLeastThePrice) {
  struct Case {
    int level;
    float money;
    bool can;
  };
  const Case cases[] = {
      {0, 15.0f, true},                       // a price equal to the crystals is accepted
      {0, 14.9f, false},                      // too few
      {0, 100.0f, true},  {2, 100.0f, true},  // one below the maximum
      {3, 100.0f, false},                     // at the maximum
      {4, 100.0f, false},                     // above it, however it got there
  };
  int n = 0;
  for (const Case& c : cases) {
    Enhancement& e = Make("Case" + std::to_string(n++), 10, 5, 1, 3);
    e.Init();
    // Set after Init, which would put the level back to zero.
    e._level = c.level;
    // Pinned so that every case compares with the same price; by the formula, level 2 would cost
    // 25.
    e._price = 15.0f;
    EXPECT_EQ(e.CanUpgrade(c.money), c.can) << c.level << " " << c.money;
    // CheckMax is true only at exactly the maximum. At level 4 of 3 it is false, yet CanUpgrade
    // still refuses, so the two are not opposites.
    EXPECT_EQ(e.CheckMax(), c.level == 3) << c.level;
  }
}

TEST_F(EnhancementTest, UpgradeDoesNotStopAtTheMaximum) {
  Enhancement& e = Make("Capped", 10, 5, 1, 1);
  e.Init();
  e.Upgrade();
  EXPECT_TRUE(e.CheckMax());
  e.Upgrade();  // the shop checks the maximum, not the enhancement
  EXPECT_EQ(e.Level(), 2);
  EXPECT_FALSE(e.CheckMax());
  EXPECT_EQ(e.MaxLevel(), 1.0f);
}

TEST_F(EnhancementTest, UpgradeSavesThenRaisesSaveUpgradeUpdate) {
  Enhancement& e = Make("Order");
  e.Init();
  std::vector<std::string> order;
  // Reads the store inside the handler, which proves that the new level is already written when
  // onSave is raised.
  e.onSave.Add(
      [&] { order.push_back("save level " + std::to_string(saves().LoadInt("Orderlevel"))); });
  e.onUpgrade.Add([&](Enhancement& which) {
    // The price of 20 belongs to the step after level 1, so level and price have both moved on
    // before this event. The address check shows that the asset passes itself.
    order.push_back(&which == &e ? "upgrade this price " + std::to_string(int(which.Price()))
                                 : "upgrade other");
  });
  e.onUpdate.Add([&] { order.push_back("update"); });
  e.onLoad.Add([&] { order.push_back("load"); });

  e.Upgrade();
  EXPECT_EQ(order, (std::vector<std::string>{"save level 1", "upgrade this price 20", "update"}));

  order.clear();
  // A repeated Init raises onLoad alone; the handlers for saving, upgrading and updating stay
  // silent.
  e.Init();
  EXPECT_EQ(order, (std::vector<std::string>{"load"}));
}

}  // namespace
}  // namespace brickfield
