/*
 * Pins down how cameras, sprite renderers, particle systems and animators behave inside a loaded
 * scene. Camera tests check conversions between viewport, screen and world points, the visible
 * volume, and the choice of main camera. Sprite tests cover bounds and draw order. Particle tests
 * mostly step a system by hand with Simulate, so counts follow from rate times time, while
 * animator tests advance by engine frames. Each test loads its own scene first, then finds its
 * components by object name and changes them in place.
 */
#include "platform/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/random.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

// Compares each axis on its own with an absolute tolerance of 1e-4. A miss is recorded without
// ending the test, so one run can show several wrong axes.
void ExpectNear(glm::vec3 actual, glm::vec3 expected, const std::string& what = {}) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

class CameraTest : public EngineTest {
 protected:
  /// An orthographic camera of size 5 at (0, 0, -10) on the default 720 x 1280 screen.
  Camera& MakeCamera() {
    LoadScene([](Scene& s) {
      GameObject& o = s.CreateObject("Main Camera");
      o.SetTag("MainCamera");
      o.transform().SetPosition({0, 0, -10});
      o.AddComponent<Camera>();
    });
    // The reference points into the scene just loaded, so a test must not load another scene while
    // it still uses this camera.
    return *scene().Find("Main Camera")->GetComponent<Camera>();
  }
};

TEST_F(CameraTest, ViewportAndWorldPointsRoundTrip) {
  Camera& cam = MakeCamera();
  // The camera's size is half the visible height, so half the width is 5 * 720 / 1280 = 2.8125.
  const float halfW = 5.0f * 720.0f / 1280.0f;
  EXPECT_FLOAT_EQ(cam.aspect(), 0.5625f);
  ExpectNear(cam.ViewportToWorldPoint({0, 0, 10}), {-halfW, -5, 0}, "bottom left");
  ExpectNear(cam.ViewportToWorldPoint({1, 1, 10}), {halfW, 5, 0}, "top right");
  ExpectNear(cam.WorldToViewportPoint({0, 0, 0}), {0.5f, 0.5f, 10}, "centre");
  // The z of a viewport point is its distance in front of the camera. World z -20 seen from z -10
  // gives -10, and the negative sign is what marks a point as behind.
  ExpectNear(cam.WorldToViewportPoint({0, 0, -20}), {0.5f, 0.5f, -10}, "behind");

  // The samples include points outside the 0 to 1 range, since the conversion must not clamp. No
  // depth is zero, because in perspective every viewport point at depth zero falls on the camera
  // itself and could not be turned back.
  const glm::vec3 samples[] = {{0.25f, 0.75f, 3}, {-0.5f, 1.5f, 10}, {0.9f, 0.1f, 100}};
  auto roundTrip = [&](const char* what) {
    for (const glm::vec3& v : samples)
      ExpectNear(cam.WorldToViewportPoint(cam.ViewportToWorldPoint(v)), v, what);
  };
  roundTrip("orthographic");
  // Turned a quarter about the view axis: the screen's right is the world's up.
  cam.transform().SetEulerAngles({0, 0, 90});
  cam.transform().SetPosition({3, 4, -10});
  ExpectNear(cam.ViewportToWorldPoint({1, 0.5f, 10}), {3, 4 + halfW, 0}, "turned");
  roundTrip("turned");
  // The position and quarter turn from above stay in place, so perspective is checked on a moved
  // and rotated camera.
  cam.orthographic = false;
  roundTrip("perspective");
}

