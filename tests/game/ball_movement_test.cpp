/*
 * Runs balls and their helper components through small scenes and checks positions, directions and
 * hit callbacks. Load builds the walls and blocks, Ball then places a mover in the loaded scene,
 * and RunFrames advances it. One frame equals one physics step of 0.02 s, so a ball of speed 5
 * covers 0.1 per frame and the expected positions can be worked out by hand. The entity kinds are
 * made once per test and reused by every scene that test loads.
 */
#include "game/ball_movement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/ball_fixtures.h"
#include "game/sets.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::BallDef;
using testing::BallKinds;
using testing::BallPrefab;
using testing::EngineTest;
using testing::MakeBlock;
using testing::MakeWall;

constexpr float kStep = 0.02f;

class BallMovementTest : public EngineTest {
 protected:
  BallMovementTest() {
    dt = kStep;  // one physics step per frame
    kinds = testing::MakeBallKinds(engine.assets());
  }

  // Loads a scene made by `build`, with balls unable to meet each other.
  void Load(const std::function<void(Scene&)>& build) {
    // Ball pairs are switched off before `build` runs, so the rule already holds when the first
    // ball appears.
    LoadScene([build](Scene& s) {
      testing::IgnoreBallPairs(s);
      build(s);
    });
  }

  // Needs a scene from Load. The direction need not have length 1, since the mover normalises it,
  // and the zero vector gives a random one. Tests that let a ball strike a block call Init on its
  // Arrow afterwards.
  MoverPhys& Ball(glm::vec2 at, glm::vec3 direction, float speed = 5.0f) {
    BallDef def{.speed = speed, .startDirection = direction, .entities = kinds.targets};
    GameObject& o =
        scene().Instantiate(BallPrefab(def), glm::vec3(at, 0.0f), glm::quat(1, 0, 0, 0));
    return *o.GetComponent<MoverPhys>();
  }

  static glm::vec2 Pos(const MoverPhys& m) { return glm::vec2(m.transform().position()); }

  BallKinds kinds;
};

// z is compared with 0, not with `want.z`: all motion stays in the plane.
void ExpectDirection(glm::vec3 got, glm::vec3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, 0.0f, 1e-6f);
}

TEST(BallVectors, ZeroNormaliseAndReflect) {
  // The cut-off for a zero vector lies between 1e-6 and 1e-4. NormalizeOrZero returns zero for a
  // length of 1e-5 instead of blowing it up to a unit vector.
  EXPECT_TRUE(IsZeroVector({1e-6f, 0, 0}));
  EXPECT_FALSE(IsZeroVector({1e-4f, 0, 0}));
  EXPECT_EQ(NormalizeOrZero({1e-5f, 0, 0}), glm::vec3(0.0f));
  ExpectDirection(NormalizeOrZero({0, 2, 0}), {0, 1, 0});
  // The sign of the normal does not matter.
  ExpectDirection(ReflectOn({1, 0, 0}, {-1, 0, 0}), {-1, 0, 0});
  ExpectDirection(ReflectOn({1, 0, 0}, {1, 0, 0}), {-1, 0, 0});
}

