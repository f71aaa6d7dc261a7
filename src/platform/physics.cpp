/*
 * Keeps a Box2D world in step with the scene's transforms and turns what the solver reports into
 * component callbacks and query results. Colliders emit circles and convex polygon pieces as
 * fixtures on the nearest rigidbody up the parent chain, or on a static body of their own. Step
 * pushes poses changed by code into Box2D, turns pending moves into velocities, runs the solver,
 * writes moved poses back and then delivers the contacts queued meanwhile. They are queued because
 * Box2D locks its world while stepping, and callbacks may create, move or destroy objects.
 * User-data pointers lead from fixtures and bodies back to components, so a component must leave
 * the world before its memory goes.
 */
#include "platform/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <numeric>
#include <string>

#include "platform/log.h"
#include "platform/scene.h"

namespace brickfield {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kFriction = 0.4f;
// Box2D welds polygon points closer than this and asserts on what is left if it is
// degenerate, so pieces are checked against the same rule before they reach it.
constexpr float kWeldDistance = 0.5f * b2_linearSlop;
// A piece must exceed this area to be kept. A triangle with base 0.01 and height 0.0001 has area
// 5e-7 and is dropped, although its corners can be far enough apart to survive welding.
constexpr float kMinPolygonArea = 1.0e-6f;

b2Vec2 ToB2(glm::vec2 v) { return {v.x, v.y}; }
glm::vec2 ToGlm(const b2Vec2& v) { return {v.x, v.y}; }
bool Finite(float f) { return std::isfinite(f); }
bool Finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool Finite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Layers out of range, such as -1, fold to layer 0. The result is used as an array index and as a
// shift count, so it has to stay within range.
int LayerIndex(int layer) { return layer >= 0 && layer < Physics2D::kLayerCount ? layer : 0; }

// The sum of the versions from t up to, not including, `stop`. Versions only grow and
// reparenting bumps the child's own, so the sum moves whenever a pose on the chain does.
std::uint64_t ChainVersion(const Transform& t, const Transform* stop = nullptr) {
  // Passing the rigidbody's transform as `stop` leaves the body's own motion out of the sum, so a
  // child collider is not rebuilt merely because its body moved.
  std::uint64_t v = 0;
  for (const Transform* p = &t; p && p != stop; p = p->parent()) v += p->version();
  return v;
}

// A pose flattened to the xy plane, with the angle in radians as Box2D takes it.
struct Pose2D {
  glm::vec2 position{0.0f};
  float angle = 0.0f;
  bool finite() const { return Finite(position) && Finite(angle); }
};

// The angle is the heading of the rotated x axis in the xy plane, so a tilt out of the plane still
// gives a usable value. A half turn about y sends x to (-1, 0, 0) and gives an angle of pi. An x
// axis that points straight along z has no heading and gives 0.
Pose2D PoseOf(const Transform& t) {
  const glm::vec3 p = t.position();
  const glm::vec3 x = t.rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
  const float angle = (x.x == 0.0f && x.y == 0.0f) ? 0.0f : std::atan2(x.y, x.x);
  return {{p.x, p.y}, angle};
}

// Box2D's user-data getters are not const.
Collider2D* ColliderOf(const b2Fixture* f) {
  return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}
// Null for the static bodies that colliders create for themselves, since those carry no user data;
// callers must test for it.
Rigidbody2D* RigidbodyOf(const b2Body* b) {
  return reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(b)->GetUserData().pointer);
}

// Reads the object's current layer rather than the collider's cached one, so queries see a layer
// change at once while contacts see it from the next sync. A fixture without a collider is
// refused.
bool Accepts(const b2Fixture* f, LayerMask mask, bool includeTriggers) {
  const Collider2D* c = ColliderOf(f);
  if (!c || (f->IsSensor() && !includeTriggers)) return false;
  return (mask & LayerToMask(LayerIndex(c->gameObject().layer()))) != 0;
}

// The touching points of one contact from the side of `selfIsA`. The manifold dates from
// the last collision pass; a point the bodies have since moved apart from is left out.
void AppendPoints(b2Contact* contact, bool selfIsA, std::vector<ContactPoint2D>& out) {
  // An empty manifold must be left early, because GetWorldManifold then fills in nothing and the
  // values read below would be undefined.
  const int n = contact->GetManifold()->pointCount;
  if (n == 0) return;
  b2WorldManifold wm;
  contact->GetWorldManifold(&wm);
  b2Fixture* self = selfIsA ? contact->GetFixtureA() : contact->GetFixtureB();
  b2Fixture* other = selfIsA ? contact->GetFixtureB() : contact->GetFixtureA();
  // Box2D's normal runs from A to B; the sign makes it point from the other shape toward `self`.
  // With self as A on the left and a Box2D normal of (1, 0), the result is (-1, 0), and self
  // moving right at 5 gets a normal velocity of -5, so approach is negative.
  const glm::vec2 normal = ToGlm(wm.normal) * (selfIsA ? -1.0f : 1.0f);
  for (int i = 0; i < n; ++i) {
    if (wm.separations[i] > b2_linearSlop) continue;
    const b2Vec2 p = wm.points[i];
    const glm::vec2 rv = ToGlm(self->GetBody()->GetLinearVelocityFromWorldPoint(p) -
                               other->GetBody()->GetLinearVelocityFromWorldPoint(p));
    out.push_back({ToGlm(p), normal, wm.separations[i], rv, glm::dot(rv, normal), ColliderOf(other),
                   ColliderOf(self)});
  }
}

// ---- polygon pieces

float Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }

// Shoelace sum: positive for counter-clockwise outlines, negative for clockwise ones. The unit
// square taken counter-clockwise gives 1.
float SignedArea(const std::vector<b2Vec2>& p) {
  float a = 0.0f;
  for (std::size_t i = 0; i < p.size(); ++i) a += Cross(p[i], p[(i + 1) % p.size()]);
  return 0.5f * a;
}

// Area of the convex hull by the monotone chain method. It takes a copy because it sorts the
// points, and it needs at least one point; MakeSafe passes three or more.
float HullArea(std::vector<b2Vec2> p) {
  std::sort(p.begin(), p.end(), [](const b2Vec2& a, const b2Vec2& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  std::vector<b2Vec2> hull(2 * p.size());
  std::size_t k = 0;
  // Lower chain, left to right: a point is popped when the next one does not turn left of it. For
  // the unit square this leaves (0,0), (1,0), (1,1).
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 1] - hull[k - 2], p[i] - hull[k - 2]) <= 0.0f) --k;
    hull[k++] = p[i];
  }
  // Upper chain, right to left, starting at the second-last point since `i` drops before its first
  // use. The bound `t` stops the popping from eating into the finished lower chain.
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Cross(hull[k - 1] - hull[k - 2], p[i] - hull[k - 2]) <= 0.0f) --k;
    hull[k++] = p[i];
  }
  // The upper chain ends on the starting point, so that duplicate is cut off.
  hull.resize(k > 0 ? k - 1 : 0);
  return hull.size() < 3 ? 0.0f : SignedArea(hull);
}

// Keeps a piece only if Box2D's hull of it is sound; drops the points Box2D would weld.
bool MakeSafe(std::vector<b2Vec2>& piece) {
  // Each point is compared with those already kept, so the first of a close group survives.
  // `piece` is replaced only on success and is left as it was on failure.
  std::vector<b2Vec2> kept;
  for (const b2Vec2& p : piece) {
    const bool unique = std::none_of(kept.begin(), kept.end(), [&](const b2Vec2& k) {
      return b2DistanceSquared(p, k) < kWeldDistance * kWeldDistance;
    });
    if (unique) kept.push_back(p);
  }
  if (kept.size() < 3 || kept.size() > static_cast<std::size_t>(b2_maxPolygonVertices))
    return false;
  // Written as a negated comparison so that a NaN area is refused as well.
  if (!(HullArea(kept) > kMinPolygonArea)) return false;
  piece = std::move(kept);
  return true;
}

