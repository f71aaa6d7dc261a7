/*
 * Checks the timed bonuses of the idle game: when the dropper lets one fall, which kind it picks,
 * what applying it does and how its countdown ends or goes on after a restart. A kind is dropped
 * as a pickup, then applied, and may stay activated until its rest time runs out; while dropped or
 * activated it is not free for another drop. Tests steer chance through _commonChance, where 1000
 * makes each check succeed and -1000 makes it fail, or by seeding the random generator. They then
 * run frames and read flags, labels and saved keys.
 */
#include "game/bonuses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "idle_fixture.h"
#include "platform/random.h"

namespace brickfield {
namespace {

using testing::IdleScene;

/// A seed whose first draw from 0 to 99 is `roll`, so a check can be given its roll.
std::uint64_t SeedFor(int roll) {
  // Tries seeds from 1 upwards and has no upper limit, so a roll outside 0 to 99 would never
  // return.
  for (std::uint64_t s = 1;; ++s) {
    Random r(s);
    if (r.Range(0, 100) == roll) return s;
  }
}

class BonusesTest : public testing::IdleTest {
 protected:
  IdleScene& StartBonuses() { return Start({.bonuses = true}); }

  // The order matters: tests name kinds by index, 0 for afk, 1 for the ball, 2 for the crystals
  // and 3 for the double bonus. The pointers come from `idle`, so the list has to be fetched anew
  // after a start or restart.
  std::vector<BonusBase*> Kinds() const {
    return {idle.afk, idle.ballBonus, idle.crystal, idle.twice};
  }
  int DroppedCount() const {
    int n = 0;
    for (BonusBase* b : Kinds()) n += b->Dropped() ? 1 : 0;
    return n;
  }
  /// Runs frame by frame until a kind of `watch` drops; its index, or -1.
  int RunUntilDrop(const std::vector<int>& watch, float maxSeconds = 10) {
    // The limit is turned into frames. Ten seconds leave room for one check at the usual reload
    // time of about six.
    for (int f = 0; f < static_cast<int>(maxSeconds / dt); ++f) {
      RunFrames(1);
      for (int i : watch)
        if (Kinds()[static_cast<std::size_t>(i)]->Dropped()) return i;
    }
    return -1;
  }
  IntData& x2() { return *content.eco.x2; }
};

// The roll is lowered by 10 for each earlier failure, and the bonus drops if the result is at most
// 15. After three failures 45 gives 15 and drops, 46 gives 16 and does not. After nine, even 99
// gives 9, so a drop is certain.
TEST_F(BonusesTest, DropChanceRisesWithEveryFailedCheck) {
  struct Case {
    int countFail;
    int roll;
    bool drops;
  };
  const Case cases[] = {
      {0, 15, true}, {0, 16, false}, {3, 45, true}, {3, 46, false}, {9, 99, true}, {9, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.countFail << " failures, roll " << c.roll);
    IdleScene& s = StartBonuses();
    s.bonuses->_countFail = c.countFail;
    // Seeded after the start, so that draws made while the scene is built do not use up the chosen
    // roll.
    engine.random().Seed(SeedFor(c.roll));
    RunSeconds(5.9f);
    ASSERT_EQ(DroppedCount(), 0) << "no check before the reload time";
    RunSeconds(0.2f);
    EXPECT_EQ(s.bonuses->_curChance, c.roll - c.countFail * 10);
    EXPECT_EQ(DroppedCount(), c.drops ? 1 : 0);
    EXPECT_EQ(s.bonuses->_countFail, c.drops ? 0 : c.countFail + 1);
  }
}

TEST_F(BonusesTest, ChecksRepeatEveryReloadAndCountFailures) {
  IdleScene& s = StartBonuses();
  s.bonuses->_commonChance = -1000;
  RunSeconds(6.1f * 3);
  EXPECT_EQ(s.bonuses->_countFail, 3);
  EXPECT_EQ(DroppedCount(), 0);
}

// The failure count follows the roll and not the outcome: with all four kinds taken nothing can
// fall, yet the count returns to 0.
TEST_F(BonusesTest, SuccessfulCheckResetsFailuresEvenWithNoFreeKind) {
  IdleScene& s = StartBonuses();
  for (BonusBase* b : Kinds()) b->_dropped = true;
  s.bonuses->_countFail = 9;  // every roll drops now
  RunSeconds(6.1f);
  EXPECT_EQ(s.bonuses->_countFail, 0);
}

// With several free kinds the last in order is left out: from 1, 2 and 3 only 1 and 2 ever fall. A
// single free kind is still picked, or it could never drop.
TEST_F(BonusesTest, DrawAmongFreeKindsLeavesOutTheLastUnlessItIsAlone) {
  struct Case {
    std::vector<int> free;
    std::set<int> dropping;
  };
  const Case cases[] = {
      {{0, 1}, {0}},
      {{0, 3}, {0}},
      {{1, 2, 3}, {1, 2}},
      {{2}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.free.size() << " free kinds from " << c.free[0]);
    IdleScene& s = StartBonuses();
    s.bonuses->_commonChance = 1000;
    s.bonuses->_reload = 0.5f;
    const std::set<int> free(c.free.begin(), c.free.end());
    // A kind marked as dropped counts as taken, which leaves exactly the case's kinds free.
    for (int i = 0; i < 4; ++i) Kinds()[static_cast<std::size_t>(i)]->_dropped = !free.count(i);

    std::set<int> seen;
    for (int trial = 0; trial < 40; ++trial) {
      const int i = RunUntilDrop(c.free);
      ASSERT_NE(i, -1);
      seen.insert(i);
      // Frees the kind again, so every trial draws from the same set.
      Kinds()[static_cast<std::size_t>(i)]->_dropped = false;
    }
    EXPECT_EQ(seen, c.dropping);
  }
}

TEST_F(BonusesTest, CrystalsWaitOnTheirPickupAndPauseTheKindOnceApplied) {
  IdleScene& s = StartBonuses();
  s.bonuses->_commonChance = 1000;
  for (BonusBase* b : Kinds()) b->_dropped = b != s.crystal;
  ASSERT_EQ(RunUntilDrop({2}), 2);
  EXPECT_EQ(s.crystal->_count, 4);
  EXPECT_EQ(s.crystal->_countText->text, "4");
  EXPECT_TRUE(s.crystal->_bonusGO->activeSelf());
  // If a dropped kind could be drawn again, the waiting pickup would be given its crystals a
  // second time.
  RunSeconds(12.1f);  // two more checks: a dropped kind is not free
  EXPECT_EQ(s.crystal->_count, 4);

  content.crystalls->SetCount(10);
  // Pays the 4 crystals on top of the 10 and starts the pause. The rest time and state are saved
  // at once, so that a restart finds them.
  s.crystal->Apply();
  EXPECT_EQ(content.crystalls->Count(), 14);
  EXPECT_EQ(s.crystal->_count, 0);
  EXPECT_EQ(s.crystal->_countText->text, "0");
  EXPECT_FALSE(s.crystal->_bonusGO->activeSelf());
  EXPECT_TRUE(s.crystal->Activated());
  EXPECT_FLOAT_EQ(prefs().GetFloat("CrystallBonusrest"), 2.0f);
  EXPECT_EQ(prefs().GetInt("CrystallBonusstate"), 1);

  // Paused for its two minutes, and one more tick to go below zero.
  RunSeconds(170);
  EXPECT_TRUE(s.crystal->Activated());
  EXPECT_FALSE(s.crystal->Dropped());
  RunSeconds(15);
  EXPECT_FALSE(s.crystal->Activated());
  EXPECT_EQ(prefs().GetInt("CrystallBonusstate"), 0);
  EXPECT_EQ(RunUntilDrop({2}), 2) << "free again after the pause";
}

// Unlike the crystal pause, this bonus ends on reaching 0, after five minutes and not six. Both x2
// variables then return to 1, and the existing ball's damage is recomputed at the start and at the
// end.
TEST_F(BonusesTest, DoubleBonusCountsDownItsMinutesAndStopsAtZero) {
  IdleScene& s = StartBonuses();
  s.bonuses->_commonChance = -1000;
  Arrow* ball = s.tier(1).AllArrows().front();
  ASSERT_FLOAT_EQ(ball->_damage, 1.0f);
  const float start = engine.time().time();
  s.twice->Drop();
  s.twice->Apply();
  EXPECT_EQ(x2().Count(), 2);
  EXPECT_EQ(content.x2Earn->Count(), 2);
  EXPECT_FLOAT_EQ(ball->_damage, 2.0f);
  EXPECT_TRUE(s.twice->_UIGO->activeSelf());
  EXPECT_FALSE(s.twice->_bonusGO->activeSelf());

  std::vector<std::pair<float, std::string>> labels{{0.0f, s.twice->_restTimeText->text}};
  // Runs ten seconds past the expected end, so a label written too late or once too often would be
  // caught.
  while (engine.time().time() - start < 310) {
    RunFrames(1);
    if (s.twice->_restTimeText->text != labels.back().second)
      labels.push_back({engine.time().time() - start, s.twice->_restTimeText->text});
  }
  ASSERT_EQ(labels.size(), 6u);
  for (int k = 0; k <= 5; ++k) {
    EXPECT_EQ(labels[static_cast<std::size_t>(k)].second, std::to_string(5 - k) + " min");
    EXPECT_NEAR(labels[static_cast<std::size_t>(k)].first, 60.0f * static_cast<float>(k), 0.15f);
  }
  EXPECT_FALSE(s.twice->Activated());
  EXPECT_FALSE(s.twice->_UIGO->activeSelf());
  EXPECT_EQ(x2().Count(), 1);
  EXPECT_EQ(content.x2Earn->Count(), 1);
  EXPECT_FLOAT_EQ(ball->_damage, 1.0f);
}

TEST_F(BonusesTest, ACountdownTicksOnlyOnceItsIntervalIsPassed) {
  // Quarter-second frames land exactly on the end of the interval.
  dt = 0.25f;
  struct Case {
    const char* kind;
    // A function instead of a pointer, because each case starts a new scene and the bonus can only
    // be looked up after that.
    BonusBase* (*of)(const IdleScene&);
    int intervalFrames;
  };
  const Case cases[] = {
      {"ball", [](const IdleScene& s) -> BonusBase* { return s.ballBonus; }, 4},
      {"crystals", [](const IdleScene& s) -> BonusBase* { return s.crystal; }, 240},
      {"double", [](const IdleScene& s) -> BonusBase* { return s.twice; }, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    IdleScene& s = StartBonuses();
    s.bonuses->_commonChance = -1000;
    RunFrames(2);
    BonusBase& b = *c.of(s);
    b.Drop();
    b.Apply();
    const float rest = b._restTime;
    // Four frames of 0.25 are one second and 240 are one minute. The time passed then equals the
    // interval, which is not enough; the tick comes a frame later.
    RunFrames(c.intervalFrames);
    EXPECT_EQ(b._restTime, rest) << "at the interval itself";
    RunFrames(1);
    EXPECT_EQ(b._restTime, rest - 1);
  }
}

TEST_F(BonusesTest, RunningBonusesSurviveARestart) {
  IdleScene& s = StartBonuses();
  s.bonuses->_commonChance = -1000;
  s.twice->Apply();
  s.crystal->Apply();
  s.afk->Drop();
  RunSeconds(120.1f);
  ASSERT_EQ(s.twice->_restTimeText->text, "3 min");

  IdleScene& again = Restart();
  // The restart builds a new dropper with its usual chance, so drops have to be switched off
  // again.
  again.bonuses->_commonChance = -1000;
  DoubleEarnAndDamageBonus& twice = *again.twice;
  EXPECT_TRUE(twice.Activated());
  // After two minutes 3 of the 5 are left, and the restart itself takes one more.
  EXPECT_FLOAT_EQ(twice._restTime, 2.0f) << "three minutes left, one taken by the restart";
  EXPECT_EQ(twice._restTimeText->text, "2 min");
  EXPECT_TRUE(twice._UIGO->activeSelf());
  EXPECT_EQ(x2().Count(), 2);
  EXPECT_FLOAT_EQ(again.tier(1).AllArrows().front()->_damage, 2.0f);
  EXPECT_TRUE(again.crystal->Activated()) << "the crystal pause goes on";
  EXPECT_FALSE(again.afk->Dropped()) << "a dropped pickup is forgotten";
  EXPECT_FALSE(again.afk->_bonusGO->activeSelf());

  RunSeconds(121);
  EXPECT_FALSE(twice.Activated());
  EXPECT_EQ(x2().Count(), 1);
}

TEST_F(BonusesTest, ARunningBallBonusCountsOnAfterARestartAndDoesNotDropMeanwhile) {
  IdleScene& s = StartBonuses();
  s.bonuses->_commonChance = -1000;
  s.ballBonus->_duration = 30;
  s.ballBonus->Apply();
  RunSeconds(2.1f);
  const float left = s.ballBonus->_restTime;
  ASSERT_LT(left, 30.0f);

  IdleScene& again = Restart();
  // Every check drops, and only the ball kind could be picked.
  again.bonuses->_commonChance = 1000;
  // The other kinds are marked as taken, so a drop could only be the ball, and its running
  // countdown is all that prevents it.
  for (BonusBase* b : Kinds())
    if (b != again.ballBonus) b->_dropped = true;
  ASSERT_TRUE(again.ballBonus->Activated());
  // No step is lost here, unlike the double bonus, which gives up a minute at a restart.
  EXPECT_FLOAT_EQ(again.ballBonus->_restTime, left);
  for (int f = 0; f < 20 * 60; ++f) {
    RunFrames(1);
    ASSERT_FALSE(again.ballBonus->Dropped()) << "dropped while running, at frame " << f;
  }
  EXPECT_LE(again.ballBonus->_restTime, left - 19);
}

TEST_F(BonusesTest, TheBonusBallAppearsAtABallOfTheFieldNotAtTheFreePosition) {
  IdleScene& s = StartBonuses();
  s.bonuses->_commonChance = -1000;
  Arrow* ball = s.tier(1).AllArrows().front();
  const glm::vec3 away = s.arrows->_freePos + glm::vec3(1.5f, -1, 0);
  // Moves the field's ball off _freePos, otherwise the two possible starting points could not be
  // told apart.
  ball->transform().SetPosition(away);
  s.ballBonus->Apply();
  ASSERT_NE(s.ballBonus->_ball.get(), nullptr);
  EXPECT_EQ(s.ballBonus->_ball->transform().position(), away);
}

TEST_F(BonusesTest, OnlyActiveKindsJoinTheDropper) {
  IdleScene& s = Start({.bonuses = true, .crystalBonusOff = true});
  const std::vector<BonusBase*>& kinds = s.bonuses->_bonuses;
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), s.crystal), 0);
  // However often it drops, the switched-off kind is never chosen.
  s.bonuses->_commonChance = 1000;
  // Clears the drops after every reload, so the three kinds in the list keep being free and the
  // dropper gets up to forty chances to pick wrongly.
  for (int i = 0; i < 40 && !s.crystal->Dropped(); ++i) {
    RunSeconds(s.bonuses->_reload);
    for (BonusBase* b : kinds) b->_dropped = false;
  }
  EXPECT_FALSE(s.crystal->Dropped());
}