// The movers and the ball cannot do their work without these; a block's sprite may be
// missing from the template alone, and its timed end is optional.
TEST_F(BallMovementTest, AMissingReferenceIsOneErrorLineWhenTheComponentStarts) {
  // Each case supplies the other references its component needs and leaves out the one named in
  // `line`, so exactly one error is expected.
  const struct {
    const char* line;
    std::function<void(GameObject&)> build;
  } cases[] = {
      {"Ball: MoverPhys: _rigidbody2D is not set",
       [this](GameObject& o) {
         auto& m = o.AddComponent<MoverPhys>();
         m._entities = kinds.targets;
         m._arrow = &o.AddComponent<Arrow>();
       }},
      {"Ball: Arrow: _mover is not set", [](GameObject& o) { o.AddComponent<Arrow>(); }},
      {"Ball: Mover: _arrow is not set",
       [this](GameObject& o) {
         // The body is present here, so that `_arrow` is the only thing the Mover lacks.
         o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.bodyType = RigidbodyType2D::Kinematic});
         o.AddComponent<Mover>()._entities = kinds.targets;
       }},
      {"Ball: MoverWithPredictionCollision: _arrow is not set",
       [this](GameObject& o) {
         o.AddComponent<MoverWithPredictionCollision>()._entities = kinds.targets;
       }},
      {"Ball: BounceByWallPhys: _rigidbody2D is not set",
       [](GameObject& o) { o.AddComponent<BounceByWallPhys>(); }},
      {"Ball: Area: _spriteRenderer is not set",
       [](GameObject& o) {
         // Health and collider are supplied so that the sprite renderer is all that is missing
         // once Link has run.
         o.AddComponent<Health>();
         o.AddComponent<PolygonCollider2D>(
             std::vector<glm::vec2>{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
         o.AddComponent<Area>().Link();
       }},
      {"Ball: Transparent: _spriteRenderer is not set",
       [](GameObject& o) {
         o.AddComponent<Health>();
         o.AddComponent<Transparent>();
       }},
      {"Ball: DefaultEntity: _entityType is not set",
       [](GameObject& o) { o.AddComponent<DefaultEntity>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Load([&c](Scene& s) { c.build(s.CreateObject("Ball")); });
    RunFrames(2);
    EXPECT_TRUE(log().ContainsError(c.line));
    int lines = 0;
    // Counts errors from the whole log, so a component that repeated its complaint in the second
    // frame, or a second component complaining, would fail the case.
    for (const Log::Line& l : log().lines()) lines += l.level == Log::Level::Error;
    EXPECT_EQ(lines, 1) << log().lines().back().text;
    // The log carries over from one scene to the next; without this the next case would count this
    // case's error too.
    log().Clear();
  }
}

TEST_F(BallMovementTest, MovesSpeedTimesFactorTimesStepEachPhysicsStep) {
  Load([](Scene&) {});
  MoverPhys& m = Ball({0, 0}, {1, 0, 0});
  RunFrames(1);
  EXPECT_NEAR(Pos(m).x, 0.1f, 1e-5f);
  // The step becomes 5 * 2 * 0.02 = 0.2, taking x from 0.1 to 0.3. ResetSpeed then brings it back
  // to 0.1.
  m.SpeedUp(2);
  RunFrames(1);
  EXPECT_NEAR(Pos(m).x, 0.3f, 1e-5f);
  m.ResetSpeed();
  RunFrames(1);
  EXPECT_NEAR(Pos(m).x, 0.4f, 1e-5f);
  m._speed = 4;
  m.UpdateSpeed(1.5f);  // current speed 6: 0.12 a step
  RunFrames(1);
  EXPECT_NEAR(Pos(m).x, 0.52f, 1e-5f);
  EXPECT_EQ(Pos(m).y, 0.0f);
}

TEST_F(BallMovementTest, StandsStillWhileNotActivated) {
  Load([](Scene&) {});
  MoverPhys& m = Ball({0, 0}, {1, 0, 0});
  m._activated = false;
  RunFrames(5);
  EXPECT_EQ(Pos(m), glm::vec2(0.0f));
}

TEST_F(BallMovementTest, DebugSwitchTakesItsSpeedFactorWhenEnabled) {
  Load([](Scene&) {});
  MoverPhys& m = Ball({0, 0}, {1, 0, 0});
  m._debug = true;
  // `_debug` is read when the component is enabled, so the object is switched off and on to make
  // that happen again. With factor 4 the step is 5 * 4 * 0.02 = 0.4.
  m.gameObject().SetActive(false);
  m.gameObject().SetActive(true);
  EXPECT_EQ(m._speedFactor, 4.0f);
  RunFrames(1);
  EXPECT_NEAR(Pos(m).x, 0.4f, 1e-5f);
}

TEST_F(BallMovementTest, MovesFromWhereCodePutItNotFromTheStaleBody) {
  Load([](Scene&) {});
  MoverPhys& m = Ball({0, 0}, {1, 0, 0});
  RunFrames(1);
  // After one frame the body stands at x = 0.1. A mover that continued from the body would end at
  // 0.2, while one that starts from the transform ends at 5.1.
  m.transform().SetPosition({5, 5, 0});
  RunFrames(1);
  EXPECT_NEAR(Pos(m).x, 5.1f, 1e-5f);
  EXPECT_NEAR(Pos(m).y, 5.0f, 1e-5f);
}

TEST_F(BallMovementTest, StartDirection) {
  Load([](Scene&) {});
  // A given direction is repeatable, so three balls get the same one. The zero vectors below must
  // give five different unit vectors.
  for (int i = 0; i < 3; ++i) ExpectDirection(Ball({0, 0}, {0, 2, 0})._direction, {0, 1, 0});
  std::vector<glm::vec3> random;
  for (int i = 0; i < 5; ++i) random.push_back(Ball({0, 0}, {0, 0, 0})._direction);
  for (std::size_t i = 0; i < random.size(); ++i) {
    EXPECT_NEAR(glm::length(random[i]), 1.0f, 1e-5f);
    EXPECT_EQ(random[i].z, 0.0f);
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(random[i], random[j]);
  }
}

// One ball against one wall. `after` is normalised before the comparison, so it may be written
// with any length.
struct BounceCase {
  const char* name;
  glm::vec2 start;
  glm::vec3 direction;
  glm::vec2 wallCenter;
  glm::vec2 wallSize;
  glm::vec3 after;
};

TEST_F(BallMovementTest, BouncesOffWallsByTheContactNormal) {
  const BounceCase cases[] = {
      {"head-on", {0, 0}, {1, 0, 0}, {1.5f, 0}, {1, 4}, {-1, 0, 0}},
      {"45 degrees", {0, 0}, {0.7071f, -0.7071f, 0}, {0, -1.5f}, {6, 1}, {0.7071f, 0.7071f, 0}},
      {"shallow", {0, 0}, {0.9f, 0.1f, 0}, {0, 0.6f}, {8, 0.5f}, {0.9f, -0.1f, 0}},
  };
  for (const BounceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load([&](Scene& s) { MakeWall(s, "Wall", c.wallCenter, c.wallSize, kinds.wall); });
    MoverPhys& m = Ball(c.start, c.direction);
    std::vector<Transform*> hits;
    m.onHit.Add([&](Transform* t) { hits.push_back(t); });
    // The shallow case needs the longest run: the wall's lower face is at 0.6 - 0.25 = 0.35, so a
    // ball of radius 0.15 touches when its centre reaches y = 0.2, after about 18 frames. The
    // remaining frames show that one contact gives one hit.
    RunFrames(50);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->gameObject().name(), "Wall");
    ExpectDirection(m._direction, NormalizeOrZero(c.after));
  }
}

TEST_F(BallMovementTest, BrokenBlockLetsTheBallFlyOnASurvivorBouncesIt) {
  struct Case {
    float health;
    bool broken;
  } cases[] = {{1.0f, true}, {100.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    Area* block = nullptr;
    Load([&](Scene& s) {
      block = &MakeBlock(s, "Block", {1.0f, 0}, {0.4f, 2}, c.health, kinds.block);
    });
    MoverPhys& m = Ball({0, 0}, {1, 0, 0});
    // With an Init value of 1, the block with health 1 breaks on the first hit and the one with
    // health 100 survives it.
    m._arrow->Init(1.0f, nullptr);
    RunFrames(30);
    // The block is still read after it has broken, so this relies on the Area outliving its own
    // death.
    EXPECT_EQ(block->Health()->CheckDead(), c.broken);
    if (c.broken) {
      ExpectDirection(m._direction, {1, 0, 0});
      // The block covers x from 0.8 to 1.2. Unhindered, the ball travels 30 * 0.1 = 3, well past
      // it; a bounced ball stays short of the near face at 0.8.
      EXPECT_GT(Pos(m).x, 1.5f);  // through the place where the block was
    } else {
      ExpectDirection(m._direction, {-1, 0, 0});
      EXPECT_LT(Pos(m).x, 0.8f);
    }
  }
}

TEST_F(BallMovementTest, UnlistedOrUnmarkedObjectsAreFlownThrough) {
  // Two ways to be ignored: the ghost has an entity kind that is not among the targets, and the
  // bare object has a collider but no entity at all. In 40 frames the ball reaches x = 4, beyond
  // both.
  Load([&](Scene& s) {
    MakeWall(s, "Ghost", {1, 0}, {0.3f, 4}, kinds.ghost);
    GameObject& bare = s.CreateObject("Bare");
    bare.transform().SetPosition({2, 0, 0});
    bare.AddComponent<BoxCollider2D>(glm::vec2(0.3f, 4));
  });
  MoverPhys& m = Ball({0, 0}, {1, 0, 0});
  int hits = 0;
  m.onHit.Add([&](Transform*) { ++hits; });
  RunFrames(40);
  EXPECT_EQ(hits, 0);
  ExpectDirection(m._direction, {1, 0, 0});
  EXPECT_GT(Pos(m).x, 3.0f);
}

// A ball placed overlapping a wall while already moving away: the contact begins with the
// ball leaving, so turning it would drive it into the wall for as long as they overlap.
TEST_F(BallMovementTest, ContactBegunWhileLeavingKeepsTheDirection) {
  Load([&](Scene& s) { MakeWall(s, "Wall", {0.5f, 0}, {1, 4}, kinds.wall); });
  // The wall's face is at x = 0 and the ball spans -0.1 to 0.2, so they overlap from the start.
  MoverPhys& m = Ball({0.05f, 0}, {-1, 0, 0});
  int hits = 0;
  m.onHit.Add([&](Transform*) { ++hits; });
  RunFrames(20);
  // The contact is still reported to onHit; only the turn is left out.
  EXPECT_EQ(hits, 1);
  ExpectDirection(m._direction, {-1, 0, 0});
  EXPECT_LT(Pos(m).x, -1.0f);
}

// The gap between the wall and the block is exactly one ball wide: the ball touches both
// at once, and bouncing off one must not send it through the other.
TEST_F(BallMovementTest, BallSqueezedBetweenWallAndBlockStaysInTheField) {
  const float radius = 0.15f;
  Load([&](Scene& s) {
    MakeWall(s, "Wall", {-0.5f, 0}, {1, 20}, kinds.wall);  // inner face at x = 0
    // The left face lies at 0.8 - 0.5 = 0.3, one ball diameter from the wall, and the block covers
    // y from -3.5 to -0.5. The huge health keeps it from breaking under repeated hits, which would
    // open the gap.
    MakeBlock(s, "Block", {2 * radius + 0.5f, -2}, {1, 3}, 1e9f, kinds.block);
  });
  struct Case {
    float y;  // above the gap, or inside it touching both sides
    float dx;
  } cases[] = {{1.0f, 0.05f},   {1.0f, 0.2f},  {1.0f, 0.6f}, {-1.0f, 0.05f},
               {-1.0f, -0.05f}, {-1.0f, 0.3f}, {-2.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "y " << c.y << " dx " << c.dx);
    MoverPhys& m = Ball({radius, c.y}, {c.dx, -1, 0});
    m._arrow->Init(1.0f, nullptr);
    float minX = 1e9f;
    for (int i = 0; i < 200; ++i) {
      RunFrames(1);
      minX = std::min(minX, Pos(m).x);
      // NaN has to be checked separately: std::min(minX, NaN) returns minX, so a lost position
      // would slip through the check after the loop.
      ASSERT_FALSE(std::isnan(Pos(m).x) || std::isnan(m._direction.x));
    }
    EXPECT_GE(minX, 0.0f);  // the centre never crosses the wall's face
    scene().Destroy(m.gameObject());
    RunFrames(1);
  }
}

// A ball-wide slot between two blocks meets the ball-wide gap along the wall: in that
// pocket the ball touches the wall and a block's corner at once, and no single reflection
// leaves both.
TEST_F(BallMovementTest, BallInAPocketBesideTheWallStaysInTheField) {
  const float radius = 0.15f;
  Load([&](Scene& s) {
    MakeWall(s, "Wall", {-0.5f, 0}, {1, 20}, kinds.wall);  // inner face at x = 0
    // The blocks end at y = -0.15 and start again at y = 0.15, which leaves a slot 0.3 high. Their
    // left faces are at x = 0.3, so slot and wall gap cross around (0.15, 0).
    MakeBlock(s, "Below", {0.8f, -0.825f}, {1, 1.35f}, 1e9f, kinds.block);
    MakeBlock(s, "Above", {0.8f, 0.825f}, {1, 1.35f}, 1e9f, kinds.block);
  });
  // The first start is in the pocket itself, the second inside the slot, from where the ball can
  // bounce its way into the pocket.
  const glm::vec2 starts[] = {{radius, 0}, {0.8f, 0}};
  for (const glm::vec2 start : starts) {
    for (int k = 0; k < 8; ++k) {
      // Offsetting by 22.5 degrees keeps all eight directions off the axes and diagonals. At speed
      // 15 a step is 0.3, a full ball diameter, so the ball can get deep into a contact within one
      // step.
      const float a = glm::radians(22.5f + 45.0f * static_cast<float>(k));
      SCOPED_TRACE(::testing::Message() << "start " << start.x << " angle " << k);
      MoverPhys& m = Ball(start, {std::cos(a), std::sin(a), 0}, 15.0f);
      m._arrow->Init(1.0f, nullptr);
      float minX = 1e9f;
      for (int i = 0; i < 300; ++i) {
        RunFrames(1);
        minX = std::min(minX, Pos(m).x);
      }
      EXPECT_GE(minX, 0.0f);
      // The direction must keep length 1 through all the bounces, or the ball's real speed would
      // drift.
      EXPECT_NEAR(glm::length(m._direction), 1.0f, 1e-4f);
      scene().Destroy(m.gameObject());
      RunFrames(1);
    }
  }
}

TEST_F(BallMovementTest, TwoBallsNeverMeet) {
  Load([](Scene&) {});
  // The balls close in by 0.2 per frame from a distance of 1, so within 20 frames they pass right
  // through each other.
  MoverPhys& a = Ball({0, 0}, {1, 0, 0});
  MoverPhys& b = Ball({1, 0}, {-1, 0, 0});
  RunFrames(20);
  ExpectDirection(a._direction, {1, 0, 0});
  ExpectDirection(b._direction, {-1, 0, 0});
}

// ---- ForceRotater

class ForceRotaterTest : public BallMovementTest {
 protected:
  ForceRotaterTest() { dt = 0.125f; }  // exact in binary: frame times land on whole seconds

  // Without a set, the scene has no block to steer to and `set` stays null. The callback stores
  // the scene time of each steer, so tests can check when it happened as well as where it pointed.
  void Build(bool withSet) {
    Load([&](Scene& s) {
      if (withSet) {
        GameObject& root = s.CreateObject("Set");
        set = &root.AddComponent<Set>();
        Area& a = MakeBlock(s, "Block", {3, 4}, {1, 1}, 10, kinds.block, 1, &root.transform());
        set->_areas.push_back(&a);
      }
      GameObject& o = s.CreateObject("Steered");
      rotater = &o.AddComponent<ForceRotater>();
      rotater->onChangeDirection.Add([this](glm::vec3 d) {
        steers.push_back(scene().time().time());
        last = d;
      });
    });
  }

  Set* set = nullptr;
  ForceRotater* rotater = nullptr;
  std::vector<float> steers;
  glm::vec3 last{0.0f};
};

TEST_F(ForceRotaterTest, SteersTowardTheFirstBlockEveryTimeToActivate) {
  Build(true);
  // The wait must be strictly exceeded. The first steer comes at 4.125; at 8.125 exactly 4 seconds
  // have passed, which is not enough, so the second comes one frame later at 8.25.
  RunSeconds(12.5f);
  // The first frame strictly past 4 seconds, then 4 seconds after each steer.
  EXPECT_EQ(steers, (std::vector<float>{4.125f, 8.25f, 12.375f}));
  // The block's centre (3, 4) is 5 away from the steered object at the origin, which gives (0.6,
  // 0.8).
  ExpectDirection(last, {0.6f, 0.8f, 0});
}

TEST_F(ForceRotaterTest, ResetsEveryThreeSecondsKeepItFromSteering) {
  Build(true);
  // 18 seconds go by in total, enough for several steers, but each reset restarts the wait before
  // it gets past 4 seconds.
  for (int i = 0; i < 6; ++i) {
    RunSeconds(3.0f);
    rotater->ResetState();
  }
  EXPECT_TRUE(steers.empty());
}

TEST_F(ForceRotaterTest, WithoutASetItWaitsAndTriesEveryFrame) {
  Build(false);
  RunSeconds(6.0f);
  EXPECT_TRUE(steers.empty());
}

// ---- Reflect and RotateOnDirection

TEST_F(BallMovementTest, ReflectTurnsOnARayHitAhead) {
  Reflect* r = nullptr;
  Load([&](Scene& s) {
    // The wall's lower face is at y = 0.9, within the ray length of 2 set below. The reflector is
    // not rotated, so its ray goes straight up.
    MakeWall(s, "Wall", {0, 1.0f}, {4, 0.2f}, kinds.wall);
    GameObject& o = s.CreateObject("Reflector");
    r = &o.AddComponent<Reflect>();
    r->_activated = true;
    r->_distance = 2.0f;
  });
  std::vector<std::string> order;
  glm::vec3 turned{0.0f};
  r->onChangeDirection.Add([&](glm::vec3 d) {
    order.push_back("direction");
    turned = d;
  });
  r->onHit.Add([&](Transform* t) { order.push_back("hit " + t->gameObject().name()); });
  RunFrames(1);
  // The new direction is announced before the hit, so an onHit listener can count on the turn
  // having been made.
  EXPECT_EQ(order, (std::vector<std::string>{"direction", "hit Wall"}));
  ExpectDirection(turned, {0, -1, 0});
}

TEST_F(BallMovementTest, RotateOnDirectionAddsTheAdjustmentAngle) {
  Load([](Scene&) {});
  GameObject& o = scene().CreateObject("Rotated");
  auto& r = o.AddComponent<RotateOnDirection>();
  r.SetDirection({2, 0, 0});
  ExpectDirection(o.transform().up(), {1, 0, 0});
  // A positive angle turns counter-clockwise: direction +x plus 90 degrees makes the object's up
  // axis point along +y.
  r._adjustmentAngle = 90;
  r.SetDirection({2, 0, 0});
  ExpectDirection(o.transform().up(), {0, 1, 0});
  // The direction is stored as it was passed in, with length 2 and without the adjustment angle.
  EXPECT_EQ(r._direction, glm::vec3(2, 0, 0));
}

// ---- BounceByWallPhys

TEST_F(BallMovementTest, BounceByWallPhysMirrorsTheLastVelocityAndKeepsTheSpeed) {
  Rigidbody2D* body = nullptr;
  Load([&](Scene& s) {
    MakeWall(s, "Floor", {0, -1.5f}, {20, 1}, kinds.wall);
    GameObject& o = s.CreateObject("Body");
    // No gravity and no rotation, so the velocity (3, -4) stays constant until the floor is met
    // and any change comes from the bounce.
    body = &o.AddComponent<Rigidbody2D>(
        Rigidbody2DDef{.gravityScale = 0, .freezeRotation = true, .velocity = {3, -4}});
    o.AddComponent<CircleCollider2D>(0.2f);
    o.AddComponent<BounceByWallPhys>();
  });
  bool bounced = false;
  for (int i = 0; i < 40 && !bounced; ++i) {
    RunFrames(1);
    // Stops at the first frame with upward velocity. Mirroring on the floor flips only y, so (3,
    // -4) becomes (3, 4) and the speed stays 5.
    bounced = body->velocity().y > 0;
  }
  ASSERT_TRUE(bounced);
  EXPECT_NEAR(body->velocity().x, 3.0f, 1e-4f);
  EXPECT_NEAR(body->velocity().y, 4.0f, 1e-4f);
}

// ---- Mover

TEST_F(BallMovementTest, MoverLooksAheadAfterABounce) {
  Mover* m = nullptr;
  Load([&](Scene& s) {
    MakeWall(s, "Right", {1.5f, 0}, {1, 6}, kinds.wall);
    MakeWall(s, "Floor", {0, -1.5f}, {6, 1}, kinds.wall);
    GameObject& o = s.CreateObject("OldBall");
    o.SetLayer(testing::kBallLayer);
    o.transform().SetPosition({0.5f, -0.5f, 0});
    o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.bodyType = RigidbodyType2D::Kinematic});
    o.AddComponent<CircleCollider2D>(0.15f);
    m = &o.AddComponent<Mover>();
    m->_activated = true;
    m->_speed = 5;
    m->_startDirection = {1, -0.5f, 0};
    m->_entities = kinds.targets;
    // The ray has to reach the floor from the bounce point. The ball meets the right wall near
    // (0.86, -0.68), and along the reflected direction the floor at y = -1 is about 0.7 away.
    m->_distanceRay = 2.0f;
  });
  int hits = 0;
  m->onHit.Add([&](Transform*) { ++hits; });
  // Ends on the first hit, so that `_direction` is read before a later contact can change it. Both
  // turns happen within that one reported hit.
  for (int i = 0; i < 10 && hits == 0; ++i) RunFrames(1);
  ASSERT_EQ(hits, 1);
  // Off the right wall to (-1, -0.5), then off the floor that the ray sees ahead.
  ExpectDirection(m->_direction, NormalizeOrZero({-1, 0.5f, 0}));
}