// Drops repeated and collinear points; the result is counter-clockwise.
std::vector<b2Vec2> Simplify(std::vector<b2Vec2> p) {
  // Erasing a point gives its neighbours new edges, so the scan starts over after each removal
  // until a full pass changes nothing.
  bool changed = true;
  while (changed && p.size() >= 3) {
    changed = false;
    for (std::size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
      const b2Vec2& a = p[(i + p.size() - 1) % p.size()];
      const b2Vec2& b = p[i];
      const b2Vec2& c = p[(i + 1) % p.size()];
      const b2Vec2 ab = b - a, bc = c - b;
      // The cross product divided by both lengths is the sine of the turn, which makes the test
      // independent of the polygon's size. In (0,0), (1,0), (2,0), (2,2) the point (1,0) has a
      // cross product of 0 and goes.
      if (ab.LengthSquared() < kWeldDistance * kWeldDistance ||
          std::abs(Cross(ab, bc)) <= 1.0e-6f * ab.Length() * bc.Length()) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
    }
  }
  if (p.size() < 3) return {};
  // IsConvex, Triangulate and InTriangle all take counter-clockwise order for granted. A mirrored
  // scale turns an outline clockwise, and this puts it right again.
  if (SignedArea(p) < 0.0f) std::reverse(p.begin(), p.end());
  return p;
}

// Needs counter-clockwise input: a corner that turns right or runs straight makes the outline
// count as not convex.
bool IsConvex(const std::vector<b2Vec2>& p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const b2Vec2& a = p[i];
    const b2Vec2& b = p[(i + 1) % p.size()];
    const b2Vec2& c = p[(i + 2) % p.size()];
    if (Cross(b - a, c - b) <= 0.0f) return false;
  }
  return true;
}

// Points on an edge count as inside, so a vertex that merely touches a candidate ear still blocks
// it. The triangle must be counter-clockwise.
bool InTriangle(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, const b2Vec2& c) {
  return Cross(b - a, p - a) >= 0.0f && Cross(c - b, p - b) >= 0.0f && Cross(a - c, p - c) >= 0.0f;
}

// Ear clipping of a counter-clockwise simple polygon.
std::vector<std::vector<b2Vec2>> Triangulate(const std::vector<b2Vec2>& p) {
  // Works on a shrinking list of indices, so the points themselves stay put. Each cut removes one
  // corner, which turns a simple outline of n points into n - 2 triangles: an L shape with 6
  // corners gives 4.
  std::vector<std::vector<b2Vec2>> out;
  std::vector<std::size_t> idx(p.size());
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  while (idx.size() > 3) {
    bool clipped = false;
    const std::size_t m = idx.size();
    for (std::size_t i = 0; i < m && !clipped; ++i) {
      const std::size_t ia = idx[(i + m - 1) % m], ib = idx[i], ic = idx[(i + 1) % m];
      const b2Vec2 &a = p[ia], &b = p[ib], &c = p[ic];
      // A corner that turns inward or runs straight cannot be an ear, as its triangle would lie
      // outside the outline or have no area.
      if (Cross(b - a, c - b) <= 0.0f) continue;
      // An ear may be cut off only when no other remaining corner lies in it; otherwise the cut
      // would cross the outline.
      const bool blocked = std::any_of(idx.begin(), idx.end(), [&](std::size_t j) {
        return j != ia && j != ib && j != ic && InTriangle(p[j], a, b, c);
      });
      if (blocked) continue;
      out.push_back({a, b, c});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
    }
    if (!clipped) return out;  // not a simple polygon: keep what could be cut
  }
  out.push_back({p[idx[0]], p[idx[1]], p[idx[2]]});
  return out;
}

// Splits an outline into pieces Box2D accepts: triangles when it is not convex, a single piece
// when it is convex and small enough, a fan otherwise. The result may be empty.
std::vector<std::vector<b2Vec2>> ConvexPieces(const std::vector<b2Vec2>& points) {
  const std::vector<b2Vec2> p = Simplify(points);
  std::vector<std::vector<b2Vec2>> pieces;
  if (p.size() < 3) return pieces;
  if (!IsConvex(p)) {
    pieces = Triangulate(p);
  } else if (p.size() <= static_cast<std::size_t>(b2_maxPolygonVertices)) {
    pieces.push_back(p);
  } else {
    // A fan of pieces that share the first point, each at most Box2D's vertex limit.
    const std::size_t span = b2_maxPolygonVertices - 2;
    // Each piece starts at the last point of the piece before, so the two share an edge and leave
    // no gap. With a limit of 8 the span is 6, and ten points give p0 with p1 to p7, then p0 with
    // p7 to p9.
    for (std::size_t k = 1; k + 1 < p.size(); k += span) {
      std::vector<b2Vec2> piece{p[0]};
      for (std::size_t j = k; j <= std::min(k + span, p.size() - 1); ++j) piece.push_back(p[j]);
      pieces.push_back(std::move(piece));
    }
  }
  // A piece that fails the check is dropped by itself and the others are kept, so a thin sliver
  // does not cost the whole collider.
  std::erase_if(pieces, [](std::vector<b2Vec2>& piece) { return !MakeSafe(piece); });
  return pieces;
}

// One begun or ended contact, recorded inside the step and dispatched after it.
struct ContactEvent {
  bool begin = false;
  bool trigger = false;
  int pointCount = 0;
  // Weak handles, because a callback for an earlier event may destroy a collider that a later
  // event in the same batch names.
  Ref<Collider2D> a;
  Ref<Collider2D> b;
  b2Vec2 normal{0.0f, 0.0f};  // from A toward B
  // Velocities are copied when the contact is recorded. By dispatch time the solver has already
  // changed them, and callbacks need the speed of the impact.
  b2Vec2 velocityA{0.0f, 0.0f};
  b2Vec2 velocityB{0.0f, 0.0f};
  // The first `pointCount` entries are filled, and just for the start of a non-trigger contact; in
  // other events they stay zero.
  std::array<b2Vec2, b2_maxManifoldPoints> points{};
  std::array<float, b2_maxManifoldPoints> separations{};
  std::array<b2Vec2, b2_maxManifoldPoints> pointVelocityA{};
  std::array<b2Vec2, b2_maxManifoldPoints> pointVelocityB{};
};

// Delivers one event to the components of one object. It checks that the object is active but not
// whether each component is enabled, so disabled components are told too.
void Send(GameObject& o, const ContactEvent& e, const Collision2D& collision, Collider2D& other) {
  // By index and re-checked: a callback may add components or deactivate the object.
  const auto& components = o.components();
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!o.activeInHierarchy()) return;
    Component& c = *components[i];
    // For triggers `collision` may still hold the values of an earlier event, which is why this
    // branch passes just the other collider.
    if (e.trigger) {
      if (e.begin)
        c.OnTriggerEnter2D(other);
      else
        c.OnTriggerExit2D(other);
    } else {
      if (e.begin)
        c.OnCollisionEnter2D(collision);
      else
        c.OnCollisionExit2D(collision);
    }
  }
}

// Gathers ray hits. The value returned from ReportFixture steers Box2D: -1 passes over the
// fixture, 1 goes on with the full ray, and a fraction shortens the ray to that point.
class RayQuery final : public b2RayCastCallback {
 public:
  RayQuery(LayerMask mask, bool includeTriggers, bool all, bool staticOnly = false)
      : mask_(mask), includeTriggers_(includeTriggers), all_(all), staticOnly_(staticOnly) {}

  float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal,
                      float fraction) override {
    if (!Accepts(f, mask_, includeTriggers_)) return -1.0f;
    if (staticOnly_ && f->GetBody()->GetType() != b2_staticBody) return -1.0f;
    // The distance is left at 0 because the cast length is known to the caller, who fills it in
    // from the fraction.
    RaycastHit2D hit{ColliderOf(f), ToGlm(point), ToGlm(normal), 0.0f, fraction};
    if (all_) {
      hits.push_back(hit);
      return 1.0f;
    }
    // Returning the fraction clips the ray, so a later report can only be as near or nearer, and
    // replacing the stored hit ends with the closest one.
    hits.assign(1, hit);
    return fraction;
  }

  std::vector<RaycastHit2D> hits;

 private:
  LayerMask mask_;
  bool includeTriggers_;
  bool all_;
  bool staticOnly_;
};

