#pragma once

#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/scene.h"

namespace brickfield {

class Arrows;
class IntData;
class Text;

/// One kind of bonus: idle, then dropped (its pickup on screen), then running (activated,
/// counting down), then idle again. The running state and the remaining time are kept in
/// the preference store under the object's name followed by "rest" and "state"; a dropped
/// pickup is forgotten on restart.
class BonusBase : public Component {
 public:
  /// Length of the effect: seconds for the bonus ball, minutes for the crystal and double
  /// bonuses.
  float _duration = 0;
  /// Not read by the drop logic.
  bool _stackable = false;
  /// Remaining time of the running effect, in the unit of `_duration`.
  float _restTime = 0;
  /// The effect is running; the kind cannot drop meanwhile.
  bool _activated = false;
  /// The pickup waits on screen; the kind cannot drop again meanwhile.
  bool _dropped = false;
  /// Game time in seconds of the last countdown tick.
  float _lastTime = 0;

  /// Loads the saved state and starts the countdown clock.
  virtual void Init() = 0;
  /// Shows the pickup.
  virtual void Drop() = 0;
  /// Applies the bonus; the pickup's tap calls it.
  virtual void Apply() = 0;
  /// Ends the running effect.
  virtual void Stop() = 0;
  /// Reads each of the two keys only if it exists.
  virtual void LoadData();
  virtual void SaveState();

  bool Activated() const { return _activated; }
  bool Stackable() const { return _stackable; }
  bool Dropped() const { return _dropped; }

  std::string RestKey() const { return gameObject().name() + "rest"; }
  std::string StateKey() const { return gameObject().name() + "state"; }

 protected:
  /// LoadData, then the countdown clock starts now.
  void InitBase();
  /// While running: true (with one unit counted off and saved) once more than `interval`
  /// seconds of game time have passed since the last tick.
  bool Tick(float interval);
  /// `_restTime` in the general format of the device's culture, then `unit`.
  std::string RestText(const char* unit) const;
};

/// Extra minutes for the next offline reward. It never runs: applied, it can drop again.
class AfkEarnBonus : public BonusBase {
 public:
  /// The pickup.
  Ref<GameObject> _bonusGO;
  /// Extra offline reward minutes.
  IntData* _idleGainsBonusDuraction = nullptr;
  /// Minutes added per pickup.
  int _addCount = 30;

  void Init() override;
  void Drop() override;
  void Apply() override;
  void Stop() override;
};

/// A bonus ball of heavy damage for some seconds.
class BallBonus : public BonusBase {
 public:
  /// The running-bonus panel.
  GameObject* _UIGO = nullptr;
  Text* _restTimeText = nullptr;
  /// The pickup.
  Ref<GameObject> _bonusGO;
  /// The bonus ball's template.
  Prefab _ballPref;
  /// The bonus ball deals this times the damage of a ball of the highest tier bought.
  float _factorDamage = 2.5f;
  Arrows* _arrows = nullptr;
  /// The bonus ball made by Apply; gone after Stop.
  Ref<GameObject> _ball;

  void Init() override;
  void Drop() override;
  /// Makes the bonus ball where a ball of the field is, with its damage fixed now.
  void Apply() override;
  void Stop() override;

 protected:
  void Update() override;
};

/// A pile of crystals; after it is applied the kind pauses for `_duration` minutes.
class CrystallBonus : public BonusBase {
 public:
  /// The pickup.
  Ref<GameObject> _bonusGO;
  /// The label on the pickup.
  Text* _countText = nullptr;
  IntData* _crystalls = nullptr;
  /// Crystals added per drop.
  int _addCount = 4;
  /// Crystals waiting on the pickup.
  int _count = 0;

  void Init() override;
  void Drop() override;
  void Apply() override;
  void Stop() override;

 protected:
  void Update() override;
};

/// Double damage and earnings for `_duration` minutes. A restart restores a running bonus
/// at the cost of one minute.
class DoubleEarnAndDamageBonus : public BonusBase {
 public:
  /// The running-bonus panel.
  GameObject* _UIGO = nullptr;
  Text* _restTimeText = nullptr;
  /// The pickup.
  Ref<GameObject> _bonusGO;
  /// The damage multiplier of the tiers: 2 while running, 1 otherwise.
  IntData* _x2DamageFactor = nullptr;
  /// Takes the same values as the damage multiplier.
  IntData* _x2EarnFactor = nullptr;
  Arrows* _arrows = nullptr;
  /// Seconds per minute of countdown.
  float _durationMinute = 60;

  void Init() override;
  void Drop() override;
  void Apply() override;
  void Stop() override;

 protected:
  void Update() override;

 private:
  void SetFactors(int factor);
};

/// The bonus dropper: once the run has started it checks every `_reload` seconds whether a
/// bonus drops. The chance rises with each failed check until a drop is certain; a drop
/// shows the pickup of one kind that is neither dropped nor running.
class Bonuses : public Component {
 public:
  /// Base chance, in percent points.
  float _commonChance = 15;
  /// Percent points added per failed check.
  int _correctChance = 10;
  /// Seconds between checks.
  float _reload = 6;
  /// The last corrected roll (diagnostics only).
  int _curChance = 0;
  /// Consecutive failed checks.
  int _countFail = 0;
  /// Every kind, filled by Init.
  std::vector<BonusBase*> _bonuses;
  /// The kinds that may drop now (scratch).
  std::vector<BonusBase*> _freeBonuses;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void Init();
  void CheckBonus();
  void DropBonus();
};

}  // namespace brickfield
