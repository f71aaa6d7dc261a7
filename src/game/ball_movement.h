#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "framework/value_assets.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace brickfield {

class Arrow;
class EntitiesList;
class Rigidbody2D;

/// Squared length below which a vector counts as the zero vector.
inline constexpr float kZeroVectorSqr = 1e-10f;
/// Length at or below which normalising gives the zero vector.
inline constexpr float kNormalizeEpsilon = 1e-5f;

bool IsZeroVector(glm::vec3 v);
/// The unit vector along `v`, or the zero vector when `v` is 1e-5 long or shorter.
glm::vec3 NormalizeOrZero(glm::vec3 v);
/// d - 2 (d.n) n; the sign of `n` does not matter.
glm::vec3 ReflectOn(glm::vec3 d, glm::vec3 n);

/// Flies a ball in a straight line at constant speed on a kinematic body, moved every
/// physics step, and turns it only when a contact with a listed kind of object begins: a
/// block that the hit breaks lets it fly on, anything else bounces it. A contact begun while
/// the ball already moves away from the surface leaves it as it is, and a bounce never
/// leaves it driving into another listed surface that it touches, so it stays in the field.
class MoverPhys : public Component {
 public:
  /// Fired with the transform of every listed object the ball touches.
  TransformEvent onHit;
  bool _activated = false;
  Rigidbody2D* _rigidbody2D = nullptr;
  EntitiesList* _entities = nullptr;
  /// The ball whose damage is dealt on contact; without one every contact bounces.
  Arrow* _arrow = nullptr;
  /// World units per second.
  float _speed = 0;
  /// The zero vector draws a random start direction.
  glm::vec3 _startDirection{0.0f};
  /// Temporary multiplier (speed-up).
  float _speedFactor = 1;
  bool _debug = false;
  /// Speed factor taken when `_debug` is set.
  float _bebugFactorSpeed = 4;
  /// A unit vector, or zero while the ball stands.
  glm::vec3 _direction{0.0f};
  /// `_speed` times the speed enhancement factor.
  float _curSpeed = 0;

  /// Taken as given, not normalised.
  void SetDirection(glm::vec3 direction) { _direction = direction; }
  void SpeedUp(float factor) { _speedFactor = factor; }
  void ResetSpeed() { _speedFactor = 1; }
  void UpdateSpeed(float factor) { _curSpeed = _speed * factor; }

  void Awake() override;
  void OnEnable() override;
  void FixedUpdate() override;
  void OnCollisionEnter2D(const Collision2D& collision) override;

 private:
  // Reused, so that a bounce allocates nothing.
  std::vector<ContactPoint2D> touching_;
  std::vector<glm::vec2> normals_;
};

/// Steers an object toward the first remaining block of the play field's set once no
/// reset has come for `_timeToActivate` seconds.
class ForceRotater : public Component {
 public:
  /// Fired with the new (unit) direction.
  Vector3Event onChangeDirection;
  /// Seconds without a reset after which it steers.
  float _timeToActivate = 4;
  /// Game time of the last steer or reset.
  float _lastTimeRotate = 0;

  /// Postpones the next steer by `_timeToActivate`.
  void ResetState();

  void OnEnable() override;
  void Update() override;

 private:
  void Steer();
};

/// Turns an object that moves along its up axis when a ray ahead of it hits something.
/// The shipped content does not place it.
class Reflect : public Component {
 public:
  bool _activated = false;
  /// Fired with the reflected direction (not normalised).
  Vector3Event onChangeDirection;
  /// Fired with the transform the ray hit, after onChangeDirection.
  TransformEvent onHit;
  /// Length of the ray.
  float _distance = 0;
  LayerMask _layerMask = kAllLayers;
  /// The object's up axis when enabled, then each reflection of it.
  glm::vec3 _curDirection{0.0f};

  void OnEnable() override;
  void Update() override;
};

/// Turns an object so that its up axis faces a direction.
/// The shipped content does not place it.
class RotateOnDirection : public Component {
 public:
  /// Degrees added about the z axis.
  float _adjustmentAngle = 0;
  /// The last direction given.
  glm::vec3 _direction{0.0f};

  void SetDirection(glm::vec3 direction);
};

/// Keeps the speed of a body that the physics engine moves and mirrors its last velocity
/// off whatever it hits.
/// The shipped content does not place it.
class BounceByWallPhys : public Component {
 public:
  Rigidbody2D* _rigidbody2D = nullptr;
  /// The body's velocity sampled every frame (z = 0).
  glm::vec3 _lastVelocity{0.0f};

  void Awake() override;
  void Update() override;
  void OnCollisionEnter2D(const Collision2D& collision) override;
};

/// The older physics mover: like MoverPhys without current speed, enhancement or debug
/// factor, plus a look-ahead ray after every bounce.
/// The shipped content does not place it.
class Mover : public Component {
 public:
  TransformEvent onHit;
  bool _activated = false;
  Rigidbody2D* _rigidbody2D = nullptr;
  EntitiesList* _entities = nullptr;
  Arrow* _arrow = nullptr;
  float _speed = 0;
  glm::vec3 _startDirection{0.0f};
  float _speedFactor = 1;
  glm::vec3 _direction{0.0f};
  /// Length of the look-ahead ray cast after a bounce.
  float _distanceRay = 0;
  LayerMask _layerMask = kAllLayers;

  void SetDirection(glm::vec3 direction) { _direction = direction; }
  void SpeedUp(float factor) { _speedFactor = factor; }
  void ResetSpeed() { _speedFactor = 1; }

  void Awake() override;
  void OnEnable() override;
  void FixedUpdate() override;
  void OnCollisionEnter2D(const Collision2D& collision) override;
};

/// The older frame mover: translates its transform along its up axis every frame, casts a
/// ray one step ahead and touches what it predicts instead of waiting for a contact. Its
/// turning comes from a RotateOnDirection listening to onChangeDirection.
/// The shipped content does not place it.
class MoverWithPredictionCollision : public Component {
 public:
  TransformEvent onHit;
  /// Fired with every new direction (the start direction too).
  Vector3Event onChangeDirection;
  bool _activated = false;
  EntitiesList* _entities = nullptr;
  Arrow* _arrow = nullptr;
  float _speed = 0;
  float _speedFactor = 1;
  LayerMask _layerMask = kAllLayers;
  /// Below this distance to the predicted hit the object touches instead of moving.
  float _reflectDistance = 0;
  /// Half the object's local y scale, taken when enabled.
  float size = 0;
  /// Distance to the last predicted hit.
  float _length = 0;
  glm::vec3 _curDirection{0.0f};
  /// The direction after the predicted hit.
  glm::vec3 _predictedDirection{0.0f};
  /// The object the ray hit; it may be gone by the time the touch comes.
  Ref<GameObject> _hit;
  bool _predicted = false;

  void SpeedUp(float factor) { _speedFactor = factor; }
  void ResetSpeed() { _speedFactor = 1; }

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnTriggerEnter2D(Collider2D& other) override;

 private:
  void Touch();
  void ClearPrediction();
};

}  // namespace brickfield