class PointQuery final : public b2QueryCallback {
 public:
  PointQuery(b2Vec2 point, LayerMask mask, bool includeTriggers)
      : point_(point), mask_(mask), includeTriggers_(includeTriggers) {}
  bool ReportFixture(b2Fixture* f) override {
    // Box2D offers fixtures whose enlarged bounding boxes overlap the query box, so the exact
    // point test has to decide. True continues the search and false ends it; the fixture found
    // first wins.
    if (!Accepts(f, mask_, includeTriggers_) || !f->TestPoint(point_)) return true;
    found = ColliderOf(f);
    return false;
  }
  Collider2D* found = nullptr;

 private:
  b2Vec2 point_;
  LayerMask mask_;
  bool includeTriggers_;
};

class CircleQuery final : public b2QueryCallback {
 public:
  CircleQuery(b2Vec2 center, float radius, LayerMask mask, bool includeTriggers, bool all)
      : mask_(mask), includeTriggers_(includeTriggers), all_(all) {
    circle_.m_p = center;
    circle_.m_radius = radius;
    // The circle's centre is already in world coordinates, so it is tested under an identity
    // transform.
    identity_.SetIdentity();
  }
  bool ReportFixture(b2Fixture* f) override {
    if (!Accepts(f, mask_, includeTriggers_)) return true;
    const b2Shape* shape = f->GetShape();
    for (int child = 0; child < shape->GetChildCount(); ++child) {
      if (!b2TestOverlap(&circle_, 0, shape, child, identity_, f->GetBody()->GetTransform()))
        continue;
      Collider2D* c = ColliderOf(f);
      // One collider can own several fixtures when its polygon was split, and it must appear once
      // in the result.
      if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
      // When one result is enough, returning false here stops the search at the first overlap.
      return all_;
    }
    return true;
  }
  std::vector<Collider2D*> found;

 private:
  b2CircleShape circle_;
  b2Transform identity_;
  LayerMask mask_;
  bool includeTriggers_;
  bool all_;
};

}  // namespace

// ---- Physics2D::Impl

struct Physics2D::Impl final : b2ContactListener, b2ContactFilter {
  // The world keeps plain pointers to this object as listener and filter, so its address must not
  // change; Physics2D holds it through a unique_ptr. Gravity is zero until SetGravity is called.
  explicit Impl(Physics2D& o) : owner(o), world(b2Vec2(0.0f, 0.0f)) {
    world.SetContactListener(this);
    world.SetContactFilter(this);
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
  // True while the solver runs, which is when a contact may hold back a full kinematic body.
  bool stepping = false;
  // Record fills this list. Dispatch swaps it with `dispatching` and walks that one, so events
  // raised by callbacks never land in the list being read, and both keep their memory.
  std::vector<ContactEvent> events;
  std::vector<ContactEvent> dispatching;
  // Refilled for each delivery of a collision, so a callback must copy what it wants to keep
  // beyond its own run.
  Collision2D scratch;
};

// ---- results

GameObject& Collision2D::gameObject() const {
  // The object that carries the body stands for the whole compound; a collider without a body
  // stands for itself.
  return rigidbody ? rigidbody->gameObject() : collider->gameObject();
}
Transform& Collision2D::transform() const { return gameObject().transform(); }

Rigidbody2D* RaycastHit2D::rigidbody() const {
  return collider ? collider->attachedRigidbody() : nullptr;
}
Transform& RaycastHit2D::transform() const {
  Rigidbody2D* rb = rigidbody();
  // Without a rigidbody this reads the collider, which must not be null.
  return rb ? rb->transform() : collider->transform();
}
Transform& RaycastHit::transform() const {
  Rigidbody2D* rb = collider->attachedRigidbody();
  return rb ? rb->transform() : collider->transform();
}

// ---- Collider2D

class Collider2D::ShapeSink {
 public:
  // Turns a collider's local outline into fixtures of a body: through the full world matrix, which
  // includes scale, then back by the body's pose. With the body at (10, 0) and the collider at
  // (12, 0) with scale 2, both unrotated, local (1, 0) becomes (14, 0) in the world and (4, 0) on
  // the body.
  ShapeSink(Collider2D& owner, b2Body& body, const Pose2D& bodyPose)
      : owner_(owner),
        body_(body),
        toWorld_(owner.transform().localToWorldMatrix()),
        scale_(owner.transform().lossyScale()) {
    // Uses the pose read from the transform rather than the body's own, which can lag behind until
    // SyncBody runs; mixing the two would shift the shape.
    bodyXf_.Set(ToB2(bodyPose.position), bodyPose.angle);
    // A neutral start value: UpdateMass scales the densities afterwards to reach the requested
    // mass.
    def_.density = 1.0f;
    def_.friction = kFriction;
    def_.isSensor = owner.isTrigger();
    def_.userData.pointer = reinterpret_cast<std::uintptr_t>(&owner);
  }

  b2Vec2 ToBody(glm::vec2 local) const {
    const glm::vec4 w = toWorld_ * glm::vec4(local, 0.0f, 1.0f);
    return b2MulT(bodyXf_, b2Vec2(w.x, w.y));
  }
  // A circle cannot become an ellipse, so the larger of the two scales is used: (2, -3) gives 3.
  float RadiusScale() const { return std::max(std::abs(scale_.x), std::abs(scale_.y)); }
  void Add(const b2Shape& shape) {
    def_.shape = &shape;
    // CreateFixture returns null while the world is locked, and a null must not enter the list
    // that Detach walks.
    if (b2Fixture* f = body_.CreateFixture(&def_)) owner_.fixtures_.push_back(f);
  }

 private:
  Collider2D& owner_;
  b2Body& body_;
  glm::mat4 toWorld_;
  glm::vec3 scale_;
  b2Transform bodyXf_;
  b2FixtureDef def_;
};

void Collider2D::AddCircle(ShapeSink& sink, glm::vec2 center, float radius) {
  const b2Vec2 c = sink.ToBody(center);
  const float r = radius * sink.RadiusScale();
  // A radius that is zero, negative or NaN adds no shape, and the collider stays registered
  // without one.
  if (!Finite(c) || !Finite(r) || !(r > 0.0f)) return;
  b2CircleShape shape;
  shape.m_p = c;
  shape.m_radius = r;
  sink.Add(shape);
}

void Collider2D::AddPolygon(ShapeSink& sink, std::span<const glm::vec2> points) {
  std::vector<b2Vec2> body;
  body.reserve(points.size());
  for (glm::vec2 p : points) {
    body.push_back(sink.ToBody(p));
    // One non-finite point discards the whole outline before a fixture has been created, so no
    // partial shape is left behind.
    if (!Finite(body.back())) return;
  }
  // The split runs on points already scaled and moved to the body, so the weld distance and
  // minimum area are compared with the sizes Box2D will see.
  for (const auto& piece : ConvexPieces(body)) {
    b2PolygonShape shape;
    shape.Set(piece.data(), static_cast<int32>(piece.size()));
    sink.Add(shape);
  }
}

Collider2D::~Collider2D() {
  // Covers a collider destroyed without a prior OnDisable; after OnDisable `live_` is false and
  // nothing is left to do. The physics must still exist at this point.
  if (live_ && physics_) {
    Detach();
    physics_->Unregister(*this);
  }
}

void Collider2D::OnEnable() {
  physics_ = &scene().physics();
  // Has to be set before Attach, which does nothing for a collider that is not live.
  live_ = true;
  physics_->Register(*this);
  Attach();
}

void Collider2D::OnDisable() {
  if (!live_) return;
  Detach();
  physics_->Unregister(*this);
  live_ = false;
}

// Finds the nearest rigidbody, from this object up to the root. One without a body is passed over,
// because it is disabled or not enabled yet; in the second case its own OnEnable collects the
// colliders later.
Rigidbody2D* Collider2D::FindRigidbody() const {
  for (const Transform* t = &transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get()); rb && rb->body_) return rb;
  return nullptr;
}

