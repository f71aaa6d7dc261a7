/*
 * Answers ray and overlap questions about the Box2D world without changing it. A query rejects
 * unusable input, builds one of the callback objects below on the stack, lets b2World::RayCast or
 * QueryAABB feed it fixtures, then reads the result back out of it. The three-dimensional variants
 * drop z and go through the same callbacks. Nothing here syncs transforms, so an object moved by
 * code is found at its old place until SyncTransforms or Step has run.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/physics_internal.h"

namespace brickfield {

using namespace physics_internal;

namespace {

// Reads the layer from the game object at query time, not the copy cached in the collider, so a
// layer change counts at once. A layer outside 0 to 31 is treated as layer 0. Since fixtures
// without a collider fail here, the callbacks can use ColliderOf without another null check.
bool Accepts(const b2Fixture* f, LayerMask mask, bool includeTriggers) {
  const Collider2D* c = ColliderOf(f);
  if (!c || (f->IsSensor() && !includeTriggers)) return false;
  return (mask & LayerToMask(LayerIndex(c->gameObject().layer()))) != 0;
}

// Box2D reports fixtures in no particular order, and the returned value steers the cast: -1 skips
// the fixture, a fraction shortens the ray to it, 1 carries on at full length. In nearest mode, a
// hit at 0.6 cuts the ray there, a later one at 0.3 replaces it, and one at 0.8 is no longer
// reported.
class RayQuery final : public b2RayCastCallback {
 public:
  RayQuery(LayerMask mask, bool includeTriggers, bool all, bool staticOnly = false)
      : mask_(mask), includeTriggers_(includeTriggers), all_(all), staticOnly_(staticOnly) {}

  float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal,
                      float fraction) override {
    if (!Accepts(f, mask_, includeTriggers_)) return -1.0f;
    if (staticOnly_ && f->GetBody()->GetType() != b2_staticBody) return -1.0f;
    // The callback does not know the cast length, so distance stays 0 until the caller multiplies
    // the fraction by it.
    RaycastHit2D hit{ColliderOf(f), ToGlm(point), ToGlm(normal), 0.0f, fraction};
    if (all_) {
      hits.push_back(hit);
      return 1.0f;
    }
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

// Keeps the first accepted fixture that contains the point and ends the query by returning false.
// Where colliders overlap, which one is found depends on Box2D's tree order.
class PointQuery final : public b2QueryCallback {
 public:
  PointQuery(b2Vec2 point, LayerMask mask, bool includeTriggers)
      : point_(point), mask_(mask), includeTriggers_(includeTriggers) {}
  bool ReportFixture(b2Fixture* f) override {
    // QueryAABB only compares enlarged boxes, so the exact shape test is needed here.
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
    // The centre is stored in world coordinates, which is why the circle is tested with an
    // identity transform.
    circle_.m_p = center;
    circle_.m_radius = radius;
    identity_.SetIdentity();
  }
  bool ReportFixture(b2Fixture* f) override {
    if (!Accepts(f, mask_, includeTriggers_)) return true;
    const b2Shape* shape = f->GetShape();
    for (int child = 0; child < shape->GetChildCount(); ++child) {
      if (!b2TestOverlap(&circle_, 0, shape, child, identity_, f->GetBody()->GetTransform()))
        continue;
      Collider2D* c = ColliderOf(f);
      // One collider can arrive several times, through the fixtures of a split polygon or the
      // children of a chain shape.
      if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
      // One touching child is enough for this fixture; false ends the whole query when a single
      // collider is wanted.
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

// Casts `query` along a ray; false when the ray is empty. Sets `length` to the cast length.
bool CastRay(const b2World& world, b2RayCastCallback& query, glm::vec2 origin, glm::vec2 direction,
             float distance, float& length) {
  // Written as a negated comparison so that NaN fails too. An infinite distance passes and is cut
  // below.
  if (!Finite(origin) || !Finite(direction) || !(distance > 0.0f)) return false;
  const float dirLength = glm::length(direction);
  if (!(dirLength > 0.0f)) return false;
  // Fractions refer to this cut length: with the default infinite distance, a fraction of 0.002
  // means 20 units.
  length = std::min(distance, Physics2D::kMaxRayLength);
  const b2Vec2 p1 = ToB2(origin);
  const b2Vec2 p2 = ToB2(origin + direction / dirLength * length);
  // Far from the origin a short ray can vanish in rounding: at x = 1e8 floats are 8 apart, so
  // adding 1 changes nothing. Box2D asserts on a ray of zero length.
  if ((p2 - p1).LengthSquared() <= 0.0f) return false;
  world.RayCast(&query, p1, p2);
  return true;
}

}  // namespace

Rigidbody2D* RaycastHit2D::rigidbody() const {
  return collider ? collider->attachedRigidbody() : nullptr;
}
// Needs a hit with a collider, unlike rigidbody(), which returns null without one.
Transform& RaycastHit2D::transform() const {
  Rigidbody2D* rb = rigidbody();
  return rb ? rb->transform() : collider->transform();
}
Transform& RaycastHit::transform() const {
  Rigidbody2D* rb = collider->attachedRigidbody();
  return rb ? rb->transform() : collider->transform();
}

std::optional<RaycastHit2D> Physics2D::Raycast(glm::vec2 origin, glm::vec2 direction,
                                               float distance, LayerMask mask,
                                               bool includeTriggers) const {
  RayQuery query(mask, includeTriggers, false);
  float length = 0.0f;
  if (!CastRay(impl_->world, query, origin, direction, distance, length) || query.hits.empty())
    return std::nullopt;
  RaycastHit2D hit = query.hits.front();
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
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
    return a.fraction < b.fraction;
  });
  // A split polygon reports one hit per piece: keep the nearest of each collider.
  std::vector<RaycastHit2D> out;
  for (RaycastHit2D& h : hits) {
    // The hits are sorted by now, so the first of a collider is its nearest: A at 0.2, B at 0.4
    // and A at 0.5 leave A at 0.2 and B at 0.4.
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
  // The margin only widens the choice of candidates; TestPoint decides.
  b2AABB box;
  box.lowerBound = ToB2(point) - b2Vec2(b2_linearSlop, b2_linearSlop);
  box.upperBound = ToB2(point) + b2Vec2(b2_linearSlop, b2_linearSlop);
  impl_->world.QueryAABB(&query, box);
  return query.found;
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(glm::vec2 center, float radius, LayerMask mask,
                                                     bool includeTriggers) const {
  if (!Finite(center) || !Finite(radius)) return {};
  // A negative radius counts as zero.
  radius = std::max(radius, 0.0f);
  CircleQuery query(ToB2(center), radius, mask, includeTriggers, true);
  b2AABB box;
  const float reach = radius + b2_linearSlop;
  box.lowerBound = ToB2(center) - b2Vec2(reach, reach);
  box.upperBound = ToB2(center) + b2Vec2(reach, reach);
  impl_->world.QueryAABB(&query, box);
  // A member of a local is not moved implicitly on return; without std::move the vector would be
  // copied.
  return std::move(query.found);
}

Collider2D* Physics2D::OverlapCircle(glm::vec2 center, float radius, LayerMask mask,
                                     bool includeTriggers) const {
  if (!Finite(center) || !Finite(radius)) return nullptr;
  radius = std::max(radius, 0.0f);
  // The last argument stops at the first overlap found, which need not be the one nearest the
  // centre.
  CircleQuery query(ToB2(center), radius, mask, includeTriggers, false);
  b2AABB box;
  const float reach = radius + b2_linearSlop;
  box.lowerBound = ToB2(center) - b2Vec2(reach, reach);
  box.upperBound = ToB2(center) + b2Vec2(reach, reach);
  impl_->world.QueryAABB(&query, box);
  return query.found.empty() ? nullptr : query.found.front();
}

std::optional<RaycastHit> Physics2D::Raycast3D(glm::vec3 origin, glm::vec3 direction,
                                               float distance, LayerMask mask,
                                               bool includeTriggers) const {
  const float length3 = glm::length(direction);
  if (!(length3 > 0.0f) || !Finite(length3)) return std::nullopt;
  const glm::vec3 d = direction / length3;
  const float flat = glm::length(glm::vec2(d));
  // A ray along z runs beside every prism.
  if (!(flat > 1.0e-6f)) return std::nullopt;
  // Scales the 3D length to its share in the plane. Direction (3, 0, 4) with distance 10 gives
  // flat = 0.6 and a 2D ray of 6; a hit at 3 lies 3 / 0.6 = 5 along the 3D ray. The cap comes
  // before the scaling so that it limits the 3D length.
  const auto hit = Raycast(glm::vec2(origin), glm::vec2(d),
                           std::min(distance, kMaxRayLength) * flat, mask, includeTriggers);
  if (!hit) return std::nullopt;
  const float along = hit->distance / flat;
  return RaycastHit{hit->collider, origin + d * along, glm::vec3(hit->normal, 0.0f), along};
}

std::vector<Collider2D*> Physics2D::OverlapSphere(glm::vec3 center, float radius, LayerMask mask,
                                                  bool includeTriggers) const {
  return OverlapCircleAll(glm::vec2(center), radius, mask, includeTriggers);
}

// Starts from the answer for a clear path and overwrites it on a hit. Two ends with the same x and
// y, or a layer outside 0 to 31, therefore report no hit.
NavMeshHit Physics2D::NavMeshRaycast(glm::vec3 from, glm::vec3 to, int navigationLayer) const {
  NavMeshHit out;
  out.position = to;
  out.distance = glm::length(to - from);
  const glm::vec2 a(from), b(to);
  // No triggers, nearest hit only, static bodies only: dynamic and kinematic bodies never block
  // the path.
  RayQuery query(LayerToMask(navigationLayer), false, false, true);
  float length = 0.0f;
  if (!CastRay(impl_->world, query, a, b - a, glm::length(b - a), length) || query.hits.empty())
    return out;
  const RaycastHit2D& h = query.hits.front();
  out.hit = true;
  // The fraction is applied to the 3D segment, so height follows: 0.25 of the way from z = 0 to z
  // = 4 gives z = 1.
  out.position = from + (to - from) * h.fraction;
  out.normal = glm::vec3(h.normal, 0.0f);
  out.distance = glm::length(to - from) * h.fraction;
  return out;
}

}  // namespace brickfield