// Each pickup adds 30 minutes, so two make 60. This kind has no running phase: it is never
// activated, and the next check may drop it again.
TEST_F(BonusesTest, OfflineBonusAddsItsMinutesAtEveryPickupAndCanDropAgainAtOnce) {
  IdleScene& s = StartBonuses();
  s.bonuses->_commonChance = 1000;
  for (BonusBase* b : Kinds()) b->_dropped = b != s.afk;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(RunUntilDrop({0}), 0);
    EXPECT_TRUE(s.afk->_bonusGO->activeSelf());
    s.afk->Apply();
    EXPECT_FALSE(s.afk->_bonusGO->activeSelf());
    EXPECT_FALSE(s.afk->Activated());
  }
  EXPECT_EQ(content.idleBonusMinutes->Count(), 60);
}

TEST_F(BonusesTest, BallBonusMakesAStrongBallForItsSeconds) {
  // Saved before the start, so the restore makes a tier 3 ball and that tier becomes the highest.
  // The bonus ball deals 2.5 times its damage: 3 x 2.5 = 7.5.
  prefs().SetInt("Tier3count", 1);  // the highest tier bought: damage 3
  IdleScene& s = StartBonuses();
  s.bonuses->_commonChance = -1000;
  const std::size_t balls = scene().FindObjectsOfType<Arrow>().size();
  RunSeconds(30.5f);  // long after the kinds' Init: the countdown still starts in full
  s.ballBonus->Drop();
  s.ballBonus->Apply();
  const float applied = engine.time().time();

  GameObject* bonusBall = s.ballBonus->_ball.get();
  ASSERT_NE(bonusBall, nullptr);
  EXPECT_EQ(scene().FindObjectsOfType<Arrow>().size(), balls + 1);
  EXPECT_FLOAT_EQ(bonusBall->GetComponent<Arrow>()->_damage, 7.5f);
  EXPECT_EQ(bonusBall->transform().position(), s.arrows->_freePos);
  EXPECT_TRUE(s.ballBonus->_UIGO->activeSelf());
  EXPECT_EQ(s.ballBonus->_restTimeText->text, "3 sec");

  s.arrows->SetFreePos({2, 2, 0});
  EXPECT_EQ(bonusBall->transform().position(), glm::vec3(2, 2, 0)) << "moved with the balls";
  s.arrows->UpdateAllArrows();
  EXPECT_FLOAT_EQ(bonusBall->GetComponent<Arrow>()->_damage, 7.5f) << "fixed when applied";

  std::vector<std::string> labels{s.ballBonus->_restTimeText->text};
  float firstTick = 0;
  for (int f = 0; f < 6 * 60; ++f) {
    RunFrames(1);
    if (s.ballBonus->_restTimeText->text == labels.back()) continue;
    // Only the first change of label is timed, while the list still holds just the starting text.
    if (labels.size() == 1) firstTick = engine.time().time() - applied;
    labels.push_back(s.ballBonus->_restTimeText->text);
  }
  // The countdown ends below zero, so "0 sec" still shows for a second and "-1 sec" is the text
  // left behind when the panel is hidden. By then the ball is destroyed and the controller's
  // handle to it is no longer alive.
  EXPECT_EQ(labels, (std::vector<std::string>{"3 sec", "2 sec", "1 sec", "0 sec", "-1 sec"}));
  EXPECT_NEAR(firstTick, 1.0f, 0.05f);
  EXPECT_FALSE(s.ballBonus->Activated());
  EXPECT_FALSE(s.ballBonus->_UIGO->activeSelf());
  EXPECT_FALSE(s.ballBonus->_ball.alive());
  EXPECT_EQ(scene().FindObjectsOfType<Arrow>().size(), balls);
  EXPECT_FALSE(s.arrows->_bonusBallT.alive());
  EXPECT_EQ(prefs().GetInt("BallBonusstate"), 0);
}

}  // namespace
}  // namespace brickfield
