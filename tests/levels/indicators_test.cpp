/*
 * Drives the off-screen target icon, the speed read-out and the frame-rate counter through real
 * engine frames and checks what they write to a transform or a label. Each test builds its scene
 * in a LoadScene callback, keeps pointers to the objects made there, changes an input and runs a
 * frame before reading the output. Inputs and expected values sit in small tables, so a new case
 * is usually one more row.
 */
#include "levels/indicators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "levels/object_helpers.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::At;
using testing::Body;
using testing::EngineTest;

// ---- NavigationIcon

class NavigationIconTest : public EngineTest {
 protected:
  void SetUp() override {
    // The tag is assigned after AddComponent returns and the icon child is created later still,
    // yet both are found by the time LoadScene returns. The component must therefore do its
    // lookups after the callback has filled the scene, not while it is being added.
    LoadScene([this](Scene& s) {
      At(s, "Camera", {0, 0, -10}).AddComponent<Camera>().orthographicSize = 5;
      target = &At(s, "Target", {0, -100, 0});
      target->SetTag("Cargo");
      GameObject& ship = At(s, "Ship", {0, 0, 0});
      nav = &ship.AddComponent<NavigationIcon>();
      nav->_active = true;
      nav->_targetTag = "Cargo";
      nav->_radius = 2;
      GameObject& icon = s.CreateObject("Icon", &ship.transform());
      icon.AddComponent<RectTransform>();
      icon.SetActive(false);
    });
  }
  // Goes through the component's own reference, so it can be used only once the component has
  // found its child.
  GameObject& Icon() { return nav->_icoRT->gameObject(); }

  GameObject* target = nullptr;
  NavigationIcon* nav = nullptr;
};

TEST_F(NavigationIconTest, TakesTheMainCameraTheChildIconAndTheTaggedTarget) {
  EXPECT_NE(nav->_camera.get(), nullptr);
  ASSERT_NE(nav->_icoRT, nullptr);
  EXPECT_EQ(Icon().name(), "Icon");
  EXPECT_EQ(nav->_target.get(), &target->transform());
}

TEST_F(NavigationIconTest, AnOffScreenTargetGetsTheIconOnTheRadiusPointingAtIt) {
  struct Case {
    glm::vec3 target;
    glm::vec2 icon;
    float turn;
  };
  // The ship stands at the origin with a radius of 2, so the icon sits at 2 times the unit
  // direction to the target. For (-100, 100) the direction is (-1, 1) / √2, which gives (-√2, √2)
  // and a turn of 135 degrees.
  const std::vector<Case> cases = {
      {{0, -100, 0}, {0, -2}, -90},  // straight below
      {{100, 0, 0}, {2, 0}, 0},
      {{0, 100, 0}, {0, 2}, 90},
      {{-100, 100, 0}, {-std::sqrt(2.0f), std::sqrt(2.0f)}, 135},
  };
  for (const Case& c : cases) {
    target->transform().SetPosition(c.target);
    RunFrames(1);
    ASSERT_TRUE(Icon().activeSelf());
    EXPECT_TRUE(nav->_visible);
    const glm::vec3 p = Icon().transform().position();
    EXPECT_NEAR(p.x, c.icon.x, 1e-4f) << c.turn;
    EXPECT_NEAR(p.y, c.icon.y, 1e-4f) << c.turn;
    EXPECT_EQ(p.z, 0);
    // Turning the local x axis and taking its angle avoids comparing Euler angles, where -90 and
    // 270 would mean the same turn.
    const glm::vec3 axis = Icon().transform().rotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(glm::degrees(std::atan2(axis.y, axis.x)), c.turn, 1e-2f);
  }
}

TEST_F(NavigationIconTest, TheIconHidesWhileTheTargetIsInViewAndTheRadiusCanFollowTheCamera) {
  RunFrames(1);
  ASSERT_TRUE(Icon().activeSelf());
  target->transform().SetPosition({1, 1, 0});
  RunFrames(1);
  EXPECT_FALSE(Icon().activeSelf());
  EXPECT_FALSE(nav->_visible);

  nav->sizeFromCameraSize = true;
  nav->cameraPowerEffect = 0.5f;
  target->transform().SetPosition({50, 0, 0});
  RunFrames(1);
  EXPECT_TRUE(Icon().activeSelf());
  // The camera's size of 5 is weighted by 0.5 and added to the radius: 2 + 2.5 = 4.5.
  EXPECT_NEAR(Icon().transform().position().x, 2 + 0.5f * 5, 1e-4f);
}

