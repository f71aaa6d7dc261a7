#pragma once

// Speed and rotation: steady turns, speed limits and a turn watcher.

#include "platform/events.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace brickfield {

/// Turns the object about its own axes at fixed speeds.
/// The shipped content does not place it.
class RotateXYZ : public Component {
 public:
  bool rotateX = false;
  bool rotateY = false;
  bool rotateZ = false;
  /// Degrees per second.
  float speedRotateX = 0;
  float speedRotateY = 0;
  float speedRotateZ = 0;

  /// One frame's turn, x then y then z.
  void Rotate();

  void Update() override { Rotate(); }
};

/// Keeps the body's speed within `_minSpeed`..`_maxSpeed` while it moves.
class LimitSpeedPhys : public Component {
 public:
  bool _active = true;
  float _maxSpeed = 5;
  float _minSpeed = 0.5f;
  /// Taken from the same object on the first frame.
  Ref<Rigidbody2D> _rigidbody2D;

  void SetMaxSpeed(float maxSpeed) { _maxSpeed = maxSpeed; }
  void Activate() { _active = true; }
  /// Stops the limit and the body.
  void Deactivate();
  /// Not supported: logs an error and changes nothing.
  void Switch();

  void Start() override;
  void Update() override;
};

/// Fires onTrigger when the object's turn about z goes beyond ±`_maxAngle`, read as the
/// z component of its rotation quaternion (the sine of half the turn), every `_reload` s.
/// The shipped content does not place it.
class ControlAngle : public Component {
 public:
  Event<> onTrigger;
  float _maxAngle = 0;
  float _reload = 0.3f;
  float _lastTime = 0;
  /// The last reading.
  float angle = 0;

  void Update() override;
};

}  // namespace brickfield
