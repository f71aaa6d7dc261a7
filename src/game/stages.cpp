/*
 * Turns blocks leaving the live set into stage progress and draws that progress as a bar with a
 * numbered label. A new set is handed to StartStage, which hooks its removal callback; each
 * removal raises the new fraction, and the last one logs milestones and advances the counter. The
 * bar does not listen to that count directly: it follows the shared counter and percent assets
 * while enabled, and its per-frame update moves the fill towards the latest target.
 */
#include "game/stages.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "game/analytics_controller.h"
#include "game/play_field.h"
#include "game/sets.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

// ---- Stages

void Stages::Awake() {
  CheckRequired(*this, "Stages",
                {{"_stage", _stage},
                 {"_level1", _level1},
                 {"_level5", _level5},
                 {"_level10", _level10},
                 {"_level20", _level20},
                 {"_level50", _level50},
                 {"_level100", _level100}});
}

// Reloads the counter and the flags before Start announces the count. The counter is used without
// a null test here, so it has to be assigned.
void Stages::OnEnable() {
  _stage->LoadData();
  for (BoolData* flag : {_level1, _level5, _level10, _level20, _level50, _level100})
    if (flag) flag->LoadData();
}

void Stages::Start() {
  onChangeStage.Invoke(_stage->Count());
  onChangeState.Invoke(0);
}

void Stages::StartStage(Set* set) {
  set->OnDestroyArea.Add<&Stages::UpdateCount>(this);
  // Kept as float so that the division in UpdateCount gives a fraction: with 4 blocks the first
  // removal reports 0.25.
  _allCount = static_cast<float>(set->GetCount());
  _destroyedCount = 0;
  onChangeState.Invoke(0);
}

void Stages::UpdateCount() {
  _destroyedCount = _destroyedCount + 1;
  onChangeState.Invoke(_destroyedCount / _allCount);
  // Both are whole numbers counted up in float, so the exact comparison holds for any realistic
  // number of blocks.
  if (_destroyedCount == _allCount) EndStage();
}

void Stages::EndStage() {
  const int s = _stage->Count();
  // Matched to kStageMilestones by index, so both lists need the same order.
  const std::array<BoolData*, analytics_events::kStageMilestones.size()> flags{
      _level1, _level5, _level10, _level20, _level50, _level100};
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const auto& milestone = analytics_events::kStageMilestones[i];
    if (milestone.stage == s && flags[i]) LogEventOnce(scene(), *flags[i], milestone.event);
  }
  // Milestones are compared with the old count s, and the counter is stored before the event, so
  // listeners that read it see the new stage.
  _stage->SetCount(s + 1);
  onChangeStage.Invoke(s + 1);
}

// ---- StageUI

void StageUI::Awake() {
  CheckRequired(*this, "StageUI",
                {{"_stage", _stage}, {"_percent", _percent}, {"_stageT", _stageT}});
  // Init may look up the indicator on this object, so it has to precede SetEmpty, which does
  // nothing without one.
  Init();
  if (_startEmpty) SetEmpty();
}

void StageUI::OnEnable() {
  if (_stage) {
    _stage->onChanged.Add<&StageUI::UpdateStageView>(this);
    // The counter may have been loaded before this bar listened: show it as it stands.
    UpdateStageView(_stage->Count());
  }
  // The fraction, unlike the counter, is not read on enabling; the target stays as it was until
  // the next change.
  if (_percent) _percent->onChanged.Add<&StageUI::UpdateStagePercent>(this);
}

void StageUI::OnDisable() {
  if (_stage) _stage->onChanged.Remove<&StageUI::UpdateStageView>(this);
  if (_percent) _percent->onChanged.Remove<&StageUI::UpdateStagePercent>(this);
}

void StageUI::Update() {
  ChangeBar();
  if (_changeColor) ChangeColor();
}

void StageUI::Init() {
  if (!_indicator) _indicator = GetComponent<Image>();
  if (_changeColor) {
    if (_indicator) _indicator->color = _beginColor;
    ComputeDifferences();
  }
}

void StageUI::ChangeBar() {
  if (!_indicator) return;
  // Moves a share of the remaining gap per frame. At speed 10 and 0.02 s the share is 0.2, so a
  // fill of 0 heading for 0.5 goes to 0.1, then 0.18. The clamp keeps a long frame from
  // overshooting.
  const float t = std::clamp(scene().time().deltaTime() * _speedChange, 0.0f, 1.0f);
  const float fill = _indicator->fillAmount();
  _indicator->SetFillAmount(fill + (_targetScale - fill) * t);
}

// Blends by the target and not by the gliding fill, so the colour changes at once while the bar is
// still moving.
void StageUI::ChangeColor() {
  if (!_indicator) return;
  // Alpha is written as fully opaque: the platform's colours run from 0 to 1.
  _indicator->color =
      Color{_endColor.r + _differenceR * _targetScale, _endColor.g + _differenceG * _targetScale,
            _endColor.b + _differenceB * _targetScale, 1.0f};
}

void StageUI::UpdateStageView(int stage) {
  if (!_stageT) return;
  // Formatted in one go: g++ 12 warns falsely (-Wrestrict) on "#" + std::to_string.
  char label[16];
  // Sixteen characters hold "#", the longest 32-bit int with its sign (11) and the terminator.
  std::snprintf(label, sizeof label, "#%d", stage);
  _stageT->text = label;
}

void StageUI::UpdateStagePercent(float percent) { _targetScale = percent; }

void StageUI::SetPercent(float percent) {
  _targetScale = percent;
  if (percent == 0.0f) SetEmpty();
  if (percent == 1.0f) SetFull();
}

void StageUI::SetColors(ColorsSet* colorsSet) {
  _colorsSet = colorsSet;
  // An empty colour set leaves the bar's colours as they were.
  if (!colorsSet || colorsSet->Colors().empty()) return;
  _beginColor = colorsSet->Colors().front();
  _endColor = colorsSet->Colors().back();
  ComputeDifferences();
}

// Unlike SetPercent this leaves the fill alone, so the bar glides to the new end.
void StageUI::SetState(bool state) { _targetScale = state ? 1.0f : 0.0f; }

void StageUI::SetFull() {
  if (_indicator) _indicator->SetFillAmount(1);
}

void StageUI::SetEmpty() {
  if (_indicator) _indicator->SetFillAmount(0);
}

// Has to run again whenever either end colour changes, since ChangeColor reads the stored
// differences. Equal ends give 0 and a constant colour.
void StageUI::ComputeDifferences() {
  _differenceR = _beginColor.r - _endColor.r;
  _differenceG = _beginColor.g - _endColor.g;
  _differenceB = _beginColor.b - _endColor.b;
}

}  // namespace brickfield
