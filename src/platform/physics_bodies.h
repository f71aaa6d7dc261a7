#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/object.h"
#include "platform/physics_types.h"

class b2Body;

namespace brickfield {

class Physics2D;

struct Rigidbody2DDef {
  RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
  /// Kinematic only: report contacts with static and kinematic colliders as well.
  bool useFullKinematicContacts = false;
  float mass = 1.0f;
  float gravityScale = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool freezeRotation = false;
  glm::vec2 velocity{0.0f};
  /// Degrees per second.
  float angularVelocity = 0.0f;
};

/// A body of the 2D world. The object's colliders, and those of its children without a
/// body of their own, move with it; after every step the body writes its pose back to the
/// transform (x, y and the turn about z; z is kept). A transform moved by code teleports
/// its body before the next step, keeping the velocity.
///
/// A kinematic body with full kinematic contacts is backed by a dynamic body without
/// gravity, rotation by contact or sleep, with continuous collision: it reports contacts
/// with every kind of body but the solver never pushes it (nor does it push others). In a
/// step in which a solid contact begins it stops where the contact began, so a fast body
/// is caught on thin walls and never sinks a step deep into what it meets. Box2D limits
/// travel to 2 units a step: keep speeds under 100 units a second.
class Rigidbody2D : public Component {
 public:
  explicit Rigidbody2D(Rigidbody2DDef def = {});
  ~Rigidbody2D() override;

  RigidbodyType2D bodyType() const { return def_.bodyType; }
  void SetBodyType(RigidbodyType2D type);
  bool useFullKinematicContacts() const { return def_.useFullKinematicContacts; }
  void SetUseFullKinematicContacts(bool on);

  glm::vec2 velocity() const;
  void SetVelocity(glm::vec2 velocity);
  /// Degrees per second.
  float angularVelocity() const;
  void SetAngularVelocity(float degreesPerSecond);
  float mass() const { return def_.mass; }
  /// Dynamic bodies only; the inertia scales with it.
  void SetMass(float mass);
  float gravityScale() const { return def_.gravityScale; }
  void SetGravityScale(float scale);
  /// Linear damping.
  float drag() const { return def_.drag; }
  void SetDrag(float drag);
  float angularDrag() const { return def_.angularDrag; }
  void SetAngularDrag(float drag);
  bool freezeRotation() const { return def_.freezeRotation; }
  void SetFreezeRotation(bool on);

  /// The body's position (the transform's x and y before the body exists).
  glm::vec2 position() const;
  /// The body's turn about z in degrees.
  float rotation() const;

  /// Dynamic bodies only; a force acts during the next step, an impulse at once.
  void AddForce(glm::vec2 force, ForceMode2D mode = ForceMode2D::Force);
  /// As AddForce, with the force given in the body's own frame.
  void AddRelativeForce(glm::vec2 force, ForceMode2D mode = ForceMode2D::Force);
  void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
  /// Reaches `position` during the next step, then takes back the velocity it had.
  /// @warning Box2D moves a body at most 2 units a step: a farther target is not reached.
  void MovePosition(glm::vec2 position);
  /// Reaches the turn `degrees` during the next step.
  void MoveRotation(float degrees);

  bool IsSleeping() const;
  void WakeUp();
  /// Fills `out` with the points where the body's solid contacts touch now; returns their
  /// count.
  int GetContacts(std::vector<ContactPoint2D>& out) const;

  void OnEnable() final;
  void OnDisable() final;

 private:
  friend class Physics2D;
  friend class Collider2D;

  bool fullKinematic() const {
    return def_.bodyType == RigidbodyType2D::Kinematic && def_.useFullKinematicContacts;
  }
  void ApplySettings();
  void UpdateMass();

  Rigidbody2DDef def_;
  Physics2D* physics_ = nullptr;
  b2Body* body_ = nullptr;
  std::size_t index_ = 0;
  bool fk_ = false;  // cached fullKinematic() for the contact callbacks
  // Pose last taken from or written to the transform, and its version then.
  glm::vec2 syncedPos_{0.0f};
  float syncedAngle_ = 0.0f;
  glm::vec3 syncedScale_{1.0f};
  std::uint64_t syncedVersion_ = 0;
  // Requested moves for the next step and the velocity to take back after it.
  bool movePending_ = false;
  bool rotatePending_ = false;
  glm::vec2 moveTarget_{0.0f};
  float rotateTarget_ = 0.0f;  // radians
  glm::vec2 savedVelocity_{0.0f};
  float savedAngularVelocity_ = 0.0f;
  // Where a full kinematic body was when a solid contact began during the step.
  bool caught_ = false;
  glm::vec2 caughtPos_{0.0f};
  float caughtAngle_ = 0.0f;
  bool reportedBadPose_ = false;
};

}  // namespace brickfield
