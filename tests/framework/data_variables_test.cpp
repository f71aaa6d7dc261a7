/*
 * Checks how float, int and bool data variables move values between memory and the engine's
 * preference store, and which events they raise on the way. The fixture creates a variable as an
 * engine asset whose name is also its store key, then sets its switches and start value directly.
 * Tests attach a Recorder or their own listeners before acting and compare the whole sequence of
 * events, since the order of saving and notifying matters. Listeners refer to locals of the test,
 * so a variable must not raise events once those are gone.
 */
#include "framework/data_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

template <class T>
concept CanSaveState = requires(T& t) {
  t.SaveState();
};
static_assert(CanSaveState<FloatData>);
static_assert(!CanSaveState<IntData>, "IntData saves only through assignment");

// Records what a data variable raises, in order.
template <class Var, class V>
struct Recorder {
  // The callbacks capture this, so a recorder must stay at its address while its variable can
  // still raise events; a copy would hear nothing.
  explicit Recorder(Var& var) {
    var.onChanged.Add([this](V v) {
      events.push_back("changed");
      values.push_back(v);
    });
    if constexpr (!std::is_same_v<Var, BoolData>) {
      var.onLoad.Add([this] { events.push_back("load"); });
      var.onSave.Add([this] { events.push_back("save"); });
    }
  }
  std::vector<std::string> events;
  std::vector<V> values;
};

class DataVariablesTest : public testing::EngineTest {
 protected:
  PrefStore& prefs() { return engine.prefs(); }
  FloatData& MakeFloat(std::string name, bool save = true, bool load = true) {
    auto& v = engine.assets().Create<FloatData>(std::move(name));
    v._saveActivated = save;
    v._loadActivated = load;
    v._startCount = 5.5f;
    return v;
  }
  IntData& MakeInt(std::string name, bool save = true, bool load = true) {
    auto& v = engine.assets().Create<IntData>(std::move(name));
    v._saveActivated = save;
    v._loadActivated = load;
    v._startCount = 7;
    return v;
  }
};

using Events = std::vector<std::string>;

TEST_F(DataVariablesTest, FloatAssignmentRoundsToOneDecimalTiesToEven) {
  struct Case {
    float assigned, stored;
  };
  // The exact value of the float decides, and true ties go to the even digit: 2.25 is a tie and
  // gives 2.2, 0.75 gives 0.8. 1.15f is really about 1.14999998, so it gives 1.1; multiplying by
  // ten in float precision would make it 11.5 and then 1.2. The last two rows must come back
  // unchanged, and -3e20 would not survive a trip through a 64-bit integer.
  const Case cases[] = {
      {2.25f, 2.2f}, {0.25f, 0.2f}, {0.75f, 0.8f}, {-2.25f, -2.2f}, {2.35f, 2.3f},
      {1.15f, 1.1f}, {0.05f, 0.1f}, {0.04f, 0.0f}, {1e16f, 1e16f},  {-3e20f, -3e20f},
  };
  FloatData& money = MakeFloat("money");
  Recorder<FloatData, float> rec(money);
  for (const auto& c : cases) {
    money.SetCount(c.assigned);
    EXPECT_EQ(money.Count(), c.stored) << c.assigned;
    EXPECT_EQ(prefs().GetFloat("money"), c.stored) << c.assigned;
    EXPECT_EQ(rec.values.back(), c.stored) << c.assigned;
  }
}

TEST_F(DataVariablesTest, AssignmentStoresThenSavesThenNotifies) {
  FloatData& money = MakeFloat("money");
  IntData& stage = MakeInt("stage");
  Events order;
  float savedSeenByListener = -1;
  int savedIntSeenByListener = -1;
  // Count() is read while onSave runs, so the text 12.300000 shows that the rounded value was
  // stored before the save event.
  money.onSave.Add([&] { order.push_back("float save " + std::to_string(money.Count())); });
  money.onChanged.Add([&](float) {
    order.push_back("float changed");
    // Reading the store inside the notification shows that the write comes first; the preset -1
    // would remain had the listener not run.
    savedSeenByListener = prefs().GetFloat("money");
  });
  stage.onSave.Add([&] { order.push_back("int save"); });
  stage.onChanged.Add([&](int) {
    order.push_back("int changed");
    savedIntSeenByListener = prefs().GetInt("stage");
  });

  money.SetCount(12.34f);
  stage.SetCount(-3);

  EXPECT_EQ(order, (Events{"float save 12.300000", "float changed", "int save", "int changed"}));
  EXPECT_EQ(savedSeenByListener, 12.3f);
  EXPECT_EQ(savedIntSeenByListener, -3);
}

