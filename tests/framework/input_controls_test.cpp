/*
 * Feeds scripted touches, mouse moves and keys to the engine and checks how the drag control, the
 * hold button, the slider and the key listener respond frame by frame. Input is set between frames
 * and the next RunFrames call lets the components act on it, so the order of input calls and
 * frames is part of each scenario. The interface scenes put their control at the bottom left of a
 * canvas, so a point such as (50, 50) hits it while (300, 300) can reach the world. Event handlers
 * append to vectors, which lets the tests check the order and number of events as well as their
 * values.
 */
#include "framework/input_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;
using Events = std::vector<std::string>;

/// A rectangle under `parent`, given by its bottom left corner and size in canvas pixels.
RectTransform& Box(Scene& s, const std::string& name, Transform& parent, Rect r) {
  // With both anchors and the pivot at zero, the anchored position runs from the parent's bottom
  // left corner to the box's own, and sizeDelta is the plain size. Other anchors would make the
  // same numbers mean a different rectangle.
  GameObject& o = s.CreateObject(name, &parent);
  auto& rt = o.AddComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = {0, 0};
  rt.pivot = {0, 0};
  rt.anchoredPosition = {r.x, r.y};
  rt.sizeDelta = {r.width, r.height};
  return rt;
}

/// An event system and a full-screen canvas, as every interface scene has.
Transform& InterfaceRoot(Scene& s) {
  s.CreateObject("EventSystem").AddComponent<EventSystem>();
  GameObject& canvas = s.CreateObject("Canvas");
  canvas.AddComponent<RectTransform>();
  canvas.AddComponent<Canvas>();
  return canvas.transform();
}

// The button covers (0, 0)..(100, 100); presses elsewhere reach the world.
class TouchControlTest : public EngineTest {
 protected:
  // The rig starts away from the origin, so code that overwrote its position instead of adding to
  // it would be noticed.
  void SetUp() override {
    LoadScene([this](Scene& s) {
      Transform& canvas = InterfaceRoot(s);
      RectTransform& b = Box(s, "Button", canvas, {0, 0, 100, 100});
      b.gameObject().AddComponent<Image>();
      b.gameObject().AddComponent<Button>();
      GameObject& rig = s.CreateObject("Rig");
      rig.transform().SetPosition({1, 2, -10});
      control = &rig.AddComponent<TouchControl>();
      control->_active = true;
      control->_canMove = true;
      control->_scaleScrollMobile = 0.02f;
    });
  }
  glm::vec3 RigPos() { return control->transform().position(); }

  TouchControl* control = nullptr;
};

// The rig follows the finger with the sign of the scale: 10 pixels * 0.02 = 0.2 to the right, and
// -0.02 turns the same drag to the left. The z coordinate must stay untouched.
TEST_F(TouchControlTest, AFingerDragMovesTheObjectByThePixelsTimesTheScale) {
  struct Case {
    float scale;
    glm::vec2 move;
    glm::vec3 delta;
  };
  const std::vector<Case> cases = {
      {0.02f, {10, 0}, {0.2f, 0, 0}},
      {-0.02f, {10, 0}, {-0.2f, 0, 0}},
      {0.02f, {0, -5}, {0, -0.1f, 0}},
      {0.5f, {3, 4}, {1.5f, 2, 0}},
  };
  for (const Case& c : cases) {
    control->_scaleScrollMobile = c.scale;
    // The rig is not put back between cases, so the movement is measured from wherever the last
    // case left it.
    const glm::vec3 start = RigPos();
    engine.input().TouchBegin(0, {300, 300});
    RunFrames(1);
    EXPECT_EQ(RigPos(), start) << "the press itself does not move it";
    EXPECT_TRUE(control->_isScrolling);
    engine.input().TouchMove(0, glm::vec2(300, 300) + c.move);
    RunFrames(1);
    const glm::vec3 moved = RigPos() - start;
    EXPECT_NEAR(moved.x, c.delta.x, 1e-5f) << c.scale;
    EXPECT_NEAR(moved.y, c.delta.y, 1e-5f) << c.scale;
    EXPECT_EQ(moved.z, 0);
    // The movement must come from the change since the previous frame. Measured from the press
    // point, a still finger would push the rig again in each frame.
    RunFrames(1);  // a finger held still moves nothing
    EXPECT_EQ(RigPos() - start, moved);
    engine.input().TouchEnd(0, glm::vec2(300, 300) + c.move);
    RunFrames(1);
    EXPECT_FALSE(control->_isScrolling);
    // The stored position has to be cleared on release, or the next press could be measured
    // against the old one.
    EXPECT_EQ(control->_lastPos, glm::vec3(0.0f));
  }
}

