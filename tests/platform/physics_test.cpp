#include "platform/physics.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "physics_fixture.h"

namespace brickfield {
namespace {

using testing::Bouncer;
using testing::ContactLog;
using testing::ExpectNear;
using testing::kBallLayer;
using testing::kStep;
using testing::PhysicsTest;
using testing::Received;

// ---- full kinematic contacts

struct NormalCase {
  const char* label;
  RigidbodyType2D target;  // the body of the box hit
  bool ballIsBox;          // swaps which fixture Box2D makes A
  glm::vec2 velocity;
  glm::vec2 boxAt;
  glm::vec2 expectedNormal;  // on the ball: from the box toward the ball
};

TEST_F(PhysicsTest, FullKinematicBodyReportsBeginWithNormalFromTheOtherSide) {
  const NormalCase cases[] = {
      {"static box right", RigidbodyType2D::Static, false, {3, 0}, {1, 0}, {-1, 0}},
      {"static box below", RigidbodyType2D::Static, false, {0, -3}, {0, -1}, {0, 1}},
      {"kinematic box right", RigidbodyType2D::Kinematic, false, {3, 0}, {1, 0}, {-1, 0}},
      {"kinematic box above", RigidbodyType2D::Kinematic, false, {0, 3}, {0, 1}, {0, -1}},
      // A square ball against a round target puts the ball on Box2D's side A.
      {"square ball, static circle left", RigidbodyType2D::Static, true, {-3, 0}, {-1, 0}, {1, 0}},
      {"square ball, kinematic circle", RigidbodyType2D::Kinematic, true, {3, 0}, {1, 0}, {-1, 0}},
  };
  for (const NormalCase& c : cases) {
    SCOPED_TRACE(c.label);
    Empty();
    GameObject& target = Body("target", c.boxAt, {.bodyType = c.target});
    GameObject& ball = Body("ball", {0, 0},
                            {.bodyType = RigidbodyType2D::Kinematic,
                             .useFullKinematicContacts = true,
                             .velocity = c.velocity});
    if (c.ballIsBox) {
      ball.AddComponent<BoxCollider2D>(glm::vec2(0.3f));
      target.AddComponent<CircleCollider2D>(0.25f);
    } else {
      ball.AddComponent<CircleCollider2D>(0.15f);
      target.AddComponent<BoxCollider2D>(glm::vec2(0.5f));
    }
    auto& ballLog = ball.AddComponent<ContactLog>();
    auto& targetLog = target.AddComponent<ContactLog>();
    RunFrames(30);

    const Received* hit = ballLog.First("enter");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->other, "target");
    EXPECT_GE(hit->points, 1);
    ExpectNear(hit->normal, c.expectedNormal, 1e-3f);
    EXPECT_LT(hit->normalSpeed, 0.0f) << "the ball approaches";
    const Received* seen = targetLog.First("enter");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->other, "ball");
    ExpectNear(seen->normal, -c.expectedNormal, 1e-3f);
    EXPECT_LT(seen->normalSpeed, 0.0f) << "seen from the target the ball approaches too";
    EXPECT_EQ(ballLog.Count("enter"), 1);
  }
}

