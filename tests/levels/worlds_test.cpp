/*
 * Covers the progress through a world's levels: star ratings, rewards, opening and selecting
 * levels, buying a world with stars, and saving all of it. The shared level-mode fixture supplies
 * the world, its data and the counters. Most tests prepare the data or the saves, call Load and
 * then drive the world directly, while a few play a level through to its result. The second half
 * puts a page of level slots on top and checks that it follows the same data.
 */
#include "levels/worlds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "level_mode_fixture.h"
#include "levels/levels.h"
#include "platform/ui.h"

namespace brickfield {
namespace {

using Strings = std::vector<std::string>;
using WorldTest = testing::LevelModeTest;

TEST_F(WorldTest, TheTimeRatingFollowsTheFactorsOfTheReferenceTime) {
  Load();
  // The bounds are 60, 60 x 1.5 = 90, 60 x 2 = 120 and 60 x 3 = 180. A time equal to a bound
  // already gets the lower rating, so 59 gives 5 and 60 gives 4.
  struct Case {
    float time;
    float rating;
  };
  // Reference 60 s, factors 1.5, 2 and 3.
  for (const Case& c : {Case{0, 5}, Case{59, 5}, Case{60, 4}, Case{89, 4}, Case{90, 3},
                        Case{119.9f, 3}, Case{120, 2}, Case{179, 2}, Case{180, 1}, Case{1000, 1}}) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(world->GetCountStarsTime(c.time), c.rating);
  }
}

TEST_F(WorldTest, TheReferenceTimeIsTheCurrentLevels) {
  Load();
  world->_referencesTime = {60, 30, 60};
  curLevel->SetCount(2);
  // Level 2 has a reference of 30, so 40 falls between 30 and 45 and rates 4; with the 60 of its
  // neighbours it would rate 5.
  EXPECT_EQ(world->GetCountStarsTime(40), 4);
  curLevel->SetCount(9);
  // A level without an entry gets the lowest rating and a logged error, however good the time.
  EXPECT_EQ(world->GetCountStarsTime(1), 1);
  EXPECT_TRUE(log().ContainsError("No reference time for level 9"));
}

TEST_F(WorldTest, TheDamageRatingIsFiveOnlyWithoutDamage) {
  Load();
  // Even 0.5 percent costs a star. A value equal to a threshold counts as having passed it, so 9
  // gives 4 and 10 gives 3.
  struct Case {
    float percent;
    float rating;
  };
  // Thresholds 10, 20 and 30 percent.
  for (const Case& c : {Case{0, 5}, Case{0.5f, 4}, Case{9, 4}, Case{10, 3}, Case{19, 3},
                        Case{20, 2}, Case{29, 2}, Case{30, 1}, Case{100, 1}}) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(world->GetCountStarsDamage(c.percent), c.rating);
  }
}

TEST_F(WorldTest, TheRewardDoublesForFiveStarsAndHalvesBelowThree) {
  Load();
  // Halving drops the fraction: 25 becomes 12. Three and four stars pay the base unchanged.
  const int expected[] = {12, 12, 12, 25, 25, 50};  // by star count 0 to 5, base 25
  for (int n = 0; n <= 5; ++n) EXPECT_EQ(world->GetReward(n), expected[n]) << n;
  curLevel->SetCount(2);
  EXPECT_EQ(world->GetReward(2), 20);
}

TEST_F(WorldTest, StarsAreBookedOnlyForAnImprovementAndMoneyEveryTime) {
  Load();
  struct Win {
    int stars;
    int reward;
    int spendable, ever, money, best;
  };
  // Stars grow by the difference to the best rating: 3, then 5 - 3 = 2 more, then none for a 4
  // after a 5. Money adds up regardless: 25, 75, 100.
  for (const Win& w :
       {Win{3, 25, 3, 3, 25, 3}, Win{5, 50, 5, 5, 75, 5}, Win{4, 25, 5, 5, 100, 5}}) {
    SCOPED_TRACE(w.stars);
    world->ApplyRewards(w.reward, w.stars);
    EXPECT_EQ(stars->Count(), w.spendable);
    EXPECT_EQ(allStars->Count(), w.ever);
    EXPECT_EQ(money->Count(), w.money);
    EXPECT_EQ(wData->Stars()[0], w.best);
  }
  EXPECT_EQ(engine.saves().LoadIntList("W1stars"), (std::vector<int>{5, 0, 0}));
}