TEST_F(CameraTest, ScreenPointsUseThePixelRectangle) {
  Camera& cam = MakeCamera();
  ExpectNear(cam.WorldToScreenPoint({0, 0, 0}), {360, 640, 10});
  ExpectNear(cam.ScreenToWorldPoint({720, 1280, 10}), {2.8125f, 5, 0});
  // The aspect has to follow a later change of screen size. At 1000 x 1000 the half width becomes
  // equal to the half height, 5.
  engine.input().screen().SetSize(1000, 1000);
  EXPECT_FLOAT_EQ(cam.aspect(), 1.0f);
  ExpectNear(cam.ScreenToWorldPoint({1000, 0, 10}), {5, -5, 0});
  // Drawing to the right half of the screen.
  cam.rect = {0.5f, 0, 0.5f, 1};
  // The rectangle takes half of the 1000 pixel width and the full height, so the aspect is 500 /
  // 1000. Screen points still count from the whole screen's corner: x 750 maps to (750 - 500) /
  // 500 = 0.5.
  EXPECT_EQ(cam.pixelWidth(), 500);
  EXPECT_FLOAT_EQ(cam.aspect(), 0.5f);
  ExpectNear(cam.ScreenToViewportPoint({750, 500, 1}), {0.5f, 0.5f, 1});
  ExpectNear(cam.ViewportToScreenPoint({0, 0, 0}), {500, 0, 0});
  // An aspect set by hand overrides the one derived from the pixel rectangle until ResetAspect
  // brings that back.
  cam.SetAspect(2.0f);
  EXPECT_FLOAT_EQ(cam.aspect(), 2.0f);
  cam.ResetAspect();
  EXPECT_FLOAT_EQ(cam.aspect(), 0.5f);
}

TEST_F(CameraTest, OrthographicPlanesBoundTheVisibleBox) {
  Camera& cam = MakeCamera();
  const auto planes = cam.CalculateFrustumPlanes();
  const float halfW = 2.8125f;
  struct Expected {
    glm::vec3 normal;
    float distance;
  };
  // The order is left, right, bottom, top, near, far. Normals point into the volume, and a point
  // is inside when dot(normal, point) + distance is not negative. With the camera at z -10, the
  // near plane at z -9.7 gives distance 9.7 and the far plane at z 990 gives 990.
  const Expected expected[] = {{{1, 0, 0}, halfW}, {{-1, 0, 0}, halfW}, {{0, 1, 0}, 5},
                               {{0, -1, 0}, 5},    {{0, 0, 1}, 9.7f},   {{0, 0, -1}, 990}};
  for (int i = 0; i < 6; ++i) {
    ExpectNear(planes[i].normal, expected[i].normal, "plane " + std::to_string(i));
    EXPECT_NEAR(planes[i].distance, expected[i].distance, 1e-3f) << "plane " << i;
  }
  struct Case {
    Bounds box;
    bool visible;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {1, 1, 1}}, true},      {{{10, 0, 0}, {1, 1, 1}}, false},
      {{{3, 0, 0}, {1, 1, 1}}, true},      // straddles the right edge
      {{{halfW, 5, 0}, {0, 0, 0}}, true},  // a point on the corner is inside
      {{{0, 5.01f, 0}, {0, 0, 0}}, false}, {{{0, 0, -20}, {1, 1, 1}}, false},  // behind
  };
  for (const Case& c : cases)
    EXPECT_EQ(Camera::TestPlanesAABB(planes, c.box), c.visible)
        << c.box.center.x << "," << c.box.center.y << "," << c.box.center.z;
}

TEST_F(CameraTest, PerspectivePlanesWidenWithDistance) {
  Camera& cam = MakeCamera();
  cam.orthographic = false;
  cam.fieldOfView = 90;
  cam.transform().SetPosition({0, 0, 0});
  const auto planes = cam.CalculateFrustumPlanes();
  // At distance 10 the half height is 10 and the half width 5.625.
  EXPECT_TRUE(Camera::TestPlanesAABB(planes, {{5.5f, 9.9f, 10}, {0, 0, 0}}));
  EXPECT_FALSE(Camera::TestPlanesAABB(planes, {{5.7f, 0, 10}, {0, 0, 0}}));
  // The same x of 11 would be outside at distance 10, but at 20 the half width has grown to 11.25.
  EXPECT_TRUE(Camera::TestPlanesAABB(planes, {{11, 0, 20}, {0, 0, 0}}));
  EXPECT_FALSE(Camera::TestPlanesAABB(planes, {{0, 0, 0.1f}, {0, 0, 0}}));  // before near
}

