#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "levels/ship_modules.h"
#include "platform/assets.h"
#include "platform/events.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace brickfield {

class Collider2D;
class EntityType;
class FloatList;

namespace ships {

/// The base of the ship's modules that fire.
class Weapon : public ShipModule {
 public:
  ~Weapon() override = 0;
};

/// Marks a bullet's kind; no values of its own.
class BulletType : public Asset {};

/// A bullet: its kind, damage and speed.
class BulletBase : public Component {
 public:
  ~BulletBase() override = 0;

  ships::BulletType* _bulletType = nullptr;
  int _damage = 0;
  /// Distance per second.
  float _speed = 0;

  ships::BulletType* BulletType() const { return _bulletType; }
  int Damage() const { return _damage; }

  /// Adds to the configured speed and damage.
  virtual void Init(float speed, int damage);
  void SetSpeed(float speed) { _speed = speed; }
  /// Destroys the bullet's object.
  void Death();

 protected:
  void Awake() override;
};

/// Flies straight and, every frame, looks `_distanceHit` ahead and behind: it passes
/// through objects of the passable kinds and ends at anything else, damaging a hull.
class SimpleBullet : public BulletBase {
 public:
  std::vector<brickfield::EntityType*> _passableEntities;
  /// Flight direction in the bullet's own frame; the hit test casts it along world axes.
  glm::vec3 _direction{0.0f};
  /// A hit counts only below this distance.
  float _distanceHit = 1;
  /// Made where the bullet hits; may be empty.
  Prefab _hitEffect;
  bool _destroyed = false;

  void Update() override;

 protected:
  virtual void Raycast();
  virtual void CheckInteraction(Collider2D& collider);
  virtual void Destroy();
  virtual void TryDamage(Collider2D& collider);
  virtual void MoveControl();

 private:
  void CastAlong(glm::vec3 direction);
};

/// After `_delayActivate` seconds it fires a volley every `_reload` seconds: one bullet
/// from each muzzle.
class LaserWeapon : public Weapon {
 public:
  /// Raised after every volley.
  Event<> onFire;
  bool _active = false;
  /// Kept for configuration; nothing here reads it.
  int _curLvl = 0;
  /// The muzzles.
  std::vector<Transform*> _weapons;
  float _reload = 0;
  float _delayActivate = 2;
  /// Kept for configuration; nothing here reads it.
  FloatList* _reloads = nullptr;
  /// Kept for configuration; nothing here reads it.
  FloatList* _speeds = nullptr;
  /// Game time of the last volley.
  float _timeLast = 0;
  /// Its root carries a BulletBase.
  Prefab _bullet;
  float _speedBullet = 0;
  /// Kept for configuration; nothing reads it.
  float _factor = 0;

  void SetSpeed(float speed) { _speedBullet = speed; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Shoot();
  void Activate() { _active = true; }
};

/// A drill module; no behaviour.
/// The shipped content does not place it.
class LaserDrill : public Component {};

}  // namespace ships
}  // namespace brickfield