TEST_F(WorldTest, WinningTheHighestOpenLevelOpensTheNextOneAndReplaysDoNot) {
  Load();
  world->NextLevel();
  EXPECT_EQ(curLevel->Count(), 2);
  EXPECT_EQ(wData->MaxLevel(), 2);
  EXPECT_EQ(engine.saves().LoadInt("W1maxLvl"), 2);
  // Goes back to level 1 while level 2 is the highest open one; winning it moves the current level
  // on but leaves the highest alone.
  ASSERT_TRUE(world->SelectLevel(1));
  world->NextLevel();  // level 1 won again
  EXPECT_EQ(curLevel->Count(), 2);
  EXPECT_EQ(wData->MaxLevel(), 2);
}

TEST_F(WorldTest, AfterTheLastLevelTheLastOneStaysCurrentAndCanBeReplayed) {
  wData->_maxLevel = 3;
  // LoadData turns a missing saved value into 1, so the highest level goes into the save as well
  // as the field.
  engine.saves().Save("W1maxLvl", 3);
  Load();
  curLevel->SetCount(3);
  world->NextLevel();
  EXPECT_EQ(curLevel->Count(), 3);
  EXPECT_EQ(wData->MaxLevel(), 3);
  world->LoadLastLevel();
  EXPECT_TRUE(Exists("Level3"));
  // Level 3 has a base of 80, doubled for five stars.
  EXPECT_EQ(world->GetReward(5), 160);
}

TEST_F(WorldTest, ASavedCurrentLevelPastTheTemplatesLoadsTheLastOne) {
  Load();
  curLevel->SetCount(7);
  world->LoadLastLevel();
  EXPECT_TRUE(Exists("Level3"));
  // There are three templates, so 7 becomes 3, and the counter is corrected along with the level
  // that is loaded.
  EXPECT_EQ(curLevel->Count(), 3);
  ASSERT_NE(LiveLevel(), nullptr);
  // The link has to hold both ways: the level knows its world, and the world holds the live
  // level's object.
  EXPECT_EQ(LiveLevel()->_curWorld.get(), world);
  EXPECT_EQ(world->_curLvlGO.get(), &LiveLevel()->gameObject());
}

TEST_F(WorldTest, WinningTheLastLevelInPlayKeepsItCurrentAndBooksTheReward) {
  wData->_maxLevel = 3;
  engine.saves().Save("W1maxLvl", 3);
  Load();
  Level& level = Play(3);
  EXPECT_TRUE(Exists("Level3"));
  level.ShipArrived();
  // Long enough for the result to be shown and the reward booked after the arrival.
  RunSeconds(8);
  EXPECT_EQ(money->Count(), 160);
  EXPECT_EQ(curLevel->Count(), 3);
  EXPECT_EQ(wData->MaxLevel(), 3);
  ASSERT_TRUE(world->SelectLevel(curLevel->Count()));
  EXPECT_TRUE(Exists("Level3"));
}

TEST_F(WorldTest, SelectingALevelAboveTheHighestOpenOneIsRefused) {
  Load();
  // Only level 1 is open. The refusal comes before any change, so the current level, the game
  // state and the scene stay as they were.
  EXPECT_FALSE(world->SelectLevel(2));
  EXPECT_EQ(curLevel->Count(), 1);
  EXPECT_EQ(game->_curState, menu);
  EXPECT_EQ(LiveLevel(), nullptr);
}

