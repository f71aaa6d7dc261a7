#pragma once

// Shared by the physics sources only: the glue between the components and Box2D. Nothing
// outside src/platform/physics_*.cpp includes it.

#include <box2d/box2d.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/physics.h"

namespace brickfield {
namespace physics_internal {

// Box2D welds polygon points closer than this and asserts on what is left if it is
// degenerate, so pieces are checked against the same rule before they reach it.
inline constexpr float kWeldDistance = 0.5f * b2_linearSlop;
inline constexpr float kMinPolygonArea = 1.0e-6f;

inline b2Vec2 ToB2(glm::vec2 v) { return {v.x, v.y}; }
inline glm::vec2 ToGlm(const b2Vec2& v) { return {v.x, v.y}; }
inline bool Finite(float f) { return std::isfinite(f); }
inline bool Finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool Finite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

inline int LayerIndex(int layer) {
  return layer >= 0 && layer < Physics2D::kLayerCount ? layer : 0;
}

// The sum of the versions from t up to, not including, `stop`. Versions only grow and
// reparenting bumps the child's own, so the sum moves whenever a pose on the chain does.
inline std::uint64_t ChainVersion(const Transform& t, const Transform* stop = nullptr) {
  std::uint64_t v = 0;
  for (const Transform* p = &t; p && p != stop; p = p->parent()) v += p->version();
  return v;
}

struct Pose2D {
  glm::vec2 position{0.0f};
  float angle = 0.0f;
  bool finite() const { return Finite(position) && Finite(angle); }
};

Pose2D PoseOf(const Transform& t);

// Box2D's user-data getters are not const.
inline Collider2D* ColliderOf(const b2Fixture* f) {
  return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}
inline Rigidbody2D* RigidbodyOf(const b2Body* b) {
  return reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(b)->GetUserData().pointer);
}

// The touching points of one contact from the side of `selfIsA`. The manifold dates from
// the last collision pass; a point the bodies have since moved apart from is left out.
void AppendPoints(b2Contact* contact, bool selfIsA, std::vector<ContactPoint2D>& out);

// Splits a simple polygon into convex pieces Box2D accepts (at most its vertex limit, no
// welded or degenerate points); what cannot be made sound is dropped.
std::vector<std::vector<b2Vec2>> ConvexPieces(const std::vector<b2Vec2>& points);

// One begun or ended contact, recorded inside the step and dispatched after it.
struct ContactEvent {
  bool begin = false;
  bool trigger = false;
  int pointCount = 0;
  Ref<Collider2D> a;
  Ref<Collider2D> b;
  b2Vec2 normal{0.0f, 0.0f};  // from A toward B
  b2Vec2 velocityA{0.0f, 0.0f};
  b2Vec2 velocityB{0.0f, 0.0f};
  std::array<b2Vec2, b2_maxManifoldPoints> points{};
  std::array<float, b2_maxManifoldPoints> separations{};
  std::array<b2Vec2, b2_maxManifoldPoints> pointVelocityA{};
  std::array<b2Vec2, b2_maxManifoldPoints> pointVelocityB{};
};

}  // namespace physics_internal

struct Physics2D::Impl final : b2ContactListener, b2ContactFilter {
  explicit Impl(Physics2D& o) : owner(o), world(b2Vec2(0.0f, 0.0f)) {
    world.SetContactListener(this);
    world.SetContactFilter(this);
    // Clearing walks every body each step; Physics2D::Step clears only after a force.
    world.SetAutoClearForces(false);
    events.reserve(256);
    dispatching.reserve(256);
    scratch.contacts.reserve(b2_maxManifoldPoints);
  }

  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return owner.ShouldCollide(a, b); }
  void BeginContact(b2Contact* c) override { owner.Record(c, true); }
  void EndContact(b2Contact* c) override { owner.Record(c, false); }
  void PreSolve(b2Contact* c, const b2Manifold*) override { owner.PreSolve(c); }

  Physics2D& owner;
  b2World world;
  bool stepping = false;
  std::vector<physics_internal::ContactEvent> events;
  std::vector<physics_internal::ContactEvent> dispatching;
  Collision2D scratch;
};

}  // namespace brickfield