// Where the press begins decides its whole life. The finger leaves the 100-pixel button at once,
// yet the flag holds the drag off until the touch ends.
TEST_F(TouchControlTest, APressThatBeginsOnAControlNeverDragsAndItsEndOnlyClearsTheFlag) {
  const glm::vec3 start = RigPos();
  engine.input().TouchBegin(0, {50, 50});
  RunFrames(1);
  EXPECT_TRUE(control->_clickOnGUI);
  EXPECT_FALSE(control->_isScrolling);
  // Two moves are needed: a control that wrongly took the first one as the start of a drag would
  // not move the rig until the second.
  engine.input().TouchMove(0, {250, 50});
  RunFrames(1);
  engine.input().TouchMove(0, {450, 80});
  RunFrames(1);
  EXPECT_EQ(RigPos(), start);
  engine.input().TouchEnd(0, {450, 80});
  RunFrames(1);
  EXPECT_FALSE(control->_clickOnGUI);
  EXPECT_EQ(RigPos(), start);

  // The next press in the world drags again.
  engine.input().TouchBegin(0, {300, 300});
  RunFrames(1);
  engine.input().TouchMove(0, {310, 300});
  RunFrames(1);
  EXPECT_NEAR(RigPos().x, start.x + 0.2f, 1e-5f);
}

TEST_F(TouchControlTest, TwoFingersFreezeTheObject) {
  const glm::vec3 start = RigPos();
  engine.input().TouchBegin(0, {300, 300});
  RunFrames(1);
  engine.input().TouchMove(0, {310, 300});
  RunFrames(1);
  EXPECT_NE(control->_targetPos, glm::vec3(0.0f));
  // The second finger lands in the same frame in which the first jumps 90 pixels, so that jump
  // must already be ignored.
  engine.input().TouchBegin(1, {600, 600});
  engine.input().TouchMove(0, {400, 300});
  RunFrames(1);
  engine.input().TouchMove(0, {500, 350});
  engine.input().TouchMove(1, {650, 600});
  RunFrames(1);
  // Just the 10 pixels dragged with one finger count, 10 * 0.02 = 0.2. The pending offset in
  // _targetPos must be cleared too, not merely left unapplied.
  EXPECT_NEAR(RigPos().x, start.x + 0.2f, 1e-5f);
  EXPECT_EQ(control->_targetPos, glm::vec3(0.0f));
}

// A cancelled touch never reports a normal end, so the drag state has to be cleared on this phase
// as well.
TEST_F(TouchControlTest, ACancelledTouchEndsTheDrag) {
  engine.input().TouchBegin(0, {300, 300});
  RunFrames(1);
  engine.input().TouchMove(0, {310, 300});
  RunFrames(1);
  ASSERT_TRUE(control->_isScrolling);
  // Input has no call to cancel a touch; the phase is set as a front end would report it.
  const_cast<Touch&>(engine.input().GetTouch(0)).phase = TouchPhase::Canceled;
  RunFrames(1);
  EXPECT_FALSE(control->_isScrolling);

  // A press on the button afterwards must not jump the rig by the old position.
  const glm::vec3 before = RigPos();
  engine.input().TouchBegin(0, {50, 50});
  RunFrames(1);
  engine.input().TouchMove(0, {90, 50});
  RunFrames(1);
  EXPECT_EQ(RigPos(), before);
}

// The rig has no parent, so its world position equals the local one being clamped. It starts at x
// = 1, and 20 * 0.02 would take it to 1.4, which the limit cuts to 1.1; y goes freely from 2 to 2
// + 10 * 0.02 = 2.2.
TEST_F(TouchControlTest, TheLimitAreaClampsTheLocalPositionAndInactiveControlsDoNothing) {
  auto& limit = engine.assets().Create<LimitPosition>("Limit");
  limit.limitX = true;
  limit.minX = -5;
  limit.maxX = 1.1f;
  control->_limitCamera = true;
  control->_limitPosition = &limit;
  engine.input().TouchBegin(0, {300, 300});
  RunFrames(1);
  engine.input().TouchMove(0, {320, 310});
  RunFrames(1);
  EXPECT_NEAR(RigPos().x, 1.1f, 1e-5f);
  EXPECT_NEAR(RigPos().y, 2.2f, 1e-5f);  // y is not limited

  // The finger is still down here, so a drag in progress has to stop as well.
  control->Deactivate();
  const glm::vec3 frozen = RigPos();
  engine.input().TouchMove(0, {200, 200});
  RunFrames(1);
  EXPECT_EQ(RigPos(), frozen);

  // Set by hand so that the reset made by Activate can be seen.
  control->_clickOnGUI = true;
  control->Activate();
  EXPECT_TRUE(control->_active);
  EXPECT_FALSE(control->_clickOnGUI);
  EXPECT_FALSE(control->_isScrolling);
  EXPECT_EQ(control->_lastPos, glm::vec3(0.0f));
}

