/*
 * Implements components that follow, snap, turn, speed-limit, switch and point at scene objects,
 * or show readings such as speed and frame rate, along with spatial queries that take the scene or
 * the candidates as arguments. Components whose Update works on another object fetch it again on
 * each run and return early when it is null. Setup has to come first: Start, Link or OnEnable
 * fills in the targets, bodies and offsets that Update then works from. Several components pace
 * themselves by comparing the scene clock with a stored time.
 */
#include "framework/motion.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <numbers>

#include "framework/input_controls.h"
#include "platform/log.h"
#include "platform/time.h"

namespace brickfield {

namespace {

// The integer part, saturating where a plain cast would be undefined.
int TruncateToInt(float v) {
  // NaN fails both range comparisons below, so it has to be caught first or it would reach the
  // cast.
  if (std::isnan(v)) return 0;
  // 2^31 is exact as a float while 2^31 - 1 is not, so the upper bound is tested with >= against
  // the power of two.
  if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// The nearest item at a distance above 0 and below maxDist, the first on ties; null when none.
template <class T, class PositionOf>
T* Nearest(std::span<T* const> list, glm::vec3 from, float maxDist, PositionOf positionOf) {
  T* best = nullptr;
  float bestDist = std::numeric_limits<float>::infinity();
  for (T* item : list) {
    if (!item) continue;
    const float d = glm::distance(positionOf(*item), from);
    // With maxDist 4 and distances 0, 5, 3, 3 the first 3 wins: 0 and 5 fail the range, and the
    // second 3 is not below bestDist. Leaving out 0 also keeps a searcher standing at `from` from
    // finding itself.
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

// ---- Utility

Transform* Utility::GetNear(std::span<Collider2D* const> colliders, glm::vec3 originalPos) {
  // Distances are taken in three dimensions, so a difference in z counts even between 2D
  // colliders.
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

// Stops at the first entity in list order that is in range, so the result depends on the order of
// the list and need not be the nearest.
EntityBase* Utility::GetAnyEntityMaxDistance(std::span<EntityBase* const> list,
                                             glm::vec3 originalPos, float maxDist) {
  for (EntityBase* e : list) {
    if (!e) continue;
    const float d = glm::distance(e->transform().position(), originalPos);
    if (d > 0 && d < maxDist) return e;
  }
  return nullptr;
}

// Keeps the order of the colliders and does not remove duplicates: an object with two colliders in
// the input yields its entity twice.
std::vector<EntityBase*> Utility::GetAllEntities(std::span<Collider2D* const> colliders) {
  std::vector<EntityBase*> out;
  for (Collider2D* c : colliders)
    if (c)
      if (EntityBase* e = c->gameObject().GetComponent<EntityBase>()) out.push_back(e);
  return out;
}

// Picks from a square in the XZ plane, not a circle, and keeps y: with maxDistance 10 a corner
// lies about 14.1 away.
glm::vec3 Utility::GetPointAround(Scene& scene, glm::vec3 originalPos, float maxDistance) {
  Random& random = scene.random();
  glm::vec3 p = originalPos;
  p.x += random.Range(-maxDistance, maxDistance);
  p.z += random.Range(-maxDistance, maxDistance);
  return p;
}

bool Utility::CheckOnScreen(Scene& scene, glm::vec3 pos) {
  const Camera* camera = Camera::main(scene);
  if (!camera) return false;
  const glm::vec3 v = camera->WorldToViewportPoint(pos);
  // The screen edges count as inside. The z test rejects points behind the camera, whose projected
  // x and y can also fall within 0..1.
  return v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1 && v.z > 0;
}

bool Utility::CheckFreePosByRaycastNavmesh(Scene& scene, glm::vec3 pos, float radius,
                                           int navigationLayer) {
  static constexpr glm::vec3 kDirections[] = {
      {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};  // right, left, forward, back
  const Physics2D& physics = scene.physics();
  for (const glm::vec3& d : kDirections) {
    const NavMeshHit hit = physics.NavMeshRaycast(pos, pos + radius * d, navigationLayer);
    // The limit of 2 does not scale with `radius`: with radius 5 a hit at 1.5 blocks the position,
    // while a hit at 3 does not.
    if (hit.hit && hit.distance < 2) return false;
  }
  return true;
}

glm::vec3 Utility::GetFreePos(Scene& scene, glm::vec3 originalPos, float distanceX,
                              float _distanceY, float radius, LayerMask layerMask) {
  Physics2D& physics = scene.physics();
  // Transforms moved since the last physics step must reach the physics first, or the overlap
  // tests below would see old positions.
  physics.SyncTransforms();
  auto free = [&](glm::vec3 p) { return physics.OverlapSphere(p, radius, layerMask).empty(); };
  if (free(originalPos)) return originalPos;

  // Rings lie one probe diameter apart, so probes at the same angle on neighbouring rings just
  // touch. Without the fallback to 1, a radius of 0 would put every probe back on the original
  // point.
  const float step = radius > 0 ? 2 * radius : 1;
  int iteration = 0;
  // distanceX is the number of rings and _distanceY the number of probes on each. With radius 0.5
  // and _distanceY 4, the first ring tests 0, 90, 180 and 270 degrees at distance 1, the second
  // the same angles at distance 2. A fractional limit rounds up: 2.5 gives three rings.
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
  // Reached when no probe was free; the caller gets the world origin, not originalPos.
  return glm::vec3(0.0f);
}

bool Utility::IsPointerOverControl(Scene& scene) {
  return TouchControl::IsPointerOverControl(scene);
}

// ---- Raycast2DFix

Raycast2DFix::Cast Raycast2DFix::CastRay() const {
  const Transform& t = transform();
  const glm::vec3 origin = t.position();
  const glm::vec3 right = t.right();
  // The result for a miss: no entity and the full ray length. The early returns below hand it back
  // unchanged.
  Cast out{nullptr, _distance};
  const auto hit =
      scene().physics().Raycast(glm::vec2(origin), glm::vec2(right), _distance, _layerMask);
  if (!hit || !hit->collider || !_blockedEntities) return out;
  EntityBase* entity = hit->collider->gameObject().GetComponent<EntityBase>();
  // The one hit returned by the cast decides. If its type is not in the list, the ray counts as
  // unblocked and nothing further along it is looked at.
  if (!entity || !_blockedEntities->Contains(entity->EntityType())) return out;
  out.entity = entity;
  out.length = glm::distance(origin, glm::vec3(hit->point, 0.0f));
  return out;
}

// Stores the length on a miss too, unlike Update, which leaves _length alone unless an entity was
// hit. GetLengthRay does not store it at all.
EntityBase* Raycast2DFix::CheckRay() {
  const Cast c = CastRay();
  _length = c.length;
  return c.entity;
}

float Raycast2DFix::GetLengthRay() { return CastRay().length; }

void Raycast2DFix::Update() {
  if (!_auto) return;
  const float now = scene().time().time();
  if (now <= _lastTime + _reload) return;
  const Cast c = CastRay();
  if (c.entity) {
    // Stored before the event so that listeners can already read the length of this hit.
    _length = c.length;
    onHit.Invoke(c.entity);
  }
  // Stamped after a miss as well, so _reload spaces the casts, not the hits.
  _lastTime = now;
}

// ---- SynchPosXY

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
  if (_snapToTarget)
    transform().SetPosition({tp.x + _startOffsetX, tp.y + _startOffsetY, transform().position().z});
  // Read after the snap, so the offsets come from the final position. With the target at x 10 and
  // _startOffsetX 2, a snap gives 12 and offset 2; without it, an object at 7 keeps offset -3.
  const glm::vec3 own = transform().position();
  _offsetX = own.x - tp.x;
  _offsetY = own.y - tp.y;
  // Replaces the body of an earlier target; a target without one gets no parallax.
  _rigidbody2D = target->gameObject().GetComponent<Rigidbody2D>();
}

void SynchPosXY::Update() {
  Transform* target = _target.get();
  if (!target) return;
  if (const Rigidbody2D* body = _rigidbody2D.get()) {
    const glm::vec2 v = body->velocity();
    const float dt = scene().time().deltaTime();
    // The offset drifts against the target's motion and accumulates. At velocity 5, parallax speed
    // 0.1 and a frame of 0.02 s it shrinks by 0.01 while the target moves 0.1, so this object
    // follows at nine tenths of its speed.
    if (_parallaxX) _offsetX -= v.x * _parallaxSpeedX * dt;
    if (_parallaxY) _offsetY -= v.y * _parallaxSpeedY * dt;
  }
  const glm::vec3 tp = target->position();
  const glm::vec3 own = transform().position();
  _temp = {_x ? tp.x + _offsetX : own.x, _y ? tp.y + _offsetY : own.y, own.z};
  transform().SetPosition(_temp);
}

// ---- Position

void Position::Snap(Transform& t) {
  // The given transform is the one that moves, while this object stays put; z is left as it was.
  const glm::vec3 own = transform().position();
  t.SetPosition({own.x + _offsetX, own.y + _offsetY, t.position().z});
}

// A configured _target takes precedence; the search by entity type runs only without one and stops
// at the first match.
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
    if (e->EntityType() == sought) {
      Snap(e->transform());
      return;
    }
  }
}

// ---- RotateXYZ

void RotateXYZ::Rotate() {
  const float dt = scene().time().deltaTime();
  Transform& t = transform();
  // Turns about different axes do not commute, so with more than one enabled the order x, y, z
  // affects the result.
  if (rotateX) t.Rotate({speedRotateX * dt, 0, 0});
  if (rotateY) t.Rotate({0, speedRotateY * dt, 0});
  if (rotateZ) t.Rotate({0, 0, speedRotateZ * dt});
}

// ---- LimitSpeedPhys

void LimitSpeedPhys::Start() { _rigidbody2D = GetComponent<Rigidbody2D>(); }

void LimitSpeedPhys::Update() {
  if (!_active) return;
  Rigidbody2D* body = _rigidbody2D.get();
  if (!body) return;
  glm::vec2 v = body->velocity();
  const float sq = glm::dot(v, v);
  // A body at rest has no direction to scale, and dividing by its speed would fail. The bound is
  // on the square, so it means a speed below 1e-5.
  if (sq < 1e-10f) return;
  const float speed = std::sqrt(sq);
  if (speed < _minSpeed) v = v / speed * _minSpeed;
  // Applied after the minimum, so the maximum wins if the two conflict. With limits 2 and 10,
  // (0.6, 0.8) becomes (1.2, 1.6) and (30, 40) becomes (6, 8).
  if (glm::length(v) > _maxSpeed) v = glm::normalize(v) * _maxSpeed;
  body->SetVelocity(v);
}

void LimitSpeedPhys::Deactivate() {
  _active = false;
  // Setting _active again does not restart the body, since Update skips one at rest; something
  // else has to push it first.
  if (Rigidbody2D* body = _rigidbody2D.get()) body->SetVelocity({0, 0});
}

void LimitSpeedPhys::Switch() { scene().log().Error("LimitSpeedPhys: Switch is not supported"); }

// ---- ControlAngle

void ControlAngle::Update() {
  const float now = scene().time().time();
  if (now <= _lastTime + _reload) return;
  angle = transform().rotation().z;
  // Raised again at each check while the value stays outside the limits, not just when it crosses
  // them.
  if (angle > _maxAngle || angle < -_maxAngle) onTrigger.Invoke();
  _lastTime = now;
}

// ---- FindFarAndBigObjects

namespace {

template <class Test>
std::vector<TransformRef> LiveObjectsWhere(const Scene& scene, Test test) {
  std::vector<TransformRef> out;
  // Children are pushed in reverse so that they pop in scene order, parents first: roots A (with
  // children B, C) and D are visited as A, B, C, D.
  std::vector<Transform*> stack(scene.roots().rbegin(), scene.roots().rend());
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    // An object awaiting destruction is left out, but its children are still visited and tested.
    if (!t->gameObject().destroyRequested() && test(*t)) out.emplace_back(t);
    for (auto it = t->children().rbegin(); it != t->children().rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// Tests each axis separately, so the limit describes a box: with limit 10, (9, 9, 9) is not beyond
// it although it lies about 15.6 from the origin.
bool AnyBeyond(glm::vec3 v, float limit) {
  return std::abs(v.x) > limit || std::abs(v.y) > limit || std::abs(v.z) > limit;
}

}  // namespace

void FindFarAndBigObjects::FindFar() {
  _objects = LiveObjectsWhere(
      scene(), [&](const Transform& t) { return AnyBeyond(t.position(), _distance); });
}

// Compares the local scale, so enlargement inherited from a parent does not count.
void FindFarAndBigObjects::FindBig() {
  _objects = LiveObjectsWhere(
      scene(), [&](const Transform& t) { return AnyBeyond(t.localScale(), _scale); });
}

// ---- ActivatorGO, Switcher

void ActivatorGO::Activate() {
  for (const Ref<GameObject>& o : _objects)
    if (o) o->SetActive(true);
}

void ActivatorGO::Deactivate() {
  for (const Ref<GameObject>& o : _objects)
    if (o) o->SetActive(false);
}

void ActivatorGO::Switch() { scene().log().Error("ActivatorGO: Switch is not supported"); }

void Switcher::Start() {
  if (!_objects.empty() && _objects[0]) _objects[0]->SetActive(true);
}

void Switcher::Switch(int index) {
  const int size = static_cast<int>(_objects.size());
  if (index < 0 || index >= size) {
    scene().log().Error("Switcher: no object at index " + std::to_string(index));
    return;
  }
  // _curIndex is public and may lie outside the list, hence the check. Switching off comes first
  // so that choosing the current index again ends with the object on.
  if (_curIndex >= 0 && _curIndex < size && _objects[static_cast<std::size_t>(_curIndex)])
    _objects[static_cast<std::size_t>(_curIndex)]->SetActive(false);
  _curIndex = index;
  if (GameObject* o = _objects[static_cast<std::size_t>(index)].get()) o->SetActive(true);
}

// ---- ResetToMyPos

void ResetToMyPos::OnEnable() {
  if (GameObject* o = scene().FindWithTag(_targetTag))
    o->transform().SetPosition(transform().position());
}

// ---- NavigationIcon

void NavigationIcon::OnEnable() {
  // Only empty references are filled, so configured ones are kept. While inactive nothing is
  // looked up, so setting _active later takes another enable to fill them.
  if (!_active) return;
  if (!_camera) _camera = Camera::main(scene());
  // The icon usually starts hidden, so inactive children count.
  if (!_icoRT) _icoRT = GetComponentInChildren<RectTransform>(true);
  if (!_target)
    if (GameObject* o = scene().FindWithTag(_targetTag)) _target = o->transform();
}

void NavigationIcon::Update() {
  if (!_active) return;
  Transform* target = _target.get();
  const Camera* camera = _camera.get();
  if (!target || !camera) return;

  const glm::vec3 tp = target->position();
  bool inView = true;
  for (const Plane& p : camera->CalculateFrustumPlanes())
    if (p.GetDistanceToPoint(tp) < 0) inView = false;

  if (inView) {
    // _visible limits SetActive to the frames in which the target enters or leaves the view.
    if (_visible) {
      if (_icoRT) _icoRT->gameObject().SetActive(false);
      _visible = false;
    }
    return;
  }
  if (!_visible) {
    if (_icoRT) _icoRT->gameObject().SetActive(true);
    _visible = true;
  }
  if (!_icoRT) return;

  const glm::vec3 own = transform().position();
  const glm::vec2 toTarget = glm::vec2(tp) - glm::vec2(own);
  const float len = glm::length(toTarget);
  // The angle to a target at the same point is taken as 0, not as 0 / 0.
  const float d = len > 0 ? glm::degrees(std::acos(std::clamp(toTarget.x / len, -1.0f, 1.0f))) : 0;
  // acos gives 0 to 180 degrees and cannot tell above from below, so the y comparison supplies the
  // sign. From (0, 0) to (3, -4) the length is 5, acos(0.6) is about 53.1 degrees, and the result
  // is -53.1.
  const float signedAngle = tp.y < own.y ? -d : d;
  float r = _radius;
  // Widens the circle as the camera zooms out: radius 2, effect 0.5 and camera size 10 give 7.
  if (sizeFromCameraSize) r += cameraPowerEffect * camera->orthographicSize;
  const float a = glm::radians(signedAngle);
  Transform& icon = _icoRT->transform();
  const glm::vec3 iconPos{own.x + std::cos(a) * r, own.y + std::sin(a) * r, 0};
  icon.SetPosition(iconPos);

  // Measured from the icon, which can lie past a near target. With a radius of 5 and the target 3
  // to the right, the icon sits at 5 and points back to the left.
  const glm::vec2 fromIcon = glm::vec2(tp) - glm::vec2(iconPos);
  const float look = std::atan2(fromIcon.y, fromIcon.x);
  const glm::quat goal = glm::angleAxis(look, glm::vec3(0, 0, 1));
  // Reaches 1 once a frame lasts a millisecond, so the icon then takes the goal rotation at once;
  // with a frame time of 0 it keeps its rotation.
  const float t = std::clamp(scene().time().deltaTime() * 1000.0f, 0.0f, 1.0f);
  icon.SetRotation(glm::slerp(icon.rotation(), goal, t));
}

// ---- SpeedIndicatorUI

void SpeedIndicatorUI::Update() {
  const Rigidbody2D* body = _rigidbody2D.get();
  if (!body || !countText) return;
  const float speed = glm::length(body->velocity());
  // The fraction is cut off, not rounded: speed 3.9 with factor 2 shows 7.
  countText->text = std::to_string(TruncateToInt(speed * static_cast<float>(_factor)));
}

// ---- FpsCounter

void FpsCounter::Update() {
  if (accurateFps)
    AccurateFps();
  else
    SimpeFps();
}

void FpsCounter::AccurateFps() {
  const Time& time = scene().time();
  // Counted before the time check, so the division below has a count of at least 1. The result is
  // the mean of the per-frame rates: frames of 0.01 s and 0.02 s give (100 + 50) / 2 = 75.
  count += 1;
  sum += static_cast<float>(TruncateToInt(1.0f / time.unscaledDeltaTime()));
  if (time.unscaledTime() <= _timer) return;
  fps = TruncateToInt(sum / count);
  if (_fpsText) _fpsText->text = "FPS: " + std::to_string(fps);
  count = 0;
  sum = 0;
  _timer = time.unscaledTime() + _hudRefreshRate;
}

void FpsCounter::SimpeFps() {
  const Time& time = scene().time();
  if (time.unscaledTime() <= _timer) return;
  // Shows the rate of the single frame on which the refresh falls. Unscaled time keeps the counter
  // running when the game's time scale is 0.
  fps = TruncateToInt(1.0f / time.unscaledDeltaTime());
  if (_fpsText) _fpsText->text = "FPS: " + std::to_string(fps);
  _timer = time.unscaledTime() + _hudRefreshRate;
}

}  // namespace brickfield
