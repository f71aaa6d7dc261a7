#include "content/idle_components.h"

#include <algorithm>

#include "content/idle_assets.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "game/balls.h"
#include "game/offline_reward.h"
#include "game/play_field.h"
#include "game/sets.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/stores.h"

namespace brickfield {

void RunReset::ResetRun() {
  const IdleAssets& a = *_assets;
  a.money->SetCount(a.money->_startCount);
  a.uncollectedMoney->SetCount(0);
  a.uncollectedMoney->ForceSaveState();
  a.stage->SetCount(a.stage->_startCount);
  a.upgradesBought->SetCount(0);
  for (TierArrowBase* tier : _tiers) {
    tier->_curLevel = 1;
    tier->_curCount = 0;
    tier->_allCount = 0;
    tier->SaveData();
  }
  // The reload is no time away: without this the next start would pay the old balls'
  // damage for the minutes since the last timed save.
  if (auto* offline = scene().FindObjectOfType<OfflineReward>()) offline->UpdateTime();
  scene().saves().Save(OfflineReward::kAllDamageId, 0.0f);
}

namespace {

constexpr Color kArmourShade = Color::FromBytes(24, 26, 34);

}  // namespace

void SetPainter::Paint(Set* set) {
  if (!set || !set->_colorsSet || set->_colorsSet->Colors().empty()) return;
  const std::vector<Color>& colors = set->_colorsSet->Colors();
  float top = -1e9f, bottom = 1e9f;
  for (const Ref<Area>& area : set->_areas)
    if (area) {
      const float y = area->transform().localPosition().y;
      top = std::max(top, y);
      bottom = std::min(bottom, y);
    }
  const float span = top - bottom;
  for (const Ref<Area>& area : set->_areas) {
    if (!area || !area->_spriteRenderer) continue;
    // 0 at the top row, 1 at the bottom row, blended across the colour set.
    const float t = span > 0 ? (top - area->transform().localPosition().y) / span : 0.0f;
    const float at = t * static_cast<float>(colors.size() - 1);
    const auto i = static_cast<std::size_t>(at);
    const std::size_t j = std::min(i + 1, colors.size() - 1);
    Color color = Color::Lerp(colors[i], colors[j], at - static_cast<float>(i));
    // A plated block reads as heavier: the same hue, much darker, under its light rim.
    if (area->GetComponent<ArmourPlate>()) color = Color::Lerp(color, kArmourShade, 0.6f);
    area->_spriteRenderer->color = color;
  }
}

void ArmourPlate::OnEnable() {
  if (_health) _health->onEmptyHealth.Add<&ArmourPlate::Hide>(this);
}

void ArmourPlate::OnDisable() {
  if (_health) _health->onEmptyHealth.Remove<&ArmourPlate::Hide>(this);
}

void ArmourPlate::Hide() {
  for (GameObject* part : _parts)
    if (part) part->SetActive(false);
}

void ShowWithSource::LateUpdate() {
  if (!_source) return;
  const bool on = _source->activeSelf();
  for (GameObject* t : _targets)
    if (t && t->activeSelf() != on) t->SetActive(on);
}

}  // namespace brickfield