TEST_F(DataVariablesTest, EqualAssignmentSavesAndNotifiesAgain) {
  FloatData& money = MakeFloat("money");
  IntData& stage = MakeInt("stage");
  Recorder<FloatData, float> f(money);
  Recorder<IntData, int> i(stage);
  money.SetCount(3);
  stage.SetCount(4);
  // Overwrite behind the variables' backs: an equal assignment must write again.
  prefs().SetFloat("money", 99);
  prefs().SetInt("stage", 99);
  money.SetCount(3);
  stage.SetCount(4);
  EXPECT_EQ(f.events, (Events{"save", "changed", "save", "changed"}));
  EXPECT_EQ(i.events, (Events{"save", "changed", "save", "changed"}));
  EXPECT_EQ(prefs().GetFloat("money"), 3.0f);
  EXPECT_EQ(prefs().GetInt("stage"), 4);
}

TEST_F(DataVariablesTest, SavingOffNotifiesWithoutWritingUntilForced) {
  FloatData& money = MakeFloat("money", /*save=*/false);
  IntData& stage = MakeInt("stage", /*save=*/false);
  Recorder<FloatData, float> f(money);
  Recorder<IntData, int> i(stage);
  money.SetCount(1.5f);
  stage.SetCount(2);
  // With saving off, SaveState() neither writes nor raises onSave; the event list stays at the one
  // "changed" from the assignment.
  money.SaveState();
  EXPECT_FALSE(prefs().HasKey("money"));
  EXPECT_FALSE(prefs().HasKey("stage"));
  EXPECT_EQ(f.events, (Events{"changed"}));
  EXPECT_EQ(i.events, (Events{"changed"}));

  money.ForceSaveState();
  stage.ForceSaveState();
  EXPECT_EQ(prefs().GetFloat("money"), 1.5f);
  EXPECT_EQ(prefs().GetInt("stage"), 2);
  EXPECT_EQ(f.events, (Events{"changed", "save"}));
  EXPECT_EQ(i.events, (Events{"changed", "save"}));
}

TEST_F(DataVariablesTest, IntStoresAnyValueAsGiven) {
  IntData& stage = MakeInt("stage");
  // The lowest int is spelled as a difference because 2147483648 does not fit an int, and the
  // minus sign is applied after the literal gets its type.
  for (int v : {0, -1, 2147483647, -2147483647 - 1}) {
    stage.SetCount(v);
    EXPECT_EQ(stage.Count(), v);
    EXPECT_EQ(prefs().GetInt("stage"), v);
  }
}

