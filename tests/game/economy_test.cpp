/*
 * Exercises Money and MoneyUI against three shared currency variables, the preference store and
 * simulated time. The variables are engine assets wired into the components by pointer, so they
 * outlive a scene and can be observed across a reload. Stored values have to be in prefs before
 * the scene is loaded, because enabling Money loads them. After that a test assigns variables or
 * calls Money, advances time where it matters, and compares the values in memory, the store and
 * Money's save counters. A change of the spendable money also forces a save of the uncollected
 * money, which explains many of the expected counts.
 */
#include "game/economy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

// Keeps references to assets held by the engine, not by the scene, so these members stay valid
// when a test reloads the scene.
class MoneyTest : public testing::EngineTest {
 protected:
  MoneyTest()
      : money(engine.assets().Create<FloatData>("money")),
        uncollected(engine.assets().Create<FloatData>("uncollectedMoney")),
        crystalls(engine.assets().Create<IntData>("crystalls")) {
    money._saveActivated = money._loadActivated = true;
    // Changes on every hit: saved only by Money's forced saves.
    uncollected._loadActivated = true;
    crystalls._saveActivated = crystalls._loadActivated = true;
  }

  Money& LoadMoney(float reloadSave = 20) {
    // reloadSave is captured by value because the builder runs again on a scene reload, when this
    // function has long returned.
    LoadScene([this, reloadSave](Scene& s) {
      Money& m = s.CreateObject("Money").AddComponent<Money>();
      m._money = &money;
      m._uncollectedMoney = &uncollected;
      m._crystalls = &crystalls;
      m._reloadSave = reloadSave;
    });
    // The component belongs to the loaded scene, so a test that reloads has to look it up again
    // instead of keeping this reference.
    return *scene().FindObjectOfType<Money>();
  }
  PrefStore& prefs() { return engine.prefs(); }
  float Now() { return engine.time().time(); }

  FloatData& money;
  FloatData& uncollected;
  IntData& crystalls;
};

TEST_F(MoneyTest, EnablingLoadsTheThreeCurrenciesInOrderWithoutSaving) {
  prefs().SetFloat("money", 100.0f);
  prefs().SetFloat("uncollectedMoney", 12.34f);  // loads are not rounded
  prefs().SetInt("crystalls", 7);
  Money& m = LoadMoney();
  EXPECT_EQ(money.Count(), 100.0f);
  EXPECT_EQ(uncollected.Count(), 12.34f);
  EXPECT_EQ(crystalls.Count(), 7);
  std::vector<std::string> loaded;
  for (const auto& line : log().lines()) loaded.push_back(line.text);
  EXPECT_EQ(loaded, (std::vector<std::string>{"money loaded", "uncollectedMoney loaded",
                                              "crystalls loaded"}));
  // Loading must not count as saving, or the counters in the other tests would start above 0.
  EXPECT_EQ(m._countSaveMoneyEvent, 0);
  EXPECT_EQ(m._countSaveUncollectedMoneyEvent, 0);
  EXPECT_EQ(m._countSaveCrystallsEvent, 0);
}

TEST_F(MoneyTest, CollectingMovesTheUncollectedMoneyAndStoresBoth) {
  prefs().SetFloat("money", 100.0f);
  prefs().SetFloat("uncollectedMoney", 50.5f);
  Money& m = LoadMoney();
  // Reads the store each time the save event fires, so the vector shows what had already been
  // written at that moment, in order.
  std::vector<float> uncollectedStoredAtSave;
  uncollected.onSave.Add(
      [&] { uncollectedStoredAtSave.push_back(prefs().GetFloat("uncollectedMoney")); });

  m.CollectMoney();

  EXPECT_EQ(money.Count(), 150.5f);
  EXPECT_EQ(uncollected.Count(), 0.0f);
  EXPECT_EQ(prefs().GetFloat("money"), 150.5f);
  // The change of the spendable money saves the uncollected money while it still holds
  // 50.5; the 0 is written at once as well, so a restart cannot pay it out twice.
  EXPECT_EQ(uncollectedStoredAtSave, (std::vector<float>{50.5f, 0.0f}));
  EXPECT_EQ(prefs().GetFloat("uncollectedMoney"), 0.0f);
  // The one assignment, 100 + 50.5, saves the money once. The uncollected money is saved twice:
  // forced by that change, then for the 0.
  EXPECT_EQ(m._countSaveMoneyEvent, 1);
  EXPECT_EQ(m._countSaveUncollectedMoneyEvent, 2);
}

