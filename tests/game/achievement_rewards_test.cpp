/*
 * Checks that an unlocked achievement pays its crystals a single time, across repeated checks and
 * scene reloads. The tests flip metA and metB, then let time run so that the periodic check sees
 * them. The store keeps the unlock under Key and the payment under PaidKey, and most cases here
 * set these two records against each other. Load must come before Checks, and a reload needs the
 * old scene's state to be in the store or in the wallet assets.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/data_variables.h"
#include "game/achievements.h"
#include "game/economy.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

// Two achievements whose conditions the test sets, over a wallet of crystals that is saved
// and loaded as the game's is.
class AchievementRewardTest : public testing::EngineTest {
 protected:
  AchievementRewardTest()
      : money(engine.assets().Create<FloatData>("money")),
        uncollected(engine.assets().Create<FloatData>("uncollectedMoney")),
        crystalls(engine.assets().Create<IntData>("crystalls")) {
    // With both switches on, the count is kept in the store under "crystalls", which lets a test
    // preset the balance there.
    crystalls._saveActivated = crystalls._loadActivated = true;
  }
  // The scene holds callbacks that use `metA`, `metB` and `announced`, so it has to go while these
  // members still exist.
  ~AchievementRewardTest() override { engine.UnloadScene(); }

  // A gets index 0 and B index 1. Without money the list's wallet pointer stays null, while the
  // rewards are still set.
  Achievements& Load(int rewardA, int rewardB, bool withMoney = true) {
    LoadScene([=, this](Scene& s) {
      GameObject& o = s.CreateObject("Progress");
      Money* m = nullptr;
      if (withMoney) {
        m = &o.AddComponent<Money>();
        m->_money = &money;
        m->_uncollectedMoney = &uncollected;
        m->_crystalls = &crystalls;
      }
      auto& list = o.AddComponent<Achievements>();
      list._money = m;
      // The condition reads the member at the time of the check, so a test can change it after
      // loading.
      list._list.push_back({"A", "First", [this] { return metA; }});
      list._list.back().reward = rewardA;
      list._list.push_back({"B", "Second", [this] { return metB; }});
      list._list.back().reward = rewardB;
      list.onUnlock.Add([this](int i) { announced += std::to_string(i); });
      auto& toast = s.CreateObject("Toast").AddComponent<AchievementToast>();
      toast._achievements = &list;
      toast._caption = &s.CreateObject("Caption").AddComponent<Text>();
    });
    RunFrames(2);
    return *scene().FindObjectOfType<Achievements>();
  }
  int Paid(const char* id) { return engine.prefs().GetInt(Achievements::PaidKey(id)); }
  // Long enough for at least one periodic check to run; the tests depend on that.
  void Checks() { RunSeconds(2); }

  FloatData& money;
  FloatData& uncollected;
  IntData& crystalls;
  bool metA = false;
  bool metB = false;
  std::string announced;
};

TEST_F(AchievementRewardTest, AnEarnedAchievementPaysItsRewardOnceAndOnlyItsOwn) {
  Load(5, 7);
  Checks();
  EXPECT_EQ(crystalls.Count(), 0) << "paid before it was earned";
  EXPECT_EQ(Paid("A"), 0);
  metA = true;
  Checks();
  EXPECT_EQ(crystalls.Count(), 5);
  EXPECT_EQ(Paid("A"), 1);
  EXPECT_EQ(Paid("B"), 0);
  EXPECT_EQ(announced, "0");
  Checks();
  EXPECT_EQ(crystalls.Count(), 5) << "paid again on a later check";
}

TEST_F(AchievementRewardTest, ARestartOrAnEarningAgainPaysNothingMore) {
  Load(5, 7);
  metA = true;
  Checks();
  ASSERT_EQ(crystalls.Count(), 5);
  engine.CommitStores();
  // A new session: the unlock and the payment are both in the store.
  engine.UnloadScene();
  // `metA` is still true, so the condition is met again in the new session and a second payment
  // would show as 10.
  Load(5, 7);
  Checks();
  EXPECT_EQ(crystalls.Count(), 5);
  // The flag lost (say, an edited save) with its payment kept: unlocked again, not paid.
  engine.prefs().DeleteKey(Achievements::Key("A"));
  engine.UnloadScene();
  Load(5, 7);
  Checks();
  EXPECT_EQ(crystalls.Count(), 5);
  // The flag is back because the condition still holds, while the payment record alone kept the
  // count at 5.
  EXPECT_EQ(engine.prefs().GetInt(Achievements::Key("A")), 1);
}

TEST_F(AchievementRewardTest, AnOldSavesEarnedAchievementIsPaidOnceWithoutAnAnnouncement) {
  // Earned before achievements paid anything: the flag without its payment.
  engine.prefs().SetInt(Achievements::Key("B"), 1);
  // `metB` stays false, so the payment rests on the stored flag: 3 crystals plus B's 7 make 10.
  engine.prefs().SetInt("crystalls", 3);
  Load(5, 7);
  Checks();
  EXPECT_EQ(crystalls.Count(), 10);
  EXPECT_EQ(Paid("B"), 1);
  EXPECT_EQ(announced, "");
  engine.UnloadScene();
  Load(5, 7);
  Checks();
  EXPECT_EQ(crystalls.Count(), 10);
}

TEST_F(AchievementRewardTest, WithoutARewardOrAWalletNothingIsPaidOrMarkedPaid) {
  // The first round has a wallet and two zero rewards. The second has no wallet and gives B a
  // reward of 7, so B is the one that shows an unpaid reward staying unmarked.
  for (const bool wallet : {true, false}) {
    SCOPED_TRACE(wallet ? "reward 0" : "no wallet");
    engine.prefs().DeleteAll();
    // The asset outlives the scene, so clearing the store alone would not reset its count between
    // rounds.
    crystalls.SetCount(0);
    metA = metB = false;
    Load(0, wallet ? 0 : 7, wallet);
    metA = metB = true;
    Checks();
    EXPECT_EQ(crystalls.Count(), 0);
    EXPECT_EQ(Paid("A"), 0);
    EXPECT_EQ(Paid("B"), 0);
    EXPECT_EQ(engine.prefs().GetInt(Achievements::Key("A")), 1) << "still unlocked";
    engine.UnloadScene();
  }
  // The content gives it a reward later: what was earned is paid then, once.
  Load(4, 0);
  // A's unlock flag is left from the last round without a payment mark, so its new reward of 4 is
  // now due.
  Checks();
  EXPECT_EQ(crystalls.Count(), 4);
}

TEST_F(AchievementRewardTest, TheBannerSaysWhatAnUnlockPays) {
  Load(5, 0);
  // Both unlock together, yet the banners appear one after the other: "First" now, "Second" after
  // three more seconds.
  metA = metB = true;
  Checks();
  auto* toast = scene().FindObjectOfType<AchievementToast>();
  const Text* caption = scene().Find("Caption")->GetComponent<Text>();
  EXPECT_EQ(toast->Showing(), "First");
  EXPECT_EQ(caption->text, "Achievement unlocked: +5 crystals");
  RunSeconds(3);
  EXPECT_EQ(toast->Showing(), "Second");
  EXPECT_EQ(caption->text, "Achievement unlocked") << "one that pays nothing says nothing of it";
  EXPECT_EQ(announced, "01");
}

}  // namespace
}  // namespace brickfield