// The untagged camera is created first, so creation order alone would pick it. Disabling the
// component and deactivating its object both rule a camera out, and null comes back when none is
// left.
TEST_F(CameraTest, MainIsTheTaggedCameraElseTheFirstEnabledOne) {
  LoadScene([](Scene& s) {
    s.CreateObject("Plain").AddComponent<Camera>();
    GameObject& tagged = s.CreateObject("Tagged");
    tagged.SetTag("MainCamera");
    tagged.AddComponent<Camera>();
  });
  auto* plain = scene().Find("Plain")->GetComponent<Camera>();
  auto* tagged = scene().Find("Tagged")->GetComponent<Camera>();
  EXPECT_EQ(Camera::main(scene()), tagged);
  tagged->SetEnabled(false);
  EXPECT_EQ(Camera::main(scene()), plain);
  plain->gameObject().SetActive(false);
  EXPECT_EQ(Camera::main(scene()), nullptr);
}

// ---- sprites

class SpriteTest : public EngineTest {};

TEST_F(SpriteTest, BoundsFollowTheTransform) {
  LoadScene([](Scene& s) {
    GameObject& o = s.CreateObject("Block");
    o.transform().SetPosition({1, 1, 0});
    o.transform().SetEulerAngles({0, 0, 90});
    o.transform().SetLocalScale({2, 1, 1});
    o.AddComponent<SpriteRenderer>().size = {2, 1};
  });
  auto& r = *scene().Find("Block")->GetComponent<SpriteRenderer>();
  ExpectNear(r.bounds().center, {1, 1, 0});
  // Scale applies before rotation: 2 x 1 scaled by (2, 1) is 4 x 1, and the quarter turn makes the
  // box around it 1 wide and 4 high.
  ExpectNear(r.bounds().size, {1, 4, 0});
  r.shape = SpriteRenderer::Shape::Polygon;
  // A polygon's bounds come from its points, not from size. The x scale of 2 still applies, so the
  // point at x 1 lands at 1 + 2 = 3.
  r.points = {{0, 0}, {1, 0}, {0, 3}};
  r.transform().SetEulerAngles({0, 0, 0});
  ExpectNear(r.bounds().min(), {1, 1, 0});
  ExpectNear(r.bounds().max(), {3, 4, 0});
}

// A higher layer beats any order, so "front" comes last despite its order of 0. At equal layer and
// order the larger z is drawn first, and full ties such as "near" and "first" keep creation order.
// Disabled renderers are left out.
TEST_F(SpriteTest, DrawByLayerThenOrderThenDepth) {
  struct Def {
    const char* name;
    int layer, order;
    float z;
    bool enabled = true;
  };
  const Def defs[] = {{"front", 1, 0, 0}, {"far", 0, 5, 3},        {"near", 0, 5, 1},
                      {"back", 0, -2, 0}, {"off", 0, 0, 0, false}, {"first", 0, 5, 1}};
  LoadScene([&](Scene& s) {
    for (const Def& d : defs) {
      GameObject& o = s.CreateObject(d.name);
      o.transform().SetPosition({0, 0, d.z});
      auto& r = o.AddComponent<SpriteRenderer>();
      r.sortingLayer = d.layer;
      r.sortingOrder = d.order;
      r.SetEnabled(d.enabled);
    }
  });
  std::vector<std::string> names;
  for (SpriteRenderer* r : SpriteRenderer::InDrawOrder(scene()))
    names.push_back(r->gameObject().name());
  EXPECT_EQ(names, (std::vector<std::string>{"back", "far", "near", "first", "front"}));
}

// ---- particles

class ParticleTest : public EngineTest {
 protected:
  ParticleSystem& MakeSystem(bool playOnAwake = false) {
    LoadScene([playOnAwake](Scene& s) {
      GameObject& o = s.CreateObject("Sparks");
      o.transform().SetPosition({2, 3, 0});
      auto& ps = o.AddComponent<ParticleSystem>();
      ps.main.playOnAwake = playOnAwake;
      ps.main.startLifetime = 1.0f;
      ps.main.startSpeed = 4.0f;
      ps.emission.rateOverTime = 10.0f;
    });
    return *scene().Find("Sparks")->GetComponent<ParticleSystem>();
  }
};