void Collider2D::Attach() {
  if (!live_ || body_) return;
  b2World& world = physics_->impl_->world;
  Rigidbody2D* rb = FindRigidbody();
  Pose2D pose;
  if (rb) {
    pose = PoseOf(rb->transform());
    body_ = rb->body_;
    rigidbody_ = rb;
    // Counts the chain between collider and rigidbody alone. On the same object that chain is
    // empty and the sum is 0.
    syncedVersion_ = ChainVersion(transform(), &rb->transform());
  } else {
    pose = PoseOf(transform());
    syncedVersion_ = ChainVersion(transform());
  }
  layer_ = LayerIndex(gameObject().layer());
  // Scale is baked into the shape, so the value used is remembered and SyncCollider can tell a
  // plain move from a change that needs new fixtures.
  builtScale_ = transform().lossyScale();
  if (!pose.finite()) {
    scene().log().Error("Collider2D of " + name() +
                        " has no finite pose and stays out of the world");
    // Undoes the link made above, so that a body never appears attached without fixtures. The
    // collider stays live, and a later Refresh tries again.
    body_ = nullptr;
    rigidbody_ = nullptr;
    return;
  }
  if (!rb) {
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = ToB2(pose.position);
    def.angle = pose.angle;
    ownBody_ = world.CreateBody(&def);
    body_ = ownBody_;
  }
  ShapeSink sink(*this, *body_, pose);
  EmitShapes(sink);
  // A new shape changes the area, so the densities have to be worked out again to keep the body's
  // total mass.
  if (rb) rb->UpdateMass();
}

void Collider2D::Detach() {
  // Removing a touching shape ends its contacts: Box2D reports that at once and the exits
  // are dispatched after the next step.
  if (body_)
    for (b2Fixture* f : fixtures_) body_->DestroyFixture(f);
  // The fixtures have just been freed by Box2D, so the pointers to them must go too.
  fixtures_.clear();
  if (ownBody_) physics_->impl_->world.DestroyBody(ownBody_);
  ownBody_ = nullptr;
  body_ = nullptr;
  // Copied before it is cleared, because the mass update below still needs it.
  Rigidbody2D* rb = rigidbody_;
  rigidbody_ = nullptr;
  // The remaining shapes take over the full mass. A rigidbody whose body is already gone is left
  // alone.
  if (rb && rb->body_) rb->UpdateMass();
}

// Rebuilds the fixtures from current settings. Removing them ends their contacts, so a collider
// that still touches something gets an exit and then a new enter.
void Collider2D::Refresh() {
  if (!live_) return;
  Detach();
  Attach();
}

void Collider2D::SetIsTrigger(bool on) {
  if (def_.isTrigger == on) return;
  def_.isTrigger = on;
  Refresh();
}

void Collider2D::SetOffset(glm::vec2 offset) {
  def_.offset = offset;
  Refresh();
}

// Measures the fixtures at the body's pose, so a transform moved by code shows up after the next
// sync. Without fixtures the default bounds come back, and `body_`, which may then be null, is not
// touched.
Bounds2D Collider2D::bounds() const {
  if (fixtures_.empty()) return {};
  const b2Transform& xf = body_->GetTransform();
  // Starts inside out so that the first point sets both corners. A circle of radius 1 at (2, 0)
  // gives (1, -1) and (3, 1).
  glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  auto grow = [&](b2Vec2 p, float r) {
    lo = glm::min(lo, ToGlm(p) - glm::vec2(r));
    hi = glm::max(hi, ToGlm(p) + glm::vec2(r));
  };
  // The shape itself, without the skin Box2D keeps around polygons.
  for (const b2Fixture* f : fixtures_) {
    const b2Shape* s = f->GetShape();
    if (s->GetType() == b2Shape::e_circle) {
      const auto* c = static_cast<const b2CircleShape*>(s);
      grow(b2Mul(xf, c->m_p), c->m_radius);
    } else if (s->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(s);
      for (int i = 0; i < p->m_count; ++i) grow(b2Mul(xf, p->m_vertices[i]), 0.0f);
    }
  }
  return {lo, hi};
}

bool Collider2D::OverlapPoint(glm::vec2 point) const {
  return std::any_of(fixtures_.begin(), fixtures_.end(),
                     [&](const b2Fixture* f) { return f->TestPoint(ToB2(point)); });
}

// The list covers the whole body, including pairs whose boxes merely overlap, so both the touching
// flag and the two colliders are checked. Trigger contacts count here.
bool Collider2D::IsTouching(const Collider2D& other) const {
  if (!body_) return false;
  for (const b2ContactEdge* e = body_->GetContactList(); e; e = e->next) {
    const b2Contact* c = e->contact;
    if (!c->IsTouching()) continue;
    const Collider2D* a = ColliderOf(c->GetFixtureA());
    const Collider2D* b = ColliderOf(c->GetFixtureB());
    if ((a == this && b == &other) || (a == &other && b == this)) return true;
  }
  return false;
}

// Replaces the contents of `out`. Sensor contacts are skipped since Box2D computes no contact
// points for them.
int Collider2D::GetContacts(std::vector<ContactPoint2D>& out) const {
  out.clear();
  if (!body_) return 0;
  for (b2ContactEdge* e = body_->GetContactList(); e; e = e->next) {
    b2Contact* c = e->contact;
    if (!c->IsTouching() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) continue;
    if (ColliderOf(c->GetFixtureA()) == this)
      AppendPoints(c, true, out);
    else if (ColliderOf(c->GetFixtureB()) == this)
      AppendPoints(c, false, out);
  }
  return static_cast<int>(out.size());
}

void BoxCollider2D::SetSize(glm::vec2 size) {
  size_ = size;
  Refresh();
}

void BoxCollider2D::EmitShapes(ShapeSink& sink) const {
  // The absolute value lets a negative size give the same box. Size (2, -4) with offset (1, 0)
  // yields corners (0, -2), (2, -2), (2, 2) and (0, 2).
  const glm::vec2 h = glm::abs(size_) * 0.5f;
  const glm::vec2 o = offset();
  const glm::vec2 corners[] = {o + glm::vec2(-h.x, -h.y), o + glm::vec2(h.x, -h.y), o + h,
                               o + glm::vec2(-h.x, h.y)};
  AddPolygon(sink, corners);
}

void CircleCollider2D::SetRadius(float radius) {
  radius_ = radius;
  Refresh();
}

void CircleCollider2D::EmitShapes(ShapeSink& sink) const { AddCircle(sink, offset(), radius_); }

void PolygonCollider2D::SetPoints(std::vector<glm::vec2> points) {
  points_ = std::move(points);
  Refresh();
}

void PolygonCollider2D::EmitShapes(ShapeSink& sink) const {
  // The offset goes onto a copy; adding it to `points_` would move the outline further at each
  // rebuild.
  std::vector<glm::vec2> moved(points_);
  for (glm::vec2& p : moved) p += offset();
  AddPolygon(sink, moved);
}

// ---- Rigidbody2D

Rigidbody2D::Rigidbody2D(Rigidbody2DDef def) : def_(def) {
  // Mass is divided into a density later, so it gets a small floor. The negated test sends NaN to
  // the floor as well.
  if (!(def_.mass > 1.0e-4f)) def_.mass = 1.0e-4f;
}

Rigidbody2D::~Rigidbody2D() {
  if (body_ && physics_) {
    b2Body* b = body_;
    // Cleared first so that nothing reached during the teardown takes this rigidbody for one with
    // a body.
    body_ = nullptr;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
      if (Collider2D* c = ColliderOf(f)) {
        // DestroyBody frees the fixtures along with the body, so each collider has to forget them
        // first or keep dangling pointers. Nothing is removed during this walk, so the fixture
        // list can be followed directly.
        c->fixtures_.clear();
        c->body_ = nullptr;
        c->rigidbody_ = nullptr;
      }
    physics_->impl_->world.DestroyBody(b);
    physics_->Unregister(*this);
  }
}

