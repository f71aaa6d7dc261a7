#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/object.h"

class b2Body;
class b2Contact;
class b2Fixture;

namespace brickfield {

class Scene;
class Rigidbody2D;
class Collider2D;
class Physics2D;

/// Bit i stands for layer i (0 to 31).
using LayerMask = std::uint32_t;
inline constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
/// The mask of one layer; layers outside 0..31 give an empty mask.
constexpr LayerMask LayerToMask(int layer) {
  return layer >= 0 && layer < 32 ? LayerMask{1} << layer : LayerMask{0};
}

enum class RigidbodyType2D { Dynamic, Kinematic, Static };
enum class ForceMode2D { Force, Impulse };

/// One point of a solid contact, as seen by the body that receives it.
struct ContactPoint2D {
  glm::vec2 point{0.0f};
  /// Unit normal pointing from the other collider toward this one.
  glm::vec2 normal{0.0f};
  /// Distance between the shapes along the normal; negative while they overlap.
  float separation = 0.0f;
  /// Velocity of this body at the point minus the other body's.
  glm::vec2 relativeVelocity{0.0f};
  /// relativeVelocity along the normal: negative while approaching, positive while separating.
  float normalSpeed = 0.0f;
  Collider2D* collider = nullptr;       ///< the other collider
  Collider2D* otherCollider = nullptr;  ///< this side's own collider

  bool approaching() const { return normalSpeed < 0.0f; }
};

/// What the begin or end of a solid contact tells one side. Pointers stay valid during the
/// callback (destruction is deferred to the end of the frame); do not keep them.
struct Collision2D {
  Collider2D* collider = nullptr;         ///< the other collider
  Collider2D* otherCollider = nullptr;    ///< the receiver's own collider
  Rigidbody2D* rigidbody = nullptr;       ///< the other's body; null for a static collider
  Rigidbody2D* otherRigidbody = nullptr;  ///< the receiver's body; null for a static collider
  /// The touching points when the contact began; empty when it ended.
  std::vector<ContactPoint2D> contacts;
  /// This body's velocity minus the other's, when the contact began or ended.
  glm::vec2 relativeVelocity{0.0f};

  /// The other's rigidbody object when it has one, else the other collider's object.
  GameObject& gameObject() const;
  Transform& transform() const;
  int contactCount() const { return static_cast<int>(contacts.size()); }
  const ContactPoint2D& GetContact(int i) const { return contacts.at(static_cast<std::size_t>(i)); }
};

struct RaycastHit2D {
  Collider2D* collider = nullptr;
  glm::vec2 point{0.0f};
  /// Surface normal at the hit, facing the ray's origin.
  glm::vec2 normal{0.0f};
  float distance = 0.0f;
  /// distance divided by the ray's length.
  float fraction = 0.0f;

  Rigidbody2D* rigidbody() const;
  /// The rigidbody's transform when the collider has one, else the collider's.
  Transform& transform() const;
};

/// A hit of the three-dimensional ray cast on the flat world.
struct RaycastHit {
  Collider2D* collider = nullptr;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;

  Transform& transform() const;
};

struct NavMeshHit {
  bool hit = false;
  /// Where the ray stopped: the hit point, or the target when nothing was in the way.
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

/// An axis-aligned box in world units.
struct Bounds2D {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};

  glm::vec2 center() const { return (min + max) * 0.5f; }
  glm::vec2 size() const { return max - min; }
  glm::vec2 extents() const { return (max - min) * 0.5f; }
  bool Contains(glm::vec2 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
};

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

/// Optional settings every collider takes at construction.
struct Collider2DDef {
  bool isTrigger = false;
  glm::vec2 offset{0.0f};
};

/// The base of the 2D shapes. A collider hangs on the nearest Rigidbody2D of its object or
/// its parents; without one it gets a static body of its own at the object's pose. Its shape
/// follows the object's world scale. Enabling adds the shape to the world, disabling (or
/// deactivating the object) removes it.
///
/// Contact callbacks (OnCollisionEnter2D/Exit2D, OnTriggerEnter2D/Exit2D) go to every
/// component of the collider's object and of its rigidbody's object, after the step in which
/// the contact began or ended. Disabled components receive them too; inactive objects do not.
/// An exit caused by removing a shape arrives after the next step, and only while both
/// colliders still exist.
class Collider2D : public Component {
 public:
  explicit Collider2D(Collider2DDef def = {}) : def_(def) {}
  ~Collider2D() override;

