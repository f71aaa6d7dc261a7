#include "platform/physics.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

constexpr float kStep = 0.02f;
constexpr int kBallLayer = 8;

/// One received callback, as the receiving component saw it.
struct Received {
  std::string kind;   // "enter", "exit", "trigger-enter", "trigger-exit"
  std::string other;  // name of the other collider's object
  glm::vec2 normal{0.0f};
  float normalSpeed = 0.0f;
  int points = 0;
  int frame = 0;
};

/// Records every contact callback of its object.
class ContactLog : public Component {
 public:
  void OnCollisionEnter2D(const Collision2D& c) override { Note("enter", c); }
  void OnCollisionExit2D(const Collision2D& c) override { Note("exit", c); }
  void OnTriggerEnter2D(Collider2D& other) override { NoteTrigger("trigger-enter", other); }
  void OnTriggerExit2D(Collider2D& other) override { NoteTrigger("trigger-exit", other); }

  int Count(const std::string& kind) const {
    return static_cast<int>(
        std::count_if(got.begin(), got.end(), [&](const Received& r) { return r.kind == kind; }));
  }
  const Received* First(const std::string& kind) const {
    for (const Received& r : got)
      if (r.kind == kind) return &r;
    return nullptr;
  }

  std::vector<Received> got;
  std::function<void(const Collision2D&)> onEnter;

 private:
  void Note(const char* kind, const Collision2D& c) {
    Received r{kind, c.collider->name(), {},
               0.0f, c.contactCount(),   static_cast<int>(scene().time().frameCount())};
    if (c.contactCount() > 0) {
      r.normal = c.contacts[0].normal;
      r.normalSpeed = c.contacts[0].normalSpeed;
    }
    got.push_back(r);
    if (onEnter && std::string(kind) == "enter") onEnter(c);
  }
  void NoteTrigger(const char* kind, Collider2D& other) {
    got.push_back({kind, other.name(), {}, 0.0f, 0, static_cast<int>(scene().time().frameCount())});
  }
};

/// Flies straight and bounces off what it meets, as a ball does: it reflects only off
/// contacts it approaches and, each step, off any touching contact it is driving into (a
/// contact that began earlier never begins again while the shapes overlap).
class Bouncer : public Component {
 public:
  Bouncer(glm::vec2 direction, float speed) : direction(glm::normalize(direction)), speed(speed) {}
  void Awake() override { body = GetComponent<Rigidbody2D>(); }
  void FixedUpdate() override {
    if (careful) {
      body->GetContacts(touching);
      for (const ContactPoint2D& p : touching) Reflect(p.normal);
    }
    body->MovePosition(body->position() + direction * speed * scene().time().fixedDeltaTime());
  }
  void OnCollisionEnter2D(const Collision2D& c) override {
    if (c.contactCount() > 0) Reflect(c.contacts[0].normal);
  }

  glm::vec2 direction;
  float speed;
  bool careful = true;
  Rigidbody2D* body = nullptr;

 private:
  void Reflect(glm::vec2 n) {
    if (careful && glm::dot(direction, n) >= 0.0f) return;  // already leaving it
    direction -= 2.0f * glm::dot(direction, n) * n;
  }
  std::vector<ContactPoint2D> touching;
};

class PhysicsTest : public EngineTest {
 protected:
  PhysicsTest() { dt = kStep; }  // one fixed step per frame

  Scene& Empty() {
    return LoadScene([](Scene&) {});
  }
  Physics2D& physics() { return scene().physics(); }

