/*
 * Finds, tests and changes the positions of game objects through stateless search and probe
 * helpers, a blocking ray, a follower, two snapping components and a search of the whole
 * hierarchy. The list searches agree that null entries and items at distance 0 do not count. The
 * helpers work on the arguments and scene they are given, while the components act on their own
 * transform. The follower depends on order: linking captures the offset that each later update
 * applies, and linking again captures it anew.
 */
#include "levels/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "framework/camera.h"
#include "framework/input_controls.h"
#include "platform/log.h"
#include "platform/time.h"

namespace brickfield {

namespace {

// The nearest item at a distance above 0 and below maxDist, the first on ties; null when none.
template <class T, class PositionOf>
T* Nearest(std::span<T* const> list, glm::vec3 from, float maxDist, PositionOf positionOf) {
  T* best = nullptr;
  float bestDist = std::numeric_limits<float>::infinity();
  for (T* item : list) {
    if (!item) continue;
    const float d = glm::distance(positionOf(*item), from);
    // Excluding 0 keeps an object that searches from its own position from finding itself.
    // Distances 0, 5, 3, 3 select the third item, because the later 3 is not below bestDist.
    if (d > 0 && d < maxDist && d < bestDist) {
      best = item;
      bestDist = d;
    }
  }
  return best;
}

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

glm::vec3 PositionOfComponent(const Component& c) { return c.transform().position(); }

}  // namespace

Transform* Utility::GetNear(std::span<Collider2D* const> colliders, glm::vec3 originalPos) {
  Collider2D* c = Nearest(colliders, originalPos, kNoLimit, PositionOfComponent);
  return c ? &c->transform() : nullptr;
}

Transform* Utility::GetNear(std::span<Transform* const> transforms, glm::vec3 originalPos) {
  return Nearest(transforms, originalPos, kNoLimit,
                 [](const Transform& t) { return t.position(); });
}

EntityBase* Utility::GetNearEntity(std::span<EntityBase* const> list, glm::vec3 originalPos) {
  return Nearest(list, originalPos, kNoLimit, PositionOfComponent);
}

EntityBase* Utility::GetNearEntityMaxDistance(std::span<EntityBase* const> list,
                                              glm::vec3 originalPos, float maxDist) {
  return Nearest(list, originalPos, maxDist, PositionOfComponent);
}

EntityBase* Utility::GetAnyEntityMaxDistance(std::span<EntityBase* const> list,
                                             glm::vec3 originalPos, float maxDist) {
  for (EntityBase* e : list) {
    if (!e) continue;
    const float d = glm::distance(e->transform().position(), originalPos);
    if (d > 0 && d < maxDist) return e;
  }
  return nullptr;
}

std::vector<EntityBase*> Utility::GetAllEntities(std::span<Collider2D* const> colliders) {
  std::vector<EntityBase*> out;
  for (Collider2D* c : colliders)
    if (c)
      if (EntityBase* e = c->gameObject().GetComponent<EntityBase>()) out.push_back(e);
  return out;
}

glm::vec3 Utility::GetPointAround(Scene& scene, glm::vec3 originalPos, float maxDistance) {
  Random& random = scene.random();
  glm::vec3 p = originalPos;
  // The two draws are independent, so the points fill a square whose corners lie about 1.41 ×
  // maxDistance away.
  p.x += random.Range(-maxDistance, maxDistance);
  p.z += random.Range(-maxDistance, maxDistance);
  return p;
}

bool Utility::CheckOnScreen(Scene& scene, glm::vec3 pos) {
  const Camera* camera = Camera::main(scene);
  if (!camera) return false;
  const glm::vec3 v = camera->WorldToViewportPoint(pos);
  // A point behind the camera can still project into the 0..1 square, so the z test is needed as
  // well.
  return v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1 && v.z > 0;
}

bool Utility::CheckFreePosByRaycastNavmesh(Scene& scene, glm::vec3 pos, float radius,
                                           int navigationLayer) {
  static constexpr glm::vec3 kDirections[] = {
      {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};  // right, left, forward, back
  const Physics2D& physics = scene.physics();
  for (const glm::vec3& d : kDirections) {
    const NavMeshHit hit = physics.NavMeshRaycast(pos, pos + radius * d, navigationLayer);
    // The limit does not scale with the radius: with radius 5, a hit at 1.5 rejects the spot and
    // one at 3 does not.
    if (hit.hit && hit.distance < 2) return false;
  }
  return true;
}

glm::vec3 Utility::GetFreePos(Scene& scene, glm::vec3 originalPos, float distanceX,
                              float _distanceY, float radius, LayerMask layerMask) {
  Physics2D& physics = scene.physics();
  physics.SyncTransforms();
  auto free = [&](glm::vec3 p) { return physics.OverlapSphere(p, radius, layerMask).empty(); };
  if (free(originalPos)) return originalPos;

  // With radius 0.5, distanceX 2 and _distanceY 4 the step is 1: the first ring probes the offsets
  // (1,0), (0,1), (-1,0) and (0,-1), the second the same directions at 2. A distanceX of 1.5 also
  // gives two rings, because rounds 0 and 1 are both below it.
  const float step = radius > 0 ? 2 * radius : 1;
  int iteration = 0;
  for (float round = 0; round < distanceX; ++round) {
    const float ring = round + 1;
    for (float probe = 0; probe < _distanceY; ++probe) {
      ++iteration;
      scene.log().Info("for iteration count = " + std::to_string(iteration));
      const float turn = 2 * std::numbers::pi_v<float> * probe / _distanceY;
      const glm::vec3 p =
          originalPos + glm::vec3(std::cos(turn), std::sin(turn), 0) * (ring * step);
      if (free(p)) return p;
    }
  }
  return glm::vec3(0.0f);
}

bool Utility::IsPointerOverControl(Scene& scene) {
  return TouchControl::IsPointerOverControl(scene);
}

Raycast2DFix::Cast Raycast2DFix::CastRay() const {
  const Transform& t = transform();
  const glm::vec3 origin = t.position();
  const glm::vec3 right = t.right();
  // Starts as a miss at full length, which each early return hands back. Only one hit is examined,
  // so a non-blocking collider met first gives a miss even with a blocking entity behind it.
  Cast out{nullptr, _distance};
  const auto hit =
      scene().physics().Raycast(glm::vec2(origin), glm::vec2(right), _distance, _layerMask);
  if (!hit || !hit->collider || !_blockedEntities) return out;
  EntityBase* entity = hit->collider->gameObject().GetComponent<EntityBase>();
  if (!entity || !_blockedEntities->Contains(entity->EntityType())) return out;
  out.entity = entity;
  out.length = glm::distance(origin, glm::vec3(hit->point, 0.0f));
  return out;
}

EntityBase* Raycast2DFix::CheckRay() {
  const Cast c = CastRay();
  _length = c.length;
  return c.entity;
}

float Raycast2DFix::GetLengthRay() { return CastRay().length; }

void Raycast2DFix::Update() {
  if (!_auto) return;
  const float now = scene().time().time();
  // The wait runs from the last cast, hit or miss: with _reload 0.5 and a cast at 10.0, a frame at
  // 10.5 still waits and one at 10.52 casts.
  if (now <= _lastTime + _reload) return;
  const Cast c = CastRay();
  if (c.entity) {
    _length = c.length;
    onHit.Invoke(c.entity);
  }
  _lastTime = now;
}

void SynchPosXY::Start() {
  if (_target) Init();
}

void SynchPosXY::Link(Transform& t) {
  _target = t;
  Init();
}

void SynchPosXY::Init() {
  Transform* target = _target.get();
  if (!target) return;
  const glm::vec3 tp = target->position();
  // Snapping has to precede the measurement below. With target x 10, own x 4 and start offset 2,
  // the kept offset is 2 with snapping and -6 without.
  if (_snapToTarget)
    transform().SetPosition({tp.x + _startOffsetX, tp.y + _startOffsetY, transform().position().z});
  const glm::vec3 own = transform().position();
  _offsetX = own.x - tp.x;
  _offsetY = own.y - tp.y;
  _rigidbody2D = target->gameObject().GetComponent<Rigidbody2D>();
}

void SynchPosXY::Update() {
  Transform* target = _target.get();
  if (!target) return;
  if (const Rigidbody2D* body = _rigidbody2D.get()) {
    const glm::vec2 v = body->velocity();
    const float dt = scene().time().deltaTime();
    // Velocity 10, parallax speed 0.1 and a frame of 0.02 s change the offset by -0.02. A target
    // without a Rigidbody2D gets no drift.
    if (_parallaxX) _offsetX -= v.x * _parallaxSpeedX * dt;
    if (_parallaxY) _offsetY -= v.y * _parallaxSpeedY * dt;
  }
  const glm::vec3 tp = target->position();
  const glm::vec3 own = transform().position();
  _temp = {_x ? tp.x + _offsetX : own.x, _y ? tp.y + _offsetY : own.y, own.z};
  transform().SetPosition(_temp);
}

void Position::Snap(Transform& t) {
  const glm::vec3 own = transform().position();
  t.SetPosition({own.x + _offsetX, own.y + _offsetY, t.position().z});
}

void Position::Start() {
  if (Transform* target = _target.get()) {
    Snap(*target);
    return;
  }
  if (!_findTarget) return;
  const EntityBase* self = GetComponent<EntityBase>();
  const brickfield::EntityType* sought = self ? self->EntityType() : nullptr;
  // An untyped entity is of no kind, so it is never "the same kind" as another.
  if (!sought) return;
  for (EntityBase* e : scene().FindObjectsOfType<EntityBase>()) {
    // Types are compared by address, so two separate type objects with equal contents count as
    // different kinds.
    if (e->EntityType() == sought) {
      Snap(e->transform());
      return;
    }
  }
}

void ResetToMyPos::OnEnable() {
  if (GameObject* o = scene().FindWithTag(_targetTag))
    o->transform().SetPosition(transform().position());
}

namespace {

// Walks the hierarchy depth first with an explicit stack, so deep nesting does not deepen the call
// stack. Roots and children are pushed in reverse, which makes them come off in their own order, a
// parent before its children.
template <class Test>
std::vector<TransformRef> LiveObjectsWhere(const Scene& scene, Test test) {
  std::vector<TransformRef> out;
  std::vector<Transform*> stack(scene.roots().rbegin(), scene.roots().rend());
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    // An object awaiting destruction is left out, but its children are still visited and judged by
    // their own flag.
    if (!t->gameObject().destroyRequested() && test(*t)) out.emplace_back(t);
    for (auto it = t->children().rbegin(); it != t->children().rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// Tests each axis alone, not the length: (60, 60, 0) is within a limit of 70 although it is about
// 85 long.
bool AnyBeyond(glm::vec3 v, float limit) {
  return std::abs(v.x) > limit || std::abs(v.y) > limit || std::abs(v.z) > limit;
}

}  // namespace

void FindFarAndBigObjects::FindFar() {
  _objects = LiveObjectsWhere(
      scene(), [&](const Transform& t) { return AnyBeyond(t.position(), _distance); });
}

// Replaces the result of FindFar, as both fill _objects. The scale is local, so a child at scale 1
// under a huge parent is not listed.
void FindFarAndBigObjects::FindBig() {
  _objects = LiveObjectsWhere(
      scene(), [&](const Transform& t) { return AnyBeyond(t.localScale(), _scale); });
}

}  // namespace brickfield