TEST_F(DataVariablesTest, LoadDataTakesSavedOrStartValue) {
  struct Case {
    const char* what;
    bool loadOn;
    bool saved;
    float floatAfter;
    int intAfter;
    Events events;
    bool logged;
  };
  // With loading off, a saved key is ignored and the start value is taken silently. With loading
  // on, a missing key gives the start value and onLoad alone; a present key gives onChanged, then
  // onLoad, and a log line.
  const Case cases[] = {
      {"loading off, key present", false, true, 5.5f, 7, {}, false},
      {"loading off, no key", false, false, 5.5f, 7, {}, false},
      {"loading on, no key", true, false, 5.5f, 7, {"load"}, false},
      {"loading on, key present", true, true, 1.23f, 42, {"changed", "load"}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh keys per case. append(), as GCC 12 warns falsely (-Wrestrict) on "f" + string.
    const std::string fname = std::string("f").append(std::to_string(n));
    const std::string iname = std::string("i").append(std::to_string(n++));
    if (c.saved) {
      prefs().SetFloat(fname, 1.23f);  // not a one-decimal value: loads are not rounded
      prefs().SetInt(iname, 42);
    }
    FloatData& f = MakeFloat(fname, true, c.loadOn);
    IntData& i = MakeInt(iname, true, c.loadOn);
    // 100 is neither the saved nor the start value, so each row proves that LoadData() assigned
    // something, even with loading off.
    f._count = 100;
    i._count = 100;
    Recorder<FloatData, float> fr(f);
    Recorder<IntData, int> ir(i);
    log().Clear();

    f.LoadData();
    i.LoadData();

    EXPECT_EQ(f.Count(), c.floatAfter);
    EXPECT_EQ(i.Count(), c.intAfter);
    EXPECT_EQ(fr.events, c.events);
    EXPECT_EQ(ir.events, c.events);
    EXPECT_EQ(log().Contains(fname + " loaded"), c.logged);
    EXPECT_EQ(log().Contains(iname + " loaded"), c.logged);
    if (c.logged) {
      EXPECT_EQ(fr.values, std::vector<float>{1.23f});
      EXPECT_EQ(log().lines().front().level, Log::Level::Info);
      EXPECT_EQ(log().lines().front().text, fname + " loaded");
    }
    EXPECT_EQ(log().ErrorCount(), 0);
  }
}

TEST_F(DataVariablesTest, ForceLoadIgnoresTheSwitchAndOnlyIntRaisesOnLoad) {
  prefs().SetFloat("money", 2.5f);
  prefs().SetInt("stage", 9);
  FloatData& money = MakeFloat("money", true, /*load=*/false);
  IntData& stage = MakeInt("stage", true, /*load=*/false);
  // No key exists for these two, so a forced load falls back to 5.5 and 7 without onChanged. The
  // int still raises onLoad, the float stays silent.
  FloatData& fresh = MakeFloat("fresh", true, false);
  IntData& freshInt = MakeInt("freshInt", true, false);
  Recorder<FloatData, float> m(money);
  Recorder<IntData, int> s(stage);
  Recorder<FloatData, float> ff(fresh);
  Recorder<IntData, int> fi(freshInt);

  money.ForceLoadData();
  stage.ForceLoadData();
  fresh.ForceLoadData();
  freshInt.ForceLoadData();

  EXPECT_EQ(money.Count(), 2.5f);
  EXPECT_EQ(stage.Count(), 9);
  EXPECT_EQ(m.events, (Events{"changed"}));
  EXPECT_EQ(s.events, (Events{"changed", "load"}));
  EXPECT_EQ(fresh.Count(), 5.5f);
  EXPECT_EQ(freshInt.Count(), 7);
  EXPECT_EQ(ff.events, Events{});
  EXPECT_EQ(fi.events, (Events{"load"}));
}

TEST_F(DataVariablesTest, BoolLoadsAnyNonZeroAsTrue) {
  struct Case {
    const char* name;
    bool hasKey;
    int stored;
    bool startValue;
    bool expected;
    bool notified;
  };
  // A stored int counts as true unless it is 0, so 2 and -1 both load as true. In the "zero" row
  // the start value is true, hence false can come from the key alone. Without a key the start
  // value is taken with no onChanged and no log line.
  const Case cases[] = {
      {"two", true, 2, false, true, true},      {"one", true, 1, false, true, true},
      {"minus", true, -1, false, true, true},   {"zero", true, 0, true, false, true},
      {"absentT", false, 0, true, true, false}, {"absentF", false, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hasKey) prefs().SetInt(c.name, c.stored);
    auto& flag = engine.assets().Create<BoolData>(c.name);
    flag._startValue = c.startValue;
    // Starts from the opposite of the expected result, so a load that did nothing would fail.
    flag._value = !c.expected;
    Recorder<BoolData, bool> r(flag);
    log().Clear();
    flag.LoadData();
    EXPECT_EQ(flag.Value(), c.expected);
    EXPECT_EQ(r.values, c.notified ? std::vector<bool>{c.expected} : std::vector<bool>{});
    EXPECT_EQ(log().Contains(std::string(c.name) + " loaded"), c.notified);
  }
}

TEST_F(DataVariablesTest, BoolAssignmentAlwaysWritesItsKey) {
  auto& flag = engine.assets().Create<BoolData>("firstPrestige");
  Recorder<BoolData, bool> r(flag);
  bool storedSeenByListener = true;
  flag.onChanged.Add([&](bool) { storedSeenByListener = prefs().GetInt("firstPrestige") != 0; });

  flag.SetValue(false);  // already false
  EXPECT_TRUE(prefs().HasKey("firstPrestige"));
  EXPECT_EQ(prefs().GetInt("firstPrestige"), 0);
  EXPECT_FALSE(storedSeenByListener);

  flag.SetValue(true);
  EXPECT_EQ(prefs().GetInt("firstPrestige"), 1);
  EXPECT_TRUE(storedSeenByListener);
  EXPECT_EQ(r.values, (std::vector<bool>{false, true}));
}

TEST_F(DataVariablesTest, ListenerThatAssignsAgainReentersBeforeTheOuterAssignmentReturns) {
  FloatData& money = MakeFloat("money");
  // Registered before the recorder, so it runs first. On -4 it assigns 0, and that nested call
  // passes 0, which fails the test v < 0 and ends the recursion.
  money.onChanged.Add([&](float v) {
    if (v < 0) money.SetCount(0);
  });
  Recorder<FloatData, float> r(money);
  money.SetCount(-4);
  // The outer call stores and saves before it notifies and touches neither afterwards, so the
  // inner 0 survives.
  EXPECT_EQ(money.Count(), 0.0f);
  EXPECT_EQ(prefs().GetFloat("money"), 0.0f);
  // The inner assignment runs to its end inside the outer one's notification, so a later
  // listener hears 0 first and then the outer -4.
  EXPECT_EQ(r.events, (Events{"save", "save", "changed", "changed"}));
  EXPECT_EQ(r.values, (std::vector<float>{0.0f, -4.0f}));
}

}  // namespace
}  // namespace brickfield