TEST_F(WorldTest, SelectingALevelClearsTheLiveOneAndSwitchesToThePrepareState) {
  wData->_maxLevel = 2;
  engine.saves().Save("W1maxLvl", 2);
  // Starts from a different world number so that the switch to 1 can be seen.
  curWorld->SetCount(0);
  Load();
  Level& first = Play(1);
  ASSERT_TRUE(world->SelectLevel(2));
  EXPECT_TRUE(first.gameObject().destroyRequested());
  EXPECT_EQ(curWorld->Count(), 1);
  EXPECT_EQ(curLevel->Count(), 2);
  EXPECT_EQ(game->_curState, prepare);
  // The old level is merely marked for destruction during the call; it disappears once a frame has
  // run.
  RunFrames(1);
  EXPECT_FALSE(Exists("Level1"));
  EXPECT_TRUE(Exists("Level2"));
}

TEST_F(WorldTest, AWorldOpensForItsPriceInStars) {
  wData->_alwaysOpen = false;
  wData->_priceUnlock = 10;
  Load();
  EXPECT_FALSE(wData->WorldIsOpen());
  stars->SetCount(9);
  EXPECT_FALSE(world->UnlockWorld());
  EXPECT_FALSE(wData->WorldIsOpen());
  EXPECT_EQ(stars->Count(), 9);
  // A refused purchase writes nothing to the saves.
  EXPECT_FALSE(engine.saves().Exists("W1state"));
  // Exactly the price is enough here, and 10 - 10 leaves no stars.
  stars->SetCount(10);
  EXPECT_TRUE(world->UnlockWorld());
  EXPECT_TRUE(wData->WorldIsOpen());
  EXPECT_EQ(stars->Count(), 0);
  EXPECT_TRUE(engine.saves().LoadBool("W1state"));
}

TEST_F(WorldTest, TheWorldsDataKeepsItsThreeValuesUnderItsNameAndSuffixes) {
  wData->_worldIsOpen = true;
  wData->_maxLevel = 2;
  wData->_stars = {3, 1, 0};
  wData->SaveData();
  EXPECT_EQ(wData->_curIdentifier, "W1stars");
  EXPECT_TRUE(engine.saves().LoadBool("W1state"));
  EXPECT_EQ(engine.saves().LoadInt("W1maxLvl"), 2);
  EXPECT_EQ(engine.saves().LoadIntList("W1stars"), (std::vector<int>{3, 1, 0}));

  // Overwrites the values in memory so that the checks below can pass only on what LoadData brings
  // back. The always-open flag is off as well, or it would hide the loaded state.
  wData->_alwaysOpen = false;
  wData->_worldIsOpen = false;
  wData->_maxLevel = 1;
  wData->_stars = {0, 0, 0};
  wData->LoadData();
  EXPECT_TRUE(wData->WorldIsOpen());
  EXPECT_EQ(wData->MaxLevel(), 2);
  EXPECT_EQ(wData->Stars(), (std::vector<int>{3, 1, 0}));
}

TEST_F(WorldTest, MissingSavedValuesTakeTheConfiguredStart) {
  for (bool alwaysOpen : {true, false}) {
    SCOPED_TRACE(alwaysOpen);
    WorldData& d = engine.assets().Create<WorldData>(alwaysOpen ? "Open" : "Closed");
    d._alwaysOpen = alwaysOpen;
    // Values that differ from the start, to show that loading without a save resets them to 1 and
    // zeros. The list keeps its length of two.
    d._maxLevel = 4;
    d._stars = {2, 2};
    d.LoadData();
    EXPECT_EQ(d.WorldIsOpen(), alwaysOpen);
    EXPECT_EQ(d.MaxLevel(), 1);
    EXPECT_EQ(d.Stars(), (std::vector<int>{0, 0}));
  }
}

TEST_F(WorldTest, ASavedListShorterThanTheLevelsKeepsItsRatingsAndStartsTheNewOnesAtZero) {
  engine.saves().Save("W1stars", std::vector<int>{4});
  wData->LoadData();
  EXPECT_EQ(wData->Stars(), (std::vector<int>{4, 0, 0}));
  // Returns the stars gained: level 3 goes from 0 to 2. Level numbers start at 1, so both 0 and 4
  // lie outside the list of three and gain nothing.
  EXPECT_EQ(wData->UpdateStars(3, 2), 2);
  EXPECT_EQ(wData->UpdateStars(4, 5), 0);  // no such level
  EXPECT_EQ(wData->UpdateStars(0, 5), 0);
}

