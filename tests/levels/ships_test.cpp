/*
 * Exercises choosing, unlocking and upgrading ships, on the roster alone and through the hangar
 * page. The fixture's constructor creates the data assets, and Load then builds a scene that
 * points at them, so saved values and start indexes have to be written before Load. Calls go to
 * the roster, the page or a slot; results are read back from the assets, the saved data, the
 * recorded announcements and the page's texts and active flags.
 */
#include "levels/ships.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "levels/data_module.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

// A roster of three ships (the first unlocked), each with two upgrade tracks, and the
// hangar page with a slot template of ten pips and a level-10 mark.
class ShipsTest : public testing::EngineTest {
 protected:
  // With both flags set, the index is read from the prefs when the scene loads and written back
  // when it changes. Tests rely on both directions: they plant a saved index before Load and look
  // the new one up after a move.
  ShipsTest() {
    money = &engine.assets().Create<IntData>("Money");
    money->_saveActivated = money->_loadActivated = true;
    index = &engine.assets().Create<IntData>("ShipIndex");
    index->_saveActivated = index->_loadActivated = true;
    for (int i = 0; i < 3; ++i) {
      const std::string n = "Ship" + std::to_string(i);
      ShipData& d = engine.assets().Create<ShipData>(n);
      d._name = "Hauler " + std::to_string(i);
      d._ico = "hauler" + std::to_string(i);
      d._priceUnlock = 500;
      d._unlocked = &engine.assets().Create<BoolData>(n + "Unlocked");
      // Gives true for Ship0 and false for the other two; a saved value such as Ship2Unlocked = 1
      // overrides it at load.
      d._unlocked->_startValue = i == 0;
      for (const char* m : {"Hull", "Engine"}) {
        // The joined asset name doubles as the save key of the module's level, for example
        // "Ship1Engine".
        DataModule& dm = engine.assets().Create<DataModule>(n + m);
        dm._label = m;
        dm._ico = std::string("ico") + m;
        // Hull is added first, so DataModules()[0] is the hull and [1] the engine.
        d._dataModules.push_back(&dm);
      }
      ships.push_back(&d);
    }
  }
  // Unloads here because the body of this destructor runs before the fixture's members are
  // destroyed, and the change listener writes into one of them.
  ~ShipsTest() override { engine.UnloadScene(); }

  // Pips and the ten mark start inactive, so whatever is active later was switched on by the
  // slot's own code.
  static GameObject& SlotTemplate(Scene& s) {
    GameObject& root = s.CreateObject("Slot");
    root.AddComponent<RectTransform>();
    auto& slot = root.AddComponent<UpgradeSlotUI>();
    slot._nameText = &s.CreateObject("Name", &root.transform()).AddComponent<Text>();
    slot._priceText = &s.CreateObject("Price", &root.transform()).AddComponent<Text>();
    slot._icoImage = &s.CreateObject("Ico", &root.transform()).AddComponent<Image>();
    for (int i = 0; i < 10; ++i) {
      GameObject& pip = s.CreateObject("Pip" + std::to_string(i), &root.transform());
      pip.SetActive(false);
      slot._points.push_back(&pip);
    }
    slot._tenPoints = &s.CreateObject("Ten", &root.transform());
    slot._tenPoints->SetActive(false);
    return root;
  }

  // Without the page only the roster is built and `page` keeps its earlier value, null after a
  // first Load(false).
  void Load(bool withPage = true) {
    LoadScene([this, withPage](Scene& s) {
      GameObject& hangar = s.CreateObject("Hangar");
      roster = &hangar.AddComponent<Ships>();
      roster->_shipsData = ships;
      roster->_curIndex = index;
      roster->_money = money;
      // Registered while the scene is still being built, so the announcement made at load is
      // recorded too.
      roster->OnChangeShip.Add([this](ShipData* d) { changes.push_back(d); });
      if (!withPage) return;
      GameObject& pageObject = s.CreateObject("Page");
      pageObject.AddComponent<RectTransform>();
      page = &pageObject.AddComponent<ShipsUI>();
      page->_ships = roster;
      page->_slotPref = SlotTemplate;
      page->_parent =
          &s.CreateObject("Slots", &pageObject.transform()).AddComponent<RectTransform>();
      page->_close = &s.CreateObject("Lock", &pageObject.transform());
      page->_icoImage = &s.CreateObject("Picture", &pageObject.transform()).AddComponent<Image>();
      page->_nameText = &s.CreateObject("ShipName", &pageObject.transform()).AddComponent<Text>();
      page->_priceText = &s.CreateObject("ShipPrice", &pageObject.transform()).AddComponent<Text>();
    });
  }