TEST_F(ParticleTest, EmitsAtItsRateAndParticlesLiveTheirLifetime) {
  ParticleSystem& ps = MakeSystem();
  EXPECT_FALSE(ps.isPlaying());
  ps.Play();
  ps.Simulate(0.25f);
  ps.Simulate(0.25f);
  // Each quarter second is worth 2.5 particles. Reaching 5 shows that the fraction is carried into
  // the next step; dropping it would give 4.
  EXPECT_EQ(ps.particleCount(), 5);
  for (const Particle& p : ps.particles()) {
    EXPECT_NEAR(glm::length(p.velocity), 4.0f, 1e-4f);
    EXPECT_LE(p.remainingLifetime, 1.0f);
  }
  // Each particle moves by its velocity and ages.
  const Particle before = ps.particles().front();
  ps.Simulate(0.125f);
  ExpectNear(ps.particles().front().position, before.position + before.velocity * 0.125f);
  EXPECT_FLOAT_EQ(ps.particles().front().remainingLifetime, before.remainingLifetime - 0.125f);
  // In the steady state, rate times lifetime are alive.
  for (int i = 0; i < 16; ++i) ps.Simulate(0.125f);
  // The 16 steps last two seconds, twice the lifetime, so the early particles have died. The
  // tolerance of one allows for births and deaths falling on a step's edge.
  EXPECT_NEAR(ps.particleCount(), 10, 1);
}

TEST_F(ParticleTest, StopEndsEmissionAndTheRestFadeOut) {
  ParticleSystem& ps = MakeSystem();
  ps.Play();
  ps.Simulate(0.5f);
  ps.Stop();
  EXPECT_FALSE(ps.isPlaying());
  EXPECT_FALSE(ps.isEmitting());
  EXPECT_TRUE(ps.IsAlive());
  ps.Simulate(0.5f);
  EXPECT_EQ(ps.particleCount(), 5);  // no new ones
  // By now 1.1 seconds have passed since Stop, longer than the one second lifetime of even the
  // youngest particle.
  ps.Simulate(0.6f);
  EXPECT_FALSE(ps.IsAlive());

  ps.Play();
  ps.Simulate(0.5f);
  // Passing true also removes the living particles at once instead of letting them age out.
  ps.Stop(true);
  EXPECT_EQ(ps.particleCount(), 0);
}

TEST_F(ParticleTest, EmissionSwitchAndLifetimeZeroShowNothing) {
  ParticleSystem& ps = MakeSystem();
  ps.Play();
  ps.emission.enabled = false;
  ps.Simulate(1.0f);
  // Switching emission off does not stop the system: it goes on playing but reports that it is not
  // emitting.
  EXPECT_EQ(ps.particleCount(), 0);
  EXPECT_TRUE(ps.isPlaying());
  EXPECT_FALSE(ps.isEmitting());
  ps.emission.enabled = true;
  ps.main.startLifetime = 0.0f;
  ps.Simulate(1.0f);
  ps.Emit(3);
  EXPECT_EQ(ps.particleCount(), 0);
}

TEST_F(ParticleTest, AOneShotSystemStopsAfterItsDurationAndItsParticles) {
  ParticleSystem& ps = MakeSystem();
  ps.main.loop = false;
  ps.main.duration = 1.0f;
  ps.Play();
  ps.Simulate(0.75f);
  ps.Simulate(0.75f);  // only the quarter second inside the cycle emits
  // The first step is worth 7.5 particles and the 0.25 seconds left in the cycle 2.5, so 10 in
  // all; emitting through both steps in full would give 15. The system counts as playing until
  // these are gone.
  EXPECT_EQ(ps.particleCount(), 10);
  EXPECT_FALSE(ps.isEmitting());
  EXPECT_TRUE(ps.isPlaying());
  ps.Simulate(1.0f);
  EXPECT_FALSE(ps.isPlaying());
  EXPECT_FALSE(ps.IsAlive());
}

