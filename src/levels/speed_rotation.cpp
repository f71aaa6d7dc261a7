/*
 * Three independent per-frame components that turn an object, hold a 2D body's speed within
 * limits, and raise an event when a rotation reading passes its limit.
 */
#include "levels/speed_rotation.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace brickfield {

void RotateXYZ::Rotate() {
  const float dt = scene().time().deltaTime();
  Transform& t = transform();
  if (rotateX) t.Rotate({speedRotateX * dt, 0, 0});
  if (rotateY) t.Rotate({0, speedRotateY * dt, 0});
  if (rotateZ) t.Rotate({0, 0, speedRotateZ * dt});
}

void LimitSpeedPhys::Start() { _rigidbody2D = GetComponent<Rigidbody2D>(); }

void LimitSpeedPhys::Update() {
  if (!_active) return;
  Rigidbody2D* body = _rigidbody2D.get();
  if (!body) return;
  glm::vec2 v = body->velocity();
  const float sq = glm::dot(v, v);
  // Below a speed of 0.00001 the body counts as resting: it has no usable direction to scale, so
  // the minimum never sets it moving.
  if (sq < 1e-10f) return;
  const float speed = std::sqrt(sq);
  if (speed < _minSpeed) v = v / speed * _minSpeed;
  // Tested last, so the maximum wins if the limits cross: a minimum of 6 and a maximum of 5 give
  // 5.
  if (glm::length(v) > _maxSpeed) v = glm::normalize(v) * _maxSpeed;
  body->SetVelocity(v);
}

void LimitSpeedPhys::Deactivate() {
  _active = false;
  if (Rigidbody2D* body = _rigidbody2D.get()) body->SetVelocity({0, 0});
}

void LimitSpeedPhys::Switch() { scene().log().Error("LimitSpeedPhys: Switch is not supported"); }

void ControlAngle::Update() {
  const float now = scene().time().time();
  if (now <= _lastTime + _reload) return;
  angle = transform().rotation().z;
  // A 60 degree turn about z alone reads 0.5.
  if (angle > _maxAngle || angle < -_maxAngle) onTrigger.Invoke();
  _lastTime = now;
}

}  // namespace brickfield