TEST_F(TouchControlTest, TheMouseFormMovesTheLocalPositionWithItsOwnScale) {
  control->_canMove = false;
  control->_scaleScroll = 0.1f;
  const glm::vec3 start = RigPos();
  // The mouse form is not driven by the component's own update in this test: MoveControl is called
  // by hand, ahead of the engine frame, so that it reads the input set just before.
  auto frame = [&] {
    control->MoveControl();
    RunFrames(1);
  };
  engine.input().SetMousePosition({300, 300});
  engine.input().PressMouse(0);
  frame();
  engine.input().SetMousePosition({320, 290});
  frame();
  // The mouse has its own scale: (20, -10) pixels * 0.1 = (2, -1). The touch scale of 0.02 from
  // SetUp plays no part.
  EXPECT_NEAR(RigPos().x, start.x + 2, 1e-5f);
  EXPECT_NEAR(RigPos().y, start.y - 1, 1e-5f);
  engine.input().ReleaseMouse(0);
  frame();
  engine.input().SetMousePosition({50, 50});  // over the button
  engine.input().PressMouse(0);
  frame();
  EXPECT_TRUE(control->_clickOnGUI);
  engine.input().SetMousePosition({90, 90});
  frame();
  // The 40-pixel drag that began over the button added nothing, so x still holds the result of the
  // first drag.
  EXPECT_NEAR(RigPos().x, start.x + 2, 1e-5f);
}

// The first two queries differ only by one frame: the finger has not moved, but its touch is no
// longer in the Began phase. The last one is new but lies outside the button.
TEST_F(TouchControlTest, PointerOverControlNeedsAFirstTouchThatHasJustBegunOnAControl) {
  EXPECT_FALSE(TouchControl::IsPointerOverControl(scene()));
  engine.input().TouchBegin(0, {50, 50});
  EXPECT_TRUE(TouchControl::IsPointerOverControl(scene()));
  RunFrames(1);
  EXPECT_FALSE(TouchControl::IsPointerOverControl(scene())) << "no longer just begun";
  engine.input().TouchEnd(0, {50, 50});
  RunFrames(1);
  engine.input().TouchBegin(0, {300, 300});
  EXPECT_FALSE(TouchControl::IsPointerOverControl(scene())) << "not over a control";
}

class MyButtonTest : public EngineTest {
 protected:
  void Make(bool interactable) {
    LoadScene([this, interactable](Scene& s) {
      Transform& canvas = InterfaceRoot(s);
      RectTransform& b = Box(s, "Hold", canvas, {0, 0, 100, 100});
      b.gameObject().AddComponent<Image>();
      b.gameObject().AddComponent<Button>().interactable = interactable;
      button = &b.gameObject().AddComponent<MyButton>();
      button->onPressDown.Add([this] { events.push_back("down"); });
      button->onPressUp.Add([this] { events.push_back("up"); });
      button->onPress.Add([this] { events.push_back("press"); });
    });
  }
  // Clears the log first, so the result holds the events of this one frame in the order they were
  // raised.
  Events Frame() {
    events.clear();
    RunFrames(1);
    return events;
  }

  MyButton* button = nullptr;
  Events events;
};

// The repeat already runs in the frame of the press, and ahead of "down". The release frame gives
// "up" without a last "press".
TEST_F(MyButtonTest, HoldingRepeatsEveryFrameUntilTheRelease) {
  Make(true);
  EXPECT_NE(button->_button, nullptr);
  engine.input().SetMousePosition({50, 50});
  engine.input().PressMouse(0);
  EXPECT_EQ(Frame(), (Events{"press", "down"}));
  EXPECT_EQ(Frame(), (Events{"press"}));
  EXPECT_EQ(Frame(), (Events{"press"}));
  engine.input().ReleaseMouse(0);
  EXPECT_EQ(Frame(), (Events{"up"}));
  EXPECT_EQ(Frame(), (Events{}));
}

