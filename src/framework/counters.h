#pragma once

#include <string>

#include "framework/value_assets.h"
#include "platform/object.h"

namespace brickfield {

/// Counts up to a maximum and reports each addition, the count and reaching the maximum.
/// Restarts from 0 each time it is enabled.
/// The shipped content does not place it.
class Counter : public Component {
 public:
  Event<> onAdd;
  /// Raised with the count when enabled and after every counted addition.
  IntEvent onUpdate;
  /// Raised once, when the count reaches the maximum.
  Event<> onFull;
  /// For the designers only.
  std::string _descr;
  int _maxCount = 5;
  int _curCount = 0;
  bool _full = false;

  /// Adds `count` unless full; the count stops at the maximum.
  void AddCount(int count);

  void OnEnable() override;
};

/// Adds its configured amount to the scene's Counter (if there is one).
/// The shipped content does not place it.
class AddToCounter : public Component {
 public:
  int _count = 0;

  void AddCount();
};

/// A value from 0 to 100 moved in steps; reports only changes of its whole-number part.
/// The shipped content does not place it.
class Percent : public Component {
 public:
  /// Raised with the new whole-number part (truncated) when it changes, and with 0 when
  /// enabled.
  FloatEvent onChange;
  float _curValue = 0;
  /// The step.
  float _speedChange = 0;

  /// One step up, at most to 100.
  void Add();
  /// One step down, at least to 0.
  void Subtract();

  void OnEnable() override;

 private:
  void Change(float next);
};

/// Raises onLow, then onVeryLow, the first time a reported fraction falls below each level;
/// once both have fired it deactivates itself until Activate.
/// The shipped content does not place it.
class TriggerOnPercent : public Component {
 public:
  Event<> onLow;
  Event<> onVeryLow;
  bool _active = false;
  float _lowLevel = 0.6f;
  float _veryLowLevel = 0.3f;
  bool _low = false;
  bool _veryLow = false;

  void SetPercent(float percent);
  /// Re-arms both levels.
  void Activate();
  void Deactivate();
};

/// A value stepped from a start toward a target, one step every `_reloadChange` seconds on
/// the game clock. The last step may pass the target by less than a step; the value then
/// stays while steps go on being scheduled until deactivated.
/// The shipped content does not place it.
class IncreaseFloat : public Component {
 public:
  /// Raised with the value after each step that moved it, and with 0 when deactivated.
  FloatEvent onUpdate;
  bool _active = false;
  float _startValue = 0;
  float _targetValue = 0;
  float _curValue = 0;
  /// The step.
  float _speedChangeValue = 0;
  /// Seconds between steps.
  float _reloadChange = 0;

  float CurValue() const { return _curValue; }
  /// Restarts from the start value and runs one step at once.
  void Activate();
  /// Resets the value to 0; the pending step then ends the chain.
  void Deactivate();

  void OnEnable() override;
  void OnDisable() override;

 private:
  void ChangeControl();
};

}  // namespace brickfield