TEST_F(WorldTest, WorldsLoadsTheCurrentWorldsCurrentLevel) {
  Load();
  EXPECT_EQ(worlds->_worlds, (std::vector<World*>{world}));
  EXPECT_EQ(world->_game, game);
  worlds->LoadLastLevel();
  EXPECT_TRUE(Exists("Level1"));
  // World numbers start at 1 and the scene has a single world, so 2 is logged as an error.
  curWorld->SetCount(2);
  worlds->LoadLastLevel();
  EXPECT_TRUE(log().ContainsError("No world 2"));
}

TEST_F(WorldTest, AWholeRunFromTheSlotToTheNextLevel) {
  Load();
  Level& level = Play(1);
  EXPECT_EQ(entered, (Strings{"Menu", "Prepare"}));
  // Well below the reference of 60 s, so together with an undamaged ship the run earns five stars
  // and 25 x 2 = 50 money.
  RunSeconds(20);
  level.ShipArrived();
  RunSeconds(2.1f);
  EXPECT_EQ(entered, (Strings{"Menu", "Prepare", "Result"}));
  RunSeconds(4);
  EXPECT_EQ(money->Count(), 50);
  EXPECT_EQ(stars->Count(), 5);
  EXPECT_EQ(curLevel->Count(), 2);
  EXPECT_EQ(wData->MaxLevel(), 2);
  EXPECT_FALSE(Exists("Level1"));
  // The data persists: a fresh load of the saved state sees the same.
  wData->_maxLevel = 1;
  wData->LoadData();
  EXPECT_EQ(wData->MaxLevel(), 2);
  EXPECT_EQ(wData->Stars()[0], 5);
  // The money is kept in the prefs, apart from the world's data in the saves.
  EXPECT_EQ(engine.prefs().GetInt("Money"), 50);
}

// A world page of three slots, each with three star icons and a button.
class WorldPageTest : public testing::LevelModeTest {
 public:
  // The page is built inactive and switched on last, because enabling it fills the slots from its
  // fields and these must be set by then. The slots panel, the open markers and the stars start
  // hidden, so seeing them active means the page turned them on.
  void LoadPage() {
    Load();
    GameObject& page = scene().CreateObject("Page");
    page.SetActive(false);
    ui_ = &page.AddComponent<WorldUI>();
    ui_->_world = world;
    ui_->_closeGO = &scene().CreateObject("Cover", &page.transform());
    ui_->_slotsGO = &scene().CreateObject("SlotsPanel", &page.transform());
    ui_->_slotsGO->SetActive(false);
    ui_->_priceUnlock = &scene().CreateObject("Price", &page.transform()).AddComponent<Text>();
    for (int i = 0; i < 3; ++i) {
      GameObject& o = scene().CreateObject("Slot" + std::to_string(i), &page.transform());
      auto& slot = o.AddComponent<LvlSlotUI>();
      slot._openGO = &scene().CreateObject("Open", &o.transform());
      slot._openGO->SetActive(false);
      slot._lockGO = &scene().CreateObject("Lock", &o.transform());
      for (int k = 0; k < 3; ++k) {
        GameObject& star = scene().CreateObject("Star", &o.transform());
        star.SetActive(false);
        slot._stars.push_back(&star);
      }
      slot._button = &o.AddComponent<Button>();
      slot._text = &o.AddComponent<Text>();
      ui_->_lvlSlots.push_back(&slot);
    }
    page.SetActive(true);
    RunFrames(1);
  }
  LvlSlotUI& Slot(int i) { return *ui_->_lvlSlots[static_cast<std::size_t>(i)]; }
  static int StarsShown(const LvlSlotUI& s) {
    int n = 0;
    for (GameObject* star : s._stars) n += star->activeSelf();
    return n;
  }
  // Both halves must agree; a slot showing its open marker and its lock together does not count as
  // open.
  static bool Open(const LvlSlotUI& s) {
    return s._openGO->activeSelf() && !s._lockGO->activeSelf();
  }