// The mouse button stays down throughout: moving off the control is what ends the hold, and "up"
// must not come a second time while the pointer stays outside.
TEST_F(MyButtonTest, LeavingTheButtonStopsTheRepeat) {
  Make(true);
  engine.input().SetMousePosition({50, 50});
  engine.input().PressMouse(0);
  Frame();
  engine.input().SetMousePosition({400, 400});
  EXPECT_EQ(Frame(), (Events{"up"}));
  EXPECT_EQ(Frame(), (Events{}));
}

// The interactable flag guards the press alone, so a handler for "up" must cope with a release
// that had no "down" before it.
TEST_F(MyButtonTest, ANonInteractableButtonIgnoresThePressButStillReportsTheRelease) {
  Make(false);
  engine.input().SetMousePosition({50, 50});
  engine.input().PressMouse(0);
  EXPECT_EQ(Frame(), (Events{}));
  EXPECT_EQ(Frame(), (Events{}));
  engine.input().ReleaseMouse(0);
  EXPECT_EQ(Frame(), (Events{"up"}));
}

// The slider's handle runs from local y 0 (value 0) to 100 (value 1); with _scale equal to
// the screen height, one pixel of finger movement is one unit of travel.
class SliderTest : public EngineTest {
 protected:
  void Make(const std::function<void(SliderUI&)>& configure = {}) {
    LoadScene([this, configure](Scene& s) {
      Transform& canvas = InterfaceRoot(s);
      RectTransform& track = Box(s, "Track", canvas, {0, 0, 100, 400});
      track.gameObject().AddComponent<Image>();
      slider = &track.gameObject().AddComponent<SliderUI>();
      RectTransform& handle = Box(s, "Handle", track.transform(), {0, 0, 10, 10});
      slider->_active = true;
      slider->_target = &handle;
      slider->_scale = static_cast<float>(s.input().screen().height());
      slider->_maxDistance = 100;
      slider->onChange.Add([this](float v) { values.push_back(v); });
      // Runs last, so a test can override the defaults set above while the scene is still being
      // built.
      if (configure) configure(*slider);
    });
  }
  float HandleY() { return slider->_target->transform().localPosition().y; }
  // Takes a step relative to the last finger position, which y_ carries from call to call. Press
  // must come first, because a move needs a touch that has begun.
  void Drag(float dy) {
    y_ += dy;
    engine.input().TouchMove(0, {50, y_});
    RunFrames(1);
  }
  void Press() {
    engine.input().TouchBegin(0, {50, y_});
    RunFrames(1);
  }

  SliderUI* slider = nullptr;
  std::vector<float> values;

 private:
  // Together with x = 50 this puts the press inside the track, which is 100 wide and 400 high.
  float y_ = 20;
};

TEST_F(SliderTest, DraggingMovesTheHandleWithinItsTravelAndReportsEveryFrame) {
  Make();
  EXPECT_EQ(slider->_startY, HandleY());
  EXPECT_EQ(slider->_screenHeight, 1280);
  Press();
  EXPECT_TRUE(slider->_pressed);
  struct Step {
    float dy, handle, value;
  };
  // Each step starts from the clamped handle, not from the finger. From 75, +60 stops at 100 and a
  // further +30 is lost; -150 then gives -50, held at 0. Had the surplus of 65 been remembered,
  // that step would have ended at 15. The final +40 likewise starts from 0.
  const std::vector<Step> steps = {
      {25, 25, 0.25f}, {0, 25, 0.25f}, {50, 75, 0.75f}, {60, 100, 1},
      {30, 100, 1},    {-150, 0, 0},   {-20, 0, 0},     {40, 40, 0.4f},
  };
  for (const Step& s : steps) {
    values.clear();
    Drag(s.dy);
    EXPECT_NEAR(HandleY() - slider->_startY, s.handle, 1e-3f) << s.dy;
    EXPECT_NEAR(slider->_curValue, s.value, 1e-5f) << s.dy;
    ASSERT_EQ(values.size(), 1u) << "every frame of the press, changed or not";
    EXPECT_NEAR(values[0], s.value, 1e-5f);
  }
  // The finger was last at y = 55 and lifts at 60. The value checked below is still 0.4, so the
  // frame of the release does not move the handle.
  engine.input().TouchEnd(0, {50, 60});
  RunFrames(1);
  EXPECT_FALSE(slider->_pressed);
  values.clear();
  RunFrames(3);
  EXPECT_TRUE(values.empty());
  EXPECT_NEAR(slider->_curValue, 0.4f, 1e-5f);
  EXPECT_NEAR(HandleY() - slider->_startY, 40, 1e-3f);
}

