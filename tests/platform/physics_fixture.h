#pragma once

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/physics.h"
#include "support/engine_fixture.h"

namespace brickfield::testing {

inline constexpr float kStep = 0.02f;
inline constexpr int kBallLayer = 8;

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

inline void ExpectNear(glm::vec2 actual, glm::vec2 expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol) << "x";
  EXPECT_NEAR(actual.y, expected.y, tol) << "y";
}

}  // namespace brickfield::testing