  // Needs a loaded page. A rebuild within a frame leaves the replaced slots in existence until the
  // frame ends, so those already marked for destruction are left out.
  std::vector<UpgradeSlotUI*> LiveSlots() {
    std::vector<UpgradeSlotUI*> out;
    for (const auto& s : page->_slots)
      if (s && !s->gameObject().destroyRequested()) out.push_back(s.get());
    return out;
  }
  // Adds each pip's own flag as 0 or 1, whatever the state of its parents.
  static int PipsShown(const UpgradeSlotUI& slot) {
    int n = 0;
    for (GameObject* p : slot._points) n += p->activeSelf();
    return n;
  }

  IntData* money = nullptr;
  IntData* index = nullptr;
  std::vector<ShipData*> ships;
  // Ships in the order they were announced, the one at load included; clear it first to look at
  // later moves alone.
  std::vector<ShipData*> changes;
  Ships* roster = nullptr;
  ShipsUI* page = nullptr;
};

TEST_F(ShipsTest, CreationLoadsTheSavedSelectionModulesAndFlagsAndAnnouncesTheShip) {
  engine.prefs().SetInt("ShipIndex", 2);
  engine.prefs().SetInt("Ship2Unlocked", 1);
  // Module levels go through the saves, while the index and the unlock flags go through the prefs.
  engine.saves().Save("Ship1Engine", 4);
  Load(false);
  EXPECT_EQ(index->Count(), 2);
  EXPECT_TRUE(ships[2]->Unlocked());
  EXPECT_FALSE(ships[1]->Unlocked());
  EXPECT_EQ(ships[1]->DataModules()[1]->Level(), 4);
  // A single entry shows that the saved index was in place before the announcement; ship 0 is not
  // announced first.
  EXPECT_EQ(changes, (std::vector<ShipData*>{ships[2]}));
}

TEST_F(ShipsTest, ASavedSelectionPastTheRosterFallsBackToTheLastShip) {
  engine.prefs().SetInt("ShipIndex", 7);
  Load(false);
  // Three ships give indexes 0 to 2, so 7 becomes 2, and the stored index itself is corrected, not
  // just the lookup.
  EXPECT_EQ(index->Count(), 2);
  EXPECT_EQ(roster->GetCurShipData(), ships[2]);
}

TEST_F(ShipsTest, MovesStopAtBothEndsOfTheRoster) {
  Load(false);
  changes.clear();
  EXPECT_FALSE(roster->PrevShip());
  EXPECT_EQ(index->Count(), 0);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(roster->NextShip());
  EXPECT_TRUE(roster->NextShip());
  EXPECT_FALSE(roster->NextShip());
  EXPECT_EQ(index->Count(), 2);
  // The third NextShip was refused at index 2 and therefore adds no entry.
  EXPECT_EQ(changes, (std::vector<ShipData*>{ships[1], ships[2]}));
  EXPECT_TRUE(roster->PrevShip());
  EXPECT_EQ(roster->GetCurShipData(), ships[1]);
  EXPECT_EQ(changes, (std::vector<ShipData*>{ships[1], ships[2], ships[1]}));
  EXPECT_EQ(engine.prefs().GetInt("ShipIndex"), 1);
}