// With its own saving switched on, the variable writes the 0 as part of the assignment.
// CollectMoney must then skip its explicit save, which would raise the counter to 3.
TEST_F(MoneyTest, CollectingWithAnUncollectedVariableThatSavesItselfWritesOnce) {
  uncollected._saveActivated = true;
  prefs().SetFloat("uncollectedMoney", 50.5f);
  Money& m = LoadMoney();
  m.CollectMoney();
  EXPECT_EQ(prefs().GetFloat("uncollectedMoney"), 0.0f);
  EXPECT_EQ(m._countSaveUncollectedMoneyEvent, 2);  // the forced save, then its own
}

// The uncollected money is already 0 here, yet its listener still receives one 0: an assignment
// raises onChanged even when the value stays the same.
TEST_F(MoneyTest, CollectingNothingLeavesTheMoneyAndAssignsZeroAgain) {
  prefs().SetFloat("money", 30.0f);
  Money& m = LoadMoney();
  std::vector<float> assigned;
  uncollected.onChanged.Add([&](float v) { assigned.push_back(v); });
  m.CollectMoney();
  EXPECT_EQ(money.Count(), 30.0f);
  EXPECT_EQ(assigned, (std::vector<float>{0.0f}));
}

TEST_F(MoneyTest, UncollectedMoneyIsSavedWhenTheReloadTimePasses) {
  Money& m = LoadMoney(20);
  uncollected.SetCount(7.5f);  // a hit; the variable does not save itself
  // 19.9 seconds stay just short of the 20 second limit; the 0.2 run below carries the clock to
  // about 20.1 and triggers the save.
  RunSeconds(19.9f);
  EXPECT_FALSE(prefs().HasKey("uncollectedMoney"));
  EXPECT_EQ(m._countSaveUncollectedMoneyEvent, 0);

  RunSeconds(0.2f);
  EXPECT_EQ(prefs().GetFloat("uncollectedMoney"), 7.5f);
  EXPECT_EQ(m._countSaveUncollectedMoneyEvent, 1);
  EXPECT_GT(m._lastTime, 20.0f);
  EXPECT_LE(m._lastTime, Now());

  uncollected.SetCount(9.0f);
  // The second period counts from _lastTime, not from a multiple of 20. That save came between
  // 20.0 and about 20.1, so at about 39.9 fewer than 20 seconds have passed, and at about 40.3
  // more than 20 have.
  RunSeconds(19.8f);
  EXPECT_EQ(prefs().GetFloat("uncollectedMoney"), 7.5f);
  RunSeconds(0.4f);
  EXPECT_EQ(prefs().GetFloat("uncollectedMoney"), 9.0f);
  EXPECT_EQ(m._countSaveUncollectedMoneyEvent, 2);
}

TEST_F(MoneyTest, TheTimedSaveComesOnlyOnceTheReloadTimeIsPassed) {
  // Quarter-second frames land exactly on the 20 seconds.
  dt = 0.25f;
  Money& m = LoadMoney(20);
  uncollected.SetCount(7.5f);
  // 80 * 0.25 is 20 with no rounding error, since 0.25 is exact in binary. The comparison in Money
  // is strict: 20 elapsed seconds do not save, and the 81st frame at 20.25 does.
  RunFrames(80);
  ASSERT_EQ(Now(), 20.0f);
  EXPECT_EQ(m._countSaveUncollectedMoneyEvent, 0);
  EXPECT_FALSE(prefs().HasKey("uncollectedMoney"));
  RunFrames(1);
  EXPECT_EQ(m._countSaveUncollectedMoneyEvent, 1);
  EXPECT_EQ(m._lastTime, 20.25f);
  EXPECT_EQ(prefs().GetFloat("uncollectedMoney"), 7.5f);
}