  WorldUI* ui_ = nullptr;
};

TEST_F(WorldPageTest, AnOpenWorldShowsItsOpenLevelsWithTheirBestRatings) {
  wData->_priceUnlock = 12;
  wData->_maxLevel = 2;
  engine.saves().Save("W1maxLvl", 2);
  engine.saves().Save("W1stars", std::vector<int>{3, 0, 0});
  LoadPage();
  EXPECT_FALSE(ui_->_closeGO->activeSelf());
  EXPECT_TRUE(ui_->_slotsGO->activeSelf());
  EXPECT_EQ(ui_->_priceUnlock->text, "12");
  EXPECT_EQ(ui_->_curMaxLevel, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Slot(i)._text->text, std::to_string(i + 1));
  EXPECT_TRUE(Open(Slot(0)));
  EXPECT_EQ(StarsShown(Slot(0)), 3);
  EXPECT_TRUE(Open(Slot(1)));
  EXPECT_TRUE(Slot(1)._isOpen);
  // An open level that was not yet won shows no stars; being open and being rated are separate.
  EXPECT_EQ(StarsShown(Slot(1)), 0);
  EXPECT_FALSE(Open(Slot(2)));
}

TEST_F(WorldPageTest, ASlotsButtonSelectsItsLevel) {
  wData->_maxLevel = 2;
  engine.saves().Save("W1maxLvl", 2);
  LoadPage();
  // Slots are indexed from 0 and levels from 1, so this button selects level 2.
  Slot(1).Button()->onClick.Invoke();
  EXPECT_EQ(curLevel->Count(), 2);
  EXPECT_EQ(game->_curState, prepare);
  EXPECT_TRUE(Exists("Level2"));
  ui_->TrySelectLevel(3);  // not open yet
  EXPECT_EQ(curLevel->Count(), 2);
}

TEST_F(WorldPageTest, AClosedWorldKeepsItsCoverUntilItIsBoughtWithStars) {
  wData->_alwaysOpen = false;
  wData->_priceUnlock = 10;
  LoadPage();
  EXPECT_TRUE(ui_->_closeGO->activeSelf());
  EXPECT_FALSE(ui_->_slotsGO->activeSelf());
  // One star short of the price, so the cover has to stay.
  stars->SetCount(9);
  ui_->TryUnlockWorld();
  EXPECT_TRUE(ui_->_closeGO->activeSelf());
  stars->SetCount(10);
  ui_->TryUnlockWorld();
  EXPECT_FALSE(ui_->_closeGO->activeSelf());
  EXPECT_TRUE(ui_->_slotsGO->activeSelf());
  EXPECT_TRUE(Open(Slot(0)));
}

TEST_F(WorldPageTest, StarIconsAreOnlyEverAdded) {
  LoadPage();
  LvlSlotUI& s = Slot(2);
  s.Unlock(2);
  EXPECT_EQ(StarsShown(s), 2);
  EXPECT_EQ(s._curStars, 2);
  s.Unlock(1);  // a worse rating hides nothing
  EXPECT_EQ(StarsShown(s), 2);
  s.Unlock(3);
  EXPECT_EQ(StarsShown(s), 3);
  s.Unlock(5);  // more stars than icons
  EXPECT_EQ(StarsShown(s), 3);
  // The rating is stored as given even when there are fewer icons to show it.
  EXPECT_EQ(s._curStars, 5);
}

TEST_F(WorldPageTest, ReenablingThePageShowsLevelsOpenedMeanwhile) {
  LoadPage();
  EXPECT_FALSE(Open(Slot(1)));
  // Progress is made while the page is enabled; switching it off and on is what makes it read the
  // data again.
  world->ApplyRewards(25, 4);
  world->NextLevel();
  ui_->gameObject().SetActive(false);
  ui_->gameObject().SetActive(true);
  EXPECT_EQ(StarsShown(Slot(0)), 3);  // as many as it has icons
  EXPECT_TRUE(Open(Slot(1)));
}

}  // namespace
}  // namespace brickfield
