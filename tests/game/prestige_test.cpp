/*
 * Checks how prestige money turns into sparks, how ten unspent sparks allow a reset, and how the
 * reset turns them into a lasting damage factor. The variables are engine assets that outlive the
 * scene, while the panel is built anew by each load. Saved values therefore go into the prefs
 * before LoadRun, and a test then drives the panel by assigning to the money, whose change makes
 * the component act. A reset reloads at the end of the frame, so a frame has to run before the new
 * panel can be examined.
 */
#include "game/prestige.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "game/enhancement.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using ::testing::ElementsAre;

class PrestigeTest : public testing::EngineTest {
 protected:
  PrestigeTest() {
    Assets& assets = engine.assets();
    factor = &assets.Create<FloatData>("factorDamagePrestige");
    // A factor of 1 means no bonus yet; the label shows what lies above 1 as a percentage.
    factor->_count = factor->_startCount = 1;
    money = &assets.Create<FloatData>("moneyPrestige");
    sparks = &assets.Create<IntData>("countSpark");
    allSparks = &assets.Create<IntData>("allCountSpark");
    for (FloatData* d : {factor, money}) d->_saveActivated = d->_loadActivated = true;
    for (IntData* d : {sparks, allSparks}) d->_saveActivated = d->_loadActivated = true;
    firstPrestige = &assets.Create<BoolData>("firstPrestige");
    soulSparks = &assets.Create<Enhancement>("soulSparksBonusIncrease");
  }

  // The run's scene: a Game with one state, and the prestige panel. Registered once, so the
  // reset's reload builds it again from the stores.
  void LoadRun() {
    // The builder runs again on a reload, long after LoadRun has returned, so it captures just the
    // fixture and no locals.
    LoadScene([this](Scene& s) {
      ++builds;
      GameObject& gameObject = s.CreateObject("Game");
      GameState& play = s.CreateObject("Play", &gameObject.transform()).AddComponent<GameState>();
      gameObject.AddComponent<Game>()._startState = &play;

      GameObject& panel = s.CreateObject("PrestigePanel");
      Prestige& p = panel.AddComponent<Prestige>();
      p._factorDamagePrestige = factor;
      p._moneyPrestige = money;
      p._countSpark = sparks;
      p._allCountSpark = allSparks;
      p._multiple1 = multiple1;
      p._soulSparksBonusIncrease = soulSparks;
      p._firstPrestige = firstPrestige;
      p._resetGame = &s.CreateObject("Reset", &panel.transform()).AddComponent<Button>();
      p._uncollectedText = &s.CreateObject("Sparks", &panel.transform()).AddComponent<Text>();
      p._currentBonus = &s.CreateObject("Bonus", &panel.transform()).AddComponent<Text>();
      p._collectedSparks = &s.CreateObject("Cashed", &panel.transform()).AddComponent<Text>();
      p._waitMessageGO = &s.CreateObject("Wait", &panel.transform());
      p._readyMessageGO = &s.CreateObject("Ready", &panel.transform());
      // Attached while the scene is being built, so that the progress reported during creation is
      // caught as well.
      p.onChangePercent.Add([this](float f) { percents.push_back(f); });
    });
  }
  // Looks the component up on each call because a reload destroys the old one; do not keep the
  // reference across a reload.
  Prestige& P() { return *scene().FindObjectOfType<Prestige>(); }
  bool Ready() {
    return P()._readyMessageGO->activeSelf() && !P()._waitMessageGO->activeSelf() &&
           P()._resetGame->interactable;
  }
  // Not simply the negation of Ready: a mixed state, such as both messages showing, fails both
  // checks.
  bool Waiting() {
    return !P()._readyMessageGO->activeSelf() && P()._waitMessageGO->activeSelf() &&
           !P()._resetGame->interactable;
  }
  // Writes the field directly instead of assigning through SetCount, and leaves the count changed
  // afterwards.
  float PriceFor(int sparksGained) {
    allSparks->_count = sparksGained;
    return P().GetPrice();
  }

  FloatData* factor;
  FloatData* money;
  IntData* sparks;
  IntData* allSparks;
  BoolData* firstPrestige;
  Enhancement* soulSparks;
  // The price of the first spark. The builder copies it into the component, so a test that changes
  // it must do so before LoadRun.
  float multiple1 = 986143;
  int builds = 0;
  std::vector<float> percents;
};

// The price is multiple1 x (gained + 1)^4.768, rounded to one decimal. With nothing gained the
// power is 1; with one gained it is about 27.25, which gives 2.687e7. The reference values are
// short decimals, hence the relative tolerance.
TEST_F(PrestigeTest, SparkPriceRisesWithAllSparksEverGained) {
  LoadRun();
  EXPECT_EQ(PriceFor(0), 986143.0f);
  const struct {
    int gained;
    double approx;
  } cases[] = {{1, 2.687e7}, {2, 1.857e8}, {9, 5.78e10}, {10, 9.1e10}};
  for (const auto& c : cases) {
    const float price = PriceFor(c.gained);
    EXPECT_NEAR(price / c.approx, 1.0, 2e-3) << c.gained;
    // Rounded to one decimal: a whole multiple of a tenth as far as the float can tell.
    EXPECT_EQ(price, Round1(price)) << c.gained;
  }
}