TEST_F(PhysicsTest, FullKinematicBodyIsNeverPushed) {
  Empty();
  Box("wall", {0, 0}, {1, 1});
  GameObject& kinematic = Body("mover", {0.3f, 2}, {.bodyType = RigidbodyType2D::Kinematic});
  kinematic.AddComponent<BoxCollider2D>(glm::vec2(1.0f));
  // Deep inside a static box and a kinematic box, one at rest and one moving.
  GameObject& resting = Ball("resting", {0.2f, 0.1f});
  GameObject& moving = Ball("moving", {0.0f, 2.0f}, {1.0f, 0.0f});
  // A dynamic body in the same wall is pushed out: the contact is real.
  GameObject& dynamic = Body("dynamic", {-0.3f, -0.3f}, {.gravityScale = 0});
  dynamic.AddComponent<CircleCollider2D>(0.15f);

  RunFrames(20);
  ExpectNear(Pos(resting), {0.2f, 0.1f}, 1e-6f);
  ExpectNear(resting.GetComponent<Rigidbody2D>()->velocity(), {0, 0}, 1e-6f);
  // Held where its contact began for one step, then never moved by the box.
  ExpectNear(Pos(moving), {19 * kStep * 1.0f, 2.0f}, 1e-4f);
  ExpectNear(moving.GetComponent<Rigidbody2D>()->velocity(), {1, 0}, 1e-6f);
  EXPECT_EQ(LogOf(resting).Count("enter"), 1);
  EXPECT_EQ(LogOf(moving).Count("enter"), 1);
  EXPECT_GT(glm::length(Pos(dynamic) - glm::vec2(-0.3f, -0.3f)), 0.05f);
}

TEST_F(PhysicsTest, FastFullKinematicBodyIsCaughtByThinWalls) {
  // 90 units a second is 1.8 units a step against walls 0.2 thick.
  for (RigidbodyType2D wallType : {RigidbodyType2D::Static, RigidbodyType2D::Kinematic}) {
    SCOPED_TRACE(wallType == RigidbodyType2D::Static ? "static walls" : "kinematic walls");
    Empty();
    for (float x : {-3.0f, 3.0f}) {
      GameObject& wall = Body(x < 0 ? "left" : "right", {x, 0}, {.bodyType = wallType});
      wall.AddComponent<BoxCollider2D>(glm::vec2(0.2f, 4.0f));
    }
    GameObject& ball = Ball("ball", {0.37f, 0.0f});
    ball.AddComponent<Bouncer>(glm::vec2(1, 0), 90.0f);
    float minX = 0, maxX = 0;
    for (int i = 0; i < 100; ++i) {
      RunFrames(1);
      minX = std::min(minX, Pos(ball).x);
      maxX = std::max(maxX, Pos(ball).x);
    }
    // The ball's edge never passes a wall's near face (2.9 minus the skin and the radius).
    EXPECT_LT(maxX, 2.9f - 0.15f + 0.02f);
    EXPECT_GT(minX, -2.9f + 0.15f - 0.02f);
    const ContactLog& log = LogOf(ball);
    EXPECT_GE(log.Count("enter"), 20);
    for (const Received& r : log.got)
      if (r.kind == "enter")
        ExpectNear(r.normal, r.other == "right" ? glm::vec2(-1, 0) : glm::vec2(1, 0), 1e-3f);
  }
}

TEST_F(PhysicsTest, SqueezedBallTellsApproachFromSeparation) {
  // A wall on the left, a block on the right, closer together than the ball is wide: the ball
  // overlaps both at once, so neither contact ends while it bounces between them.
  Empty();
  Box("wall", {-0.1f, 0}, {0.2f, 6.0f});
  Box("block", {0.38f, 0}, {0.2f, 1.0f});
  GameObject& ball = Ball("ball", {0.14f, -0.3f});
  ball.AddComponent<Bouncer>(glm::vec2(1.0f, 0.3f), 2.0f);
  RunFrames(1);

  const ContactLog& log = LogOf(ball);
  ASSERT_EQ(log.Count("enter"), 2);
  for (const Received& r : log.got) {
    SCOPED_TRACE(r.other);
    if (r.other == "wall") {
      ExpectNear(r.normal, {1, 0}, 1e-3f);
      EXPECT_GT(r.normalSpeed, 0.0f) << "moving right, the ball leaves the wall";
    } else {
      ExpectNear(r.normal, {-1, 0}, 1e-3f);
      EXPECT_LT(r.normalSpeed, 0.0f) << "moving right, the ball drives into the block";
    }
  }

  // A mover that uses it goes through neither while it slides up past the block.
  for (int i = 0; i < 200; ++i) {
    RunFrames(1);
    const glm::vec2 p = Pos(ball);
    if (p.y < 0.5f) {
      ASSERT_GT(p.x, 0.0f) << "into the wall at step " << i;
      ASSERT_LT(p.x, 0.28f) << "into the block at step " << i;
    }
  }
  EXPECT_GT(Pos(ball).y, 0.65f) << "the ball slid up past the block";
}

