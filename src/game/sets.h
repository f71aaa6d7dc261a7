#pragma once

#include <glm/glm.hpp>
#include <limits>
#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/events.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace brickfield {

class Area;
class Arrows;
class BonusSetsController;
class Camera;
class ColorsSet;
class FloatWithEvent;
class HealthSet;
class IntData;
class Set;

using SetEvent = Event<Set*>;
using ColorsEvent = Event<ColorsSet*>;

/// A kind of set: the multiplier of its blocks' health.
class SetType : public Asset {
 public:
  int _healthFactor = 1;

  int HealthFactor() const { return _healthFactor; }
};

/// The root of one layout of blocks. It owns its blocks, counts them down as they leave,
/// keeps the shared fraction removed current and finishes once, when the last one leaves.
class Set : public Component {
 public:
  /// Called each time a block leaves the set.
  Callback<> OnDestroyArea;
  /// Called once, when the set finishes.
  Callback<> OnFinishAction;
  SetType* _setType = nullptr;
  /// The layout's family (0 without families); read by the family watch and the reports.
  int _family = 0;
  /// The fraction of the blocks removed, 0 to 1.
  FloatWithEvent* _stagePercent = nullptr;
  /// The blocks still in play; a block is taken out when it leaves.
  std::vector<Ref<Area>> _areas;
  /// Candidate positions for balls inside the layout.
  std::vector<Transform*> _startPoints;
  int _curCount = 0;
  int _startCount = 0;
  /// The colour set chosen by the spawner; only stored.
  ColorsSet* _colorsSet = nullptr;
  bool isFinish = false;

  /// Gives every block (commonHeath / count) x the type's factor and mirrors the layout.
  void InitAreas(float commonHeath);
  void SetColors(ColorsSet* colorsSet) { _colorsSet = colorsSet; }
  /// Picks a start point; a block lying on it is removed (and counted) on the spot.
  glm::vec3 GetFreePos();
  /// The first block still in play, or null.
  Transform* GetAreaPos() const;
  int GetCount() const { return static_cast<int>(_areas.size()); }

 private:
  void DeleteArea(Area* area);
  void FinishSet();
};

/// The set spawner: keeps exactly one live set on the play field while it is on, and
/// spawns the next one in the call chain that removes the last block of the current one.
class Sets : public Component {
 public:
  SetEvent onSpawnSet;
  ColorsEvent onChangeColors;
  /// Raised when a set finishes, before the next one is spawned.
  Event<> onEndSet;
  /// Called with every new set's free position.
  Callback<glm::vec3> OnUpdateFreePosAction;
  bool _activated = false;
  HealthSet* _healthSet = nullptr;
  /// The normal layouts.
  std::vector<Prefab> _sets;
  /// The stage count from which each of _sets is played; empty (or short): from 0. The draw
  /// of a normal layout is over those open at the stage.
  std::vector<int> _setsOpenFrom;
  std::vector<ColorsSet*> _colors;
  /// The stage counter: 0 for the first stage.
  IntData* _stage = nullptr;
  /// Not read here.
  Arrows* _arrows = nullptr;
  BonusSetsController* _bonusSetsC = nullptr;
  /// The set on the play field.
  Ref<Set> _curSet;
  glm::vec3 _freePos{0.0f};

  void StartSpawn();
  /// Turns spawning off and removes the live set.
  void StopSpawn();
  /// Spawns the set of the current stage count; does nothing while spawning is off.
  void SpawnSet();
  glm::vec3 GetFreePos() const { return _freePos; }

 private:
  void NextSet();
};

/// The bonus layouts of every tenth stage and the record of those already shown.
class BonusSetsController : public Component {
 public:
  std::vector<Prefab> _bonusSets;
  /// The stage count from which each bonus layout is played; empty (or short): from 0.
  std::vector<int> _bonusSetsOpenFrom;
  /// One per bonus layout: true once it has been spawned.
  std::vector<bool> _isOpen;
  bool _saveActivated = false;
  std::string _svName = "BonusSetsList";

  /// Picks a bonus layout among those open at `stage`, unseen ones first, and records it as
  /// shown. Null when none is configured or open.
  const Prefab* GetNextSet(int stage = std::numeric_limits<int>::max());

 protected:
  void Awake() override { LoadState(); }

 private:
  void LoadState();
  void SaveState();

  // Entries of a saved record beyond the configured layouts: not played, but written back
  // so that a record from a build with more layouts survives.
  std::vector<bool> _extraRecord;
};

/// True when entry `i` of a list whose unlock stages are `openFrom` is played at `stage`.
inline bool OpenAtStage(const std::vector<int>& openFrom, std::size_t i, int stage) {
  return i >= openFrom.size() || openFrom[i] <= stage;
}

/// Configured spawn positions; nothing reads them.
/// The shipped content does not place it.
class SpawnPoints : public Component {
 public:
  std::vector<Transform*> _startPoints;
};

/// Fits a set to the visible width of the play field.
/// The shipped content does not place it.
class WidthByScreen : public Component {
 public:
  Camera* _camera = nullptr;
  /// The share of the visible height that a set fills.
  float _partOfHeightScreen = 1;
  /// The visible width in world units, from the first frame.
  float _width = 0;
  /// The visible height in world units times _partOfHeightScreen.
  float _height = 0;

  /// Sets the set's local scale to (_width, _height, its z); replaces the mirroring.
  void UpdateWidth(Set* set);

 protected:
  void Start() override;

 private:
  void Fit();

  bool fitted_ = false;
};

/// Kept for configuration; it does nothing.
/// The shipped content does not place it.
class SizeScaleByScreen : public Component {
 public:
  Camera* _camera = nullptr;

  void UpdateWidth() {}
};

}  // namespace brickfield