  bool isTrigger() const { return def_.isTrigger; }
  void SetIsTrigger(bool on);
  glm::vec2 offset() const { return def_.offset; }
  void SetOffset(glm::vec2 offset);

  /// The body this collider hangs on; null while it is static or not in the world.
  Rigidbody2D* attachedRigidbody() const { return rigidbody_; }
  /// The world box around the shape; empty while the collider is not in the world.
  Bounds2D bounds() const;
  bool OverlapPoint(glm::vec2 point) const;
  bool IsTouching(const Collider2D& other) const;
  /// Fills `out` with the points where this collider's solid contacts touch now.
  int GetContacts(std::vector<ContactPoint2D>& out) const;

  void OnEnable() final;
  void OnDisable() final;

 protected:
  class ShapeSink;  // turns the collider's local shapes into fixtures of its body
  /// Describes the shape in the object's local space, offset included.
  virtual void EmitShapes(ShapeSink& sink) const = 0;
  static void AddCircle(ShapeSink& sink, glm::vec2 center, float radius);
  /// Any simple polygon; concave ones and those of more than 8 points are split.
  static void AddPolygon(ShapeSink& sink, std::span<const glm::vec2> points);
  /// Rebuilds the shape after a change of its parameters.
  void Refresh();

 private:
  friend class Physics2D;
  friend class Rigidbody2D;

  Rigidbody2D* FindRigidbody() const;
  void Attach();
  void Detach();

  Collider2DDef def_;
  Physics2D* physics_ = nullptr;
  Rigidbody2D* rigidbody_ = nullptr;
  b2Body* body_ = nullptr;     // what the fixtures hang on
  b2Body* ownBody_ = nullptr;  // the static body of a collider without a rigidbody
  std::vector<b2Fixture*> fixtures_;
  bool live_ = false;  // between OnEnable and OnDisable
  std::size_t index_ = 0;
  int layer_ = 0;
  // Own static body: version of the whole transform chain; on a rigidbody: of the chain
  // up to the rigidbody's object.
  std::uint64_t syncedVersion_ = 0;
  glm::vec3 builtScale_{1.0f};
};

class BoxCollider2D final : public Collider2D {
 public:
  explicit BoxCollider2D(glm::vec2 size = glm::vec2(1.0f), Collider2DDef def = {})
      : Collider2D(def), size_(size) {}
  glm::vec2 size() const { return size_; }
  void SetSize(glm::vec2 size);

 protected:
  void EmitShapes(ShapeSink& sink) const override;

 private:
  glm::vec2 size_;
};

class CircleCollider2D final : public Collider2D {
 public:
  explicit CircleCollider2D(float radius = 0.5f, Collider2DDef def = {})
      : Collider2D(def), radius_(radius) {}
  /// In local units; the world radius takes the larger of the x and y scales.
  float radius() const { return radius_; }
  void SetRadius(float radius);

 protected:
  void EmitShapes(ShapeSink& sink) const override;

 private:
  float radius_;
};

class PolygonCollider2D final : public Collider2D {
 public:
  explicit PolygonCollider2D(std::vector<glm::vec2> points = {}, Collider2DDef def = {})
      : Collider2D(def), points_(std::move(points)) {}
  const std::vector<glm::vec2>& points() const { return points_; }
  void SetPoints(std::vector<glm::vec2> points);

 protected:
  void EmitShapes(ShapeSink& sink) const override;