// 493071.5 is exactly half of the first price. The four variables each report their load, but
// progress is reported once, and nothing is saved back while loading.
TEST_F(PrestigeTest, CreationLoadsCountsAndReportsProgress) {
  engine.prefs().SetFloat("moneyPrestige", 493071.5f);
  engine.prefs().SetInt("countSpark", 3);
  engine.prefs().SetInt("allCountSpark", 0);
  LoadRun();
  EXPECT_EQ(P()._countLoadEvent, 4);
  EXPECT_EQ(P()._countSaveEvent, 0);
  EXPECT_THAT(percents, ElementsAre(0.5f));
  EXPECT_EQ(P()._curPrice, 986143.0f);
  EXPECT_EQ(P()._uncollectedText->text, "3");
  EXPECT_TRUE(Waiting());
  EXPECT_FALSE(log().ContainsError("price = 0!"));
}

TEST_F(PrestigeTest, TheFirstSparkNeedsMoneyStrictlyAboveThePrice) {
  LoadRun();
  money->SetCount(986143);
  EXPECT_EQ(sparks->Count(), 0);
  EXPECT_EQ(money->Count(), 986143.0f);
  // One above the price buys the spark, and the money goes to 0 rather than keeping the 1 left
  // over.
  money->SetCount(986144);
  EXPECT_EQ(sparks->Count(), 1);
  EXPECT_EQ(allSparks->Count(), 1);
  EXPECT_EQ(money->Count(), 0.0f);
}

TEST_F(PrestigeTest, OneChangeGivesAtMostOneSparkAndDropsTheRest) {
  LoadRun();
  money->SetCount(900000);
  // Forgets the reports from creation and from the first assignment, leaving those of the spark.
  percents.clear();
  money->SetCount(3000000);

  EXPECT_EQ(sparks->Count(), 1);
  EXPECT_EQ(allSparks->Count(), 1);
  EXPECT_EQ(money->Count(), 0.0f);
  EXPECT_EQ(engine.prefs().GetFloat("moneyPrestige"), 0.0f);
  EXPECT_EQ(engine.prefs().GetInt("countSpark"), 1);
  EXPECT_EQ(P()._uncollectedText->text, "1");
  EXPECT_EQ(P()._curPrice, PriceFor(1));
  // The inner change (to 0) and the outer one both report no progress.
  EXPECT_THAT(percents, ElementsAre(0.0f, 0.0f));

  // A quarter of the new, higher price: progress is now measured against the price of the second
  // spark.
  money->SetCount(P()._curPrice / 4);
  EXPECT_NEAR(percents.back(), 0.25f, 1e-6);
  EXPECT_EQ(sparks->Count(), 1);
}

TEST_F(PrestigeTest, ASparkSavesThePrestigeMoneyTwiceOverTheAssignmentsOwnSave) {
  LoadRun();
  int saves = 0;
  money->onSave.Add([&] { ++saves; });
  money->SetCount(900000);
  EXPECT_EQ(saves, 1) << "no spark: only the assignment's own save";
  saves = 0;
  // The counter has been running since creation, so the difference is what matters.
  const int counted = P()._countSaveEvent;
  money->SetCount(986144);
  ASSERT_EQ(sparks->Count(), 1);
  // The assignment saves, then the spark's assignment of 0 and its SaveState once more.
  EXPECT_EQ(saves, 3);
  // Spark counts and the money: each variable's save is seen by the counter.
  EXPECT_EQ(P()._countSaveEvent - counted, 3 + 2);
}

TEST_F(PrestigeTest, TheTenthSparkMakesTheResetPossible) {
  // Nine unspent and nine ever gained: the first count decides about the reset, the second sets
  // the price, about 5.78e10.
  engine.prefs().SetInt("countSpark", 9);
  engine.prefs().SetInt("allCountSpark", 9);
  LoadRun();
  EXPECT_TRUE(Waiting());
  EXPECT_FALSE(P()._canResetGame);

  // Floats of this size are 4096 apart, so adding 1 would be lost and the money would not get
  // above the price.
  money->SetCount(P()._curPrice + 1e6f);
  EXPECT_EQ(sparks->Count(), 10);
  EXPECT_TRUE(Ready());
  EXPECT_TRUE(P()._canResetGame);

  // Once ready, the check is not run again.
  sparks->SetCount(0);
  money->SetCount(P()._curPrice + 1e7f);
  EXPECT_TRUE(Ready());
}

// The count of all sparks ever gained is not saved here, so readiness depends on the unspent ones
// alone.
TEST_F(PrestigeTest, SavedTenSparksAreReadyAtOnce) {
  engine.prefs().SetInt("countSpark", 10);
  LoadRun();
  EXPECT_TRUE(Ready());
}

