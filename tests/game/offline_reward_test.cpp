/*
 * Checks what a player is paid for time away: the minutes between the saved date and the clock,
 * capped by an enhancement, times sixty, times the saved damage total, plus a percentage. A test
 * typically writes what the last run left with Saved, brings up a scene at a given clock reading
 * with Start, and then reads the component, the panel and the label. The assets and the save store
 * belong to the engine, not the scene, so they carry over from one Start to the next, and several
 * tests use that to play a chain of runs. Later tests cover the timed save, damaged saves and
 * amounts too large for a float.
 */
#include "game/offline_reward.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/enhancement.h"
#include "platform/number_text.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using ::testing::ElementsAre;

class OfflineRewardTest : public testing::EngineTest {
 protected:
  OfflineRewardTest() {
    Assets& assets = engine.assets();
    duration = &assets.Create<Enhancement>("idleGainsDuraction");
    // Thirty minutes is the cap that the expectations below count on; a longer absence still pays
    // 30 unless bonus minutes are set.
    duration->_count = 30;
    increase = &assets.Create<Enhancement>("idleGainIncrease");
    bonusMinutes = &assets.Create<IntData>("idleGainsBonusDuraction");
    bonusMinutes->_saveActivated = bonusMinutes->_loadActivated = true;
    money = &assets.Create<FloatData>("money");
    money->_saveActivated = money->_loadActivated = true;
  }

  // The last run's save: the clock reading and the balls' damage total, nothing owed.
  void Saved(LocalDateTime at, float allDamage) {
    // A start that finds a reward writes it to the store as owed. Tests that loop over cases
    // without collecting would otherwise add the previous case's amount to the next one.
    if (engine.saves().Exists(OfflineReward::kOwedId))
      engine.saves().Delete(OfflineReward::kOwedId);
    // Five values in this order, with no seconds, so absences are counted in whole minutes.
    engine.saves().Save("DateTime",
                        std::vector<int>{at.year, at.month, at.day, at.hour, at.minute});
    engine.saves().Save("allDamage", allDamage);
  }

  // The clock is set before the scene is loaded because the reward is already worked out when
  // LoadScene returns; tests read it without running a frame. Each call points arrows, panel and
  // label at the new scene's objects, so use the component returned last.
  OfflineReward& Start(LocalDateTime now) {
    engine.clock().Set(now);
    LoadScene([this](Scene& s) {
      arrows = &s.CreateObject("Arrows").AddComponent<Arrows>();
      panel = &s.CreateObject("OfflinePanel");
      // Starts switched off, so that finding it active later proves that the component opened it.
      panel->SetActive(false);
      label = &s.CreateObject("Reward", &panel->transform()).AddComponent<Text>();
      OfflineReward& r = s.CreateObject("OfflineReward").AddComponent<OfflineReward>();
      r._arrows = arrows;
      r._idleGainsDuraction = duration;
      r._idleGainIncrease = increase;
      r._idleGainsBonusDuraction = bonusMinutes;
      r._uiGO = panel;
      r._money = money;
      r._moneyText = label;
    });
    return *scene().FindObjectOfType<OfflineReward>();
  }

  std::vector<int> SavedDate() { return engine.saves().LoadIntArray("DateTime"); }

  Enhancement* duration;
  Enhancement* increase;
  IntData* bonusMinutes;
  FloatData* money;
  // Null until the first Start, then replaced by each further one; the assets above are made once
  // for the whole test.
  Arrows* arrows = nullptr;
  GameObject* panel = nullptr;
  Text* label = nullptr;
};

// Two clock readings and the minutes expected between them, after the cap.
struct ClockCase {
  const char* what;
  LocalDateTime saved;
  LocalDateTime now;
  float minutes;
};

