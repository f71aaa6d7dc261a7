/*
 * Checks how 2D bodies and colliders move with the scene: forces and moves, the two-way link
 * between transforms and bodies, the body a collider belongs to, and the shapes built from size,
 * scale and points. Each test starts from an empty scene and adds its objects. It then steps
 * frames, each holding one fixed step of kStep (0.02 s), or calls SyncTransforms to bring changed
 * transforms into the physics world without a step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "physics_fixture.h"
#include "platform/physics.h"

namespace brickfield {
namespace {

using testing::ExpectNear;
using testing::kStep;
using testing::PhysicsTest;

// ---- bodies and transforms

TEST_F(PhysicsTest, DynamicBodiesFollowForces) {
  struct Case {
    const char* label;
    // Runs once the body is known to the physics world and before the single step that is
    // measured.
    std::function<void(Rigidbody2D&)> act;
    glm::vec2 velocity;  // after one step
  };
  const Case cases[] = {
      {"force",
       [](Rigidbody2D& rb) {
         // A plain force is spread over the step: 10 / 2 * 0.02 = 0.1.
         rb.AddForce({10, 0});
       },
       {10 / 2.0f * kStep, 0}},
      {"impulse",
       [](Rigidbody2D& rb) {
         // An impulse leaves out the step length: 10 / 2 = 5.
         rb.AddForce({10, 0}, ForceMode2D::Impulse);
       },
       {5, 0}},
      {"relative force on a body turned 90 degrees",
       [](Rigidbody2D& rb) {
         rb.transform().SetEulerAngles({0, 0, 90});
         // Brings the new angle into the body before the force is turned with it: (10, 0) becomes
         // (0, 10), and mass 2 makes that (0, 5).
         rb.scene().physics().SyncTransforms();
         rb.AddRelativeForce({10, 0}, ForceMode2D::Impulse);
       },
       {0, 5}},
      {"kinematic ignores forces",
       [](Rigidbody2D& rb) {
         rb.SetBodyType(RigidbodyType2D::Kinematic);
         rb.AddForce({10, 0}, ForceMode2D::Impulse);
       },
       {0, 0}},
      {"gravity",
       [](Rigidbody2D& rb) {
         // Gravity is an acceleration, so the mass of 2 plays no part: -10 * 0.02 = -0.2.
         rb.scene().physics().SetGravity({0, -10});
       },
       {0, -0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new scene for each case, so that no velocity, angle or body type carries over from the one
    // before.
    Empty();
    GameObject& o = Body("body", {0, 0}, {.mass = 2, .angularDrag = 0});
    o.AddComponent<CircleCollider2D>(0.5f);
    auto& rb = *o.GetComponent<Rigidbody2D>();
    physics().SyncTransforms();
    c.act(rb);
    RunFrames(1);
    ExpectNear(rb.velocity(), c.velocity, 1e-4f);
  }
}

// A force acts for the one step after it was applied, then it is spent.
TEST_F(PhysicsTest, ForcesActForOneStepOnly) {
  struct Case {
    const char* label;
    std::function<void(Rigidbody2D&)> act;
  };
  const Case cases[] = {
      {"force",
       [](Rigidbody2D& rb) {
         rb.AddForce({10, 0});
       }},
      {"torque", [](Rigidbody2D& rb) { rb.AddTorque(10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Empty();
    // Without angular drag the spin has to stay constant over the three further steps below.
    GameObject& o = Body("body", {0, 0}, {.mass = 2, .angularDrag = 0});
    o.AddComponent<BoxCollider2D>(glm::vec2(1.0f));
    auto& rb = *o.GetComponent<Rigidbody2D>();
    physics().SyncTransforms();
    c.act(rb);
    RunFrames(1);
    const glm::vec2 v = rb.velocity();
    const float w = rb.angularVelocity();
    // The force case gives only linear speed and the torque case only spin, so either one shows
    // that the step took effect.
    EXPECT_TRUE(v.x > 0.0f || w > 0.0f);
    // A force that was still held would add 0.1 in each step and end at 0.4 instead of 0.1.
    RunFrames(3);
    ExpectNear(rb.velocity(), v, 1e-6f);
    EXPECT_NEAR(rb.angularVelocity(), w, 1e-4f);
  }
}

TEST_F(PhysicsTest, MovePositionReachesTheTargetInOneStepAndKeepsTheVelocity) {
  for (auto type : {RigidbodyType2D::Kinematic, RigidbodyType2D::Dynamic}) {
    SCOPED_TRACE(type == RigidbodyType2D::Dynamic ? "dynamic" : "kinematic");
    Empty();
    GameObject& o =
        Body("body", {1, 1},
             {.bodyType = type, .gravityScale = 0, .angularDrag = 0, .velocity = {0.5f, 0}});
    o.AddComponent<BoxCollider2D>();
    auto& rb = *o.GetComponent<Rigidbody2D>();
    // The target is 0.5 away, which takes 25 units per second for a step of 0.02 s. The velocity
    // read afterwards must still be the 0.5 set at the start.
    rb.MovePosition({1.3f, 0.6f});
    rb.MoveRotation(30);
    RunFrames(1);
    ExpectNear(rb.position(), {1.3f, 0.6f});
    ExpectNear(Pos(o), {1.3f, 0.6f});
    EXPECT_NEAR(rb.rotation(), 30.0f, 1e-3f);
    EXPECT_NEAR(o.transform().eulerAngles().z, 30.0f, 1e-3f);
    ExpectNear(rb.velocity(), {0.5f, 0});
    RunFrames(1);
    // With the move spent, the body goes on at its own velocity: 1.3 + 0.5 * 0.02 = 1.31.
    ExpectNear(rb.position(), {1.3f + 0.5f * kStep, 0.6f});
  }
}

TEST_F(PhysicsTest, TransformsMovedByCodeTeleportBodiesAndBodiesWriteBack) {
  Empty();
  GameObject& ball = Ball("ball", {0, 0}, {1, 0});
  ball.transform().SetPosition({0, 0, 5});  // z belongs to drawing; physics keeps it
  RunFrames(1);
  EXPECT_EQ(ball.transform().position(), glm::vec3(1 * kStep, 0, 5));

  ball.transform().SetPosition({3, 4, 5});
  EXPECT_EQ(physics().OverlapPoint({3, 4}), nullptr) << "not before the next step";
  // Setting a transform does not reach the physics world by itself; this call or the next step
  // carries it over.
  physics().SyncTransforms();
  EXPECT_NE(physics().OverlapPoint({3, 4}), nullptr);
  RunFrames(1);
  // The step starts from the new place and adds one step of the old velocity: 3 + 1 * 0.02 = 3.02.
  // A teleport does not count as motion.
  ExpectNear(Pos(ball), {3 + 1 * kStep, 4});
  ExpectNear(ball.GetComponent<Rigidbody2D>()->velocity(), {1, 0});

  // A static collider follows its transform as well.
  GameObject& wall = Box("wall", {10, 0}, {1, 1});
  wall.transform().SetPosition({-10, 0, 0});
  RunFrames(1);
  EXPECT_EQ(physics().OverlapPoint({-10, 0}), wall.GetComponent<Collider2D>());
  EXPECT_EQ(physics().OverlapPoint({10, 0}), nullptr);
}

TEST_F(PhysicsTest, CollidersHangOnTheNearestBody) {
  Empty();
  GameObject& child = scene().CreateObject("child");
  auto& collider = child.AddComponent<CircleCollider2D>(0.25f);
  EXPECT_EQ(collider.attachedRigidbody(), nullptr) << "static on its own";

  GameObject& parent = Body("parent", {0, 0}, {.bodyType = RigidbodyType2D::Kinematic});
  child.transform().SetParent(&parent.transform());
  // Set after SetParent, which keeps the world pose and so would work out a local position of its
  // own.
  child.transform().SetLocalPosition({1, 0, 0});
  RunFrames(1);
  auto* rb = parent.GetComponent<Rigidbody2D>();
  EXPECT_EQ(collider.attachedRigidbody(), rb);
  rb->SetVelocity({0, 1});
  RunFrames(10);
  EXPECT_EQ(physics().OverlapPoint({1, 10 * kStep}), &collider) << "moves with the parent";

  // Disabling and enabling the body act at once, with no step between. The collider stays in the
  // world without its body and is handed back to it afterwards.
  rb->SetEnabled(false);
  EXPECT_EQ(collider.attachedRigidbody(), nullptr);
  EXPECT_EQ(physics().OverlapPoint({1, 10 * kStep}), &collider) << "left static in place";
  rb->SetEnabled(true);
  EXPECT_EQ(collider.attachedRigidbody(), rb);

  // A body added after its object's collider takes the collider over.
  GameObject& late = scene().CreateObject("late");
  auto& lateCollider = late.AddComponent<BoxCollider2D>();
  auto& lateBody = late.AddComponent<Rigidbody2D>();
  EXPECT_EQ(lateCollider.attachedRigidbody(), &lateBody);
}

// ---- shapes

TEST_F(PhysicsTest, ShapesFollowScaleOffsetAndRotation) {
  Empty();
  GameObject& circle = scene().CreateObject("circle");
  circle.transform().SetLocalScale({2, 3, 1});
  // The scale (2, 3) makes the radius 0.5 * 3 = 1.5 and moves the offset to 1 * 2 = 2, so at x = 2
  // the edge lies at y = 1.5, between the two points tested.
  auto& c = circle.AddComponent<CircleCollider2D>(0.5f, Collider2DDef{.offset = {1, 0}});
  EXPECT_TRUE(c.OverlapPoint({2, 1.4f})) << "radius 0.5 times the larger scale, offset scaled";
  EXPECT_FALSE(c.OverlapPoint({2, 1.6f}));
  ExpectNear(c.bounds().center(), {2, 0});
  ExpectNear(c.bounds().size(), {3, 3});

  GameObject& box = scene().CreateObject("box");
  box.transform().SetPosition({10, 0, 0});
  box.transform().SetEulerAngles({0, 0, 90});
  // Turned by 90 degrees, the 2 by 0.5 box stands upright and reaches 1 from its centre in y but
  // only 0.25 in x.
  auto& b = box.AddComponent<BoxCollider2D>(glm::vec2(2, 0.5f));
  EXPECT_TRUE(b.OverlapPoint({10, 0.9f}));
  EXPECT_FALSE(b.OverlapPoint({10.9f, 0}));
  ExpectNear(b.bounds().size(), {0.5f, 2});

  b.SetSize({4, 0.5f});
  EXPECT_TRUE(b.OverlapPoint({10, 1.9f})) << "a new size rebuilds the shape";
  box.transform().SetLocalScale({1, 2, 1});
  RunFrames(1);
  // Local y now lies along world x, so doubling it widens the box from 0.5 to 1 and puts its edge
  // at 10.5.
  EXPECT_TRUE(b.OverlapPoint({10.4f, 0})) << "a new scale too";
}

TEST_F(PhysicsTest, PolygonsMayBeConcaveOrLarge) {
  Empty();
  // An L: the notch at the top right is outside.
  GameObject& l = scene().CreateObject("L");
  // Box2D polygons are convex, so an outline with a notch cannot be one polygon there.
  auto& poly = l.AddComponent<PolygonCollider2D>(
      std::vector<glm::vec2>{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
  EXPECT_TRUE(poly.OverlapPoint({1.5f, 0.5f}));
  EXPECT_TRUE(poly.OverlapPoint({0.5f, 1.5f}));
  EXPECT_FALSE(poly.OverlapPoint({1.5f, 1.5f}));
  ExpectNear(poly.bounds().size(), {2, 2});
  // Twelve points on a circle: more than one Box2D polygon holds.
  GameObject& round = scene().CreateObject("round");
  round.transform().SetPosition({5, 0, 0});
  std::vector<glm::vec2> ring;
  // 0.5236 is about pi / 6, so twelve points close a circle of radius 1.
  for (int i = 0; i < 12; ++i) ring.push_back({std::cos(i * 0.5236f), std::sin(i * 0.5236f)});
  auto& dodecagon = round.AddComponent<PolygonCollider2D>(ring);
  EXPECT_TRUE(dodecagon.OverlapPoint({5.9f, 0}));
  EXPECT_TRUE(dodecagon.OverlapPoint({4.1f, 0}));
  // This point is sqrt(0.81 + 0.25), about 1.03, from the centre and so just outside; the two
  // before it are 0.9 away.
  EXPECT_FALSE(dodecagon.OverlapPoint({5.9f, 0.5f}));
  // Degenerate shapes are left out rather than handed to Box2D.
  GameObject& flat = scene().CreateObject("flat");
  auto& line =
      flat.AddComponent<PolygonCollider2D>(std::vector<glm::vec2>{{0, 10}, {1, 10}, {2, 10}});
  // Three points on one line enclose no area, so the collider exists but its bounds are empty.
  EXPECT_EQ(line.bounds().size(), glm::vec2(0));
  flat.AddComponent<BoxCollider2D>(glm::vec2(0, 1));
  // Steps the world once with both flat colliders present.
  RunFrames(1);
}

}  // namespace
}  // namespace brickfield