TEST_F(PrestigeTest, ResetCashesInTheSparksAndTheNextRunStartsFromTheStores) {
  engine.prefs().SetInt("countSpark", 12);
  engine.prefs().SetInt("allCountSpark", 12);
  engine.prefs().SetFloat("moneyPrestige", 5000);
  LoadRun();
  // A handle that can tell later whether the component was destroyed, which a plain reference
  // could not.
  Ref<Prestige> before = &P();
  EXPECT_EQ(P()._collectedSparks->text, "0");
  EXPECT_EQ(P()._currentBonus->text, "0 %");

  P().ResetGame();
  // Each spark adds 0.1: 1 + 12 x 0.1 = 2.2, shown as 120 % after the reload.
  EXPECT_EQ(factor->Count(), 2.2f);
  EXPECT_EQ(engine.prefs().GetFloat("factorDamagePrestige"), 2.2f);
  EXPECT_EQ(sparks->Count(), 0);
  EXPECT_EQ(allSparks->Count(), 12);
  EXPECT_EQ(money->Count(), 0.0f);
  EXPECT_THAT(analytics().events, ElementsAre("first_prestige"));
  EXPECT_EQ(builds, 1);  // the reload waits for the end of the frame

  RunFrames(1);
  EXPECT_EQ(builds, 2);
  EXPECT_FALSE(before.alive());
  EXPECT_EQ(P()._currentBonus->text, "120 %");
  EXPECT_EQ(P()._uncollectedText->text, "0");
  EXPECT_EQ(P()._collectedSparks->text, "12");
  EXPECT_TRUE(Waiting());
  // The next spark is priced for 12 already gained, not as the first one again.
  EXPECT_EQ(P()._curPrice, Round1(986143 * std::pow(13.0f, 4.768f)));
  // Enough for a first spark, but far below the price after twelve, so nothing is gained.
  money->SetCount(986144);
  EXPECT_EQ(sparks->Count(), 0);

  // Later resets report nothing.
  sparks->SetCount(10);
  P().ResetGame();
  RunFrames(1);
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(analytics().Count("first_prestige"), 1);
  EXPECT_EQ(factor->Count(), 3.2f);
  EXPECT_EQ(P()._currentBonus->text, "220 %");
}

// The enhancement raises the gain per spark from 0.1 to 0.15: 1 + 10 x 0.15 = 2.5.
TEST_F(PrestigeTest, TheEnhancementAddsToTheFactorPerSpark) {
  soulSparks->_count = 0.05f;
  engine.prefs().SetInt("countSpark", 10);
  LoadRun();
  P().ResetGame();
  EXPECT_EQ(factor->Count(), 2.5f);
}

TEST_F(PrestigeTest, BonusLabelUsesTheCurrentCulture) {
  engine.culture().decimalSeparator = ',';
  // Assigning 1.125 would round it to 1.1 and the label would have no decimal separator to show,
  // so the value comes in through the prefs.
  engine.prefs().SetFloat("factorDamagePrestige", 1.125f);  // loads are not rounded
  LoadRun();
  EXPECT_EQ(P()._currentBonus->text, "12,5 %");
}

TEST_F(PrestigeTest, AZeroPriceIsReportedAtCreationAndAtEveryChange) {
  multiple1 = 0;
  LoadRun();
  EXPECT_EQ(log().ErrorCount(), 1);
  EXPECT_TRUE(log().ContainsError("price = 0!"));
  log().Clear();
  // A negative amount stays below the zero price, so no spark is gained and no further change of
  // the money adds a second error.
  money->SetCount(-1);
  EXPECT_EQ(log().ErrorCount(), 1);
}

TEST_F(PrestigeTest, APanelSwitchedOffAndOnKeepsGainingSparks) {
  LoadRun();
  GameObject& panel = P().gameObject();
  panel.SetActive(false);
  money->SetCount(2e6f);  // nobody listens while it is off
  EXPECT_EQ(sparks->Count(), 0);
  panel.SetActive(true);
  money->SetCount(3e6f);
  EXPECT_EQ(sparks->Count(), 1);
  money->SetCount(P()._curPrice + 1);
  EXPECT_EQ(sparks->Count(), 2);  // one listener, not two
  EXPECT_EQ(allSparks->Count(), 2);
}

// Without a Game the sparks are still cashed in, 1 + 10 x 0.1 = 2, and one error is logged. The
// component must survive the frame at whose end a reload would have replaced it.
TEST_F(PrestigeTest, ResetWithoutAGameIsReportedAndDoesNotReload) {
  LoadScene([this](Scene& s) {
    Prestige& p = s.CreateObject("Panel").AddComponent<Prestige>();
    p._factorDamagePrestige = factor;
    p._moneyPrestige = money;
    p._countSpark = sparks;
    p._allCountSpark = allSparks;
  });
  sparks->SetCount(10);
  scene().FindObjectOfType<Prestige>()->ResetGame();
  EXPECT_EQ(factor->Count(), 2.0f);
  EXPECT_EQ(ErrorsBesidesUnwired(), 1);
  Ref<Prestige> p = scene().FindObjectOfType<Prestige>();
  RunFrames(1);
  EXPECT_TRUE(p.alive());
}

}  // namespace
}  // namespace brickfield