TEST_F(MoneyTest, ChangingTheSpendableMoneySavesAndRestartsTheTimer) {
  prefs().SetFloat("money", 1000.0f);
  Money& m = LoadMoney(20);
  // A purchase every 10 seconds and a hit every second: the timed save never comes.
  for (int purchase = 1; purchase <= 6; ++purchase) {
    // Ten hits of 1 in ten seconds raise the amount in memory, while the store keeps the old
    // amount until the purchase below.
    for (int s = 0; s < 10; ++s) {
      uncollected.SetCount(uncollected.Count() + 1);
      RunSeconds(1);
    }
    m.AddMoney(-10);
    // The purchase sets the timer back to now, so the elapsed time stays near 10 of the 20
    // seconds. Without that restart a timed save would slip in and the counter would run ahead of
    // the purchase number.
    EXPECT_EQ(m._lastTime, Now());
    EXPECT_EQ(prefs().GetFloat("uncollectedMoney"), uncollected.Count());
    EXPECT_EQ(m._countSaveUncollectedMoneyEvent, purchase);
  }
  EXPECT_EQ(money.Count(), 940.0f);
}

TEST_F(MoneyTest, CurrencyOperationsAreUncheckedAssignments) {
  Money& m = LoadMoney();
  m.AddMoney(12.34f);
  // 12.34 becomes 12.3 on assignment, so the next step computes 12.3 - 20 = -7.7. Loading, in
  // contrast, keeps every decimal.
  EXPECT_EQ(money.Count(), 12.3f);  // rounded by the variable
  m.AddMoney(-20);
  EXPECT_EQ(money.Count(), -7.7f);  // nothing stops it below 0
  EXPECT_EQ(prefs().GetFloat("money"), -7.7f);

  m.AddCrystalls(5);
  m.AddCrystalls(-8);
  // 5 - 8 gives -3: the crystals have no lower limit either.
  EXPECT_EQ(crystalls.Count(), -3);
  m.SetCrystalls(40);
  EXPECT_EQ(crystalls.Count(), 40);
  EXPECT_EQ(prefs().GetInt("crystalls"), 40);
  // Three saves for the two additions and the direct assignment; the two money changes are counted
  // separately.
  EXPECT_EQ(m._countSaveCrystallsEvent, 3);
  EXPECT_EQ(m._countSaveMoneyEvent, 2);
  // Only the spendable money forces a save of the uncollected money.
  EXPECT_EQ(m._countSaveUncollectedMoneyEvent, 2);
}

TEST_F(MoneyTest, DisablingAndDestroyingUnsubscribe) {
  Money& m = LoadMoney();
  GameObject& object = m.gameObject();
  object.SetActive(false);
  EXPECT_EQ(money.onChanged.Count(), 0);
  EXPECT_EQ(money.onSave.Count(), 0);
  EXPECT_EQ(uncollected.onSave.Count(), 0);
  EXPECT_EQ(crystalls.onSave.Count(), 0);
  // The variable still works without listeners, but Money neither counts this save nor forces one
  // for the uncollected money.
  money.SetCount(5);
  EXPECT_EQ(m._countSaveMoneyEvent, 0);
  EXPECT_FALSE(prefs().HasKey("uncollectedMoney"));

  // A value different from the 5 just assigned shows that enabling reads the store again and does
  // not keep what is in memory.
  prefs().SetFloat("money", 77.0f);
  object.SetActive(true);  // enabling again loads again
  EXPECT_EQ(money.Count(), 77.0f);
  // Exactly 1 means that enabling again subscribed once and left no second handler behind, which
  // would double the forced saves.
  EXPECT_EQ(money.onChanged.Count(), 1);

  // The variables outlive the scene: after a reload only the new component listens.
  engine.ReloadScene();
  RunFrames(1);
  EXPECT_EQ(money.onChanged.Count(), 1);
  // m belonged to the scene before the reload and must not be used from here on.
  Money& fresh = *scene().FindObjectOfType<Money>();
  money.SetCount(1);
  EXPECT_EQ(fresh._countSaveMoneyEvent, 1);
}

