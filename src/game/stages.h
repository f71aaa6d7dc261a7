#pragma once

#include <glm/glm.hpp>

#include "framework/value_assets.h"
#include "platform/color.h"
#include "platform/object.h"

namespace brickfield {

class BoolData;
class ColorsSet;
class FloatWithEvent;
class Image;
class IntData;
class Set;
class Text;

/// Counts the blocks of the live set as they leave and, at the last one, logs the stage
/// milestones and advances the stage counter, before the set finishes and the next one
/// spawns, so the next set already reads the new count.
class Stages : public Component {
 public:
  /// The fraction of the live set's blocks removed, 0 to 1.
  FloatEvent onChangeState;
  /// The stage count after a change.
  IntEvent onChangeStage;
  /// The stage counter: 0 for the first stage; shared with the spawner.
  IntData* _stage = nullptr;
  float _destroyedCount = 0;
  /// Blocks of the live set when it started.
  float _allCount = 0;
  /// Milestone flags: the event of the 1st, 5th, ... 100th completed stage was logged.
  BoolData* _level1 = nullptr;
  BoolData* _level5 = nullptr;
  BoolData* _level10 = nullptr;
  BoolData* _level20 = nullptr;
  BoolData* _level50 = nullptr;
  BoolData* _level100 = nullptr;

  /// Starts counting the blocks of a new set; a listener of the spawner's onSpawnSet.
  void StartStage(Set* set);

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;

 private:
  void UpdateCount();
  void EndStage();
};

/// The stage bar: a filled image that glides towards the fraction removed, optionally
/// coloured by it, and a label with "#" and the stage number.
class StageUI : public Component {
 public:
  float _speedChange = 10;
  /// The bar; the image on the same object when left empty.
  Image* _indicator = nullptr;
  /// The bar's colour follows its target.
  bool _changeColor = false;
  /// Colour at target 1.
  Color _beginColor;
  /// Colour at target 0.
  Color _endColor;
  bool _startEmpty = false;
  IntData* _stage = nullptr;
  /// The fraction removed, written by the live set.
  FloatWithEvent* _percent = nullptr;
  Text* _stageT = nullptr;
  /// The colour set last given.
  ColorsSet* _colorsSet = nullptr;
  /// The fill the bar glides towards, 0 to 1.
  float _targetScale = 0;
  float _differenceR = 0;
  float _differenceG = 0;
  float _differenceB = 0;
  /// Not read.
  glm::vec3 _scale{0.0f};

  /// Sets the target; exactly 0 or 1 also sets the fill at once.
  void SetPercent(float percent);
  /// Takes the bar colours from the first and last colour of the set.
  void SetColors(ColorsSet* colorsSet);
  /// Target 1 when `state`, else 0.
  void SetState(bool state);
  void SetFull();
  void SetEmpty();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Init();
  void ChangeBar();
  void ChangeColor();
  void UpdateStageView(int stage);
  void UpdateStagePercent(float percent);
  void ComputeDifferences();
};

}  // namespace brickfield