// ---- MoverWithPredictionCollision

TEST_F(BallMovementTest, PredictionMoverTouchesWhatItsRaySeesAndTurns) {
  MoverWithPredictionCollision* m = nullptr;
  RotateOnDirection* rotate = nullptr;
  Load([&](Scene& s) {
    MakeWall(s, "Wall", {0, 1.5f}, {6, 1}, kinds.wall);  // face at y = 1
    GameObject& o = s.CreateObject("FrameBall");
    o.transform().SetLocalScale({0.2f, 0.2f, 1});
    rotate = &o.AddComponent<RotateOnDirection>();
    m = &o.AddComponent<MoverWithPredictionCollision>();
    m->_activated = true;
    m->_speed = 3;
    m->_reflectDistance = 0.05f;
    m->_entities = kinds.targets;
    // The mover only announces its new direction; this link is what turns the object, and the
    // check of its up axis below depends on it.
    m->onChangeDirection.Add<&RotateOnDirection::SetDirection>(rotate);
  });
  // Half of the object's scale of 0.2. This object has no collider, so `size` serves as its
  // radius.
  EXPECT_FLOAT_EQ(m->size, 0.1f);
  // Aim straight up, whatever the random start was.
  m->_curDirection = {0, 1, 0};
  // Writing `_curDirection` directly raises no onChangeDirection, so the rotation has to be set to
  // match by hand.
  rotate->SetDirection({0, 1, 0});
  std::vector<std::string> hits;
  m->onHit.Add([&](Transform* t) { hits.push_back(t->gameObject().name()); });
  float maxY = -1;
  for (int i = 0; i < 40; ++i) {
    RunFrames(1);
    maxY = std::max(maxY, m->transform().position().y);
  }
  EXPECT_EQ(hits, std::vector<std::string>{"Wall"});
  // The centre may come no closer to the face at y = 1 than `size`, so it stays at or below 0.9.
  EXPECT_LE(maxY, 1.0f - m->size + 1e-4f);
  ExpectDirection(m->transform().up(), {0, -1, 0});
  // 40 frames of 0.06 make 2.4 in all: up to about 0.9 and then back down past the starting
  // height.
  EXPECT_LT(m->transform().position().y, 0.0f);
}

}  // namespace
}  // namespace brickfield
