#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/value_assets.h"
#include "platform/assets.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace brickfield {

/// Current and maximum health of a damageable object. While inactive it ignores damage,
/// healing and restoring; running empty makes it inactive, so it empties once until the
/// owner calls Activate again.
class Health : public Component {
 public:
  /// Raised with the health truncated toward zero (saturating at the int range).
  IntEvent onChangeHealth;
  /// Raised with the health as a fraction of the maximum.
  FloatEvent onPercentHealth;
  /// Raised once per emptying, before that hit's change and fraction events.
  Event<> onEmptyHealth;
  bool _active = false;
  float _health = 0;
  /// A hit smaller than this does nothing; a counted hit removes its whole amount.
  float _armor = 1;
  /// Expected above 0: nothing checks it.
  float _maxHealth = 0;

  /// Sets the maximum, then Restore (which does nothing while inactive).
  void SetMaxHealth(float maxHealth);
  /// While active: back to the maximum, raising the change and fraction events.
  void Restore();
  void SetArmor(float armor);
  float GetPercent() const;
  void Damage(float count);
  /// True exactly when the health is 0.
  bool CheckDead() const;
  /// While active: adds `count` within 0..max and raises only onChangeHealth.
  void Heal(int count);
  void Activate();
  void Deactivate();
  void Switch();
};

/// A timed death: StartDeath raises onStartDeath, and `_timeDeath` seconds later the end of
/// death leaves a copy of `_spawnOnDeathPref` (if set), raises onEndDeath and destroys the
/// object. It happens once.
class Death : public Component {
 public:
  Event<> onStartDeath;
  Event<> onEndDeath;
  /// Seconds between the start and the end of death.
  float _timeDeath = 0;
  /// May be empty.
  Prefab _spawnOnDeathPref;
  bool _isDead = false;

  void StartDeath();

 private:
  void EndDeath();
};

/// One kind of entity, compared by identity.
class EntityType : public Asset {
 public:
  int _score = 0;
  float _factor = 0;

  int Score() const { return _score; }
  float Factor() const { return _factor; }
};

/// True when `type` is one of `types` (by identity); an entity without a type is in no list.
bool ContainsEntityType(const std::vector<EntityType*>& types, const EntityType* type);

/// A named set of entity types.
class EntitiesList : public Asset {
 public:
  std::vector<EntityType*> _entityTypes;

  const std::vector<EntityType*>& EntityTypes() const { return _entityTypes; }
  bool Contains(const EntityType* type) const { return ContainsEntityType(_entityTypes, type); }
};

/// Marks a scene object as an entity of a type; the concrete kinds differ only in class.
class EntityBase : public Component {
 public:
  ~EntityBase() override = 0;

  brickfield::EntityType* _entityType = nullptr;

  brickfield::EntityType* EntityType() const { return _entityType; }

 protected:
  /// `kind`: the concrete class, as a configuration error names it.
  explicit EntityBase(std::string_view kind) : kind_(kind) {}
  void Awake() override;

 private:
  std::string_view kind_;
};

class DefaultEntity final : public EntityBase {
 public:
  DefaultEntity() : EntityBase("DefaultEntity") {}
};
/// The entity kind of people; the shipped content does not place it.
class ManEntity final : public EntityBase {
 public:
  ManEntity() : EntityBase("ManEntity") {}
};
class PlayerEntity final : public EntityBase {
 public:
  PlayerEntity() : EntityBase("PlayerEntity") {}
};
class SolidEntity final : public EntityBase {
 public:
  SolidEntity() : EntityBase("SolidEntity") {}
};

/// Reports the transform of every entity it is shown whose type is an enemy type.
/// The shipped content does not place it.
class Eye : public Component {
 public:
  TransformEvent onFindEnemy;
  std::vector<brickfield::EntityType*> _enemyEntityTypes;

  /// Null or not an enemy: nothing happens.
  void ControlVision(EntityBase* entityBase);
};

/// Raises onTriggered when something tagged with one of `_tags` touches it, then waits
/// `_timeReload` seconds before it can fire again.
class TriggerOnTag : public Component {
 public:
  Event<> onTriggered;
  std::vector<std::string> _tags;
  /// False reacts to trigger overlaps, true to solid collisions.
  bool _collisionType = false;
  /// Seconds until it can fire again. A negative time on the collision path leaves it
  /// fired until it is enabled again.
  float _timeReload = 0.1f;
  /// True while it waits to re-arm.
  bool _triggered = false;

  void OnEnable() override;
  void OnTriggerEnter2D(Collider2D& other) override;
  void OnCollisionEnter2D(const Collision2D& collision) override;

 private:
  bool Matches(const Collider2D& other) const;
  void Fire();
  void EndReload();
};

/// Raises onCollision with the body's speed when it hits something tagged with one of
/// `_tags` faster than `_ignoreLvl`. The speed is the one measured in the latest frame.
class DetectSpeedCollision : public Component {
 public:
  FloatEvent onCollision;
  Rigidbody2D* _rigidbody2D = nullptr;
  std::vector<std::string> _tags;
  float _speed = 0;
  /// Collisions at this speed or slower are ignored.
  float _ignoreLvl = 1;

  void Update() override;
  void OnCollisionEnter2D(const Collision2D& collision) override;
};

/// Asks whether any collider of the masked layers lies within a circle around `_pos`.
class CheckHaveObject : public Component {
 public:
  Transform* _pos = nullptr;
  float _radius = 0;
  LayerMask _layerMask = 0;

  /// Trigger colliders count too; without a `_pos` nothing can be found.
  bool Check();

 protected:
  void Awake() override;
};

/// Diagnostic: logs the angle between each collision's first normal and the body's
/// reversed velocity.
/// The shipped content does not place it.
class DamageOnTouch : public Component {
 public:
  Rigidbody2D* _rigidbody2D = nullptr;

  void OnCollisionEnter2D(const Collision2D& collision) override;
};

}  // namespace brickfield