void Rigidbody2D::OnEnable() {
  physics_ = &scene().physics();
  Pose2D pose = PoseOf(transform());
  if (!pose.finite()) {
    scene().log().Error("Rigidbody2D of " + name() + " has no finite pose; placed at the origin");
    pose = {};
  }
  b2BodyDef def;
  def.position = ToB2(pose.position);
  def.angle = pose.angle;
  if (Finite(def_.velocity)) def.linearVelocity = ToB2(def_.velocity);
  if (Finite(def_.angularVelocity)) def.angularVelocity = glm::radians(def_.angularVelocity);
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
  // Kinematic bodies start as dynamic here; ApplySettings below settles the final type.
  def.type = def_.bodyType == RigidbodyType2D::Static ? b2_staticBody : b2_dynamicBody;
  body_ = physics_->impl_->world.CreateBody(&def);
  // Records the pose just given to Box2D, so the first sync does not mistake it for a move by
  // code.
  syncedPos_ = pose.position;
  syncedAngle_ = pose.angle;
  syncedScale_ = transform().lossyScale();
  syncedVersion_ = ChainVersion(transform());
  movePending_ = rotatePending_ = caught_ = false;
  physics_->Register(*this);
  ApplySettings();
  // Colliders that woke before this body hang on another one (or on their own): take them.
  for (Collider2D* c : GetComponentsInChildren<Collider2D>())
    if (c->live_ && c->rigidbody_ != this && c->FindRigidbody() == this) {
      // This runs after the body exists, because FindRigidbody ignores a rigidbody without one. A
      // child collider that had been on a body higher up moves to this nearer one.
      c->Detach();
      c->Attach();
    }
}

void Rigidbody2D::OnDisable() {
  if (!body_) return;
  // Saved so that enabling the component again resumes the same motion; OnEnable reads both
  // values.
  def_.velocity = ToGlm(body_->GetLinearVelocity());
  def_.angularVelocity = glm::degrees(body_->GetAngularVelocity());
  // The owners are collected first because Detach destroys fixtures and would break a walk along
  // the list. A split polygon appears in it several times but is noted once.
  std::vector<Collider2D*> mine;
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext())
    if (Collider2D* c = ColliderOf(f); c && std::find(mine.begin(), mine.end(), c) == mine.end())
      mine.push_back(c);
  for (Collider2D* c : mine) c->Detach();
  b2Body* b = body_;
  // Has to be null before the colliders attach again below, or they would find this rigidbody and
  // return to the body being destroyed.
  body_ = nullptr;
  physics_->impl_->world.DestroyBody(b);
  physics_->Unregister(*this);
  // Colliders that stay in the world fall back to a parent's body or a static one.
  for (Collider2D* c : mine)
    if (c->live_ && c->gameObject().activeInHierarchy() && !c->gameObject().destroyRequested())
      c->Attach();
}

void Rigidbody2D::ApplySettings() {
  if (!body_) return;
  // A full kinematic body is simulated as a dynamic one, since Box2D creates no contacts between a
  // kinematic body and static or other kinematic ones. Gravity and damping are switched off for it
  // below, and PreSolve disables its contacts so nothing pushes it.
  fk_ = fullKinematic();
  const b2BodyType type = def_.bodyType == RigidbodyType2D::Static              ? b2_staticBody
                          : def_.bodyType == RigidbodyType2D::Kinematic && !fk_ ? b2_kinematicBody
                                                                                : b2_dynamicBody;
  if (body_->GetType() != type) body_->SetType(type);
  body_->SetGravityScale(fk_ ? 0.0f : def_.gravityScale);
  body_->SetLinearDamping(fk_ ? 0.0f : def_.drag);
  body_->SetAngularDamping(fk_ ? 0.0f : def_.angularDrag);
  const float w = body_->GetAngularVelocity();
  body_->SetFixedRotation(fk_ || def_.freezeRotation);
  // Fixing the rotation zeroes the spin; a kinematic body keeps the one it was given.
  if (def_.bodyType == RigidbodyType2D::Kinematic) body_->SetAngularVelocity(w);
  // Bullet mode makes continuous collision cover other dynamic bodies too, so a fast full
  // kinematic body does not jump over them.
  body_->SetBullet(fk_);
  body_->SetSleepingAllowed(!fk_);
  // A sleeping body would not react to changed settings such as gravity, so it is woken.
  if (type != b2_staticBody) body_->SetAwake(true);
  UpdateMass();
}

void Rigidbody2D::UpdateMass() {
  // Mass matters only where the solver pushes a body, so static, kinematic and full kinematic ones
  // are skipped.
  if (!body_ || body_->GetType() != b2_dynamicBody || fk_) return;
  // Scaling the densities (rather than the mass data) keeps Box2D's own inertia sums.
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(1.0f);
  body_->ResetMassData();
  if (!body_->GetFixtureList()) return;
  const float natural = body_->GetMass();
  // Guards the division when the shapes add up to no mass.
  if (!(natural > 0.0f)) return;
  const float density = def_.mass / natural;
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(density);
  // SetDensity alone leaves the body's mass as it was; this call applies it.
  body_->ResetMassData();
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
  if (def_.bodyType == type) return;
  if (body_) def_.velocity = ToGlm(body_->GetLinearVelocity());
  def_.bodyType = type;
  ApplySettings();
}

void Rigidbody2D::SetUseFullKinematicContacts(bool on) {
  if (def_.useFullKinematicContacts == on) return;
  def_.useFullKinematicContacts = on;
  ApplySettings();
}

glm::vec2 Rigidbody2D::velocity() const {
  return body_ ? ToGlm(body_->GetLinearVelocity()) : def_.velocity;
}

void Rigidbody2D::SetVelocity(glm::vec2 v) {
  if (!Finite(v)) {
    scene().log().Error("Rigidbody2D of " + name() + ": a non-finite velocity is ignored");
    return;
  }
  // Kept alongside the body's value so that a velocity set before the component is enabled takes
  // effect in OnEnable.
  def_.velocity = v;
  if (body_) body_->SetLinearVelocity(ToB2(v));
}

float Rigidbody2D::angularVelocity() const {
  // Degrees per second outside, radians per second in Box2D: 90 is stored as about 1.571.
  return body_ ? glm::degrees(body_->GetAngularVelocity()) : def_.angularVelocity;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
  if (!Finite(degreesPerSecond)) return;
  def_.angularVelocity = degreesPerSecond;
  if (body_) body_->SetAngularVelocity(glm::radians(degreesPerSecond));
}

void Rigidbody2D::SetMass(float mass) {
  if (!Finite(mass)) return;
  def_.mass = std::max(mass, 1.0e-4f);
  UpdateMass();
}

void Rigidbody2D::SetGravityScale(float scale) {
  def_.gravityScale = scale;
  ApplySettings();
}

void Rigidbody2D::SetDrag(float drag) {
  def_.drag = drag;
  ApplySettings();
}

void Rigidbody2D::SetAngularDrag(float drag) {
  def_.angularDrag = drag;
  ApplySettings();
}

void Rigidbody2D::SetFreezeRotation(bool on) {
  def_.freezeRotation = on;
  ApplySettings();
}

glm::vec2 Rigidbody2D::position() const {
  // While a body exists its position is the answer, so a transform moved by code shows here after
  // the next sync.
  return body_ ? ToGlm(body_->GetPosition()) : glm::vec2(transform().position());
}

float Rigidbody2D::rotation() const {
  // Box2D's angle is not wrapped, so a body that has spun twice can report 720; without a body the
  // value lies between -180 and 180.
  return glm::degrees(body_ ? body_->GetAngle() : PoseOf(transform()).angle);
}

void Rigidbody2D::AddForce(glm::vec2 force, ForceMode2D mode) {
  // Tests the declared type rather than Box2D's, because a full kinematic body is dynamic there
  // and would otherwise accept forces.
  if (!body_ || def_.bodyType != RigidbodyType2D::Dynamic || !Finite(force)) return;
  // A force acts over the coming step, while an impulse changes the velocity at once: (4, 0) on
  // mass 2 adds 2 to x. Both wake the body.
  if (mode == ForceMode2D::Force)
    body_->ApplyForceToCenter(ToB2(force), true);
  else
    body_->ApplyLinearImpulseToCenter(ToB2(force), true);
}

