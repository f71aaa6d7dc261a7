/*
 * Checks two components that turn groups of objects on and off: one sets its whole list to the
 * same state, the other keeps a single chosen object on. The tests call them directly and compare
 * each object's own active flag, and they count logged errors to confirm that unsupported or
 * out-of-range requests are refused without changing anything.
 */
#include "framework/switching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

// ---- Object switches and searches

TEST_F(EngineTest, ActivatorSwitchesItsListTogetherAndRefusesSwitch) {
  ActivatorGO* activator = nullptr;
  GameObject *a = nullptr, *b = nullptr;
  LoadScene([&](Scene& s) {
    a = &s.CreateObject("A");
    b = &s.CreateObject("B");
    // The two objects start in different states, so Activate has to set both on and can't pass by
    // merely flipping them.
    b->SetActive(false);
    activator = &s.CreateObject("Activator").AddComponent<ActivatorGO>();
    activator->_objects = {a, b};
  });
  activator->Activate();
  EXPECT_TRUE(a->activeSelf() && b->activeSelf());
  activator->Deactivate();
  EXPECT_FALSE(a->activeSelf() || b->activeSelf());
  activator->Switch();
  EXPECT_FALSE(a->activeSelf() || b->activeSelf());
  EXPECT_EQ(log().ErrorCount(), 1);

  scene().Destroy(*a);
  // Destruction takes effect when a frame runs. From here on a must not be read, so just b is
  // checked.
  RunFrames(1);
  activator->Activate();  // a destroyed entry is passed over
  EXPECT_TRUE(b->activeSelf());
}

TEST_F(EngineTest, SwitcherKeepsOneObjectOn) {
  Switcher* switcher = nullptr;
  std::vector<GameObject*> objects;
  LoadScene([&](Scene& s) {
    switcher = &s.CreateObject("Switcher").AddComponent<Switcher>();
    for (int i = 0; i < 3; ++i) {
      GameObject& o = s.CreateObject(std::string(1, static_cast<char>('A' + i)));
      o.SetActive(false);
      objects.push_back(&o);
      switcher->_objects.emplace_back(&o);
    }
  });
  // Reads the flags afresh on each call, so one comparison covers both the object that is on and
  // those that must be off.
  auto states = [&] {
    return std::vector<bool>{objects[0]->activeSelf(), objects[1]->activeSelf(),
                             objects[2]->activeSelf()};
  };
  // All three were created off, so the first one was turned on by the switcher itself when the
  // scene loaded.
  EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
  switcher->Switch(2);
  EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(switcher->_curIndex, 2);
  // Valid indexes are 0 to 2. One past the end and one below zero each log an error and leave
  // object 2 on and still current.
  switcher->Switch(3);
  switcher->Switch(-1);
  EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(switcher->_curIndex, 2);
  EXPECT_EQ(log().ErrorCount(), 2);
}

}  // namespace
}  // namespace brickfield
