#pragma once

// Finding and placing: nearest searches, free spots, rays, followers and snaps.

#include <cstddef>
#include <glm/glm.hpp>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/camera.h"
#include "framework/health.h"
#include "framework/value_assets.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/scene.h"

namespace brickfield {

/// Static helpers for finding, placing and testing positions. "Distance" is the 3D
/// distance between positions; a candidate at distance exactly 0 is never "near".
class Utility {
 public:
  /// The layer whose static colliders bound the walkable area for the navigation test.
  static constexpr int kNavigationLayer = 0;

  /// The nearest collider's transform; the first on equal distances; null when none.
  static Transform* GetNear(std::span<Collider2D* const> colliders, glm::vec3 originalPos);
  static Transform* GetNear(std::span<Transform* const> transforms, glm::vec3 originalPos);
  static EntityBase* GetNearEntity(std::span<EntityBase* const> list, glm::vec3 originalPos);
  /// The nearest entity with 0 < distance < maxDist.
  static EntityBase* GetNearEntityMaxDistance(std::span<EntityBase* const> list,
                                              glm::vec3 originalPos, float maxDist);
  /// The first entity in list order with 0 < distance < maxDist.
  static EntityBase* GetAnyEntityMaxDistance(std::span<EntityBase* const> list,
                                             glm::vec3 originalPos, float maxDist);
  /// The entity of every collider's object that has one, in order.
  static std::vector<EntityBase*> GetAllEntities(std::span<Collider2D* const> colliders);

  /// Shuffles in place from the last item down (each swapped with a uniform pick at or
  /// below it), with a new generator seeded from the engine's, so a seed fixes the order.
  template <class List>
  static void Shuffle(Scene& scene, List& list) {
    Random source(scene.random().generator()());
    for (std::size_t n = std::size(list); n > 1; --n) {
      const auto k = static_cast<std::size_t>(source.Range(0, static_cast<int>(n)));
      using std::swap;
      swap(list[k], list[n - 1]);
    }
  }

  /// x and z each moved by a uniform amount in -maxDistance..maxDistance; y unchanged.
  static glm::vec3 GetPointAround(Scene& scene, glm::vec3 originalPos, float maxDistance);
  /// Whether the main camera sees the point: viewport x and y in 0..1 and z ahead of it.
  static bool CheckOnScreen(Scene& scene, glm::vec3 pos);
  /// False when a navigation ray from `pos` along the world's right, left, forward or back
  /// direction, `radius` long, stops closer than 2.
  static bool CheckFreePosByRaycastNavmesh(Scene& scene, glm::vec3 pos, float radius,
                                           int navigationLayer = kNavigationLayer);
  /// `originalPos` when a sphere of `radius` there touches no collider of `layerMask`.
  /// Otherwise it probes rings around it in the x-y plane of the physics world (z kept):
  /// round i (0, 1, ... while below `distanceX`) probes the ring i + 1 steps out, a step
  /// being 2 × radius (1 when the radius is 0), at `_distanceY` points (while below it)
  /// spaced evenly counter-clockwise from +x. Each probe logs "for iteration count = N"
  /// with a running N; the first free probe is returned, else the zero vector.
  static glm::vec3 GetFreePos(Scene& scene, glm::vec3 originalPos, float distanceX,
                              float _distanceY, float radius, LayerMask layerMask);
  /// The same test as TouchControl's.
  static bool IsPointerOverControl(Scene& scene);
};

/// A ray along the object's right axis that reports the first entity of a blocking type.
/// The shipped content does not place it.
class Raycast2DFix : public Component {
 public:
  /// Raised by the automatic cast with the blocking entity.
  EntityBaseEvent onHit;
  /// Cast by itself every `_reload` seconds.
  bool _auto = false;
  float _distance = 0;
  float _reload = 0;
  /// The entity types that stop the ray.
  EntitiesList* _blockedEntities = nullptr;
  LayerMask _layerMask = 0;
  float _lastTime = 0;
  /// Length up to the last blocking hit.
  float _length = 0;

  /// The blocking entity or null; `_length` becomes the distance to it, or `_distance`.
  EntityBase* CheckRay();
  /// The distance to the blocking hit, or `_distance`.
  float GetLengthRay();

  void Update() override;

 private:
  struct Cast {
    EntityBase* entity = nullptr;
    float length = 0;
  };
  Cast CastRay() const;
};

/// Follows a target on the chosen axes, keeping the offset it had when linked; with
/// parallax the offset drifts against the target's velocity.
class SynchPosXY : public Component {
 public:
  TransformRef _target;
  bool _x = false;
  bool _y = false;
  bool _parallaxX = false;
  bool _parallaxY = false;
  float _parallaxSpeedX = 0;
  float _parallaxSpeedY = 0;
  /// On linking, first move to the target plus the start offsets.
  bool _snapToTarget = false;
  float _startOffsetX = 0;
  float _startOffsetY = 0;
  float _offsetX = 0;
  float _offsetY = 0;
  glm::vec3 _temp{0.0f};
  Ref<Rigidbody2D> _rigidbody2D;

  void Link(Transform& t);
  void UnLink() { _target.reset(); }

  void Start() override;
  void Update() override;

 private:
  void Init();
};

/// Puts a target (configured or found by entity type) at this object plus an offset.
/// The shipped content does not place it.
class Position : public Component {
 public:
  TransformRef _target;
  brickfield::EntityType* _entityType = nullptr;
  float _offsetX = 0;
  float _offsetY = 0;
  /// Without a target, snap the first live entity of this object's own entity type.
  bool _findTarget = false;

  brickfield::EntityType* EntityType() const { return _entityType; }
  /// Moves `t` to this object's x and y plus the offsets, keeping its z.
  void Snap(Transform& t);

  void Start() override;
};

/// When enabled, brings the object tagged `_targetTag` to this object's position.
/// The shipped content does not place it.
class ResetToMyPos : public Component {
 public:
  std::string _targetTag;

  void OnEnable() override;
};

/// Maintenance search for objects placed or scaled absurdly far.
/// The shipped content does not place it.
class FindFarAndBigObjects : public Component {
 public:
  float _distance = 0;
  float _scale = 0;
  /// The last result.
  std::vector<TransformRef> _objects;

  /// Every live object with a position coordinate beyond ±`_distance`.
  void FindFar();
  /// Every live object with a local scale component beyond ±`_scale`.
  void FindBig();
  void Clear() { _objects.clear(); }
};

}  // namespace brickfield