// ---- contacts and triggers

TEST_F(PhysicsTest, DisabledColliderStopsReporting) {
  Empty();
  GameObject& wall = Box("wall", {1, 0}, {0.2f, 2});
  auto& wallLog = wall.AddComponent<ContactLog>();
  GameObject& ball = Ball("ball", {0, 0}, {2, 0});
  RunFrames(40);  // through the wall: the ball does not bounce
  ASSERT_EQ(LogOf(ball).Count("enter"), 1);
  ASSERT_EQ(LogOf(ball).Count("exit"), 1);

  // Back through it with the wall's collider disabled, then enabled again.
  ball.transform().SetPosition({0, 0, 0});
  wall.GetComponent<BoxCollider2D>()->SetEnabled(false);
  EXPECT_EQ(physics().OverlapPoint({1, 0}), nullptr);
  RunFrames(40);
  EXPECT_EQ(LogOf(ball).Count("enter"), 1);
  EXPECT_EQ(wallLog.Count("enter"), 1);

  wall.GetComponent<BoxCollider2D>()->SetEnabled(true);
  ball.transform().SetPosition({0, 0, 0});
  RunFrames(40);
  EXPECT_EQ(LogOf(ball).Count("enter"), 2);

  // Disabling during a contact ends it: the exit arrives after the next step.
  ball.transform().SetPosition({0.95f, 0, 0});
  ball.GetComponent<Rigidbody2D>()->SetVelocity({0, 0});
  RunFrames(2);
  ASSERT_EQ(LogOf(ball).Count("enter"), 3);
  const int exits = LogOf(ball).Count("exit");
  wallLog.SetEnabled(false);
  wall.GetComponent<BoxCollider2D>()->SetEnabled(false);
  EXPECT_EQ(LogOf(ball).Count("exit"), exits) << "not inside the call that removed the shape";
  RunFrames(1);
  EXPECT_EQ(LogOf(ball).Count("exit"), exits + 1);
  EXPECT_EQ(wallLog.Count("exit"), exits + 1) << "a disabled component still hears";
  RunFrames(5);
  EXPECT_EQ(LogOf(ball).Count("enter"), 3);
}

TEST_F(PhysicsTest, TriggersBeginAndEnd) {
  Empty();
  GameObject& zone = Box("zone", {1, 0}, {0.5f, 2});
  zone.GetComponent<BoxCollider2D>()->SetIsTrigger(true);
  auto& zoneLog = zone.AddComponent<ContactLog>();
  GameObject& ball = Ball("ball", {0, 0}, {3, 0});
  RunFrames(40);

  const ContactLog& log = LogOf(ball);
  EXPECT_EQ(log.Count("trigger-enter"), 1);
  EXPECT_EQ(log.Count("trigger-exit"), 1);
  EXPECT_EQ(log.Count("enter"), 0);
  EXPECT_EQ(zoneLog.Count("trigger-enter"), 1);
  EXPECT_EQ(zoneLog.Count("trigger-exit"), 1);
  EXPECT_EQ(zoneLog.First("trigger-enter")->other, "ball");
  EXPECT_LT(log.First("trigger-enter")->frame, log.First("trigger-exit")->frame);
  // The trigger did not stop the ball.
  EXPECT_NEAR(Pos(ball).x, 40 * kStep * 3.0f, 1e-3f);
}