TEST_F(NavigationIconTest, ATargetExactlyOnAnEdgeOfTheViewCountsAsInView) {
  // Orthographic size 5: the top and bottom planes of the view pass through y = +5 and -5.
  struct Case {
    glm::vec3 target;
    bool inView;
  };
  const std::vector<Case> cases = {
      {{0, 5, 0}, true},
      {{0, -5, 0}, true},
      {{0, 5.01f, 0}, false},
      {{0, -5.01f, 0}, false},
  };
  for (const Case& c : cases) {
    // Each row starts from a visible icon. Without this step an icon still hidden from the row
    // before would pass an in-view row by itself.
    target->transform().SetPosition({0, -100, 0});
    RunFrames(1);
    ASSERT_TRUE(Icon().activeSelf());
    target->transform().SetPosition(c.target);
    RunFrames(1);
    EXPECT_EQ(Icon().activeSelf(), !c.inView) << c.target.y;
    EXPECT_EQ(nav->_visible, !c.inView) << c.target.y;
  }
}

// ---- Read-outs

TEST_F(EngineTest, SpeedIndicatorShowsTheWholePartOfSpeedTimesFactor) {
  struct Case {
    glm::vec2 velocity;
    int factor;
    const char* text;
  };
  // The number is cut toward zero, not rounded down: 0.5 × -3 = -1.5 shows as -1. Speed is the
  // length of the velocity, so (3, 4) × 10 gives 50 and a falling body shows no minus sign.
  const std::vector<Case> cases = {
      {{1.234f, 0}, 100, "123"}, {{0, -1.234f}, 100, "123"}, {{3, 4}, 10, "50"},
      {{0, 0}, 100, "0"},        {{0.5f, 0}, -3, "-1"},
  };
  for (const Case& c : cases) {
    Text* label = nullptr;
    Rigidbody2D* body = nullptr;
    LoadScene([&](Scene& s) {
      GameObject& o = s.CreateObject("Ship");
      body = &Body(o);
      label = &s.CreateObject("Label").AddComponent<Text>();
      auto& ind = o.AddComponent<SpeedIndicatorUI>();
      ind._rigidbody2D = body;
      ind._factor = c.factor;
      ind.countText = label;
    });
    body->SetVelocity(c.velocity);
    RunFrames(1);
    EXPECT_EQ(label->text, c.text);
  }
}

class FpsTest : public EngineTest {
 protected:
  void Make(bool accurate) {
    LoadScene([this, accurate](Scene& s) {
      label = &s.CreateObject("Label").AddComponent<Text>();
      fps = &s.CreateObject("Fps").AddComponent<FpsCounter>();
      fps->accurateFps = accurate;
      fps->_fpsText = label;
    });
  }
  // The tests pass binary fractions such as 1/32 and 1/16, which add up without rounding error;
  // that is what allows exact comparison of _timer.
  void Frames(int n, float seconds) {
    for (int i = 0; i < n; ++i) engine.Frame(seconds);
  }

  Text* label = nullptr;
  FpsCounter* fps = nullptr;
};

TEST_F(FpsTest, AccurateModeShowsTheMeanRateSinceTheLastRefresh) {
  Make(true);
  Frames(1, 1.0f / 32);  // the first frame passes the zero timer
  EXPECT_EQ(label->text, "FPS: 32");
  EXPECT_EQ(fps->_timer, 1.0f / 32 + 1);
  Frames(16, 1.0f / 32);
  // 1/32 + 16/32 + 8/16 = 1.03125 s, exactly the value of _timer. The label must still be the old
  // one, so a refresh needs the clock to be past the timer, not level with it.
  Frames(8, 1.0f / 16);
  EXPECT_EQ(label->text, "FPS: 32") << "not refreshed before a second has passed";
  Frames(1, 1.0f / 16);  // 1.09375 s: (16 × 32 + 9 × 16) / 25
  // 656 / 25 = 26.24, shown as the whole number 26. The sums below are back at zero, so the next
  // mean starts afresh.
  EXPECT_EQ(label->text, "FPS: 26");
  EXPECT_EQ(fps->fps, 26);
  EXPECT_EQ(fps->count, 0);
  EXPECT_EQ(fps->sum, 0);
}

TEST_F(FpsTest, SimpleModeShowsTheRateOfTheFrameAtTheRefresh) {
  Make(false);
  Frames(1, 1.0f / 32);
  EXPECT_EQ(label->text, "FPS: 32");
  // These bring the clock to 1.0 s, just short of the refresh due after 1.03125 s. The
  // quarter-second frame then crosses it, and its own rate of 4 is shown with no trace of the 32
  // fast frames.
  Frames(31, 1.0f / 32);
  Frames(1, 1.0f / 4);
  EXPECT_EQ(label->text, "FPS: 4");
  EXPECT_EQ(fps->fps, 4);
}

}  // namespace
}  // namespace brickfield