// Within one hour the minutes are subtracted, and a negative result becomes 0. From one hour to
// the next of the same day it is 60 - 50 + 10 = 20, or 60 - 5 + 50 = 105 capped to 30. Whatever
// else, even the single minute between 23:59 and 0:00, pays the full 30.
TEST_F(OfflineRewardTest, MinutesPassedFollowTheSameHourAndNextHourRule) {
  const ClockCase cases[] = {
      {"same hour", {2026, 5, 4, 10, 15}, {2026, 5, 4, 10, 40}, 25},
      {"next hour", {2026, 5, 4, 10, 50}, {2026, 5, 4, 11, 10}, 20},
      {"next hour, over the maximum", {2026, 5, 4, 10, 5}, {2026, 5, 4, 11, 50}, 30},
      {"two hours apart", {2026, 5, 4, 10, 50}, {2026, 5, 4, 12, 5}, 30},
      {"another day", {2026, 5, 4, 23, 50}, {2026, 5, 5, 0, 10}, 30},
      {"another month", {2026, 5, 31, 23, 59}, {2026, 6, 1, 0, 0}, 30},
      {"clock set back in the hour", {2026, 5, 4, 10, 40}, {2026, 5, 4, 10, 15}, 0},
      {"clock set back by hours", {2026, 5, 4, 14, 40}, {2026, 5, 4, 10, 15}, 30},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.what);
    Saved(c.saved, 2);
    OfflineReward& r = Start(c.now);
    EXPECT_EQ(r._rewardMinutes, c.minutes);
    // A damage total of 2 is worth 120 a minute, so the 25 minutes of the first case pay 3000.
    EXPECT_EQ(r._reward, 2.0f * 60 * c.minutes);
    EXPECT_EQ(panel->activeSelf(), c.minutes > 0);
  }
}

TEST_F(OfflineRewardTest, RewardWithIncreaseIsShownAndCollectedOnce) {
  increase->_count = 20;
  Saved({2026, 5, 4, 10, 15}, 12.5f);
  OfflineReward& r = Start({2026, 5, 4, 10, 40});
  EXPECT_EQ(r._rewardMinutes, 25);
  EXPECT_EQ(r._reward, 22500.0f);  // 12.5 x 60 x 25 = 18750, and 20 % more
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(label->text, "22500");

  money->SetCount(100);
  // The clock and the live damage total both move on after the start, so the values checked below
  // can come only from the save that Collect makes, not from what was loaded.
  engine.clock().Set({2026, 5, 4, 10, 41});
  arrows->_allDamage = 7;
  r.Collect();
  EXPECT_EQ(money->Count(), 22600.0f);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_THAT(SavedDate(), ElementsAre(2026, 5, 4, 10, 41));
  EXPECT_EQ(engine.saves().LoadFloat("allDamage"), 7.0f);

  // One absence, one payment: a second call only saves.
  engine.clock().Set({2026, 5, 4, 10, 42});
  r.Collect();
  EXPECT_EQ(money->Count(), 22600.0f);
  EXPECT_THAT(SavedDate(), ElementsAre(2026, 5, 4, 10, 42));
}

// A day away gives the 30 minute maximum and the bonus adds 30 more. The stated maximum stays 30,
// while the bonus is cleared in the variable and in the prefs during the start itself, before
// anything is collected.
TEST_F(OfflineRewardTest, BonusMinutesExtendOneStartOnly) {
  bonusMinutes->SetCount(30);
  Saved({2026, 5, 3, 9, 0}, 1);
  OfflineReward& r = Start({2026, 5, 4, 9, 0});
  EXPECT_EQ(r._maxRewardMinutes, 30);
  EXPECT_EQ(r._rewardMinutes, 60);
  EXPECT_EQ(bonusMinutes->Count(), 0);
  EXPECT_EQ(engine.prefs().GetInt("idleGainsBonusDuraction"), 0);

  // Used up even when nothing is paid.
  r.Collect();
  // Collect has cleared the owed amount but also saved a fresh date and damage total. Both are
  // deleted here so that the next start has nothing to pay, yet still has a bonus to use up.
  bonusMinutes->SetCount(15);
  engine.saves().Delete("allDamage");
  engine.saves().Delete("DateTime");
  OfflineReward& next = Start({2026, 5, 4, 9, 30});
  EXPECT_EQ(next._reward, 0.0f);
  EXPECT_EQ(bonusMinutes->Count(), 0);
}