TEST_F(PhysicsTest, CallbacksRunAfterTheStepAndMayChangeTheWorld) {
  Empty();
  Box("left", {-1, 0}, {0.2f, 2});
  GameObject& right = Box("right", {1, 0}, {0.2f, 2});
  auto& rightLog = right.AddComponent<ContactLog>();
  GameObject& a = Ball("a", {0, 0.5f}, {-3, 0});
  GameObject& b = Ball("b", {0, -0.5f}, {3, 0});
  Collider2D* made = nullptr;
  // a's hit removes the wall it hit and builds a new one; b's hit removes b itself.
  LogOf(a).onEnter = [&](const Collision2D& c) {
    if (c.collider->name() != "left") return;
    c.collider->SetEnabled(false);
    scene().Destroy(c.collider->gameObject());
    GameObject& wall = scene().CreateObject("new");
    wall.transform().SetPosition({-2, 0, 0});
    made = &wall.AddComponent<BoxCollider2D>(glm::vec2(0.2f, 2));
  };
  LogOf(b).onEnter = [&](const Collision2D& c) {
    c.otherCollider->gameObject().SetActive(false);
    c.otherRigidbody->SetEnabled(false);
  };
  RunFrames(20);

  ASSERT_EQ(LogOf(a).Count("enter"), 1);
  EXPECT_EQ(scene().Find("left"), nullptr) << "destroyed at the end of the frame";
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(physics().OverlapPoint({-2, 0}), made) << "a shape made in a callback is live";
  EXPECT_EQ(LogOf(b).Count("enter"), 1);
  // b went inactive in its own callback, so the wall's side still heard it but b's body
  // is gone and nothing more arrives from it.
  EXPECT_EQ(rightLog.Count("enter"), 1);
  EXPECT_FALSE(b.activeInHierarchy());
  RunFrames(30);
  EXPECT_EQ(rightLog.Count("enter"), 1);
  EXPECT_EQ(rightLog.Count("exit"), 1) << "b's shape left with b";
  EXPECT_LT(Pos(a).x, -2.0f) << "a flies on through where the left wall was";
  EXPECT_EQ(LogOf(a).Count("enter"), 2) << "and then meets the new wall";
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(PhysicsTest, IgnoredLayersMakeNoContacts) {
  Empty();
  physics().IgnoreLayerCollision(kBallLayer, kBallLayer);
  EXPECT_TRUE(physics().GetIgnoreLayerCollision(kBallLayer, kBallLayer));
  EXPECT_EQ(physics().GetLayerCollisionMask(kBallLayer) & LayerToMask(kBallLayer), 0u);
  GameObject& a = Ball("a", {-0.5f, 0}, {1, 0});
  GameObject& b = Ball("b", {0.5f, 0}, {-1, 0});
  RunFrames(40);
  EXPECT_EQ(LogOf(a).got.size(), 0u);

  // A layer change is followed at the next step.
  b.SetLayer(0);
  a.transform().SetPosition({-0.5f, 0, 0});
  b.transform().SetPosition({0.5f, 0, 0});
  RunFrames(40);
  EXPECT_EQ(LogOf(a).Count("enter"), 1);
  EXPECT_EQ(LogOf(b).Count("enter"), 1);

  physics().IgnoreLayerCollision(kBallLayer, kBallLayer, false);
  EXPECT_FALSE(physics().GetIgnoreLayerCollision(kBallLayer, kBallLayer));
}

TEST_F(PhysicsTest, LayerChangesReachShapesAtRest) {
  Empty();
  GameObject& a = Ball("a", {0, 0});
  GameObject& b = Ball("b", {0.1f, 0});
  b.SetLayer(3);
  RunFrames(2);
  ASSERT_EQ(LogOf(a).Count("enter"), 1);

  // Ignoring the pair of layers ends the contact of two shapes that do not move.
  physics().IgnoreLayerCollision(kBallLayer, 3);
  RunFrames(2);
  EXPECT_EQ(LogOf(a).Count("exit"), 1);
  // Moving b to a layer that collides begins it again, without either moving.
  b.SetLayer(4);
  RunFrames(2);
  EXPECT_EQ(LogOf(a).Count("enter"), 2);
  EXPECT_EQ(LogOf(b).Count("enter"), 2);
}

TEST_F(PhysicsTest, SameFieldSameSteps) {
  // Balls bouncing among walls and blocks end in the same poses, bit for bit, in two engines.
  auto build = [](Scene& s) {
    s.physics().IgnoreLayerCollision(kBallLayer, kBallLayer);
    const glm::vec2 walls[][2] = {{{-2.1f, 0}, {0.2f, 6}},
                                  {{2.1f, 0}, {0.2f, 6}},
                                  {{0, -3.1f}, {4, 0.2f}},
                                  {{0, 3.1f}, {4, 0.2f}}};
    for (const auto& w : walls) {
      GameObject& o = s.CreateObject("wall");
      o.transform().SetPosition(glm::vec3(w[0], 0));
      o.AddComponent<BoxCollider2D>(w[1]);
    }
    for (int i = 0; i < 12; ++i) {
      GameObject& o = s.CreateObject("block");
      o.transform().SetPosition({-1.5f + 0.6f * (i % 6), 1.0f + 0.5f * (i / 6), 0});
      o.AddComponent<BoxCollider2D>(glm::vec2(0.4f, 0.2f));
    }
    for (int i = 0; i < 20; ++i) {
      GameObject& o = s.CreateObject("ball");
      o.SetLayer(kBallLayer);
      o.transform().SetPosition({-1.8f + 0.18f * i, -2.0f, 0});
      o.AddComponent<Rigidbody2D>(
          Rigidbody2DDef{.bodyType = RigidbodyType2D::Kinematic, .useFullKinematicContacts = true});
      o.AddComponent<CircleCollider2D>(0.15f);
      o.AddComponent<Bouncer>(glm::vec2(std::cos(0.7f * i), std::sin(0.7f * i)), 7.0f);
    }
  };
  auto poses = [](Engine& e) {
    std::vector<glm::vec2> out;
    for (auto* rb : e.scene()->FindObjectsOfType<Rigidbody2D>()) out.push_back(rb->position());
    return out;
  };
  LoadScene(build);
  Engine second(EngineConfig{.seed = 42, .captureLog = true});
  second.RegisterScene("Test", build);
  second.LoadScene("Test");
  RunFrames(300);
  second.RunFrames(300, dt);
  const auto a = poses(engine), b = poses(second);
  ASSERT_EQ(a.size(), 20u);
  EXPECT_EQ(a, b);
  for (glm::vec2 p : a) {
    EXPECT_LT(std::abs(p.x), 2.0f);
    EXPECT_LT(std::abs(p.y), 3.0f);
  }
}

// ---- the clock

// The library's own timer reads the clock on every island; ours must be the one it calls,
// or every step pays for a profile nobody reads. A world busy for well over a microsecond a
// step would show a non-zero profile with the library's timer.
TEST(Box2DTimer, TheWorldStepsWithoutReadingTheClock) {
  b2World world(b2Vec2(0.0f, -10.0f));
  b2BodyDef ground;
  b2Body* floor = world.CreateBody(&ground);
  b2PolygonShape box;
  box.SetAsBox(50.0f, 0.5f);
  floor->CreateFixture(&box, 0.0f);
  b2CircleShape ball;
  ball.m_radius = 0.2f;
  for (int i = 0; i < 400; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.bullet = i % 2 == 0;
    def.position.Set(-40.0f + 0.2f * static_cast<float>(i), 1.0f + 0.01f * static_cast<float>(i));
    world.CreateBody(&def)->CreateFixture(&ball, 1.0f);
  }
  float total = 0.0f;
  for (int i = 0; i < 20; ++i) {
    world.Step(1.0f / 60.0f, 8, 3);
    const b2Profile& p = world.GetProfile();
    total += p.step + p.collide + p.solve + p.solveInit + p.solveVelocity + p.solvePosition +
             p.broadphase + p.solveTOI;
  }
  EXPECT_EQ(total, 0.0f);
}

}  // namespace
}  // namespace brickfield
