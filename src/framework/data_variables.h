#pragma once

#include "platform/assets.h"
#include "platform/events.h"

namespace brickfield {

/// An amount that overflowed, held at the largest float of its sign: what the game writes
/// it must be able to read back, and an infinite amount is not a value of any saved key.
/// NaN and finite values pass unchanged.
float SaturatedAmount(float value);
/// a + b, held at the int's bounds instead of overflowing.
int SaturatedSum(int a, int b);

/// A shared float kept in the preference store under the asset's name. Every assignment
/// rounds to one decimal, stores, saves (when saving is on) and then notifies, so an
/// onChanged listener always finds the new value already in the store.
class FloatData : public Asset {
 public:
  /// Raised with the stored value after every assignment and after a successful load.
  Callback<float> onChanged;
  /// Raised at the end of LoadData (not of ForceLoadData) unless loading is off.
  Callback<> onLoad;
  /// Raised after each write to the preference store.
  Callback<> onSave;
  float _count = 0;
  /// Taken when loading is off or nothing is saved yet.
  float _startCount = 0;
  bool _saveActivated = false;
  bool _loadActivated = false;

  float Count() const { return _count; }
  /// Rounds to one decimal (ties to even; 1e16 and above as they are), saturates (see
  /// SaturatedAmount), stores, saves, notifies. An equal value saves and notifies all the same.
  void SetCount(float value);
  /// Writes the value if saving is on, then raises onSave.
  void SaveState();
  void ForceSaveState();
  /// The owner's start-up load: the saved value (not rounded) or the start value.
  void LoadData();
  /// LoadData ignoring the load switch; raises no onLoad.
  void ForceLoadData();
};

/// A shared int kept in the preference store under the asset's name; stored as given.
class IntData : public Asset {
 public:
  Callback<int> onChanged;
  /// Raised at the end of LoadData (unless loading is off) and of ForceLoadData.
  Callback<> onLoad;
  Callback<> onSave;
  int _count = 0;
  int _startCount = 0;
  bool _saveActivated = false;
  bool _loadActivated = false;

  int Count() const { return _count; }
  /// Stores, saves (when saving is on), notifies; an equal value does all the same.
  void SetCount(int value);
  void ForceSaveState();
  void LoadData();
  /// LoadData ignoring the load switch.
  void ForceLoadData();

 private:
  // Reached only through assignment.
  void SaveState();
};

/// A shared flag, always written to the preference store as the int 1 or 0.
class BoolData : public Asset {
 public:
  Callback<bool> onChanged;
  bool _value = false;
  /// Taken when nothing is saved yet.
  bool _startValue = false;

  bool Value() const { return _value; }
  /// Stores, writes the key (always), notifies.
  void SetValue(bool value);
  /// Any stored int other than 0 loads as true.
  void LoadData();
};

}  // namespace brickfield