// With no travel the value would be 0 / 0, which is not a number and would fail the comparison.
// The slider must report a plain 0 and leave the handle in place.
TEST_F(SliderTest, ASliderWithoutTravelReportsZero) {
  Make([](SliderUI& s) { s._maxDistance = 0; });
  Press();
  Drag(30);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), 0);
  EXPECT_EQ(HandleY(), slider->_startY);
}

TEST_F(SliderTest, AnInactiveSliderIgnoresPresses) {
  Make([](SliderUI& s) { s._active = false; });
  Press();
  Drag(30);
  EXPECT_FALSE(slider->_pressed);
  EXPECT_TRUE(values.empty());
}

// The value changes by 0.1 per frame while a key is held. The exact comparisons with 1 and 0 rely
// on clamping, since repeated float steps of 0.1 do not land exactly on the ends.
TEST_F(SliderTest, KeyboardModeStepsTheValueWithinZeroToOneWithoutMovingTheHandle) {
  Make([](SliderUI& s) {
    s._test = true;
    s._speedChange = 0.1f;
    s._keyUp = KeyUp;
    s._keyDown = KeyDown;
  });
  const float handle = HandleY();
  engine.input().PressKey(KeyUp);
  RunFrames(10);
  EXPECT_EQ(slider->_curValue, 1);
  EXPECT_EQ(values.size(), 10u);
  RunFrames(5);
  EXPECT_EQ(values.size(), 10u) << "no event while the value stays at 1";
  engine.input().ReleaseKey(KeyUp);
  engine.input().PressKey(KeyDown);
  // KeyDown stays pressed from here to the end of the test, which is what makes the later check
  // with both keys meaningful.
  RunFrames(3);
  EXPECT_NEAR(slider->_curValue, 0.7f, 1e-5f);
  RunFrames(20);
  EXPECT_EQ(slider->_curValue, 0);
  EXPECT_EQ(values.back(), 0);
  // Up wins when both are held.
  engine.input().PressKey(KeyUp);
  RunFrames(1);
  EXPECT_NEAR(slider->_curValue, 0.1f, 1e-5f);
  EXPECT_EQ(HandleY(), handle);

  // Dragging does nothing in this mode.
  values.clear();
  Press();
  Drag(30);
  // KeyUp is still held, so the two frames run by Press and Drag add 0.1 each and the value
  // reaches 0.3. The 30 pixels of finger travel add nothing.
  EXPECT_NEAR(slider->_curValue, 0.1f + 0.1f * 2, 1e-5f);
  EXPECT_EQ(HandleY(), handle);
}

// Within a frame the edge event comes first, then the state, then the repeat. The state is
// reported even while the key is up, but an inactive component stays silent altogether.
TEST_F(EngineTest, InputKeyReportsTheStateEveryFrameAndTheEdgesOnce) {
  Events events;
  InputKey* key = nullptr;
  LoadScene([&](Scene& s) {
    key = &s.CreateObject("Key").AddComponent<InputKey>();
    key->_key = KeySpace;
    key->onState.Add([&](bool held) { events.push_back(held ? "state on" : "state off"); });
    key->onKey.Add([&] { events.push_back("key"); });
    key->onKeyDown.Add([&] { events.push_back("down"); });
    key->onKeyUp.Add([&] { events.push_back("up"); });
  });
  auto frame = [&] {
    events.clear();
    RunFrames(1);
    return events;
  };
  EXPECT_EQ(frame(), (Events{"state off"}));
  engine.input().PressKey(KeySpace);
  EXPECT_EQ(frame(), (Events{"down", "state on", "key"}));
  EXPECT_EQ(frame(), (Events{"state on", "key"}));
  engine.input().ReleaseKey(KeySpace);
  EXPECT_EQ(frame(), (Events{"up", "state off"}));
  key->_active = false;
  engine.input().PressKey(KeySpace);
  EXPECT_EQ(frame(), (Events{}));
}

}  // namespace
}  // namespace brickfield