TEST_F(ParticleTest, EmitRespectsTheCapAndIsRepeatableWithoutTouchingTheGameRandom) {
  ParticleSystem& ps = MakeSystem();
  ps.main.maxParticles = 4;
  ps.Play();
  ps.Emit(10);
  EXPECT_EQ(ps.particleCount(), 4);
  std::vector<glm::vec3> first;
  for (const Particle& p : ps.particles()) first.push_back(p.velocity);
  // Clearing is needed before the second burst, since the four living particles already fill the
  // cap.
  ps.Stop(true);
  ps.Play();  // the same seed gives the same particles
  ps.Emit(4);
  for (std::size_t i = 0; i < first.size(); ++i)
    ExpectNear(ps.particles()[i].velocity, first[i], "particle " + std::to_string(i));
  // The game's generator was not drawn from.
  Random fresh(42);
  // This relies on the engine's generator being seeded with 42. Its next draw matches the first
  // draw of a fresh one only if the particles took none, and the wide range makes a chance match
  // unlikely.
  EXPECT_EQ(engine.random().Range(0, 1 << 30), fresh.Range(0, 1 << 30));
}

TEST_F(ParticleTest, PlayOnAwakeRunsWithTheFrames) {
  ParticleSystem& ps = MakeSystem(true);
  EXPECT_TRUE(ps.isPlaying());
  // Nothing calls Play or Simulate here; the frames alone must start and advance the system.
  RunSeconds(1.0f);
  EXPECT_NEAR(ps.particleCount(), 10, 1);
}

// ---- animator

class AnimatorTest : public EngineTest {};

TEST_F(AnimatorTest, TriggersWaitForATransitionThatTakesThem) {
  LoadScene([](Scene& s) {
    auto& a = s.CreateObject("Stars").AddComponent<Animator>();
    a.Play("Hidden");
    // The empty source state matches whichever state is current, so this transition can leave
    // Hidden.
    a.AddTransition("", "3", "ThreeStars");
    a.AddTransition("ThreeStars", "reset", "Hidden");
  });
  auto& a = *scene().Find("Stars")->GetComponent<Animator>();
  a.SetTrigger("reset");  // no transition from Hidden: stays set
  a.SetTrigger("3");
  RunFrames(1);
  EXPECT_EQ(a.currentState(), "ThreeStars");
  EXPECT_FALSE(a.GetTrigger("3"));
  // Only one transition is taken in a frame. "reset" could already lead out of ThreeStars, but it
  // stays set until the next frame uses it.
  EXPECT_TRUE(a.GetTrigger("reset"));
  RunFrames(1);
  EXPECT_EQ(a.currentState(), "Hidden");
  a.SetTrigger("5");
  a.ResetTrigger("5");
  EXPECT_FALSE(a.GetTrigger("5"));
  // The list records every SetTrigger call in call order, including "5", which was reset before
  // any frame could use it.
  EXPECT_EQ(a.firedTriggers(), (std::vector<std::string>{"reset", "3", "5"}));

  a.speed = 2.0f;
  RunSeconds(0.5f);
  // State time is scaled by speed: 0.5 seconds at speed 2 gives 1.0, counted from the entry into
  // Hidden.
  EXPECT_NEAR(a.stateTime(), 1.0f, 1e-3f);
  EXPECT_FALSE(a.GetBool("open"));
  a.SetBool("open", true);
  a.SetFloat("speed", 0.5f);
  a.SetInteger("stars", 3);
  EXPECT_TRUE(a.GetBool("open"));
  EXPECT_FLOAT_EQ(a.GetFloat("speed"), 0.5f);
  EXPECT_EQ(a.GetInteger("stars"), 3);
  // A parameter that was never set reads as zero, just as the unset bool above reads as false.
  EXPECT_EQ(a.GetInteger("unset"), 0);
}

}  // namespace
}  // namespace brickfield