void Rigidbody2D::AddRelativeForce(glm::vec2 force, ForceMode2D mode) {
  if (!body_) return;
  // The direction is turned by the body's angle, so (1, 0) on a body rotated by 90 degrees pushes
  // along (0, 1).
  AddForce(ToGlm(body_->GetWorldVector(ToB2(force))), mode);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
  if (!body_ || def_.bodyType != RigidbodyType2D::Dynamic || !Finite(torque)) return;
  if (mode == ForceMode2D::Force)
    body_->ApplyTorque(torque, true);
  else
    body_->ApplyAngularImpulse(torque, true);
}

void Rigidbody2D::MovePosition(glm::vec2 position) {
  if (!Finite(position)) {
    scene().log().Error("Rigidbody2D of " + name() +
                        ": a move to a non-finite position is ignored");
    return;
  }
  if (def_.bodyType == RigidbodyType2D::Static) return;
  // Just notes the target; the next Step carries out the move. A second call before that replaces
  // the first.
  moveTarget_ = position;
  movePending_ = true;
}

void Rigidbody2D::MoveRotation(float degrees) {
  if (!Finite(degrees) || def_.bodyType == RigidbodyType2D::Static) return;
  rotateTarget_ = glm::radians(degrees);
  rotatePending_ = true;
}

bool Rigidbody2D::IsSleeping() const { return body_ && !body_->IsAwake(); }

void Rigidbody2D::WakeUp() {
  if (body_ && body_->GetType() != b2_staticBody) body_->SetAwake(true);
}

int Rigidbody2D::GetContacts(std::vector<ContactPoint2D>& out) const {
  out.clear();
  if (!body_) return 0;
  for (b2ContactEdge* e = body_->GetContactList(); e; e = e->next) {
    b2Contact* c = e->contact;
    if (!c->IsTouching() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) continue;
    // The list belongs to the whole body, so the side is found by comparing bodies, and the
    // normals come out pointing toward this one.
    AppendPoints(c, c->GetFixtureA()->GetBody() == body_, out);
  }
  return static_cast<int>(out.size());
}

// ---- Physics2D

Physics2D::Physics2D(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>(*this)) {
  // All layers collide with each other until IgnoreLayerCollision clears a pair.
  collides_.fill(kAllLayers);
}

Physics2D::~Physics2D() = default;

void Physics2D::Register(Rigidbody2D& rb) {
  // The slot is remembered so that removal needs no search.
  rb.index_ = bodies_.size();
  bodies_.push_back(&rb);
}

void Physics2D::Unregister(Rigidbody2D& rb) {
  // Makes removing an unregistered rigidbody do nothing.
  if (rb.index_ >= bodies_.size() || bodies_[rb.index_] != &rb) return;
  // The last entry fills the gap, so order is not kept: removing A from [A, B, C] leaves [C, B]
  // with C at index 0. When the entry is itself the last, it is written onto itself and then
  // popped.
  bodies_[rb.index_] = bodies_.back();
  bodies_[rb.index_]->index_ = rb.index_;
  bodies_.pop_back();
}

void Physics2D::Register(Collider2D& c) {
  c.index_ = colliders_.size();
  colliders_.push_back(&c);
}

void Physics2D::Unregister(Collider2D& c) {
  // Same scheme as for rigidbodies: check the slot, fill it with the last entry, shorten the list.
  if (c.index_ >= colliders_.size() || colliders_[c.index_] != &c) return;
  colliders_[c.index_] = colliders_.back();
  colliders_[c.index_]->index_ = c.index_;
  colliders_.pop_back();
}

void Physics2D::SetGravity(glm::vec2 gravity) {
  if (Finite(gravity)) impl_->world.SetGravity(ToB2(gravity));
}

glm::vec2 Physics2D::gravity() const { return ToGlm(impl_->world.GetGravity()); }

void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    scene_.log().Error("IgnoreLayerCollision: layers are 0 to 31, not " + std::to_string(a) +
                       " and " + std::to_string(b));
    return;
  }
  const auto ua = static_cast<unsigned>(a), ub = static_cast<unsigned>(b);
  // Both rows change so that the table stays symmetric, as Box2D passes a pair in either order.
  // Ignoring 3 and 5 clears bit 5 in row 3 and bit 3 in row 5.
  if (ignore) {
    collides_[ua] &= ~(LayerMask{1} << ub);
    collides_[ub] &= ~(LayerMask{1} << ua);
  } else {
    collides_[ua] |= LayerMask{1} << ub;
    collides_[ub] |= LayerMask{1} << ua;
  }
  // Box2D filters a pair when it creates the contact, so existing pairs must be marked for a new
  // decision.
  RefilterAll();
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return !Collides(a, b);
}

LayerMask Physics2D::GetLayerCollisionMask(int layer) const {
  return layer >= 0 && layer < kLayerCount ? collides_[static_cast<unsigned>(layer)] : 0;
}

bool Physics2D::Collides(int layerA, int layerB) const {
  // Both layers must lie within range. The shift binds tighter than the mask, so the row is
  // shifted first and its lowest bit taken.
  return (collides_[static_cast<unsigned>(layerA)] >> static_cast<unsigned>(layerB) & 1u) != 0;
}

void Physics2D::RefilterAll() {
  for (Collider2D* c : colliders_)
    for (b2Fixture* f : c->fixtures_) f->Refilter();
}

bool Physics2D::ShouldCollide(b2Fixture* a, b2Fixture* b) const {
  const Collider2D* ca = ColliderOf(a);
  const Collider2D* cb = ColliderOf(b);
  // Uses the layers cached by Attach and SyncCollider, which keeps the filter constant during a
  // step. A fixture without a collider meets everything.
  return !ca || !cb || Collides(ca->layer_, cb->layer_);
}

void Physics2D::PreSolve(b2Contact* contact) {
  // A full kinematic body only reports: the solver must never push it.
  const Rigidbody2D* a = RigidbodyOf(contact->GetFixtureA()->GetBody());
  const Rigidbody2D* b = RigidbodyOf(contact->GetFixtureB()->GetBody());
  // Box2D enables the contact again at each update, so this has to be repeated each time. The
  // contact is still reported, just not solved.
  if ((a && a->fk_) || (b && b->fk_)) contact->SetEnabled(false);
}

void Physics2D::Catch(b2Body* body) {
  Rigidbody2D* rb = RigidbodyOf(body);
  if (!rb || !rb->fk_ || rb->caught_) return;
  // The pose where the contact began: inside the sweep for the continuous pass, the start
  // of the step when the last step ended within Box2D's skin of the shape.
  rb->caught_ = true;
  rb->caughtPos_ = ToGlm(body->GetPosition());
  rb->caughtAngle_ = body->GetAngle();
}

void Physics2D::Record(b2Contact* contact, bool begin) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* ca = ColliderOf(fa);
  Collider2D* cb = ColliderOf(fb);
  if (!ca || !cb) return;
  ContactEvent& e = impl_->events.emplace_back();
  e.begin = begin;
  // Settled here from the fixtures, which may be gone by the time the event is sent.
  e.trigger = fa->IsSensor() || fb->IsSensor();
  e.a = ca;
  e.b = cb;
  b2Body* ba = fa->GetBody();
  b2Body* bb = fb->GetBody();
  e.velocityA = ba->GetLinearVelocity();
  e.velocityB = bb->GetLinearVelocity();
  // Ends and triggers are complete at this point, so a trigger never catches a full kinematic
  // body.
  if (!begin || e.trigger) return;
  e.pointCount = contact->GetManifold()->pointCount;
  if (e.pointCount > 0) {
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    e.normal = wm.normal;
    for (int i = 0; i < e.pointCount; ++i) {
      e.points[i] = wm.points[i];
      e.separations[i] = wm.separations[i];
      // Velocity at the point includes the spin of the body, unlike the centre velocities stored
      // above.
      e.pointVelocityA[i] = ba->GetLinearVelocityFromWorldPoint(wm.points[i]);
      e.pointVelocityB[i] = bb->GetLinearVelocityFromWorldPoint(wm.points[i]);
    }
  }
  if (impl_->stepping) {
    Catch(ba);
    Catch(bb);
  }
}

