#include "game/ball_movement.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "framework/config_check.h"
#include "framework/health.h"
#include "game/balls.h"
#include "game/sets.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace brickfield {

bool IsZeroVector(glm::vec3 v) { return glm::dot(v, v) < kZeroVectorSqr; }

glm::vec3 NormalizeOrZero(glm::vec3 v) {
  const float length = glm::length(v);
  return length > kNormalizeEpsilon ? v / length : glm::vec3(0.0f);
}

glm::vec3 ReflectOn(glm::vec3 d, glm::vec3 n) { return d - 2.0f * glm::dot(d, n) * n; }

namespace {

glm::vec3 StartDirection(Scene& scene, glm::vec3 configured) {
  if (!IsZeroVector(configured)) return NormalizeOrZero(configured);
  // Two statements: the draw order (x first) is part of a seeded run.
  const float x = scene.random().Range(-1.0f, 1.0f);
  const float y = scene.random().Range(-1.0f, 1.0f);
  return NormalizeOrZero({x, y, 0.0f});
}

// Whether the object carries an entity of a listed kind.
bool IsListed(const EntitiesList* entities, const GameObject& other) {
  const EntityBase* entity = other.GetComponent<EntityBase>();
  return entity && entities && entities->Contains(entity->EntityType());
}

// The ball's direction after a begun contact whose normal points from the surface toward
// the ball. A ball already moving away (it still overlaps after an earlier reflection, or
// touches two shapes at once) keeps its direction: turning it would send it into the
// surface, and a contact that has begun reports nothing more until it ends.
glm::vec3 Bounce(glm::vec3 direction, glm::vec2 normal) {
  const glm::vec3 d = NormalizeOrZero(direction);
  const glm::vec3 n(normal, 0.0f);
  if (glm::dot(d, n) >= 0.0f) return direction;
  return ReflectOn(d, n);
}

// A begun contact is the only news of a surface: one that the ball already touches reports
// nothing more until they part, however the ball turns. So after a bounce the ball must not
// be left driving into another surface it touches (wedged between a wall and a block, or
// grazing one while it bounces off another). It bounces off such a surface too; if that
// still leaves it driving into one, it slides along a surface or leaves along their mean
// normal, whichever strays least from where the bounce sent it.
glm::vec3 AvoidTouching(glm::vec3 d, const EntitiesList* entities,
                        const std::vector<ContactPoint2D>& touching,
                        std::vector<glm::vec2>& normals) {
  normals.clear();
  for (const ContactPoint2D& p : touching) {
    if (!p.collider) continue;
    const Rigidbody2D* body = p.collider->attachedRigidbody();
    if (IsListed(entities, body ? body->gameObject() : p.collider->gameObject()))
      normals.push_back(p.normal);
  }
  // Perpendicular counts as free: float error must not make a slide look blocked.
  constexpr float kTolerance = -1e-4f;
  auto free = [&normals](glm::vec2 v) {
    for (const glm::vec2& n : normals)
      if (glm::dot(v, n) < kTolerance) return false;
    return true;
  };
  constexpr int kBounces = 2;
  for (int i = 0;; ++i) {
    if (free(glm::vec2(d))) return d;
    if (i == kBounces) break;
    const glm::vec2* worst = nullptr;
    for (const glm::vec2& n : normals)
      if (!worst || glm::dot(glm::vec2(d), n) < glm::dot(glm::vec2(d), *worst)) worst = &n;
    d = ReflectOn(d, glm::vec3(*worst, 0.0f));
  }
  glm::vec2 sum(0.0f);
  for (const glm::vec2& n : normals) sum += n;
  const glm::vec3 mean = NormalizeOrZero(glm::vec3(sum, 0.0f));
  glm::vec3 best = mean;
  float bestDot = free(glm::vec2(mean)) && !IsZeroVector(mean) ? glm::dot(mean, d) : -2.0f;
  for (const glm::vec2& n : normals)
    for (const glm::vec2 t : {glm::vec2(-n.y, n.x), glm::vec2(n.y, -n.x)})
      if (free(t) && glm::dot(glm::vec2(d), t) > bestDot) {
        best = glm::vec3(t, 0.0f);
        bestDot = glm::dot(glm::vec2(d), t);
      }
  return best;
}

// Where a body moved by code stands now: the transform, which a teleport has already
// changed while the body catches up only at the next step.
glm::vec2 BodyPosition(const Rigidbody2D& body) { return glm::vec2(body.transform().position()); }

}  // namespace