// Adds the panel to the currency fixture. Money and MoneyUI share the same variables and do not
// refer to each other, so a test sees the path from a click through Money and the variables to the
// labels.
class MoneyUITest : public MoneyTest {
 protected:
  // The panel as configuration builds it: labels, the collect button wired to Money.
  void LoadPanel() {
    LoadScene([this](Scene& s) {
      Money& m = s.CreateObject("Money").AddComponent<Money>();
      m._money = &money;
      m._uncollectedMoney = &uncollected;
      m._crystalls = &crystalls;
      GameObject& panel = s.CreateObject("MoneyPanel");
      // This local hides the fixture's member of the same name; the member is set after the load,
      // from the finished scene.
      MoneyUI& ui = panel.AddComponent<MoneyUI>();
      ui._money = &money;
      ui._uncollectedMoney = &uncollected;
      ui._crystalls = &crystalls;
      ui._moneyT = &s.CreateObject("MoneyText", &panel.transform()).AddComponent<Text>();
      ui._crystallsT = &s.CreateObject("CrystallsText", &panel.transform()).AddComponent<Text>();
      GameObject& collect = s.CreateObject("Collect", &panel.transform());
      ui._collectB = &collect.AddComponent<Button>();
      ui._uncollectedMoneyT = &s.CreateObject("Caption", &collect.transform()).AddComponent<Text>();
      // The click goes straight to Money, so the panel learns of a collection through the changed
      // variables alone.
      ui._collectB->onClick.Add<&Money::CollectMoney>(&m);
    });
    ui = scene().FindObjectOfType<MoneyUI>();
  }
  const std::string& MoneyText() { return ui->_moneyT->text; }
  const std::string& Caption() { return ui->_uncollectedMoneyT->text; }
  const std::string& CrystallsText() { return ui->_crystallsT->text; }
  bool CanCollect() { return ui->_collectB->interactable; }

  // Null until LoadPanel() has run; the accessors above dereference it without a check.
  MoneyUI* ui = nullptr;
};

TEST_F(MoneyUITest, FirstFrameShowsTheLoadedValues) {
  prefs().SetFloat("money", 1234567.0f);
  prefs().SetInt("crystalls", 42);
  LoadPanel();
  // 1234567 / 1000000 is 1.234567, shown with three decimals. The spendable money spells the
  // suffix out, while the caption of the button uses a single letter.
  EXPECT_EQ(MoneyText(), "1.235Million");
  EXPECT_EQ(Caption(), "collect \n0");
  EXPECT_EQ(CrystallsText(), "42");
  EXPECT_FALSE(CanCollect());  // nothing to collect, whatever the spendable money
}

TEST_F(MoneyUITest, LabelsAndButtonFollowTheVariables) {
  LoadPanel();
  uncollected.SetCount(2500000.0f);
  EXPECT_EQ(Caption(), "collect \n2.5M");
  EXPECT_TRUE(CanCollect());

  // One click moves the 2.5 million: the money label gains it, the caption falls to 0, and the
  // button locks because nothing is left.
  ui->_collectB->onClick.Invoke();
  EXPECT_EQ(MoneyText(), "2.5Million");
  EXPECT_EQ(Caption(), "collect \n0");
  EXPECT_FALSE(CanCollect());

  uncollected.SetCount(-1.0f);  // only a positive amount can be collected
  EXPECT_FALSE(CanCollect());
  crystalls.SetCount(-3);
  EXPECT_EQ(CrystallsText(), "-3");
}

TEST_F(MoneyUITest, SuffixedAmountsUseTheCurrentCulture) {
  engine.culture() = Culture{.decimalSeparator = ','};
  prefs().SetFloat("money", 12.5f);
  prefs().SetFloat("uncollectedMoney", 1187500.0f);
  LoadPanel();
  EXPECT_EQ(MoneyText(), "12.5");  // up to a million the invariant form
  // 1187500 / 1000000 is 1.1875, rounded to 1.188 and written with the comma of the culture set
  // above.
  EXPECT_EQ(Caption(), "collect \n1,188M");
  money.SetCount(1.5e9f);
  EXPECT_EQ(MoneyText(), "1,5Billion");
}

TEST_F(MoneyUITest, DisabledPanelStopsFollowing) {
  LoadPanel();
  ui->gameObject().SetActive(false);
  EXPECT_EQ(uncollected.onChanged.Count(), 0);
  EXPECT_EQ(crystalls.onChanged.Count(), 0);
  EXPECT_EQ(money.onChanged.Count(), 1);  // Money's forced save only
  crystalls.SetCount(5);
  // Enabling subscribes again but does not redraw the label: the 5 assigned while hidden never
  // appears, and the 6 is the first value shown.
  ui->gameObject().SetActive(true);
  EXPECT_EQ(CrystallsText(), "0");  // it catches up with the next change
  crystalls.SetCount(6);
  EXPECT_EQ(CrystallsText(), "6");
}

}  // namespace
}  // namespace brickfield
