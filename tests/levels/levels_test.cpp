/*
 * Plays levels from start to payment and checks ratings, rewards, losses, the result animation and
 * the saved progress, then tests the simpler level switcher and the music player by themselves. A
 * level ends on the first of arrival, ship loss, cargo loss or an empty battery; about 2 s later
 * the result is evaluated and shown, and a win is paid only after the 4 s animation. The simulated
 * waits in the tests are chosen to fall on one side or the other of these two delays, so changing
 * a delay means rechecking them.
 */
#include "levels/levels.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/data_variables.h"
#include "level_mode_fixture.h"
#include "platform/audio.h"

namespace brickfield {
namespace {

using Strings = std::vector<std::string>;

// The helpers are public because the table of losses calls them through a LevelTest&. A test body
// belongs to a class derived from this one and could not reach protected members through such a
// reference.
class LevelTest : public testing::LevelModeTest {
 public:
  ships::Hull& HullOf(Level& level) { return *Ship(level).GetComponent<ships::Hull>(); }
  Death& DeathOf(GameObject& o) { return *o.GetComponent<Death>(); }
  bool Shown(Animator* a) { return a->gameObject().activeSelf(); }
};

TEST_F(LevelTest, InitPlacesTheShipAndTheCargoAndStartsTheClock) {
  Load();
  Level& level = Play();
  EXPECT_EQ(level._curWorld.get(), world);
  EXPECT_EQ(level._resultUi.get(), ui);
  GameObject& ship = Ship(level);
  EXPECT_EQ(ship.transform().position(), glm::vec3(1, 2, 0));
  EXPECT_NEAR(ship.transform().eulerAngles().z, 30, 1e-3f);
  EXPECT_EQ(level._cargo->transform().position(), glm::vec3(1, 2, 0));
  EXPECT_TRUE(level._isStarted);
  RunSeconds(1);
  EXPECT_NEAR(level._time, 1, 1e-4f);
  // Arrival stops the clock at once, so the wait for the result does not count against the
  // player's time.
  level.ShipArrived();
  RunSeconds(1);
  EXPECT_NEAR(level._time, 1, 1e-4f);  // stopped at the end of play
}

TEST_F(LevelTest, ALevelWithoutAResultScreenIsReportedAndStillPlays) {
  withResultUi = false;
  Load();
  Level& level = Play();
  EXPECT_TRUE(log().ContainsError("ResultUI not finded!"));
  RunSeconds(0.5f);
  EXPECT_GT(level._time, 0.4f);
  level.ShipArrived();
  // Just past the finish delay, which the fast-delivery test pins between 1.9 and 2.1 s after
  // arrival.
  RunSeconds(2.1f);
  EXPECT_EQ(game->_curState, result);  // the result is evaluated all the same
}

TEST_F(LevelTest, AFastUndamagedDeliveryRatesFiveFiveFiveAndDoublesTheReward) {
  Load();
  Level& level = Play();
  RunSeconds(12.5f);
  level.ShipArrived();
  // The drive is switched off on arrival, well before the result appears.
  EXPECT_FALSE(Ship(level).GetComponent<ships::Engine>()->_active);
  RunSeconds(1.9f);
  EXPECT_FALSE(ui->_winGO->activeSelf());  // the result waits _delayFinish
  RunSeconds(0.2f);
  EXPECT_TRUE(ui->_winGO->activeSelf());
  EXPECT_FALSE(ui->_loseGO->activeSelf());
  EXPECT_EQ(level._percentDamage, 0);
  EXPECT_EQ(level._starsTime, 5);
  EXPECT_EQ(level._starsDamage, 5);
  EXPECT_EQ(level._stars, 5);
  // Five stars overall double the level's base reward of 25.
  EXPECT_EQ(level._reward, 50);
  EXPECT_EQ(ui->_winTimeText->text, "Time 12 sec.");  // 12.5 rounds to the even 12
  EXPECT_EQ(ui->_winDamageText->text, "Damage 0%");
  EXPECT_EQ(ui->_rewardText->text, "Money +50");
  EXPECT_EQ(entered, (Strings{"Menu", "Prepare", "Result"}));
}

TEST_F(LevelTest, TheOverallRatingIsTheFloorOfTheMeanUnlessBothAgree) {
  struct Case {
    const char* what;
    float hit;
    float seconds;
    int percent;
    float time;
    float damage;
    int overall;
    int reward;
  };
  // Differing ratings are averaged and rounded down: 5 and 2 give 3.5, so 3; 1 and 2 give 1.5, so
  // 1. Damage is cut to a whole percent before it is rated, so 0.5 % still earns 5 stars while 1.6
  // % becomes 1 and earns 4. The base reward of 25 is doubled at 5 stars, paid as it is at 3 and
  // 4, and halved at 1, where 12.5 is cut to 12.
  const std::vector<Case> cases = {
      {"5 and 2 give 3", 25, 10, 25, 5, 2, 3, 25},
      {"99.5 % hull is 0 % and 5 stars", 0.5f, 10, 0, 5, 5, 5, 50},
      {"98.4 % hull is 1 %, truncated", 1.6f, 10, 1, 5, 4, 4, 25},
      {"4 and 4 give 4", 5, 70, 5, 4, 4, 4, 25},
      {"1 and 2 give 1", 29, 200, 29, 1, 2, 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load();
    Level& level = Play();
    // With no armor a hit takes its full amount from the hull of 100, so hit points and percent
    // are the same number.
    HullOf(level)._armor = 0;
    HullOf(level).Damaged(c.hit);
    RunSeconds(c.seconds);
    level.ShipArrived();
    // The row stops before the payment step of the animation, so the money and the current level
    // are unchanged when the next row loads.
    RunSeconds(2.1f);
    EXPECT_EQ(level._percentDamage, c.percent);
    EXPECT_EQ(level._starsTime, c.time);
    EXPECT_EQ(level._starsDamage, c.damage);
    EXPECT_EQ(level._stars, c.overall);
    EXPECT_EQ(level._reward, c.reward);
  }
}

TEST_F(LevelTest, DifferingRatingsBookTheFlooredMeanAndItsReward) {
  Load();
  Level& level = Play();
  HullOf(level)._armor = 0;
  HullOf(level).Damaged(25);
  RunSeconds(10);
  level.ShipArrived();
  RunSeconds(2.1f);
  ASSERT_EQ(level._starsTime, 5);
  ASSERT_EQ(level._starsDamage, 2);
  EXPECT_EQ(ui->_winDamageText->text, "Damage 25%");
  RunSeconds(6);  // the whole win animation; the level clears itself meanwhile
  // The floored mean of 5 and 2 is what gets stored for the level and added to both star counters.
  EXPECT_EQ(wData->Stars()[0], 3);
  EXPECT_EQ(stars->Count(), 3);
  EXPECT_EQ(allStars->Count(), 3);
  EXPECT_EQ(money->Count(), 25);
}

TEST_F(LevelTest, EachLossShowsItsMessageAndPaysNothing) {
  struct Case {
    const char* what;
    bool cargoInHold;
    std::function<void(LevelTest&, Level&)> end;
    bool shipLost, cargoLost, batteryEmpty;
    std::string message;
  };
  // The last row ends by a normal arrival, so none of the three loss flags is set. The missing
  // cargo shows only when the hold is checked for the result, and the message is the same as for
  // destroyed cargo.
  const std::vector<Case> cases = {
      {"ship destroyed", true, [](LevelTest& t, Level& l) { t.DeathOf(t.Ship(l)).StartDeath(); },
       true, false, false, "Ship destroyed"},
      {"cargo destroyed", true,
       [](LevelTest& t, Level& l) { t.DeathOf(*l._cargo.get()).StartDeath(); }, false, true, false,
       "Cargo lost"},
      {"battery empty", true,
       [](LevelTest& t, Level& l) { t.Ship(l).GetComponent<ships::Battery>()->Consumption(10); },
       false, false, true, "Battery empty"},
      {"arrived without the cargo", false, [](LevelTest&, Level& l) { l.ShipArrived(); }, false,
       false, false, "Cargo lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before Load(), since the level places the cargo from this value.
    cargoAt = c.cargoInHold ? glm::vec3(1, 2, 0) : glm::vec3(10, 0, 0);
    entered.clear();
    Load();
    Level& level = Play();
    c.end(*this, level);
    // Covers the longest path: 0.5 s for the ship's death to end plus about 2 s until the result.
    RunSeconds(3);
    EXPECT_EQ(level._shipLost, c.shipLost);
    EXPECT_EQ(level._cargoLost, c.cargoLost);
    EXPECT_EQ(level._batteryEmpty, c.batteryEmpty);
    EXPECT_TRUE(ui->_loseGO->activeSelf());
    EXPECT_FALSE(ui->_winGO->activeSelf());
    EXPECT_EQ(ui->_loseText->text, c.message);
    EXPECT_EQ(entered.back(), "Result");
    // Longer than the win animation, so a payment made by mistake would have arrived by now. The
    // counters also carry over between rows, so they must still be zero after the last one.
    RunSeconds(6);
    EXPECT_EQ(money->Count(), 0);
    EXPECT_EQ(stars->Count(), 0);
    EXPECT_EQ(curLevel->Count(), 1);  // the same level is played again
    EXPECT_EQ(wData->MaxLevel(), 1);
  }
}

// Ends a level from inside a frame: the cargo's death starts in Update (before the delayed
// calls) or in LateUpdate (after them, so after the ship's end of death of that frame).
class EndInFrame : public Component {
 public:
  std::function<void()> inUpdate, inLateUpdate;
  void Update() override { Run(inUpdate); }
  void LateUpdate() override { Run(inLateUpdate); }

 private:
  static void Run(std::function<void()>& f) {
    // Emptying the slot before the call makes each function run once, and not again in the next
    // frame.
    if (f) std::exchange(f, nullptr)();
  }
};

TEST_F(LevelTest, WhenShipAndCargoAreLostInOneFrameTheFirstEventDecides) {
  for (bool cargoFirst : {true, false}) {
    SCOPED_TRACE(cargoFirst ? "cargo first" : "ship first");
    Load();
    Level& level = Play();
    GameObject& ship = Ship(level);
    // With no delay the ship's death ends among the delayed calls of the frame it starts in, which
    // lie between Update and LateUpdate. That gives the test a fixed point to place the cargo's
    // death before or after.
    DeathOf(ship)._timeDeath = 0;
    auto& ender = scene().CreateObject("Ender").AddComponent<EndInFrame>();
    RunFrames(1);  // the helper has started
    Death& cargoDeath = DeathOf(*level._cargo.get());
    // Despite its name this starts only the ship's death; the cargo's is started separately in
    // each branch.
    auto both = [&] {
      DeathOf(ship).StartDeath();  // its end of death runs with this frame's delayed calls
    };
    if (cargoFirst) {
      // The cargo counts as lost as soon as its death starts, although that death lasts 0.5 s,
      // whereas the ship counts only when its death ends. So the cargo wins here even though the
      // ship's death was started first.
      ender.inUpdate = [&] {
        both();
        cargoDeath.StartDeath();
      };
    } else {
      ender.inUpdate = both;
      // By LateUpdate the ship's death has ended and finished the level, so the cargo's loss comes
      // too late.
      ender.inLateUpdate = [&] { cargoDeath.StartDeath(); };
    }
    RunFrames(1);
    EXPECT_TRUE(level._isFinish);
    // Exactly one of the flags may be set: the second event must not add its own.
    EXPECT_NE(level._shipLost, level._cargoLost);
    EXPECT_EQ(level._cargoLost, cargoFirst);
    RunSeconds(2.1f);
    EXPECT_EQ(ui->_loseText->text, cargoFirst ? "Cargo lost" : "Ship destroyed");
  }
}

TEST_F(LevelTest, LaterEndEventsAreIgnoredAndTheLevelClearsItselfAfterTheResult) {
  Load();
  Level& level = Play();
  RunSeconds(1);
  level.ShipArrived();
  Death& cargoDeath = DeathOf(*level._cargo.get());
  cargoDeath._timeDeath = 100;  // still in the hold when the result is evaluated
  cargoDeath.StartDeath();
  // Empties the battery, which would lose a level still in play. After the arrival it changes
  // neither the flag nor the result.
  Ship(level).GetComponent<ships::Battery>()->Consumption(10);
  EXPECT_FALSE(level._cargoLost);
  EXPECT_FALSE(level._batteryEmpty);
  RunSeconds(2.1f);
  EXPECT_TRUE(ui->_winGO->activeSelf());
  EXPECT_EQ(entered, (Strings{"Menu", "Prepare", "Result"}));  // advanced once
  // About 4.1 s after arrival the level, its ship and its cargo are gone, with no call from the
  // test.
  RunSeconds(2);
  EXPECT_FALSE(Exists("Level1"));
  EXPECT_FALSE(Exists("Ship"));
  EXPECT_FALSE(Exists("Cargo"));
}

TEST_F(LevelTest, TheWinAnimationShowsTheStarsOneByOneAndPaysOnlyAtItsEnd) {
  Load();
  Level& level = Play();
  RunSeconds(10);
  level.ShipArrived();
  RunSeconds(2.01f);
  ASSERT_TRUE(ui->_winGO->activeSelf());
  // Each delay is 1 s; look half-way between the steps.
  struct Step {
    const char* what;
    std::vector<Animator*> shown;
    std::vector<Animator*> hidden;
    int money;
  };
  const std::vector<Step> steps = {
      {"main", {ui->_main}, {ui->_starsTime, ui->_starsDamage, ui->_stars}, 0},
      {"time stars", {ui->_main, ui->_starsTime}, {ui->_starsDamage, ui->_stars}, 0},
      {"damage stars", {ui->_starsTime, ui->_starsDamage}, {ui->_stars}, 0},
      {"overall stars", {ui->_starsTime, ui->_starsDamage, ui->_stars}, {}, 0},
      {"paid", {ui->_stars}, {}, 50},
  };
  // Shifts the checks to the middle of each step: about 0.5, 1.5, 2.5, 3.5 and 4.5 s after the
  // screen opens. Payment at 4 s lies between the last two.
  RunSeconds(0.5f);
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    for (Animator* a : st.shown) EXPECT_TRUE(Shown(a));
    for (Animator* a : st.hidden) EXPECT_FALSE(Shown(a));
    EXPECT_EQ(money->Count(), st.money);
    RunSeconds(1);
  }
  // The rating itself is the trigger's name, and each display fires it a single time.
  for (Animator* a : {ui->_starsTime, ui->_starsDamage, ui->_stars})
    EXPECT_EQ(a->firedTriggers(), Strings{"5"});
  EXPECT_EQ(stars->Count(), 5);
  EXPECT_EQ(allStars->Count(), 5);
  EXPECT_EQ(curLevel->Count(), 2);
  EXPECT_EQ(wData->MaxLevel(), 2);
  RunSeconds(5);
  EXPECT_EQ(money->Count(), 50);  // once
}

TEST_F(LevelTest, DisablingTheResultScreenBeforeTheEndPaysNothing) {
  Load();
  Level& level = Play();
  level.ShipArrived();
  // Roughly 2 s into the animation, halfway to the payment.
  RunSeconds(4);
  ui->SetEnabled(false);
  // Enabling the screen again does not resume the animation, so the win is never booked and the
  // same level stays current.
  ui->SetEnabled(true);
  RunSeconds(10);
  EXPECT_EQ(money->Count(), 0);
  EXPECT_EQ(curLevel->Count(), 1);
  EXPECT_EQ(wData->MaxLevel(), 1);
}

TEST_F(LevelTest, TheResultLinesRoundHalvesToTheEvenWholeNumber) {
  struct Case {
    float time;
    float damage;
    std::string timeLine;
    std::string damageLine;
  };
  Load();
  // Ties go to the even neighbour: 12.5 shows 12 but 13.5 shows 14, and 2.5 shows 2 but 3.5 shows
  // 4. No frames run here, so only the text written directly by SetWin is tested.
  for (const Case& c :
       {Case{12.5f, 0, "Time 12 sec.", "Damage 0%"}, Case{13.5f, 2.5f, "Time 14 sec.", "Damage 2%"},
        Case{13.49f, 3.5f, "Time 13 sec.", "Damage 4%"},
        Case{0.4f, 99, "Time 0 sec.", "Damage 99%"}}) {
    SCOPED_TRACE(c.time);
    ui->SetWin(nullptr, c.time, c.damage, 1, 1, 1, 7);
    EXPECT_EQ(ui->_winTimeText->text, c.timeLine);
    EXPECT_EQ(ui->_winDamageText->text, c.damageLine);
    EXPECT_EQ(ui->_rewardText->text, "Money +7");
  }
}

TEST_F(LevelTest, ASecondWinRestartsTheAnimationAndPaysOnce) {
  Load();
  ui->SetWin(world, 10, 0, 5, 5, 5, 30);
  RunSeconds(2);
  // The first payment would have come 2 s from now. Restarting drops it, so 30 is paid and not 60.
  ui->SetWin(world, 10, 0, 5, 5, 5, 30);
  RunSeconds(10);
  EXPECT_EQ(money->Count(), 30);
}

TEST_F(LevelTest, DeactivateStarsHidesTheFourDisplays) {
  Load();
  // A null world is accepted: the animation still runs through all its steps, with no world to
  // book the win.
  ui->SetWin(nullptr, 1, 0, 5, 5, 5, 0);
  RunSeconds(5);
  for (Animator* a : {ui->_main, ui->_starsTime, ui->_starsDamage, ui->_stars})
    EXPECT_TRUE(Shown(a));
  ui->DeactivateStars();
  for (Animator* a : {ui->_main, ui->_starsTime, ui->_starsDamage, ui->_stars})
    EXPECT_FALSE(Shown(a));
}

// Tests the controller on plain named objects, without the level mode fixture. The two counters
// hold the current and the highest open level, and the events list records the order in which the
// controller announces changes.
class LevelsControllerTest : public brickfield::testing::EngineTest {
 protected:
  ~LevelsControllerTest() override { engine.UnloadScene(); }
  // Can be called once per table row: the number in loads gives every pair of counters new asset
  // names, so rows do not share values.
  void Load(int cur, int maxOpen) {
    current = &engine.assets().Create<IntData>("Lvl" + std::to_string(loads));
    highest = &engine.assets().Create<IntData>("MaxLvl" + std::to_string(loads++));
    current->_count = cur;
    highest->_count = maxOpen;
    LoadScene([this](Scene& s) {
      GameObject& o = s.CreateObject("Levels");
      // Away from the origin, so a loaded level shows whether it took the controller's position.
      o.transform().SetPosition({4, 0, 0});
      c = &o.AddComponent<LevelsController>();
      c->_curLvl = current;
      c->_maxOpenLvl = highest;
      for (int i = 1; i <= 3; ++i)
        c->_levelPrefs.push_back(
            [i](Scene& sc) -> GameObject& { return sc.CreateObject("L" + std::to_string(i)); });
      c->onChangeLvl.Add([this](int v) { events.push_back("lvl " + std::to_string(v)); });
      c->onChangeMaxLvl.Add([this](int v) { events.push_back("max " + std::to_string(v)); });
    });
    // Drops whatever was raised while the scene loaded, leaving only the events of the calls under
    // test.
    events.clear();
  }

  IntData* current = nullptr;
  IntData* highest = nullptr;
  LevelsController* c = nullptr;
  Strings events;
  int loads = 0;
};

TEST_F(LevelsControllerTest, NextLvlStaysWithinTheTemplatesAndRaisesTheHighestOpenLevel) {
  struct Case {
    int cur, maxOpen;
    int curAfter, maxAfter;
    Strings events;
  };
  // Going from 1 to 2 with 1 open raises the limit, and that event comes before the level event.
  // At level 3, the last template, the number stays put but the level event is still sent. From 0
  // the step leads to 1, which is already open, so the limit does not move.
  const std::vector<Case> cases = {
      {1, 1, 2, 2, {"max 2", "lvl 2"}},
      {1, 3, 2, 3, {"lvl 2"}},
      {3, 3, 3, 3, {"lvl 3"}},
      {0, 1, 1, 1, {"lvl 1"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cur);
    Load(k.cur, k.maxOpen);
    c->NextLvl();
    EXPECT_EQ(current->Count(), k.curAfter);
    EXPECT_EQ(highest->Count(), k.maxAfter);
    EXPECT_EQ(events, k.events);
  }
}

TEST_F(LevelsControllerTest, SelectLvlStaysWithinOneAndTheHighestOpenLevel) {
  struct Case {
    int lvl, selected;
  };
  // Values outside the range are pulled to its nearest end: 0 and -3 become 1, and 5 becomes 3.
  for (const Case& k : {Case{0, 1}, Case{-3, 1}, Case{2, 2}, Case{3, 3}, Case{5, 3}}) {
    SCOPED_TRACE(k.lvl);
    Load(1, 3);
    c->SelectLvl(k.lvl);
    EXPECT_EQ(current->Count(), k.selected);
    // Selecting only stores the number; the event comes when a level is loaded or advanced.
    EXPECT_TRUE(events.empty());
  }
}

TEST_F(LevelsControllerTest, LoadLevelReplacesTheLiveLevelWithTheCurrentTemplate) {
  Load(2, 3);
  c->LoadLevel();
  ASSERT_NE(scene().Find("L2"), nullptr);
  EXPECT_EQ(scene().Find("L2")->transform().position(), glm::vec3(4, 0, 0));
  EXPECT_EQ(events, (Strings{"lvl 2"}));
  c->NextLvl();
  c->LoadLevel();
  // The replaced level is gone only after a frame, so the lookups below have to wait for one.
  RunFrames(1);
  EXPECT_EQ(scene().Find("L2"), nullptr);
  EXPECT_NE(scene().Find("L3"), nullptr);
  c->ClearLevel();
  RunFrames(1);
  EXPECT_EQ(scene().Find("L3"), nullptr);
  // The controller's handle dies with the object, so it shows that no level is live.
  EXPECT_FALSE(c->curLvlGO.alive());
}

TEST_F(LevelsControllerTest, ACurrentLevelOutsideTheTemplatesIsReportedAndLoadsNothing) {
  // The highest open level is 9 too, so it is the number of templates, three, that rules the level
  // out.
  Load(9, 9);
  c->LoadLevel();
  EXPECT_TRUE(log().ContainsError("No level template for level 9"));
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(c->curLvlGO.alive());
}

using MusicTest = testing::EngineTest;

TEST_F(MusicTest, PlaysTheClipOfEachPartOfTheGame) {
  // Silent samples will do, because the test identifies clips by the names the engine records as
  // played.
  auto clip = [](const char* n) {
    auto c = std::make_shared<AudioClip>();
    c->name = n;
    c->samples.assign(44100, 0.0f);
    return std::shared_ptr<const AudioClip>(c);
  };
  Music* music = nullptr;
  AudioSource* source = nullptr;
  LoadScene([&](Scene& s) {
    GameObject& o = s.CreateObject("Music");
    source = &o.AddComponent<AudioSource>();
    music = &o.AddComponent<Music>();
  });
  // The calls up to the check for an empty play list must do nothing and must not fail, with the
  // source missing first and then the clips.
  music->PlayInGame();  // no source yet: nothing
  music->_audioSource = source;
  music->PlayInGame();  // no game clips: nothing
  music->PlayInResult();
  music->PlayInMenu();
  EXPECT_TRUE(engine.audio().played.empty());
  music->_audioClipsGame = {clip("g1"), clip("g2"), clip("g3")};
  music->_audioClipResult = clip("result");
  music->_audioClipMenu = clip("menu");
  // Which clip is picked at each call is left open. Thirty calls only have to bring up all three
  // at least once.
  for (int i = 0; i < 30; ++i) music->PlayInGame();
  std::set<std::string> games(engine.audio().played.begin(), engine.audio().played.end());
  EXPECT_EQ(games, (std::set<std::string>{"g1", "g2", "g3"}));  // the last one too
  music->PlayInResult();
  music->PlayInMenu();
  EXPECT_EQ(engine.audio().played.back(), "menu");
  // The menu clip was started last, so the result clip is the entry before it.
  EXPECT_EQ(engine.audio().played[engine.audio().played.size() - 2], "result");
  EXPECT_TRUE(source->isPlaying());
  music->Stop();
  EXPECT_FALSE(source->isPlaying());
}

}  // namespace
}  // namespace brickfield