// ---- MoverPhys

void MoverPhys::Awake() {
  _rigidbody2D = GetComponent<Rigidbody2D>();
  CheckRequired(*this, "MoverPhys",
                {{"_rigidbody2D", _rigidbody2D}, {"_entities", _entities}, {"_arrow", _arrow}});
}

void MoverPhys::OnEnable() {
  _direction = StartDirection(scene(), _startDirection);
  if (_rigidbody2D) _rigidbody2D->SetUseFullKinematicContacts(true);
  _curSpeed = _speed;
  if (_debug) _speedFactor = _bebugFactorSpeed;
}

void MoverPhys::FixedUpdate() {
  if (!_activated || !_rigidbody2D) return;
  const float dt = scene().time().fixedDeltaTime();
  const glm::vec2 step = glm::vec2(_direction) * _curSpeed * _speedFactor * dt;
  _rigidbody2D->MovePosition(BodyPosition(*_rigidbody2D) + step);
}

void MoverPhys::OnCollisionEnter2D(const Collision2D& collision) {
  if (!IsListed(_entities, collision.gameObject())) return;
  Transform& other = collision.transform();
  onHit.Invoke(&other);
  if (_arrow && _arrow->DamageArea(&other)) return;
  if (collision.contacts.empty() || !_rigidbody2D) return;
  const glm::vec3 before = _direction;
  _direction = Bounce(_direction, collision.contacts.front().normal);
  if (_direction == before) return;
  _rigidbody2D->GetContacts(touching_);
  _direction = AvoidTouching(_direction, _entities, touching_, normals_);
}

// ---- ForceRotater

void ForceRotater::OnEnable() { _lastTimeRotate = scene().time().time(); }

void ForceRotater::ResetState() { _lastTimeRotate = scene().time().time(); }

void ForceRotater::Update() {
  if (scene().time().time() > _lastTimeRotate + _timeToActivate) Steer();
}

void ForceRotater::Steer() {
  Set* set = scene().FindObjectOfType<Set>();
  if (!set || set->GetCount() == 0) return;
  const Transform* target = set->GetAreaPos();
  if (!target) return;
  onChangeDirection.Invoke(NormalizeOrZero(target->position() - transform().position()));
  _lastTimeRotate = scene().time().time();
}

// ---- Reflect

void Reflect::OnEnable() { _curDirection = transform().up(); }

void Reflect::Update() {
  if (!_activated) return;
  const auto hit = scene().physics().Raycast(glm::vec2(transform().position()),
                                             glm::vec2(transform().up()), _distance, _layerMask);
  if (!hit) return;
  _curDirection = ReflectOn(_curDirection, glm::vec3(hit->normal, 0.0f));
  onChangeDirection.Invoke(_curDirection);
  onHit.Invoke(&hit->transform());
}

// ---- RotateOnDirection

void RotateOnDirection::SetDirection(glm::vec3 direction) {
  _direction = direction;
  const glm::quat turn =
      glm::angleAxis(glm::radians(_adjustmentAngle), glm::vec3(0.0f, 0.0f, 1.0f));
  transform().SetUp(NormalizeOrZero(turn * NormalizeOrZero(_direction)));
}

// ---- BounceByWallPhys

void BounceByWallPhys::Awake() {
  _rigidbody2D = GetComponent<Rigidbody2D>();
  CheckRequired(*this, "BounceByWallPhys", {{"_rigidbody2D", _rigidbody2D}});
}

void BounceByWallPhys::Update() {
  if (_rigidbody2D) _lastVelocity = glm::vec3(_rigidbody2D->velocity(), 0.0f);
}

void BounceByWallPhys::OnCollisionEnter2D(const Collision2D& collision) {
  if (!_rigidbody2D || collision.contacts.empty()) return;
  const float speed = glm::length(_lastVelocity);
  const glm::vec3 d = NormalizeOrZero(_lastVelocity);
  const glm::vec3 n(collision.contacts.front().normal, 0.0f);
  _rigidbody2D->SetVelocity(glm::vec2(ReflectOn(d, n) * std::max(speed, 0.0f)));
}

