#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <span>
#include <vector>

#include "platform/object.h"
#include "platform/physics_types.h"

class b2Body;
class b2Fixture;

namespace brickfield {

class Physics2D;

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

}  // namespace brickfield
