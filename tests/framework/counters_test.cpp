#include "framework/counters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::Pointwise;
using Events = std::vector<std::string>;

class CountersTest : public testing::EngineTest {
 protected:
  // Builds one object with a component of type T; `configure` runs before it wakes.
  template <class T, class F>
  T& Make(F configure) {
    T* made = nullptr;
    LoadScene([&](Scene& s) {
      made = &s.CreateObject("Subject").AddComponent<T>();
      configure(*made);
    });
    return *made;
  }
};

TEST_F(CountersTest, CounterStopsAtItsMaximumAndReportsInOrder) {
  Events events;
  Counter& c = Make<Counter>([&](Counter& c) {
    c.onAdd.Add([&] { events.push_back("add"); });
    c.onFull.Add([&] { events.push_back("full"); });
    c.onUpdate.Add([&](int n) { events.push_back("update " + std::to_string(n)); });
  });
  EXPECT_EQ(events, (Events{"update 0"}));

  c.AddCount(4);
  EXPECT_EQ(c._curCount, 4);
  events.clear();
  c.AddCount(3);
  EXPECT_EQ(events, (Events{"add", "full", "update 5"}));
  EXPECT_EQ(c._curCount, 5);
  EXPECT_TRUE(c._full);

  events.clear();
  c.AddCount(1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(c._curCount, 5);

  // Enabling again starts over.
  c.SetEnabled(false);
  c.SetEnabled(true);
  EXPECT_EQ(events, (Events{"update 0"}));
  EXPECT_FALSE(c._full);
  c.AddCount(5);
  EXPECT_TRUE(c._full);
}

TEST_F(CountersTest, AddToCounterFeedsTheActiveCounterOfTheScene) {
  Counter* counter = nullptr;
  AddToCounter* adder = nullptr;
  LoadScene([&](Scene& s) {
    counter = &s.CreateObject("Counter").AddComponent<Counter>();
    adder = &s.CreateObject("Button").AddComponent<AddToCounter>();
    adder->_count = 2;
  });
  adder->AddCount();
  adder->AddCount();
  EXPECT_EQ(counter->_curCount, 4);

  // An inactive counter is not found, so nothing is added.
  counter->gameObject().SetActive(false);
  adder->AddCount();
  EXPECT_EQ(counter->_curCount, 4);
}

TEST_F(CountersTest, PercentReportsOnlyWholeNumberChanges) {
  struct Case {
    const char* what;
    float start;
    float step;
    bool add;
    int calls;
    std::vector<float> values;        // _curValue after each call
    std::vector<std::string> raised;  // "call:value" for each onChange
  };
  const std::vector<Case> cases = {
      {"small steps up", 0, 0.4f, true, 5, {0.4f, 0.8f, 1.2f, 1.6f, 2.0f}, {"3:1", "5:2"}},
      {"capped at 100", 99.5f, 1, true, 2, {100, 100}, {"1:100"}},
      {"down to 0", 2.5f, 1, false, 4, {1.5f, 0.5f, 0, 0}, {"1:1", "2:0"}},
      {"exactly to 0", 1, 1, false, 1, {0}, {"1:0"}},
      {"large step down", 50, 80, false, 1, {0}, {"1:0"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> raised;
    int call = 0;
    Percent& p = Make<Percent>([&](Percent& p) {
      p._speedChange = c.step;
      p.onChange.Add([&](float v) {
        raised.push_back(std::to_string(call) + ":" + std::to_string(static_cast<int>(v)));
      });
    });
    EXPECT_EQ(raised, (std::vector<std::string>{"0:0"})) << c.what;  // enabling resets to 0
    raised.clear();
    p._curValue = c.start;
    std::vector<float> values;
    for (call = 1; call <= c.calls; ++call) {
      c.add ? p.Add() : p.Subtract();
      values.push_back(p._curValue);
    }
    EXPECT_THAT(values, Pointwise(FloatEq(), c.values)) << c.what;
    EXPECT_EQ(raised, c.raised) << c.what;
  }
}

TEST_F(CountersTest, TriggerOnPercentFiresEachLevelOnceThenSwitchesOff) {
  Events events;
  TriggerOnPercent& t = Make<TriggerOnPercent>([&](TriggerOnPercent& t) {
    t._active = true;  // levels left at 0.6 and 0.3
    t.onLow.Add([&] { events.push_back("low"); });
    t.onVeryLow.Add([&] { events.push_back("veryLow"); });
  });
  t.SetPercent(0.7f);
  EXPECT_TRUE(events.empty());
  t.SetPercent(0.5f);
  EXPECT_EQ(events, (Events{"low"}));
  t.SetPercent(0.4f);
  EXPECT_EQ(events, (Events{"low"}));
  t.SetPercent(0.2f);
  EXPECT_EQ(events, (Events{"low", "veryLow"}));
  EXPECT_FALSE(t._active);
  t.SetPercent(0.1f);
  EXPECT_EQ(events.size(), 2u);

  // Re-armed, one very low report raises both, low first.
  events.clear();
  t.Activate();
  t.SetPercent(0.1f);
  EXPECT_EQ(events, (Events{"low", "veryLow"}));

  // While deactivated a low report is ignored; after Activate the next one counts.
  events.clear();
  t.Activate();
  t.Deactivate();
  t.SetPercent(0.5f);
  EXPECT_TRUE(events.empty());
  t.Activate();
  t.SetPercent(0.5f);
  EXPECT_EQ(events, (Events{"low"}));
  EXPECT_TRUE(t._active);  // only one level fired so far
}

class IncreaseFloatTest : public CountersTest {
 protected:
  IncreaseFloat& MakeStepper(float from, float to, float step, float reload) {
    return Make<IncreaseFloat>([&](IncreaseFloat& f) {
      f._startValue = from;
      f._targetValue = to;
      f._speedChangeValue = step;
      f._reloadChange = reload;
      f.onUpdate.Add([this](float v) { updates.push_back(v); });
    });
  }
  // The stepper reports 0 when the scene goes: let it go while `updates` still exists.
  void TearDown() override { engine.UnloadScene(); }
  std::vector<float> updates;
};

TEST_F(IncreaseFloatTest, StepsTowardTheTargetAndMayPassItByLessThanAStep) {
  struct Case {
    float from, to, step;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {0, 1, 0.3f, {0.3f, 0.6f, 0.9f, 1.2f}},
      {1, 0, 0.4f, {0.6f, 0.2f, -0.2f}},
      {2, 2, 1, {}},
  };
  for (const Case& c : cases) {
    engine.UnloadScene();  // the previous case's stepper reports 0 as it is disabled
    updates.clear();
    IncreaseFloat& f = MakeStepper(c.from, c.to, c.step, 0.5f);
    // The first step runs at once when enabled, the next ones every half second.
    if (!c.expected.empty()) {
      EXPECT_THAT(updates, ElementsAre(FloatEq(c.expected[0])));
    }
    RunSeconds(0.25f);
    for (std::size_t i = 1; i < c.expected.size(); ++i) {
      RunSeconds(0.5f);
      EXPECT_EQ(updates.size(), i + 1);
    }
    RunSeconds(2.0f);  // past the target the value stays and nothing is raised
    EXPECT_THAT(updates, Pointwise(FloatEq(), c.expected));
    if (!c.expected.empty()) {
      EXPECT_FLOAT_EQ(f.CurValue(), c.expected.back());
    }
    EXPECT_TRUE(f.IsInvoking("ChangeControl")) << "steps go on while active";
  }
}

TEST_F(IncreaseFloatTest, DeactivateAndDisableResetToZeroAndEndTheChain) {
  IncreaseFloat& f = MakeStepper(0, 10, 1, 0.5f);
  RunSeconds(0.75f);
  EXPECT_THAT(updates, Pointwise(FloatEq(), std::vector<float>{1, 2}));

  f.Deactivate();
  EXPECT_FLOAT_EQ(f.CurValue(), 0);
  EXPECT_FLOAT_EQ(updates.back(), 0);
  RunSeconds(1.0f);
  EXPECT_EQ(updates.size(), 3u);
  EXPECT_FALSE(f.IsInvoking("ChangeControl"));

  f.Activate();  // starts over from the start value
  RunSeconds(0.25f);
  EXPECT_THAT(updates, Pointwise(FloatEq(), std::vector<float>{1, 2, 0, 1}));

  updates.clear();
  f.SetEnabled(false);
  EXPECT_THAT(updates, ElementsAre(FloatEq(0)));
  RunSeconds(1.0f);
  EXPECT_EQ(updates.size(), 1u);
  EXPECT_FALSE(f.IsInvoking("ChangeControl"));
}

TEST_F(IncreaseFloatTest, ReactivatingWhileAStepIsPendingKeepsOneChain) {
  IncreaseFloat& f = MakeStepper(0, 100, 1, 0.5f);
  RunSeconds(0.25f);
  f.Deactivate();
  f.Activate();  // the step pending from the first chain must not run a second one
  updates.clear();
  RunSeconds(2.1f);
  // One step every half second: at 0.5, 1.0, 1.5 and 2.0 s after re-activation.
  EXPECT_THAT(updates, Pointwise(FloatEq(), std::vector<float>{2, 3, 4, 5}));
  EXPECT_FLOAT_EQ(f.CurValue(), 5);
}

}  // namespace
}  // namespace brickfield