TEST_F(ShipsTest, UnlockingNeedsMoneyStrictlyAboveThePrice) {
  struct Case {
    int money;
    bool unlocked;
    int left;
  };
  // The price is 500: 500 is still refused, and 501 buys the ship and leaves 1.
  for (const Case& c : {Case{499, false, 499}, Case{500, false, 500}, Case{501, true, 1}}) {
    SCOPED_TRACE(c.money);
    // The cases share the same assets, so the flag is locked again before each load.
    ships[1]->_unlocked->SetValue(false);
    engine.prefs().SetInt("ShipIndex", 1);
    Load(false);
    // Set after Load because the money variable has loading switched on as well.
    money->SetCount(c.money);
    EXPECT_EQ(roster->UnlockShip(), c.unlocked);
    EXPECT_EQ(ships[1]->Unlocked(), c.unlocked);
    EXPECT_EQ(money->Count(), c.left);
    EXPECT_EQ(engine.prefs().GetInt("Ship1Unlocked"), c.unlocked ? 1 : 0);
  }
}

TEST_F(ShipsTest, AShipWithoutAnUnlockFlagIsRefusedAndNothingCharged) {
  ships[1]->_unlocked = nullptr;
  index->_startCount = 1;
  Load();
  // Drops whatever was logged during loading, so the count below covers the two attempts alone.
  log().Clear();
  money->SetCount(501);
  EXPECT_FALSE(roster->UnlockShip());
  page->UnlockShip();
  EXPECT_EQ(money->Count(), 501);
  EXPECT_FALSE(ships[1]->Unlocked());
  EXPECT_TRUE(page->_close->activeSelf());
  EXPECT_EQ(log().ErrorCount(), 2);  // one line per refused attempt
  EXPECT_TRUE(log().ContainsError("Ship1: ShipData: _unlocked is not set"));
}

TEST_F(ShipsTest, AnUpgradePaysTheCurrentPriceOnlyWhenTheModuleAcceptsTheMoney) {
  struct Case {
    const char* what;
    int level;
    int money;
    bool done;
    int levelAfter;
    int moneyAfter;
  };
  // Level 0 costs 100, so 150 leaves 50; level 1 costs 200, so 200 leaves 0. Having exactly the
  // price is enough here, unlike when unlocking a ship. At level 8 the amount of money makes no
  // difference.
  const std::vector<Case> cases = {
      {"enough money", 0, 150, true, 1, 50},
      {"exactly the price", 1, 200, true, 2, 0},
      {"too little money", 1, 199, false, 1, 199},
      {"no upgrade at level 8", 8, 1000000, false, 8, 1000000},
  };
  Load(false);
  DataModule& dm = *ships[0]->DataModules()[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dm._level = c.level;
    money->SetCount(c.money);
    EXPECT_EQ(roster->UpgradeModule(&dm), c.done);
    EXPECT_EQ(dm.Level(), c.levelAfter);
    EXPECT_EQ(money->Count(), c.moneyAfter);
  }
  // The second case saved level 2. The later cases put 1 and 8 straight into the field and were
  // refused, so neither reached the save.
  EXPECT_EQ(engine.saves().LoadInt("Ship0Hull"), 2);
}

TEST_F(ShipsTest, ALockedShipsPageShowsItsNamePriceAndPictureUnderTheCoverWithoutSlots) {
  // No index is saved here, so the start value selects the locked ship 1.
  index->_startCount = 1;
  Load();
  EXPECT_EQ(page->_nameText->text, "Hauler 1");
  EXPECT_EQ(page->_priceText->text, "500$");
  EXPECT_EQ(page->_icoImage->sprite, "hauler1");
  EXPECT_TRUE(page->_close->activeSelf());
  EXPECT_TRUE(page->_slots.empty());
  EXPECT_EQ(page->_prevShipData, ships[1]);
}

TEST_F(ShipsTest, AnUnlockedShipsPageHasOneSlotPerModuleUnderTheContainer) {
  engine.saves().Save("Ship0Engine", 2);
  Load();
  EXPECT_FALSE(page->_close->activeSelf());
  auto slots = LiveSlots();
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0]->transform().parent(), &page->_parent->transform());
  EXPECT_EQ(slots[0]->DataModule, ships[0]->DataModules()[0]);
  EXPECT_EQ(slots[0]->_nameText->text, "Hull");
  EXPECT_EQ(slots[0]->_priceText->text, "100$");
  EXPECT_EQ(slots[0]->_icoImage->sprite, "icoHull");
  // The price shown is the one for the next step: the engine was saved at level 2 and shows 500$,
  // the hull at level 0 shows 100$.
  EXPECT_EQ(slots[1]->_priceText->text, "500$");
}