  GameObject& Box(const std::string& name, glm::vec2 at, glm::vec2 size, int layer = 0) {
    GameObject& o = scene().CreateObject(name);
    o.SetLayer(layer);
    o.transform().SetPosition(glm::vec3(at, 0.0f));
    o.AddComponent<BoxCollider2D>(size);
    return o;
  }
  GameObject& Body(const std::string& name, glm::vec2 at, Rigidbody2DDef def) {
    GameObject& o = scene().CreateObject(name);
    o.transform().SetPosition(glm::vec3(at, 0.0f));
    o.AddComponent<Rigidbody2D>(def);
    return o;
  }
  /// A ball as the game makes it: kinematic, full kinematic contacts, circle of 0.15.
  GameObject& Ball(const std::string& name, glm::vec2 at, glm::vec2 velocity = {}) {
    GameObject& o = Body(name, at,
                         {.bodyType = RigidbodyType2D::Kinematic,
                          .useFullKinematicContacts = true,
                          .velocity = velocity});
    o.SetLayer(kBallLayer);
    o.AddComponent<CircleCollider2D>(0.15f);
    o.AddComponent<ContactLog>();
    return o;
  }
  static ContactLog& LogOf(GameObject& o) { return *o.GetComponent<ContactLog>(); }
  static glm::vec2 Pos(GameObject& o) { return glm::vec2(o.transform().position()); }
};

void ExpectNear(glm::vec2 actual, glm::vec2 expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol) << "x";
  EXPECT_NEAR(actual.y, expected.y, tol) << "y";
}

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

// ---- bodies and transforms