void Physics2D::SyncBody(Rigidbody2D& rb) {
  Transform& t = rb.transform();
  const std::uint64_t v = ChainVersion(t);
  // Nothing on the chain has been set since the last sync, so the solver's pose stands.
  if (v == rb.syncedVersion_) return;
  // Stored before the pose is checked, so a bad pose is not examined again until the transform
  // changes once more.
  rb.syncedVersion_ = v;
  const Pose2D pose = PoseOf(t);
  if (!pose.finite()) {
    if (!rb.reportedBadPose_)
      scene_.log().Error("Rigidbody2D of " + rb.name() + ": a non-finite pose is not followed");
    rb.reportedBadPose_ = true;
    return;
  }
  // A jump rather than a motion: the velocity is kept and nothing between the two poses is hit.
  rb.body_->SetTransform(ToB2(pose.position), pose.angle);
  if (rb.body_->GetType() != b2_staticBody) rb.body_->SetAwake(true);
  rb.syncedPos_ = pose.position;
  rb.syncedAngle_ = pose.angle;
  const glm::vec3 scale = t.lossyScale();
  // Fixtures hold scaled coordinates relative to the body, so a move keeps them and a new scale
  // needs them rebuilt.
  if (scale != rb.syncedScale_) {
    rb.syncedScale_ = scale;
    RebuildCollidersOf(rb);
  }
}

void Physics2D::RebuildCollidersOf(Rigidbody2D& rb) {
  // A reused list of distinct owners, gathered before Refresh destroys the fixtures being walked.
  scratchColliders_.clear();
  for (b2Fixture* f = rb.body_->GetFixtureList(); f; f = f->GetNext())
    if (Collider2D* c = ColliderOf(f);
        std::find(scratchColliders_.begin(), scratchColliders_.end(), c) == scratchColliders_.end())
      scratchColliders_.push_back(c);
  for (Collider2D* c : scratchColliders_) c->Refresh();
}

void Physics2D::SyncCollider(Collider2D& c) {
  const int layer = LayerIndex(c.gameObject().layer());
  if (layer != c.layer_) {
    c.layer_ = layer;
    // Existing contacts were decided under the old layer and have to be filtered again.
    for (b2Fixture* f : c.fixtures_) f->Refilter();
  }
  if (c.ownBody_) {
    const std::uint64_t v = ChainVersion(c.transform());
    if (v == c.syncedVersion_) return;
    // Moved by code: a new parent may carry a body, a new scale needs a new shape.
    if (c.transform().lossyScale() != c.builtScale_ || c.FindRigidbody()) {
      // Attach records the new version and scale itself, so nothing is stored here.
      c.Refresh();
      return;
    }
    c.syncedVersion_ = v;
    const Pose2D pose = PoseOf(c.transform());
    // For a plain move the static body is shifted and its fixtures stay, which keeps its contacts
    // alive.
    if (pose.finite()) c.ownBody_->SetTransform(ToB2(pose.position), pose.angle);
  } else if (c.rigidbody_ && &c.rigidbody_->gameObject() != &c.gameObject()) {
    // The shape is fixed relative to the rigidbody, so a change between the two needs new
    // fixtures. A collider on the rigidbody's own object cannot shift against it, and SyncBody
    // handles its scale.
    if (ChainVersion(c.transform(), &c.rigidbody_->transform()) != c.syncedVersion_) c.Refresh();
  }
}

void Physics2D::SyncTransforms() {
  // Refresh detaches and attaches without touching the registered lists, so these loops stay
  // valid. Colliders built here may precede their body's move, which works because ShapeSink uses
  // the transform's pose.
  for (Collider2D* c : colliders_) SyncCollider(*c);
  for (Rigidbody2D* rb : bodies_) SyncBody(*rb);
}

void Physics2D::Step(float dt) {
  // Zero, negative and NaN times do nothing; the moves below divide by `dt`.
  if (!(dt > 0.0f)) return;
  SyncTransforms();
  for (Rigidbody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    if (b->GetType() == b2_staticBody) continue;
    if (rb->movePending_) {
      rb->savedVelocity_ = ToGlm(b->GetLinearVelocity());
      // The move becomes the velocity that covers it in one step, so contacts on the way are
      // noticed. From x = 1 to x = 2 in 0.02 s gives 50, and the old velocity returns afterwards.
      b->SetLinearVelocity(ToB2((rb->moveTarget_ - ToGlm(b->GetPosition())) / dt));
    }
    if (rb->rotatePending_) {
      rb->savedAngularVelocity_ = b->GetAngularVelocity();
      // Likewise for turning: from 0.5 to 1 radian in 0.02 s gives 25 radians per second.
      b->SetAngularVelocity((rb->rotateTarget_ - b->GetAngle()) / dt);
    }
    rb->caught_ = false;
  }

  impl_->stepping = true;
  impl_->world.Step(dt, kVelocityIterations, kPositionIterations);
  impl_->stepping = false;

  for (Rigidbody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    if (b->GetType() == b2_staticBody) continue;
    if (rb->caught_) {
      // Comes before the pose is read below, so the transform receives the pose at the contact and
      // not the one beyond it.
      b->SetTransform(ToB2(rb->caughtPos_), rb->caughtAngle_);
      rb->caught_ = false;
    }
    if (rb->movePending_) {
      // Puts back the velocity from before the move, so that the move leaves no speed behind.
      b->SetLinearVelocity(ToB2(rb->savedVelocity_));
      rb->movePending_ = false;
    }
    if (rb->rotatePending_) {
      b->SetAngularVelocity(rb->savedAngularVelocity_);
      rb->rotatePending_ = false;
    }
    const glm::vec2 p = ToGlm(b->GetPosition());
    const float angle = b->GetAngle();
    const bool moved = p != rb->syncedPos_;
    const bool turned = angle != rb->syncedAngle_;
    // An unmoved body leaves its transform alone, so the version does not change and the next sync
    // has nothing to do.
    if (!moved && !turned) continue;
    Transform& t = rb->transform();
    // Box2D knows no depth, so the object keeps its own z.
    if (moved) t.SetPosition(glm::vec3(p, t.position().z));
    // A body that turned gets a pure rotation about z, which replaces any tilt about x or y.
    if (turned) t.SetRotation(glm::angleAxis(angle, glm::vec3(0.0f, 0.0f, 1.0f)));
    rb->syncedPos_ = p;
    rb->syncedAngle_ = angle;
    // Taken after the writes above; otherwise the next SyncBody would read them as a move by code
    // and reset the body's pose.
    rb->syncedVersion_ = ChainVersion(t);
  }

  // Comes last, so callbacks see final poses and may add or remove bodies without disturbing the
  // loops above.
  Dispatch();
}

void Physics2D::Dispatch() {
  // A callback that steps the physics again must not swap the list being walked; its events wait
  // for a later dispatch.
  if (dispatching_ || impl_->events.empty()) return;
  dispatching_ = true;
  // Events that callbacks cause (a removed shape ends its contacts) wait for the next step.
  std::swap(impl_->events, impl_->dispatching);
  Collision2D& col = impl_->scratch;
  for (const ContactEvent& e : impl_->dispatching) {
    for (int side = 0; side < 2; ++side) {
      // Both are checked again for the second side: the first may have destroyed one.
      Collider2D* a = e.a.get();
      Collider2D* b = e.b.get();
      if (!a || !b) break;
      const bool selfIsA = side == 0;
      Collider2D& self = selfIsA ? *a : *b;
      Collider2D& other = selfIsA ? *b : *a;
      if (!e.trigger) {
        // Seen from the receiver: `collider` is the one it met and `otherCollider` is its own.
        col.collider = &other;
        col.otherCollider = &self;
        col.rigidbody = other.attachedRigidbody();
        col.otherRigidbody = self.attachedRigidbody();
        // Receiver minus other: with A moving at (3, 0) and B at rest, A is told (3, 0) and B is
        // told (-3, 0).
        const b2Vec2 rv = selfIsA ? e.velocityA - e.velocityB : e.velocityB - e.velocityA;
        col.relativeVelocity = ToGlm(rv);
        const glm::vec2 n = ToGlm(e.normal) * (selfIsA ? -1.0f : 1.0f);
        col.contacts.clear();
        for (int i = 0; i < e.pointCount; ++i) {
          const b2Vec2 prv = selfIsA ? e.pointVelocityA[i] - e.pointVelocityB[i]
                                     : e.pointVelocityB[i] - e.pointVelocityA[i];
          col.contacts.push_back({ToGlm(e.points[i]), n, e.separations[i], ToGlm(prv),
                                  glm::dot(ToGlm(prv), n), &other, &self});
        }
      }
      GameObject& own = self.gameObject();
      Rigidbody2D* rb = self.attachedRigidbody();
      // The object holding the rigidbody hears of contacts on its child colliders too, after the
      // child. It is looked up before the first Send, since a callback may detach the collider,
      // and is null when both are one object so that nothing is sent twice.
      GameObject* carrier = rb && &rb->gameObject() != &own ? &rb->gameObject() : nullptr;
      Send(own, e, col, other);
      if (carrier) Send(*carrier, e, col, other);
    }
  }
  impl_->dispatching.clear();
  dispatching_ = false;
}

