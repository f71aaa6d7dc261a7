/*
 * Handles blocks leaving play and a few small effects, all driven by events. An Area listens to
 * its health while enabled; when that empties it reports itself, then stops colliding and drawing.
 * Transparent fades the sprite from the same health's percentage. DestoyAfterDelay runs on its own
 * timer, started by enabling or by a direct call.
 */
#include "game/play_field.h"

#include "framework/config_check.h"
#include "framework/health.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace brickfield {

void Area::Awake() {
  CheckRequired(
      *this, "Area",
      {{"_health", _health}, {"_spriteRenderer", _spriteRenderer}, {"_collider", _collider}});
}

void Area::OnEnable() {
  if (_health) _health->onEmptyHealth.Add<&Area::NeedRemoved>(this);
}

// Paired with OnEnable, so a block switched off and on again leaves its set only once.
void Area::OnDisable() {
  if (_health) _health->onEmptyHealth.Remove<&Area::NeedRemoved>(this);
}

void Area::NeedRemoved() {
  // Listeners run while the block still collides and is drawn: for the last block of a set, the
  // next set may be spawned inside this call.
  onNeedRemovedAction.Invoke(this);
  if (_collider) _collider->SetEnabled(false);
  if (_spriteRenderer) _spriteRenderer->SetEnabled(false);
}

void Area::Link() {
  _health = GetComponent<brickfield::Health>();
  _spriteRenderer = GetComponent<SpriteRenderer>();
  _destroy = GetComponent<DestoyAfterDelay>();
  _collider = GetComponent<PolygonCollider2D>();
}

void Transparent::Start() {
  _spriteRenderer = GetComponent<SpriteRenderer>();
  CheckRequired(*this, "Transparent", {{"_spriteRenderer", _spriteRenderer}});
  if (Health* health = GetComponent<Health>())
    health->onPercentHealth.Add<&Transparent::ChangeAlpha>(this);
  if (_spriteRenderer) _color = _spriteRenderer->color;
}

void Transparent::ChangeAlpha(float percent) {
  // A straight line between full and empty: with _minAlpha 0.4 and half the health left, 1 - 0.5 *
  // 0.6 = 0.7.
  const float alpha = 1 - (1 - percent) * (1 - _minAlpha);
  _color.a = alpha;
  if (_spriteRenderer) _spriteRenderer->color = _color;
}

void DestoyAfterDelay::OnEnable() {
  _destroyed = false;
  if (_autoEnable) StartDestroy();
}

void DestoyAfterDelay::StartDestroy() {
  if (_destroyed) return;
  if (_startPref) scene().Instantiate(_startPref, transform().position(), transform().rotation());
  // Set before the event, so a listener that calls StartDestroy again cannot start a second
  // countdown.
  _destroyed = true;
  onStartDestroy.Invoke();
  Invoke("FinishDestroy", timeLife, [this] { FinishDestroy(); });
}

void DestoyAfterDelay::FinishDestroy() {
  if (_endPref) scene().Instantiate(_endPref, transform().position(), transform().rotation());
  onFinishDestroy.Invoke();
  if (_justDeactivate)
    gameObject().SetActive(false);
  else
    scene().Destroy(gameObject());
}

void ActivateOnEnable::OnEnable() {
  for (const Ref<GameObject>& object : _objects)
    if (object) object->SetActive(true);
}

}  // namespace brickfield