TEST_F(PhysicsTest, DynamicBodiesFollowForces) {
  struct Case {
    const char* label;
    std::function<void(Rigidbody2D&)> act;
    glm::vec2 velocity;  // after one step
  };
  const Case cases[] = {
      {"force",
       [](Rigidbody2D& rb) {
         rb.AddForce({10, 0});
       },
       {10 / 2.0f * kStep, 0}},
      {"impulse",
       [](Rigidbody2D& rb) {
         rb.AddForce({10, 0}, ForceMode2D::Impulse);
       },
       {5, 0}},
      {"relative force on a body turned 90 degrees",
       [](Rigidbody2D& rb) {
         rb.transform().SetEulerAngles({0, 0, 90});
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
         rb.scene().physics().SetGravity({0, -10});
       },
       {0, -0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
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

TEST_F(PhysicsTest, MovePositionReachesTheTargetInOneStepAndKeepsTheVelocity) {
  for (auto type : {RigidbodyType2D::Kinematic, RigidbodyType2D::Dynamic}) {
    SCOPED_TRACE(type == RigidbodyType2D::Dynamic ? "dynamic" : "kinematic");
    Empty();
    GameObject& o =
        Body("body", {1, 1},
             {.bodyType = type, .gravityScale = 0, .angularDrag = 0, .velocity = {0.5f, 0}});
    o.AddComponent<BoxCollider2D>();
    auto& rb = *o.GetComponent<Rigidbody2D>();
    rb.MovePosition({1.3f, 0.6f});
    rb.MoveRotation(30);
    RunFrames(1);
    ExpectNear(rb.position(), {1.3f, 0.6f});
    ExpectNear(Pos(o), {1.3f, 0.6f});
    EXPECT_NEAR(rb.rotation(), 30.0f, 1e-3f);
    EXPECT_NEAR(o.transform().eulerAngles().z, 30.0f, 1e-3f);
    ExpectNear(rb.velocity(), {0.5f, 0});
    RunFrames(1);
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
  physics().SyncTransforms();
  EXPECT_NE(physics().OverlapPoint({3, 4}), nullptr);
  RunFrames(1);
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
  child.transform().SetLocalPosition({1, 0, 0});
  RunFrames(1);
  auto* rb = parent.GetComponent<Rigidbody2D>();
  EXPECT_EQ(collider.attachedRigidbody(), rb);
  rb->SetVelocity({0, 1});
  RunFrames(10);
  EXPECT_EQ(physics().OverlapPoint({1, 10 * kStep}), &collider) << "moves with the parent";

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
  auto& c = circle.AddComponent<CircleCollider2D>(0.5f, Collider2DDef{.offset = {1, 0}});
  EXPECT_TRUE(c.OverlapPoint({2, 1.4f})) << "radius 0.5 times the larger scale, offset scaled";
  EXPECT_FALSE(c.OverlapPoint({2, 1.6f}));
  ExpectNear(c.bounds().center(), {2, 0});
  ExpectNear(c.bounds().size(), {3, 3});

  GameObject& box = scene().CreateObject("box");
  box.transform().SetPosition({10, 0, 0});
  box.transform().SetEulerAngles({0, 0, 90});
  auto& b = box.AddComponent<BoxCollider2D>(glm::vec2(2, 0.5f));
  EXPECT_TRUE(b.OverlapPoint({10, 0.9f}));
  EXPECT_FALSE(b.OverlapPoint({10.9f, 0}));
  ExpectNear(b.bounds().size(), {0.5f, 2});

  b.SetSize({4, 0.5f});
  EXPECT_TRUE(b.OverlapPoint({10, 1.9f})) << "a new size rebuilds the shape";
  box.transform().SetLocalScale({1, 2, 1});
  RunFrames(1);
  EXPECT_TRUE(b.OverlapPoint({10.4f, 0})) << "a new scale too";
}

TEST_F(PhysicsTest, PolygonsMayBeConcaveOrLarge) {
  Empty();
  // An L: the notch at the top right is outside.
  GameObject& l = scene().CreateObject("L");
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
  for (int i = 0; i < 12; ++i) ring.push_back({std::cos(i * 0.5236f), std::sin(i * 0.5236f)});
  auto& dodecagon = round.AddComponent<PolygonCollider2D>(ring);
  EXPECT_TRUE(dodecagon.OverlapPoint({5.9f, 0}));
  EXPECT_TRUE(dodecagon.OverlapPoint({4.1f, 0}));
  EXPECT_FALSE(dodecagon.OverlapPoint({5.9f, 0.5f}));
  // Degenerate shapes are left out rather than handed to Box2D.
  GameObject& flat = scene().CreateObject("flat");
  auto& line =
      flat.AddComponent<PolygonCollider2D>(std::vector<glm::vec2>{{0, 10}, {1, 10}, {2, 10}});
  EXPECT_EQ(line.bounds().size(), glm::vec2(0));
  flat.AddComponent<BoxCollider2D>(glm::vec2(0, 1));
  RunFrames(1);
}

// ---- queries

TEST_F(PhysicsTest, RaycastsHonourMasksLengthAndTriggers) {
  Empty();
  Box("near", {2, 0}, {1, 1}, 1);
  Box("far", {5, 0}, {1, 1}, 2);
  Box("zone", {1, 0}, {0.5f, 1}, 1).GetComponent<Collider2D>()->SetIsTrigger(true);

  struct Case {
    const char* label;
    float distance;
    LayerMask mask;
    bool triggers;
    const char* expected;  // null: no hit
    float hitDistance;
  };
  const Case cases[] = {
      {"nearest", 10, kAllLayers, false, "near", 1.5f},
      {"mask skips the nearest", 10, LayerToMask(2), false, "far", 4.5f},
      {"too short", 1.4f, kAllLayers, false, nullptr, 0},
      {"just long enough", 1.6f, kAllLayers, false, "near", 1.5f},
      {"triggers when asked", 10, kAllLayers, true, "zone", 0.75f},
      {"empty mask", 10, 0, false, nullptr, 0},
      {"unlimited", Physics2D::kInfinity, LayerToMask(2), false, "far", 4.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto hit = physics().Raycast({0, 0}, {2, 0}, c.distance, c.mask, c.triggers);
    if (!c.expected) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->name(), c.expected);
    EXPECT_NEAR(hit->distance, c.hitDistance, 1e-4f);
    ExpectNear(hit->point, {c.hitDistance, 0});
    ExpectNear(hit->normal, {-1, 0});
    if (std::isfinite(c.distance)) {
      EXPECT_NEAR(hit->fraction, c.hitDistance / c.distance, 1e-4f);
    }
  }

  const auto all = physics().RaycastAll({0, 0}, {1, 0}, 10);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider->name(), "near");
  EXPECT_EQ(all[1].collider->name(), "far");
  EXPECT_FALSE(physics().Raycast({0, 0}, {0, 0}, 10).has_value()) << "no direction";
  EXPECT_FALSE(physics().Raycast({2, 0}, {1, 0}, 2, LayerToMask(1)).has_value())
      << "a ray does not hit the shape it starts in";

  // The 3D stand-in casts the ray's x and y and measures along the 3D ray.
  const auto hit3 = physics().Raycast3D({0, 0, -3}, {3, 0, 4}, 10);
  ASSERT_TRUE(hit3.has_value());
  EXPECT_EQ(hit3->collider->name(), "near");
  EXPECT_NEAR(hit3->distance, 2.5f, 1e-4f);
  EXPECT_NEAR(hit3->point.x, 1.5f, 1e-4f);
  EXPECT_NEAR(hit3->point.z, -1.0f, 1e-4f);
  EXPECT_FALSE(physics().Raycast3D({0, 0, -3}, {3, 0, 4}, 2.4f).has_value());
  EXPECT_FALSE(physics().Raycast3D({2, 0, -3}, {0, 0, 1}, 10).has_value()) << "along z";
}

TEST_F(PhysicsTest, NavMeshRaycastStopsOnlyAtStaticCollidersOfItsLayer) {
  constexpr int kNav = 5;
  Empty();
  Box("rock", {3, 0}, {1, 1}, kNav);
  Box("elsewhere", {1, 0}, {0.5f, 1}, 0);
  GameObject& mover = Body("mover", {2, 0}, {.bodyType = RigidbodyType2D::Kinematic});
  mover.SetLayer(kNav);
  mover.AddComponent<CircleCollider2D>(0.25f);

  const NavMeshHit hit = physics().NavMeshRaycast({0, 0, 0}, {5, 0, 0}, kNav);
  EXPECT_TRUE(hit.hit);
  EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
  EXPECT_NEAR(hit.position.x, 2.5f, 1e-4f);
  const NavMeshHit clear = physics().NavMeshRaycast({0, 0, 0}, {2, 0, 0}, kNav);
  EXPECT_FALSE(clear.hit);
  EXPECT_EQ(clear.position, glm::vec3(2, 0, 0));
  EXPECT_FALSE(physics().NavMeshRaycast({0, 0, 0}, {5, 0, 0}, 3).hit);
}

TEST_F(PhysicsTest, PointAndCircleOverlaps) {
  Empty();
  auto& a = *Box("a", {0, 0}, {1, 1}, 1).GetComponent<Collider2D>();
  auto& b = *Box("b", {2, 0}, {1, 1}, 2).GetComponent<Collider2D>();
  auto& zone = *Box("zone", {0, 3}, {1, 1}, 1).GetComponent<Collider2D>();
  zone.SetIsTrigger(true);

  EXPECT_EQ(physics().OverlapPoint({0.4f, 0.4f}), &a);
  EXPECT_EQ(physics().OverlapPoint({0.6f, 0}), nullptr);
  EXPECT_EQ(physics().OverlapPoint({0, 0}, LayerToMask(2)), nullptr);
  EXPECT_EQ(physics().OverlapPoint({0, 3}), nullptr);
  EXPECT_EQ(physics().OverlapPoint({0, 3}, kAllLayers, true), &zone);

  EXPECT_EQ(physics().OverlapCircle({1, 0}, 0.4f), nullptr) << "between the boxes";
  EXPECT_NE(physics().OverlapCircle({1, 0}, 0.6f), nullptr);
  EXPECT_EQ(physics().OverlapCircle({1, 0}, 0.6f, LayerToMask(2)), &b);
  auto both = physics().OverlapCircleAll({1, 0}, 0.6f);
  std::sort(both.begin(), both.end());
  std::vector<Collider2D*> expected{&a, &b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(both, expected);
  EXPECT_EQ(physics().OverlapSphere({1, 0, 7}, 0.6f).size(), 2u) << "z is ignored";
  EXPECT_TRUE(physics().OverlapCircleAll({10, 10}, 1).empty());
}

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