// ---- queries

namespace {

// Casts `query` along a ray; false when the ray is empty. Sets `length` to the cast length.
bool CastRay(const b2World& world, b2RayCastCallback& query, glm::vec2 origin, glm::vec2 direction,
             float distance, float& length) {
  // The negated comparison also turns away a NaN distance, while an infinite one passes and is cut
  // to the maximum length below.
  if (!Finite(origin) || !Finite(direction) || !(distance > 0.0f)) return false;
  const float dirLength = glm::length(direction);
  if (!(dirLength > 0.0f)) return false;
  length = std::min(distance, Physics2D::kMaxRayLength);
  const b2Vec2 p1 = ToB2(origin);
  // The direction need not be a unit vector: (3, 4) has length 5, so a cast of length 10 from the
  // origin ends at (6, 8).
  const b2Vec2 p2 = ToB2(origin + direction / dirLength * length);
  // Far from the origin a very short ray can round to no length at all, which Box2D does not
  // accept.
  if ((p2 - p1).LengthSquared() <= 0.0f) return false;
  world.RayCast(&query, p1, p2);
  return true;
}

}  // namespace

std::optional<RaycastHit2D> Physics2D::Raycast(glm::vec2 origin, glm::vec2 direction,
                                               float distance, LayerMask mask,
                                               bool includeTriggers) const {
  RayQuery query(mask, includeTriggers, false);
  float length = 0.0f;
  if (!CastRay(impl_->world, query, origin, direction, distance, length) || query.hits.empty())
    return std::nullopt;
  RaycastHit2D hit = query.hits.front();
  // The fraction is relative to the cast length: 0.25 of 10 gives 2.5.
  hit.distance = hit.fraction * length;
  return hit;
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(glm::vec2 origin, glm::vec2 direction,
                                                float distance, LayerMask mask,
                                                bool includeTriggers) const {
  RayQuery query(mask, includeTriggers, true);
  float length = 0.0f;
  if (!CastRay(impl_->world, query, origin, direction, distance, length)) return {};
  auto& hits = query.hits;
  // Box2D reports hits in the order of its tree, so they are sorted from near to far before
  // duplicates are dropped.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
    return a.fraction < b.fraction;
  });
  // A split polygon reports one hit per piece: keep the nearest of each collider.
  std::vector<RaycastHit2D> out;
  for (RaycastHit2D& h : hits) {
    if (std::any_of(out.begin(), out.end(),
                    [&](const RaycastHit2D& o) { return o.collider == h.collider; }))
      continue;
    h.distance = h.fraction * length;
    out.push_back(h);
  }
  return out;
}

Collider2D* Physics2D::OverlapPoint(glm::vec2 point, LayerMask mask, bool includeTriggers) const {
  if (!Finite(point)) return nullptr;
  PointQuery query(ToB2(point), mask, includeTriggers);
  b2AABB box;
  // The point is widened slightly to give the search box some extent; PointQuery then tests the
  // exact point.
  box.lowerBound = ToB2(point) - b2Vec2(b2_linearSlop, b2_linearSlop);
  box.upperBound = ToB2(point) + b2Vec2(b2_linearSlop, b2_linearSlop);
  impl_->world.QueryAABB(&query, box);
  return query.found;
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(glm::vec2 center, float radius, LayerMask mask,
                                                     bool includeTriggers) const {
  if (!Finite(center) || !Finite(radius)) return {};
  // A negative radius is treated as 0, which asks for the shapes at the centre itself.
  radius = std::max(radius, 0.0f);
  CircleQuery query(ToB2(center), radius, mask, includeTriggers, true);
  b2AABB box;
  const float reach = radius + b2_linearSlop;
  box.lowerBound = ToB2(center) - b2Vec2(reach, reach);
  box.upperBound = ToB2(center) + b2Vec2(reach, reach);
  impl_->world.QueryAABB(&query, box);
  // Moved explicitly because a member of a local object would otherwise be copied on return.
  return std::move(query.found);
}

Collider2D* Physics2D::OverlapCircle(glm::vec2 center, float radius, LayerMask mask,
                                     bool includeTriggers) const {
  if (!Finite(center) || !Finite(radius)) return nullptr;
  radius = std::max(radius, 0.0f);
  CircleQuery query(ToB2(center), radius, mask, includeTriggers, false);
  b2AABB box;
  const float reach = radius + b2_linearSlop;
  box.lowerBound = ToB2(center) - b2Vec2(reach, reach);
  box.upperBound = ToB2(center) + b2Vec2(reach, reach);
  impl_->world.QueryAABB(&query, box);
  // This is the first overlap Box2D came across, not necessarily the nearest.
  return query.found.empty() ? nullptr : query.found.front();
}

std::optional<RaycastHit> Physics2D::Raycast3D(glm::vec3 origin, glm::vec3 direction,
                                               float distance, LayerMask mask,
                                               bool includeTriggers) const {
  // Treats each collider as a prism without end along z, so the ray can be cast in the plane and
  // its result stretched back to three dimensions.
  const float length3 = glm::length(direction);
  if (!(length3 > 0.0f) || !Finite(length3)) return std::nullopt;
  const glm::vec3 d = direction / length3;
  // The share of the ray's length that lies in the plane. Direction (3, 0, 4) gives 0.6, so a
  // distance of 10 becomes a flat cast of 6, and a flat hit at 3 lies 3 / 0.6 = 5 along the ray.
  const float flat = glm::length(glm::vec2(d));
  // A ray along z runs beside every prism.
  if (!(flat > 1.0e-6f)) return std::nullopt;
  const auto hit = Raycast(glm::vec2(origin), glm::vec2(d),
                           std::min(distance, kMaxRayLength) * flat, mask, includeTriggers);
  if (!hit) return std::nullopt;
  const float along = hit->distance / flat;
  return RaycastHit{hit->collider, origin + d * along, glm::vec3(hit->normal, 0.0f), along};
}

std::vector<Collider2D*> Physics2D::OverlapSphere(glm::vec3 center, float radius, LayerMask mask,
                                                  bool includeTriggers) const {
  // Depth is ignored, so the sphere acts as a circle of the same radius in the plane.
  return OverlapCircleAll(glm::vec2(center), radius, mask, includeTriggers);
}

NavMeshHit Physics2D::NavMeshRaycast(glm::vec3 from, glm::vec3 to, int navigationLayer) const {
  NavMeshHit out;
  // Starts as a clear path that reaches the goal, and this is returned unchanged when nothing
  // blocks or when both points coincide in the plane.
  out.position = to;
  out.distance = glm::length(to - from);
  const glm::vec2 a(from), b(to);
  // Asks for the nearest hit on static bodies of this layer; moving bodies and triggers do not
  // block the path.
  RayQuery query(LayerToMask(navigationLayer), false, false, true);
  float length = 0.0f;
  if (!CastRay(impl_->world, query, a, b - a, glm::length(b - a), length) || query.hits.empty())
    return out;
  const RaycastHit2D& h = query.hits.front();
  out.hit = true;
  // The fraction found in the plane is applied to the full segment, so height follows along:
  // halfway from z = 0 to z = 10 gives z = 5.
  out.position = from + (to - from) * h.fraction;
  out.normal = glm::vec3(h.normal, 0.0f);
  out.distance = glm::length(to - from) * h.fraction;
  return out;
}

}  // namespace brickfield
