#pragma once

// Layers, contact points and query results of the 2D world.

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/object.h"

namespace brickfield {

class Rigidbody2D;
class Collider2D;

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

}  // namespace brickfield
