/*
 * Turns new touches into ball hits. Update passes each touch that has just begun to TapAt, which
 * turns away taps on the interface, finds the block under the point and applies the rate limit.
 * The ball controller then gets the hit with TapDamage's amount.
 */
#include "game/field_tap.h"

#include "game/balls.h"
#include "game/play_field.h"
#include "platform/input.h"
#include "platform/physics_colliders.h"
#include "platform/physics_world.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

float FieldTap::TapDamage() const {
  // With 3 tiers, 1 to 3 map to indices 0 to 2; any other tier deals 0.
  if (!_arrows || _damageTier < 1 ||
      _damageTier > static_cast<int>(_arrows->_tierArrowBases.size()))
    return 0.0f;
  const TierArrowBase* tier = _arrows->_tierArrowBases[static_cast<std::size_t>(_damageTier - 1)];
  return tier ? tier->GetDamageArrow() : 0.0f;
}

bool FieldTap::TapAt(glm::vec2 screenPoint) {
  if (_perSecond <= 0 || !_arrows) return false;
  // A tap on a button, a card or its overlay belongs to the interface.
  if (auto* events = scene().FindObjectOfType<EventSystem>();
      events && events->Raycast(screenPoint))
    return false;
  Camera* camera = Camera::main(scene());
  if (!camera) return false;
  const glm::vec3 world = camera->ScreenToWorldPoint({screenPoint, 0.0f});
  Collider2D* hit = scene().physics().OverlapPoint(glm::vec2(world), LayerToMask(_blockLayer));
  Area* area = hit ? hit->gameObject().GetComponent<Area>() : nullptr;
  if (!area || !area->Health()) return false;
  // The window slides: at a limit of 2, taps at 0.0 and 0.6 shut out one at 0.9, but at 1.0 the
  // first has expired. Taps that miss return earlier and use up no place.
  const double now = scene().time().timeAsDouble();
  while (!counted_.empty() && now - counted_.front() >= 1.0) counted_.pop_front();
  if (static_cast<int>(counted_.size()) >= _perSecond) return false;
  counted_.push_back(now);
  ++_hits;
  _arrows->HitArea(*area, TapDamage(), {world.x, world.y, 0.0f});
  return true;
}

void FieldTap::Update() {
  if (_perSecond <= 0) return;
  for (const Touch& touch : scene().input().touches())
    if (touch.phase == TouchPhase::Began) TapAt(touch.position);
}

}  // namespace brickfield
