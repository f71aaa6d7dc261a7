/*
 * Runs small scenes for three movement components: a rotator with a flag and a speed per axis, a
 * limiter that scales a body's velocity into a range, and a watcher that fires when its object has
 * turned too far. Each test sets a state, lets frames pass and reads the transform, the velocity
 * or a counter.
 */
#include "levels/speed_rotation.h"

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

using testing::Body;
using testing::EngineTest;

TEST_F(EngineTest, RotateXYZTurnsAboutTheFlaggedAxesAtTheirSpeeds) {
  RotateXYZ* rotate = nullptr;
  LoadScene([&](Scene& s) {
    rotate = &s.CreateObject("Spinner").AddComponent<RotateXYZ>();
    rotate->rotateZ = true;
    rotate->speedRotateZ = 90;
    rotate->speedRotateX = 1000;  // not flagged
  });
  RunSeconds(0.5f);
  const glm::vec3 e = rotate->transform().eulerAngles();
  // 90 degrees per second for half a second gives 45.
  EXPECT_NEAR(e.z, 45, 1e-2f);
  EXPECT_NEAR(e.x, 0, 1e-3f);
  EXPECT_NEAR(e.y, 0, 1e-3f);
}

// ---- Limits and watchers

class LimitSpeedTest : public EngineTest {
 protected:
  // The limiter keeps its default bounds, which the cases below show to be 0.5 and 5.
  void SetUp() override {
    LoadScene([this](Scene& s) {
      GameObject& o = s.CreateObject("Ball");
      body = &Body(o);
      limit = &o.AddComponent<LimitSpeedPhys>();
    });
  }
  Rigidbody2D* body = nullptr;
  LimitSpeedPhys* limit = nullptr;
};

TEST_F(LimitSpeedTest, TheSpeedIsKeptWithinTheBoundsAlongItsDirection) {
  struct Case {
    glm::vec2 in, out;
  };
  // The vector is scaled, not cut per axis: (4.2, -5.6) has length 7, and times 5/7 it becomes (3,
  // -4). A body at rest has no direction to scale along, so it stays at rest despite the minimum.
  const std::vector<Case> cases = {
      {{0.12f, 0.16f}, {0.3f, 0.4f}},  // 0.2 → 0.5
      {{0, -7}, {0, -5}},
      {{4.2f, -5.6f}, {3, -4}},  // 7 → 5
      {{3, 0}, {3, 0}},
      {{0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    body->SetVelocity(c.in);
    RunFrames(1);
    EXPECT_NEAR(body->velocity().x, c.out.x, 1e-4f) << c.in.x << "," << c.in.y;
    EXPECT_NEAR(body->velocity().y, c.out.y, 1e-4f) << c.in.x << "," << c.in.y;
  }
  limit->SetMaxSpeed(2);
  body->SetVelocity({3, 0});
  RunFrames(1);
  EXPECT_NEAR(body->velocity().x, 2, 1e-4f);
}

TEST_F(LimitSpeedTest, DeactivateStopsTheBodyAndTheLimitAndSwitchIsRefused) {
  body->SetVelocity({9, 0});
  limit->Deactivate();
  EXPECT_EQ(body->velocity(), glm::vec2(0, 0));
  // Set again after the stop: 9 survives the frame because the limit is off.
  body->SetVelocity({9, 0});
  RunFrames(1);
  EXPECT_NEAR(body->velocity().x, 9, 1e-4f);

  limit->Switch();
  EXPECT_EQ(log().ErrorCount(), 1);
  EXPECT_FALSE(limit->_active);
  limit->Activate();
  // Refused while active too, so the limit stays on and the 9 left from before is cut to 5 in the
  // next frame.
  limit->Switch();
  EXPECT_TRUE(limit->_active);
  RunFrames(1);
  EXPECT_NEAR(body->velocity().x, 5, 1e-4f);
}

TEST_F(EngineTest, ControlAngleFiresForTurnsBeyondItsLimitEveryReload) {
  struct Case {
    float degrees;
    int fires;
  };
  // 1 s of frames with checks every 0.3 s: at about 0.32, 0.63 and 0.95 s.
  const std::vector<Case> cases = {{61, 3}, {-61, 3}, {59, 0}, {-59, 0}, {0, 0}, {120, 3}};
  for (const Case& c : cases) {
    ControlAngle* control = nullptr;
    int fired = 0;
    LoadScene([&](Scene& s) {
      control = &s.CreateObject("Ship").AddComponent<ControlAngle>();
      // Compared with the sine of half the turn, not with degrees: 60 degrees gives sin 30 = 0.5,
      // so 61 (about 0.508) fires and 59 (about 0.492) does not.
      control->_maxAngle = 0.5f;
      control->_lastTime = s.time().time();  // the game clock runs on across scene loads
      control->onTrigger.Add([&] { ++fired; });
      control->transform().SetEulerAngles({0, 0, c.degrees});
    });
    RunSeconds(1);
    EXPECT_EQ(fired, c.fires) << c.degrees;
    EXPECT_NEAR(std::abs(control->angle), std::abs(std::sin(glm::radians(c.degrees) / 2)), 1e-5f);
  }
}

}  // namespace
}  // namespace brickfield