TEST_F(ShipsTest, UnlockingFromThePageRebuildsItWithSlots) {
  Load();
  // Moves from the unlocked ship 0, which had slots, to the locked ship 1.
  page->NextShip();
  EXPECT_TRUE(page->_close->activeSelf());
  EXPECT_EQ(page->_nameText->text, "Hauler 1");
  money->SetCount(501);
  page->UnlockShip();
  EXPECT_FALSE(page->_close->activeSelf());
  EXPECT_EQ(LiveSlots().size(), 2u);
  EXPECT_EQ(money->Count(), 1);
  // Destroyed objects leave the scene when the frame ends. Two slots afterwards, not four, means
  // those of ship 0 are really gone.
  RunFrames(1);
  EXPECT_EQ(scene().FindObjectsOfType<UpgradeSlotUI>().size(), 2u);  // the old ones are gone
}

TEST_F(ShipsTest, PipsFollowTheLevelAndLevelTenShowsOnlyItsMark) {
  struct Case {
    int level;
    int pips;
    bool ten;
  };
  // Level 10 lights no pips at all although the template has ten of them; the mark replaces them.
  for (const Case& c : {Case{0, 0, false}, Case{3, 3, false}, Case{10, 0, true}}) {
    SCOPED_TRACE(c.level);
    ships[0]->DataModules()[0]->_level = c.level;
    // Load takes the level from the save, so setting the field alone would not be enough.
    engine.saves().Save("Ship0Hull", c.level);
    Load();
    UpgradeSlotUI& slot = *LiveSlots().at(0);
    EXPECT_EQ(PipsShown(slot), c.pips);
    EXPECT_EQ(slot._tenPoints->activeSelf(), c.ten);
  }
}

TEST_F(ShipsTest, ALevelWithoutANextPriceShowsNoPriceInsteadOfFailingThePage) {
  engine.saves().Save("Ship0Hull", 10);
  Load();
  EXPECT_EQ(LiveSlots().at(0)->_priceText->text, "");
  // The second slot is still built and priced, so the missing price of the first does not cut the
  // rebuild short.
  EXPECT_EQ(LiveSlots().at(1)->_priceText->text, "100$");
}

TEST_F(ShipsTest, TheSlotButtonUpgradesThroughTheRosterAndRebuildsThePage) {
  Load();
  money->SetCount(250);
  UpgradeSlotUI* slot = LiveSlots().at(0);
  slot->Upgrade();
  EXPECT_EQ(ships[0]->DataModules()[0]->Level(), 1);
  EXPECT_EQ(money->Count(), 150);
  // The pressed slot refreshes itself even though the page has already replaced it. It can still
  // be read because no frame has run since.
  EXPECT_EQ(slot->_priceText->text, "200$");
  EXPECT_EQ(PipsShown(*slot), 1);
  auto rebuilt = LiveSlots();
  ASSERT_EQ(rebuilt.size(), 2u);
  EXPECT_NE(rebuilt[0], slot);
  EXPECT_EQ(rebuilt[0]->_priceText->text, "200$");
}

TEST_F(ShipsTest, ARefusedUpgradeLeavesMoneyLevelAndPageAsTheyWere) {
  Load();
  // One below the price of 100 for the first level.
  money->SetCount(99);
  UpgradeSlotUI* slot = LiveSlots().at(0);
  slot->Upgrade();
  EXPECT_EQ(ships[0]->DataModules()[0]->Level(), 0);
  EXPECT_EQ(money->Count(), 99);
  // The same pointers as before the click: a refusal does not rebuild the page.
  EXPECT_EQ(LiveSlots(), (std::vector<UpgradeSlotUI*>{slot, page->_slots[1].get()}));
  EXPECT_FALSE(slot->gameObject().destroyRequested());
  EXPECT_EQ(slot->_priceText->text, "100$");
}

}  // namespace
}  // namespace brickfield
