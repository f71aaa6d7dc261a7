/*
 * Checks when a component's delayed calls and routines run, and what stops them, by stepping the
 * engine's clock by hand. Every test loads a scene with one Timed component, starts calls or
 * routines on it, and counts what ran. The callbacks reach the test's local counters by reference
 * or pointer, so those locals have to outlive the frames that are run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

class Timed : public Component {
 public:
  std::vector<float> fired;
  void Schedule(float seconds) {
    // Stores the game time at the moment of firing, so a test can tell when the call came and not
    // just that it did.
    Invoke("Fire", seconds, [this] { fired.push_back(scene().time().time()); });
  }
};

class SchedulingTest : public EngineTest {
 protected:
  // The reference is good until the object is destroyed or another scene is loaded. Both lookups
  // are dereferenced unchecked, which relies on the builder having just made an active "T" with a
  // Timed.
  Timed& MakeTimed() {
    LoadScene([](Scene& s) { s.CreateObject("T").AddComponent<Timed>(); });
    return *scene().Find("T")->GetComponent<Timed>();
  }
};

TEST_F(SchedulingTest, DelayedCallFiresOnTheGameClock) {
  Timed& t = MakeTimed();
  t.Schedule(0.5f);
  EXPECT_TRUE(t.IsInvoking("Fire"));
  RunSeconds(0.45f);
  EXPECT_TRUE(t.fired.empty());
  RunSeconds(0.1f);
  ASSERT_EQ(t.fired.size(), 1u);
  EXPECT_GE(t.fired[0], 0.5f);
  EXPECT_FALSE(t.IsInvoking("Fire"));
}

TEST_F(SchedulingTest, TimeScaleSlowsDelayedCalls) {
  Timed& t = MakeTimed();
  engine.time().SetTimeScale(0.5f);
  t.Schedule(0.5f);
  // At scale 0.5 this is 0.45 s of game time, short of the 0.5 s delay. The next 0.2 s bring it to
  // 0.55 s.
  RunSeconds(0.9f);
  EXPECT_TRUE(t.fired.empty());
  RunSeconds(0.2f);
  EXPECT_EQ(t.fired.size(), 1u);
}

TEST_F(SchedulingTest, CancelByNameAndAll) {
  Timed& t = MakeTimed();
  int other = 0;
  t.Schedule(0.1f);
  t.Invoke("Other", 0.1f, [&] { ++other; });
  t.CancelInvoke("Fire");
  RunSeconds(0.2f);
  EXPECT_TRUE(t.fired.empty());
  EXPECT_EQ(other, 1);
  t.Schedule(0.1f);
  t.Invoke("Other", 0.1f, [&] { ++other; });
  // Without a name it drops both pending calls, so other keeps the 1 from the first round.
  t.CancelInvoke();
  RunSeconds(0.2f);
  EXPECT_TRUE(t.fired.empty());
  EXPECT_EQ(other, 1);
}

TEST_F(SchedulingTest, StillFiresWhileDisabledButNotAfterDestroy) {
  Timed& t = MakeTimed();
  t.Schedule(0.1f);
  t.SetEnabled(false);
  RunSeconds(0.2f);
  EXPECT_EQ(t.fired.size(), 1u);

  int calls = 0;
  t.Invoke("Late", 0.1f, [&] { ++calls; });
  scene().Destroy(t.gameObject());
  RunSeconds(0.3f);
  EXPECT_EQ(calls, 0);
}

TEST_F(SchedulingTest, RepeatingCallKeepsItsRate) {
  Timed& t = MakeTimed();
  int calls = 0;
  t.InvokeRepeating("Tick", 0.5f, 1.0f, [&] { ++calls; });
  RunSeconds(3.6f);  // 0.5, 1.5, 2.5, 3.5
  EXPECT_EQ(calls, 4);
}

TEST_F(SchedulingTest, DelayedCallMayRescheduleItself) {
  Timed& t = MakeTimed();
  int calls = 0;
  // Captured by reference so that it can pass itself on; it must stay in scope while a call is
  // pending.
  std::function<void()> step = [&] {
    ++calls;
    t.Invoke("Step", 0.25f, step);
  };
  t.Invoke("Step", 0.25f, step);
  // Due at about 0.25, 0.5, 0.75 and 1.0 s; the extra 0.01 s leaves room for the fourth.
  RunSeconds(1.01f);
  EXPECT_EQ(calls, 4);
}

// Counts before it waits, so the start gives 1 and each frame adds one. It never ends by itself.
Routine CountFrames(int* frames) {
  for (;;) {
    ++*frames;
    co_await NextFrame{};
  }
}

Routine Sequence(std::vector<std::string>* out, const Time* time) {
  out->push_back("begin");
  co_await WaitSeconds{1.0f};
  // Tenths of a second, cut down to a whole number: any time from 1.0 to just under 1.1 gives
  // "10".
  out->push_back("after 1 s at " + std::to_string(static_cast<int>(time->time() * 10)));
  co_await NextFrame{};
  out->push_back("end");
}

TEST_F(SchedulingTest, RoutineRunsAtOnceThenFrameByFrame) {
  Timed& t = MakeTimed();
  int frames = 0;
  t.StartRoutine(CountFrames(&frames));
  EXPECT_EQ(frames, 1);
  RunFrames(3);
  EXPECT_EQ(frames, 4);
}

TEST_F(SchedulingTest, RoutineWaitsSecondsOfGameTime) {
  Timed& t = MakeTimed();
  std::vector<std::string> out;
  t.StartRoutine(Sequence(&out, &engine.time()));
  EXPECT_EQ(out, (std::vector<std::string>{"begin"}));
  RunSeconds(0.9f);
  EXPECT_EQ(out.size(), 1u);
  while (out.size() < 2 && engine.time().time() < 2.0f) RunFrames(1);
  // The 2 s limit in the loop makes a routine that never resumes fail here instead of looping
  // forever.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], "after 1 s at 10");
  RunFrames(1);
  EXPECT_EQ(out.back(), "end");
}

TEST_F(SchedulingTest, RoutinesStopOnDeactivationNotOnDisable) {
  Timed& t = MakeTimed();
  int frames = 0;
  t.StartRoutine(CountFrames(&frames));
  t.SetEnabled(false);
  RunFrames(2);
  EXPECT_EQ(frames, 3);
  t.gameObject().SetActive(false);
  RunFrames(2);
  t.gameObject().SetActive(true);
  RunFrames(2);
  // One at the start and two while disabled make 3. Reactivating the object does not bring the
  // stopped routine back.
  EXPECT_EQ(frames, 3);
}

TEST_F(SchedulingTest, StopRoutineAndStopFromInside) {
  Timed& t = MakeTimed();
  int frames = 0;
  RoutineHandle h = t.StartRoutine(CountFrames(&frames));
  t.StopRoutine(h);
  RunFrames(2);
  EXPECT_EQ(frames, 1);

  int steps = 0;
  // Takes its data as parameters, which are copied into the coroutine's own frame; captures would
  // live in the lambda object instead. After the stop at 2 the body still runs on to co_await, but
  // is not resumed.
  auto selfStop = [](Timed* owner, int* n) -> Routine {
    for (;;) {
      ++*n;
      if (*n == 2) owner->StopAllRoutines();
      co_await NextFrame{};
    }
  };
  t.StartRoutine(selfStop(&t, &steps));
  RunFrames(4);
  EXPECT_EQ(steps, 2);
}

TEST_F(SchedulingTest, RoutineOnAnInactiveObjectIsRefused) {
  Timed& t = MakeTimed();
  t.gameObject().SetActive(false);
  int frames = 0;
  EXPECT_FALSE(t.StartRoutine(CountFrames(&frames)));
  // The routine object was created, yet its body has not begun: it is StartRoutine that runs the
  // first part.
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(log().ErrorCount(), 1);
}

}  // namespace
}  // namespace brickfield