// ---- Mover

void Mover::Awake() {
  _rigidbody2D = GetComponent<Rigidbody2D>();
  CheckRequired(*this, "Mover",
                {{"_rigidbody2D", _rigidbody2D}, {"_entities", _entities}, {"_arrow", _arrow}});
}

void Mover::OnEnable() {
  _direction = StartDirection(scene(), _startDirection);
  if (_rigidbody2D) _rigidbody2D->SetUseFullKinematicContacts(true);
}

void Mover::FixedUpdate() {
  if (!_activated || !_rigidbody2D) return;
  const float dt = scene().time().fixedDeltaTime();
  const glm::vec2 step = glm::vec2(_direction) * (_speed * _speedFactor) * dt;
  _rigidbody2D->MovePosition(BodyPosition(*_rigidbody2D) + step);
}

void Mover::OnCollisionEnter2D(const Collision2D& collision) {
  if (!IsListed(_entities, collision.gameObject())) return;
  Transform& other = collision.transform();
  onHit.Invoke(&other);
  if (_arrow && _arrow->DamageArea(&other)) return;
  if (collision.contacts.empty()) return;
  const glm::vec3 before = _direction;
  _direction = Bounce(_direction, collision.contacts.front().normal);
  if (_direction == before) return;
  const auto ahead = scene().physics().Raycast(glm::vec2(transform().position()),
                                               glm::vec2(_direction), _distanceRay, _layerMask);
  if (ahead) _direction = ReflectOn(NormalizeOrZero(_direction), glm::vec3(ahead->normal, 0.0f));
}

// ---- MoverWithPredictionCollision

void MoverWithPredictionCollision::Awake() {
  CheckRequired(*this, "MoverWithPredictionCollision",
                {{"_entities", _entities}, {"_arrow", _arrow}});
}

void MoverWithPredictionCollision::OnEnable() {
  const float x = scene().random().Range(-1.0f, 1.0f);
  const float y = scene().random().Range(-1.0f, 1.0f);
  _curDirection = {x, y, 0.0f};
  size = transform().localScale().y / 2.0f;
  onChangeDirection.Invoke(_curDirection);
}

void MoverWithPredictionCollision::Update() {
  if (!_activated) return;
  if (_predicted) {
    Touch();
    return;
  }
  const float step = _speed * _speedFactor * scene().time().deltaTime();
  const glm::vec3 up = transform().up();
  const auto hit = scene().physics().Raycast(glm::vec2(transform().position()), glm::vec2(up),
                                             step + size, _layerMask);
  if (!hit) {
    transform().Translate(up * step);
    return;
  }
  _length = hit->distance;
  _predictedDirection = ReflectOn(_curDirection, glm::vec3(hit->normal, 0.0f));
  _predictedDirection.z = 0.0f;
  _hit = &hit->transform().gameObject();
  _predicted = true;
  if (_length < _reflectDistance)
    Touch();
  else
    transform().Translate(up * (_length - size));
}

void MoverWithPredictionCollision::Touch() {
  GameObject* hit = _hit.get();
  const bool broken = hit && _arrow && _arrow->DamageArea(&hit->transform());
  if (!broken) {
    _curDirection = _predictedDirection;
    onChangeDirection.Invoke(_curDirection);
  }
  if (hit) onHit.Invoke(&hit->transform());
  ClearPrediction();
}

void MoverWithPredictionCollision::OnTriggerEnter2D(Collider2D& other) {
  Rigidbody2D* body = other.attachedRigidbody();
  GameObject& object = body ? body->gameObject() : other.gameObject();
  if (!IsListed(_entities, object)) return;
  const bool broken = _arrow && _arrow->DamageArea(&object.transform());
  if (!broken && _predicted) {
    _curDirection = _predictedDirection;
    onChangeDirection.Invoke(_curDirection);
  }
  onHit.Invoke(&object.transform());
  ClearPrediction();
}

void MoverWithPredictionCollision::ClearPrediction() {
  _hit.reset();
  _predicted = false;
}

}  // namespace brickfield