 private:
  std::vector<glm::vec2> points_;
};

/// The scene's 2D world (Box2D; world units are Box2D units). No gravity unless set.
/// Reach it through `scene().physics()`.
///
/// A fixed step: bodies whose transforms were moved by code are teleported, requested moves
/// become velocities, Box2D steps, bodies write their poses back, and then the contact
/// callbacks gathered during the step are dispatched. No component code runs inside
/// Box2D's step, so callbacks may create, destroy, enable and disable anything. Queries see
/// the bodies where the last step (or SyncTransforms) left them.
class Physics2D {
 public:
  static constexpr int kLayerCount = 32;
  /// Rays longer than this are cut to it.
  static constexpr float kMaxRayLength = 1.0e4f;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  explicit Physics2D(Scene& scene);
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;
  ~Physics2D();

  /// One fixed step, then the contact callbacks gathered during it.
  void Step(float dt);
  /// Teleports the bodies whose transforms were moved by code (Step does this first), so
  /// that queries see them at once.
  void SyncTransforms();

  void SetGravity(glm::vec2 gravity);
  glm::vec2 gravity() const;

  /// Switches contacts between colliders of layers a and b off (or back on).
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;
  /// The layers that colliders of `layer` collide with.
  LayerMask GetLayerCollisionMask(int layer) const;

  /// The nearest collider on the ray, triggers only when asked. A ray that starts inside
  /// a shape does not hit that shape.
  std::optional<RaycastHit2D> Raycast(glm::vec2 origin, glm::vec2 direction,
                                      float distance = kInfinity, LayerMask mask = kAllLayers,
                                      bool includeTriggers = false) const;
  /// Every collider on the ray, nearest first.
  std::vector<RaycastHit2D> RaycastAll(glm::vec2 origin, glm::vec2 direction,
                                       float distance = kInfinity, LayerMask mask = kAllLayers,
                                       bool includeTriggers = false) const;
  Collider2D* OverlapPoint(glm::vec2 point, LayerMask mask = kAllLayers,
                           bool includeTriggers = false) const;
  Collider2D* OverlapCircle(glm::vec2 center, float radius, LayerMask mask = kAllLayers,
                            bool includeTriggers = false) const;
  std::vector<Collider2D*> OverlapCircleAll(glm::vec2 center, float radius,
                                            LayerMask mask = kAllLayers,
                                            bool includeTriggers = false) const;

  /// The three-dimensional ray cast on the flat world: every shape stands for a prism
  /// along z, the ray's x and y are cast, and distances are measured along the 3D ray.
  std::optional<RaycastHit> Raycast3D(glm::vec3 origin, glm::vec3 direction,
                                      float distance = kInfinity, LayerMask mask = kAllLayers,
                                      bool includeTriggers = false) const;
  /// The sphere overlap on the flat world: z is ignored, as in Raycast3D.
  std::vector<Collider2D*> OverlapSphere(glm::vec3 center, float radius,
                                         LayerMask mask = kAllLayers,
                                         bool includeTriggers = false) const;
  /// The navigation-mesh ray cast: the static solid colliders of `navigationLayer` bound
  /// the walkable area; the ray runs from `from` to `to` in x and y.
  NavMeshHit NavMeshRaycast(glm::vec3 from, glm::vec3 to, int navigationLayer) const;

 private:
  friend class Rigidbody2D;
  friend class Collider2D;
  struct Impl;

  // Box2D's callbacks, forwarded by Impl; they only record.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) const;
  void PreSolve(b2Contact* contact);
  void Record(b2Contact* contact, bool begin);
  void Catch(b2Body* body);

  void Register(Rigidbody2D& rb);
  void Unregister(Rigidbody2D& rb);
  void Register(Collider2D& c);
  void Unregister(Collider2D& c);
  void SyncBody(Rigidbody2D& rb);
  void SyncCollider(Collider2D& c);
  void RebuildCollidersOf(Rigidbody2D& rb);
  void RefilterAll();
  void Dispatch();
  bool Collides(int layerA, int layerB) const;

  Scene& scene_;
  std::unique_ptr<Impl> impl_;
  std::array<LayerMask, kLayerCount> collides_;
  std::vector<Rigidbody2D*> bodies_;
  std::vector<Collider2D*> colliders_;
  std::vector<Collider2D*> scratchColliders_;
  bool dispatching_ = false;
};

}  // namespace brickfield
