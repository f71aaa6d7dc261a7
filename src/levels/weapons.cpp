/*
 * Fires bullets and flies them until they hit. The laser weapon wakes after a delay, then makes
 * one bullet per muzzle on each reload and hands it its speed. From there the bullet runs alone:
 * each frame it moves first, then casts both ways from its new position, and a hit that is not
 * passable leads to damage, the effect and its own removal.
 */
#include "levels/weapons.h"

#include <optional>

#include "framework/config_check.h"
#include "framework/health.h"
#include "platform/physics.h"
#include "platform/time.h"

namespace brickfield::ships {

// Pure virtual in the class, but it still needs a body because derived destructors call it.
Weapon::~Weapon() = default;

// ---- BulletBase

void BulletBase::Awake() { CheckRequired(*this, "BulletBase", {{"_bulletType", _bulletType}}); }

BulletBase::~BulletBase() = default;

void BulletBase::Init(float speed, int damage) {
  // Adds where SetSpeed() replaces: a configured 10 with Init(5, 0) flies at 15, and a second call
  // would add again.
  _speed += speed;
  _damage += damage;
}

void BulletBase::Death() { scene().Destroy(gameObject()); }

// ---- SimpleBullet

void SimpleBullet::Update() {
  if (_destroyed) return;
  MoveControl();
  Raycast();
}

void SimpleBullet::MoveControl() {
  const glm::vec3 local = _direction * _speed * scene().time().deltaTime();
  transform().Translate(transform().TransformDirection(local));
}

void SimpleBullet::Raycast() {
  // Both sides in the same frame: a bullet between two targets can hit both.
  CastAlong(_direction);
  CastAlong(-_direction);
}

void SimpleBullet::CastAlong(glm::vec3 direction) {
  const std::optional<RaycastHit> hit =
      scene().physics().Raycast3D(transform().position(), direction, _distanceHit);
  if (hit && hit->collider && hit->distance < _distanceHit) CheckInteraction(*hit->collider);
}

void SimpleBullet::CheckInteraction(Collider2D& collider) {
  GameObject& object = collider.gameObject();
  if (auto* entity = object.GetComponent<EntityBase>())
    if (ContainsEntityType(_passableEntities, entity->EntityType())) return;
  // The parents count too, so a collider on a child part of a passable entity also lets the bullet
  // through.
  if (auto* entity = object.GetComponentInParent<EntityBase>())
    if (ContainsEntityType(_passableEntities, entity->EntityType())) return;
  TryDamage(collider);
  Destroy();
}

void SimpleBullet::TryDamage(Collider2D& collider) {
  if (auto* hull = collider.gameObject().GetComponent<Hull>())
    hull->Damaged(static_cast<float>(_damage));
}

void SimpleBullet::Destroy() {
  if (_hitEffect) scene().Instantiate(_hitEffect, transform().position(), transform().rotation());
  // Makes Update() return early if it still runs before the object is gone.
  _destroyed = true;
  scene().Destroy(gameObject());
}

// ---- LaserWeapon

void LaserWeapon::OnEnable() {
  // Far enough back that the first volley does not wait for a reload: with a reload of 3, any time
  // above -997 fires.
  _timeLast = -1000;
  Invoke("Activate", _delayActivate, [this] { Activate(); });
}

void LaserWeapon::OnDisable() {
  _active = false;
  // A schedule left from before would wake the weapon early after the next enable.
  CancelInvoke("Activate");
}

void LaserWeapon::Update() {
  if (_active && scene().time().time() > _timeLast + _reload) Shoot();
}

void LaserWeapon::Shoot() {
  if (_bullet) {
    for (Transform* muzzle : _weapons) {
      if (!muzzle) continue;
      GameObject& made = scene().Instantiate(_bullet, muzzle->position(), muzzle->rotation());
      if (auto* bullet = made.GetComponent<BulletBase>()) bullet->SetSpeed(_speedBullet);
    }
  }
  // The reload restarts and onFire is raised even when no bullet is configured.
  _timeLast = scene().time().time();
  onFire.Invoke();
}

}  // namespace brickfield::ships
