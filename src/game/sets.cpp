/*
 * Keeps the play field supplied with block layouts. SpawnSet picks a template by the stage
 * counter, taking a bonus one from BonusSetsController on every tenth stage, copies it, spreads
 * the stage's health over its blocks and announces a free position. A leaving block reaches
 * DeleteArea, and the last one leads through FinishSet and NextSet back into SpawnSet in one call
 * chain, so the next spawn runs before the old object is destroyed. The stage counter is only read
 * here; a listener has to advance it, at the latest during onEndSet, for the next set to use the
 * new stage.
 */
#include "game/sets.h"

#include <algorithm>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "framework/value_assets.h"
#include "game/play_field.h"
#include "game/stage_health.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/stores.h"

namespace brickfield {

// ---- Set

void Set::InitAreas(float commonHeath) {
  const int n = static_cast<int>(_areas.size());
  _curCount = n;
  _startCount = n;
  if (_stagePercent) _stagePercent->SetCount(1);
  // The type's factor multiplies each share, so it scales the total as well: 100 health over 8
  // blocks is 12.5 each, and a factor of 2 makes that 25 per block and 200 in all.
  const float share = n > 0 ? commonHeath / static_cast<float>(n) : 0.0f;
  const int factor = _setType ? _setType->HealthFactor() : 1;
  for (const Ref<Area>& area : _areas) {
    if (!area) continue;
    if (area->Health()) area->Health()->SetMaxHealth(share * factor);
    area->onNeedRemovedAction.Add<&Set::DeleteArea>(this);
  }
  glm::vec3 scale = transform().localScale();
  // Every outcome flips at least one axis, so a layout never appears exactly as its template was
  // built.
  switch (scene().random().Range(0, 3)) {
    case 0:
      scale.x = -scale.x;
      break;
    case 1:
      scale.y = -scale.y;
      break;
    default:
      scale.x = -scale.x;
      scale.y = -scale.y;
      break;
  }
  transform().SetLocalScale(scale);
}

glm::vec3 Set::GetFreePos() {
  if (_startPoints.empty()) return glm::vec3(0.0f);
  const int last = static_cast<int>(_startPoints.size()) - 1;
  const Transform* point = _startPoints[static_cast<std::size_t>(scene().random().Range(0, last))];
  if (!point) return glm::vec3(0.0f);
  const glm::vec3 p = point->position();

  // Only this set's own blocks are looked at: in the spawn that follows a finished set, the
  // old set's last block still collides at this moment, and balls may fly over the point.
  if (scene().hasPhysics()) scene().physics().SyncTransforms();
  // Only remembered inside the loop and removed after it, because DeleteArea erases from the list
  // being walked.
  Area* onPoint = nullptr;
  for (const Ref<Area>& area : _areas)
    if (area && area->_collider && area->_collider->OverlapPoint({p.x, p.y})) {
      onPoint = area.get();
      break;
    }
  if (onPoint) {
    DeleteArea(onPoint);
    scene().Destroy(onPoint->gameObject());
  }
  return p;
}

Transform* Set::GetAreaPos() const {
  for (const Ref<Area>& area : _areas)
    if (area) return &area->transform();
  return nullptr;
}

void Set::DeleteArea(Area* area) {
  // A block that has already left (or was never ours) must not be counted again: it would
  // finish the set, and advance the stage, with blocks still in play.
  auto it = std::find_if(_areas.begin(), _areas.end(),
                         [area](const Ref<Area>& a) { return a.get() == area; });
  if (it == _areas.end()) return;
  _areas.erase(it);
  // Listeners run when the block is out of _areas but before _curCount drops, so GetCount() is
  // already one lower than _curCount here.
  OnDestroyArea.Invoke();
  _curCount = _curCount - 1;
  // With 4 blocks the first removal gives 1 - 3/4 = 0.25. This must come before FinishSet, whose
  // call chain initialises the next set on the same shared value.
  if (_stagePercent)
    _stagePercent->SetCount(1 - static_cast<float>(_curCount) / static_cast<float>(_startCount));
  if (_curCount <= 0) FinishSet();
}

void Set::FinishSet() {
  if (isFinish) return;
  // Set before the callback, so a call that comes back here while listeners run cannot finish the
  // set twice.
  isFinish = true;
  OnFinishAction.Invoke();
  scene().Destroy(gameObject());
}

// ---- Sets

void Sets::StartSpawn() {
  CheckRequired(*this, "Sets", {{"_healthSet", _healthSet}, {"_bonusSetsC", _bonusSetsC}});
  _activated = true;
  SpawnSet();
}

void Sets::StopSpawn() {
  // The live set is destroyed without passing through FinishSet, so this raises no onEndSet and
  // spawns no successor.
  _activated = false;
  if (Set* set = _curSet.get()) scene().Destroy(set->gameObject());
  _curSet.reset();
}

void Sets::SpawnSet() {
  if (!_activated) return;
  const int s = _stage->Count();
  const Prefab* tpl = nullptr;
  // Stage 0 is also divisible by ten, hence the extra test: 0 to 9 draw normal layouts, 10 draws a
  // bonus one.
  if (s > 0 && s % 10 == 0) {
    tpl = _bonusSetsC ? _bonusSetsC->GetNextSet(s) : nullptr;
    if (!tpl) {
      scene().log().Error("Need bonus sets");
      return;
    }
  } else {
    // Holds indices into _sets, so the draw is spread over playable layouts only. With unlock
    // stages {0, 5} and three layouts, stage 3 gives {0, 2}: the third has no entry and counts as
    // open.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < _sets.size(); ++i)
      if (OpenAtStage(_setsOpenFrom, i, s)) open.push_back(i);
    if (open.empty()) {
      scene().log().Error("Need sets");
      return;
    }
    const int i = scene().random().Range(0, static_cast<int>(open.size()));
    tpl = &_sets[open[static_cast<std::size_t>(i)]];
  }

  GameObject& copy = scene().Instantiate(*tpl, transform().position(), transform().rotation());
  Set* set = copy.GetComponent<Set>();
  if (!set) {
    scene().log().Error("Need Set component");
    return;
  }
  _curSet = set;

  if (!_colors.empty()) {
    const int j = scene().random().Range(0, static_cast<int>(_colors.size()) - 1);
    ColorsSet* colors = _colors[static_cast<std::size_t>(j)];
    onChangeColors.Invoke(colors);
    set->SetColors(colors);
  }

  // The block count is read before GetFreePos can remove a block, so the health is always split
  // over the full layout.
  const float health = _healthSet->GetHealth(s, set->GetCount());
  set->InitAreas(health);
  // Subscribed before GetFreePos, which may itself remove a block and so finish the set.
  set->OnFinishAction.Add<&Sets::NextSet>(this);
  onSpawnSet.Invoke(set);

  // Read after the mirroring and after the onSpawnSet listeners, so a change of scale made by
  // either is already in the position.
  const glm::vec3 p = set->GetFreePos();
  _freePos = p;
  // GetFreePos reports a missing point as the zero vector, so a start point within about 0.00001
  // of the world origin is treated as missing too.
  if (glm::dot(p, p) < 1e-10f) {
    scene().log().Error("Need free position");
    return;
  }
  OnUpdateFreePosAction.Invoke(p);
}

void Sets::NextSet() {
  onEndSet.Invoke();
  SpawnSet();
}

// ---- BonusSetsController

const Prefab* BonusSetsController::GetNextSet(int stage) {
  if (_bonusSets.empty()) return nullptr;
  const int known = static_cast<int>(std::min(_isOpen.size(), _bonusSets.size()));
  // The draws run over the layouts open at this stage, in list order; with all open they
  // are the whole list.
  std::vector<int> open;
  // Unseen layouts take precedence, including one that unlocks after all the earlier ones were
  // shown. With unlock stages {0, 10, 30} and only the first shown, stage 20 has {0, 1} open and
  // must pick 1.
  std::vector<int> unseen;
  for (int i = 0; i < known; ++i) {
    if (!OpenAtStage(_bonusSetsOpenFrom, static_cast<std::size_t>(i), stage)) continue;
    open.push_back(i);
    if (!_isOpen[static_cast<std::size_t>(i)]) unseen.push_back(i);
  }
  if (open.empty() && known > 0) return nullptr;

  int pos = 0;
  if (!unseen.empty()) {
    const int r = scene().random().Range(0, static_cast<int>(unseen.size()) - 1);
    pos = unseen[static_cast<std::size_t>(r)];
    // Recorded at the draw, not when the set is finished, so a layout counts as shown even if the
    // player quits in the middle of it.
    _isOpen[static_cast<std::size_t>(pos)] = true;
    SaveState();
  } else if (!open.empty()) {
    const int r = scene().random().Range(0, static_cast<int>(open.size()) - 1);
    pos = open[static_cast<std::size_t>(r)];
  } else {
    pos = scene().random().Range(0, known - 1);
  }
  return &_bonusSets[static_cast<std::size_t>(pos)];
}

void BonusSetsController::LoadState() {
  _isOpen.assign(_bonusSets.size(), false);
  _extraRecord.clear();
  if (!_saveActivated) return;
  SaveStore& saves = scene().saves();
  if (!saves.Exists(_svName)) {
    saves.Save(_svName, _isOpen);
    return;
  }
  const std::vector<bool> saved = saves.LoadBoolArray(_svName);
  // Flags are matched by position, so reordering _bonusSets would hand them to other layouts. A
  // record of 7 for 5 layouts keeps 2 aside; a shorter one leaves the added layouts unseen.
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (i < _isOpen.size())
      _isOpen[i] = saved[i];
    else
      _extraRecord.push_back(saved[i]);
  }
}

void BonusSetsController::SaveState() {
  if (!_saveActivated) return;
  std::vector<bool> record = _isOpen;
  record.insert(record.end(), _extraRecord.begin(), _extraRecord.end());
  scene().saves().Save(_svName, record);
}

// ---- WidthByScreen

void WidthByScreen::Start() { Fit(); }

void WidthByScreen::Fit() {
  if (!_camera) return;
  const Screen& screen = scene().input().screen();
  // orthographicSize is half the visible height: size 5 on a 1080 x 1920 screen gives 10 x 0.5625
  // = 5.625 units of width.
  _width = 2 * _camera->orthographicSize * static_cast<float>(screen.width()) /
           static_cast<float>(screen.height());
  _height = 2 * _camera->orthographicSize * _partOfHeightScreen;
  fitted_ = true;
}

void WidthByScreen::UpdateWidth(Set* set) {
  if (!set) return;
  // The first set may be spawned by another component's first frame, before this one's.
  if (!fitted_) Fit();
  const glm::vec3 scale = set->transform().localScale();
  set->transform().SetLocalScale({_width, _height, scale.z});
}

}  // namespace brickfield
