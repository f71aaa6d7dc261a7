#pragma once

#include <array>
#include <cstddef>
#include <glm/glm.hpp>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/physics_bodies.h"
#include "platform/physics_colliders.h"
#include "platform/physics_types.h"

class b2Body;
class b2Contact;
class b2Fixture;

namespace brickfield {

class Scene;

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
  // A force was applied since the last step; Box2D's own clearing is off.
  bool forcesPending_ = false;
};

}  // namespace brickfield