TEST_F(OfflineRewardTest, AShownRewardStaysOwedUntilItIsCollectedAndIsPaidOnce) {
  // Away 10:15 to 10:40 with a damage total of 12.5: 18750 shown, not collected. Then the
  // game ends with the panel open, by a clean quit (the date and a damage total of 2 are
  // saved at 10:41) or by a crash (nothing more is saved), and starts again at 10:45.
  const struct {
    const char* what;
    // Whether UpdateTime runs before the restart, which decides the date and damage total that the
    // second start finds.
    bool quit;
    float expected;
  } cases[] = {
      {"quit", true, 18750 + 2 * 60 * 4},
      // The date went into the save with the owed reward, so 10:15 to 10:40 is not paid again.
      {"crash", false, 18750 + 12.5f * 60 * 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Saved({2026, 5, 4, 10, 15}, 12.5f);
    money->SetCount(100);
    // This start already stores the 18750 as owed and moves the saved date to 10:40, before the
    // player touches the panel.
    EXPECT_EQ(Start({2026, 5, 4, 10, 40})._reward, 18750.0f);
    if (c.quit) {
      arrows->_allDamage = 2;
      engine.clock().Set({2026, 5, 4, 10, 41});
      // Saves 10:41 and the total of 2 but leaves the owed amount alone: the next start adds 4
      // minutes at 120, which is 480, for 19230 in all. Without this call 5 minutes at 750 are
      // added, for 22500.
      scene().FindObjectOfType<OfflineReward>()->UpdateTime();
    }
    OfflineReward& again = Start({2026, 5, 4, 10, 45});
    EXPECT_EQ(again._reward, c.expected);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(label->text, std::to_string(static_cast<int>(c.expected)));

    again.Collect();
    again.Collect();
    EXPECT_EQ(money->Count(), 100 + c.expected);
    EXPECT_FALSE(engine.saves().Exists(OfflineReward::kOwedId));
    // Paid: the next start owes nothing more.
    OfflineReward& after = Start({2026, 5, 4, 10, 45});
    EXPECT_EQ(after._reward, 0.0f);
    EXPECT_FALSE(panel->activeSelf());
  }
}

// The first start pays 30 x 60 x 2 = 3600 and moves the saved date to its own clock reading. The
// later starts find no minutes passed and carry the owed 3600 over unchanged.
TEST_F(OfflineRewardTest, StartingAgainAtOnceOwesTheRewardOnceNotTwice) {
  Saved({2026, 5, 3, 9, 0}, 2);
  EXPECT_EQ(Start({2026, 5, 4, 9, 0})._reward, 3600.0f);
  EXPECT_EQ(Start({2026, 5, 4, 9, 0})._reward, 3600.0f);
  OfflineReward& third = Start({2026, 5, 4, 9, 0});
  EXPECT_EQ(third._reward, 3600.0f);
  money->SetCount(0);
  third.Collect();
  EXPECT_EQ(money->Count(), 3600.0f);
}

// No damage total is saved here, so an owed amount that got through would be the one thing able to
// change the reward.
TEST_F(OfflineRewardTest, ADamagedOwedRewardIsIgnoredWithOneLine) {
  for (const float owed : {-5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    engine.saves().Save(OfflineReward::kOwedId, owed);
    // Drops the lines of the previous round, so the count below belongs to this start.
    log().Clear();
    OfflineReward& r = Start({2026, 5, 4, 9, 0});
    EXPECT_EQ(r._reward, 0.0f);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(ErrorsBesidesUnwired(), 1);
  }
}

TEST_F(OfflineRewardTest, NoDurationEnhancementRewardsNoMinutes) {
  duration->_count = 0;
  Saved({2026, 5, 3, 9, 0}, 50);
  OfflineReward& r = Start({2026, 5, 4, 9, 0});
  EXPECT_EQ(r._rewardMinutes, 0);
  EXPECT_EQ(r._reward, 0.0f);
  EXPECT_FALSE(panel->activeSelf());
}

// A missing date gives the maximum minutes, but the missing damage total is 0 and so is the
// product. Unlike a damaged save, this is a normal first run and logs no error.
TEST_F(OfflineRewardTest, NothingSavedShowsNoPanel) {
  OfflineReward& r = Start({2026, 5, 4, 9, 0});
  EXPECT_EQ(r._rewardMinutes, 30);  // as for another day
  EXPECT_EQ(r._allDamage, 0.0f);
  EXPECT_EQ(r._reward, 0.0f);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(label->text, "0");
  EXPECT_EQ(ErrorsBesidesUnwired(), 0);
}

// Up to the largest 32-bit integer the label is the reward's whole number; beyond it, the
// game's amount text, never a saturated figure the money paid does not match.
TEST_F(OfflineRewardTest, LabelShowsTheWholeRewardOnBothSidesOfThe32BitRange) {
  duration->_count = 1;  // a day away pays one minute: the reward is 60 x the damage total
  const struct {
    // Floats of this size step by 4, so the first two totals are neighbours. 35791396 x 60 is
    // 2147483760, which rounds to 2^31, one past the largest 32-bit integer.
    float allDamage;
    const char* label;
  } cases[] = {
      {35791392, "2147483520"},  // 60 x that is the largest float below 2^31
      {35791396, "2.147B"},      // and this 2^31 itself
      {3e10f, "1.8T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Saved({2026, 5, 3, 9, 0}, c.allDamage);
    money->SetCount(0);
    OfflineReward& r = Start({2026, 5, 4, 9, 0});
    EXPECT_EQ(r._reward, c.allDamage * 60);
    EXPECT_EQ(label->text, c.label);
    r.Collect();
    // Assigning to the money rounds to one decimal, so the expected value takes the same rounding.
    EXPECT_EQ(money->Count(), Round1(r._reward)) << "the money gets the whole reward";
  }
}

TEST_F(OfflineRewardTest, SavesOnTheTimerAndOnUpdateTime) {
  OfflineReward& r = Start({2026, 5, 4, 9, 0});
  arrows->_allDamage = 3.5f;
  RunSeconds(19.9f);
  EXPECT_FALSE(engine.saves().Exists("DateTime"));

  engine.clock().Set({2026, 5, 4, 9, 1});
  RunSeconds(0.2f);
  EXPECT_THAT(SavedDate(), ElementsAre(2026, 5, 4, 9, 1));
  EXPECT_EQ(engine.saves().LoadFloat("allDamage"), 3.5f);
  // The timer restarts at the time of the save, which falls on a frame near 20 seconds rather than
  // exactly on it, hence the tolerance.
  EXPECT_NEAR(r._lastTime, 20.0f, 0.05f);

  // UpdateTime saves at once and restarts the timer.
  RunSeconds(10);
  engine.clock().Set({2026, 5, 4, 9, 2});
  r.UpdateTime();
  EXPECT_THAT(SavedDate(), ElementsAre(2026, 5, 4, 9, 2));
  engine.clock().Set({2026, 5, 4, 9, 3});
  // 29.8 seconds after the timed save but 19.8 after UpdateTime: a timer that had not been
  // restarted would have saved by now.
  RunSeconds(19.8f);
  EXPECT_THAT(SavedDate(), ElementsAre(2026, 5, 4, 9, 2));
  RunSeconds(0.3f);
  EXPECT_THAT(SavedDate(), ElementsAre(2026, 5, 4, 9, 3));

  // Callable any time: also with the object switched off and without a ball controller.
  r.gameObject().SetActive(false);
  // With no controller to ask, the date is still saved and the stored total stays 3.5 instead of
  // dropping to 0.
  r._arrows = nullptr;
  engine.clock().Set({2026, 5, 4, 9, 4});
  r.UpdateTime();
  EXPECT_THAT(SavedDate(), ElementsAre(2026, 5, 4, 9, 4));
  EXPECT_EQ(engine.saves().LoadFloat("allDamage"), 3.5f);
}

TEST_F(OfflineRewardTest, TheTimedSaveComesOnlyOnceTheReloadTimeIsPassed) {
  // Quarter-second frames land exactly on the 20 seconds.
  dt = 0.25f;
  OfflineReward& r = Start({2026, 5, 4, 9, 0});
  // 80 x 0.25 is exactly 20 with no rounding error, and reaching the reload time is not enough:
  // the save comes on frame 81, at 20.25.
  RunFrames(80);
  ASSERT_EQ(engine.time().time(), 20.0f);
  EXPECT_FALSE(engine.saves().Exists("DateTime"));
  RunFrames(1);
  EXPECT_THAT(SavedDate(), ElementsAre(2026, 5, 4, 9, 0));
  EXPECT_EQ(r._lastTime, 20.25f);
}

TEST_F(OfflineRewardTest, ASavedDateInTheFuturePaysTheMaximum) {
  // The device clock moved back by a day: the rule counts it as another day.
  Saved({2026, 5, 5, 9, 0}, 2);
  OfflineReward& r = Start({2026, 5, 4, 9, 0});
  EXPECT_EQ(r._rewardMinutes, 30);
  EXPECT_EQ(r._reward, 3600.0f);
}

// Each case would spoil the product in its own way. An increase of -300 %, for instance, makes the
// factor 1 - 3 = -2 and turns 5 x 60 x 30 = 9000 into -18000. All must end as 0, with the panel
// closed and the money untouched by Collect.
TEST_F(OfflineRewardTest, NeverPaysANegativeOrNonFiniteReward) {
  const struct {
    const char* what;
    float allDamage;
    float durationCount;
    float increaseCount;
  } cases[] = {
      {"negative damage total", -5, 30, 0},
      {"not-a-number damage total", std::numeric_limits<float>::quiet_NaN(), 30, 0},
      {"infinite damage total", std::numeric_limits<float>::infinity(), 30, 0},
      {"negative duration", 5, -10, 0},
      {"increase below -100 %", 5, 30, -300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    duration->_count = c.durationCount;
    increase->_count = c.increaseCount;
    Saved({2026, 5, 3, 9, 0}, c.allDamage);
    OfflineReward& r = Start({2026, 5, 4, 9, 0});
    EXPECT_EQ(r._reward, 0.0f);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(label->text, "0");
    money->SetCount(10);
    r.Collect();
    EXPECT_EQ(money->Count(), 10.0f);
  }
}

// What the game writes it must read back: an amount in range whose reward overflows pays
// the largest float, which loads again, not an infinity a later start would refuse.
TEST_F(OfflineRewardTest, AnOverflowingRewardPaysTheLargestAmount) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  // 3e38 is still a finite damage total, but times 60 and 30 it is far above the float range of
  // about 3.4e38. The second round adds a percentage on top of the overflow.
  for (const float percent : {0.0f, 50.0f}) {
    SCOPED_TRACE(percent);
    duration->_count = 30;
    increase->_count = percent;
    Saved({2026, 5, 3, 9, 0}, 3e38f);
    OfflineReward& r = Start({2026, 5, 4, 9, 0});
    EXPECT_EQ(r._reward, kLargest);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(engine.saves().LoadFloat(OfflineReward::kOwedId), kLargest);
    money->SetCount(10);
    r.Collect();
    // Adding the 10 already there changes nothing, since it is lost in the rounding at this size.
    EXPECT_EQ(money->Count(), kLargest);
  }
}

// A date that cannot be used takes the damage total down with it: 12.5 is saved each time, yet the
// component must report 0 and hold five zeros as its date, with one error logged.
TEST_F(OfflineRewardTest, ADamagedDateIsTakenAsNothingSaved) {
  auto expectIgnored = [this](const char* what) {
    SCOPED_TRACE(what);
    engine.saves().Save("allDamage", 12.5f);
    log().Clear();
    // Ten minutes after the 9:00 in some of the dates below. If the six-value one were cut to five
    // and accepted, it would pay 10 x 60 x 12.5 = 7500.
    OfflineReward& r = Start({2026, 5, 4, 9, 10});
    EXPECT_EQ(ErrorsBesidesUnwired(), 1);
    EXPECT_EQ(r._allDamage, 0.0f);
    EXPECT_EQ(r._reward, 0.0f);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_THAT(r._data, ElementsAre(0, 0, 0, 0, 0));
  };
  // Empty, too short, too long, a month of 13 and a minute of 60: the length and the range of the
  // values are both checked.
  const std::vector<int> badDates[] = {
      {}, {2026, 5, 4}, {2026, 5, 4, 9, 0, 0}, {2026, 13, 4, 9, 0}, {2026, 5, 4, 9, 60},
  };
  for (const std::vector<int>& date : badDates) {
    engine.saves().Save("DateTime", date);
    expectIgnored(("ints: " + std::to_string(date.size())).c_str());
  }
  // The same key can also hold a value of another type, which has to be refused in the same way.
  engine.saves().Save("DateTime", 1.5f);
  expectIgnored("a float");
  engine.saves().Save("DateTime", std::vector<bool>{true, false});
  expectIgnored("flags");
}

}  // namespace
}  // namespace brickfield
