/*
 * Holds the health of damageable objects, their timed death, entity marking and several
 * collision-driven detectors. Health changes only while active and reports through events, so
 * death and display are attached as listeners rather than called from here. The detectors filter
 * contacts by tag, entity type or layer, then raise an event, return an answer or write a log
 * line.
 */
#include "framework/health.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/config_check.h"
#include "platform/log.h"
#include "platform/number_text.h"

namespace brickfield {

namespace {

bool HasTag(const Collider2D& collider, const std::vector<std::string>& tags) {
  const GameObject& o = collider.gameObject();
  return std::any_of(tags.begin(), tags.end(),
                     [&o](const std::string& tag) { return o.CompareTag(tag); });
}

}  // namespace

void Health::SetMaxHealth(float maxHealth) {
  _maxHealth = maxHealth;
  Restore();
}

void Health::Restore() {
  if (!_active) return;
  _health = _maxHealth;
  onChangeHealth.Invoke(TruncateToInt(_maxHealth));
  onPercentHealth.Invoke(1.0f);
}

void Health::SetArmor(float armor) { _armor = armor; }

float Health::GetPercent() const { return _health / _maxHealth; }

void Health::Damage(float count) {
  // With armor 5 a hit of 4 is dropped, while a hit of 5 removes the full 5.
  if (!_active || count < _armor) return;
  _health -= count;
  if (_health <= 0) {
    _health = 0;
    // Cleared before onEmptyHealth, so a listener that deals more damage cannot empty it a second
    // time. The events after it read _health anew and report a refill made by a listener.
    _active = false;
    onEmptyHealth.Invoke();
  }
  onChangeHealth.Invoke(TruncateToInt(_health));
  onPercentHealth.Invoke(_health / _maxHealth);
}

// The exact comparison works because Damage and Heal clamp to 0. Health also starts at 0, so this
// is true until the first Restore.
bool Health::CheckDead() const { return _health == 0; }

void Health::Heal(int count) {
  if (!_active) return;
  float v = _health + static_cast<float>(count);
  if (v < 0)
    v = 0;
  else if (v > _maxHealth)
    v = _maxHealth;
  _health = v;
  onChangeHealth.Invoke(TruncateToInt(_health));
}

void Health::Activate() { _active = true; }

void Health::Deactivate() { _active = false; }

void Health::Switch() { _active = !_active; }

void Death::StartDeath() {
  if (_isDead) return;
  // Set first, so a listener that calls StartDeath again schedules no second end.
  _isDead = true;
  Invoke("EndDeath", _timeDeath, [this] { EndDeath(); });
  onStartDeath.Invoke();
}

void Death::EndDeath() {
  if (_spawnOnDeathPref)
    scene().Instantiate(_spawnOnDeathPref, transform().position(), transform().rotation());
  // Raised before Destroy, while listeners can still use the object.
  onEndDeath.Invoke();
  scene().Destroy(gameObject());
}

bool ContainsEntityType(const std::vector<EntityType*>& types, const EntityType* type) {
  return type && std::find(types.begin(), types.end(), type) != types.end();
}

EntityBase::~EntityBase() = default;

void EntityBase::Awake() { CheckRequired(*this, kind_, {{"_entityType", _entityType}}); }

void Eye::ControlVision(EntityBase* entityBase) {
  if (!entityBase || !ContainsEntityType(_enemyEntityTypes, entityBase->EntityType())) return;
  onFindEnemy.Invoke(&entityBase->transform());
}

void TriggerOnTag::OnEnable() { _triggered = false; }

bool TriggerOnTag::Matches(const Collider2D& other) const { return HasTag(other, _tags); }

void TriggerOnTag::Fire() {
  // Listeners run before _triggered is set, so during the event the flag still reads false.
  onTriggered.Invoke();
  _triggered = true;
}

void TriggerOnTag::OnTriggerEnter2D(Collider2D& other) {
  if (_collisionType || _triggered || !Matches(other)) return;
  Fire();
  // A negative delay is simply due at once.
  Invoke("EndReload", _timeReload, [this] { EndReload(); });
}

void TriggerOnTag::OnCollisionEnter2D(const Collision2D& collision) {
  if (!_collisionType || _triggered || !collision.collider || !Matches(*collision.collider)) return;
  Fire();
  if (_timeReload >= 0) Invoke("EndReload", _timeReload, [this] { EndReload(); });
}

void TriggerOnTag::EndReload() { _triggered = false; }

void DetectSpeedCollision::Update() {
  // Sampled per frame because the collision handler reports this stored speed instead of reading
  // the velocity at the moment of contact.
  if (_rigidbody2D) _speed = glm::length(_rigidbody2D->velocity());
}

void DetectSpeedCollision::OnCollisionEnter2D(const Collision2D& collision) {
  if (collision.collider && HasTag(*collision.collider, _tags) && _speed > _ignoreLvl)
    onCollision.Invoke(_speed);
}

void CheckHaveObject::Awake() { CheckRequired(*this, "CheckHaveObject", {{"_pos", _pos}}); }

bool CheckHaveObject::Check() {
  if (!_pos) return false;
  const glm::vec3 p = _pos->position();
  return scene().physics().OverlapCircle({p.x, p.y}, _radius, _layerMask, true) != nullptr;
}

void DamageOnTouch::OnCollisionEnter2D(const Collision2D& collision) {
  if (!_rigidbody2D || collision.contacts.empty()) return;
  const glm::vec2 from = collision.contacts.front().normal;
  const glm::vec2 to = -_rigidbody2D->velocity();
  float angle = 0;
  const float lengths = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  // A body at rest has no direction, so the angle stays 0 instead of dividing by 0.
  if (lengths >= 1e-15f) {
    // Rounding can push the quotient just past 1, where acos gives NaN. A velocity of (3, -3)
    // against normal (0, 1) gives 3 / 4.243 = 0.707, logged as about 45 degrees.
    const float cosine = std::clamp(glm::dot(from, to) / lengths, -1.0f, 1.0f);
    angle = std::acos(cosine) * 57.29578f;
  }
  scene().log().Info("angle collision = " + FormatGeneral(angle, scene().culture()));
}

}  // namespace brickfield
