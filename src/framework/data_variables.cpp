/*
 * Holds shared values in memory and mirrors them to the preference store, with the asset's name as
 * the key. An assignment updates the field, writes the store where saving applies, and notifies
 * last. A load sets the field directly, so it never writes back, and it raises onChanged only when
 * a saved key was found.
 */
#include "framework/data_variables.h"

#include <cmath>
#include <limits>

#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/stores.h"

namespace brickfield {

float SaturatedAmount(float value) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  if (std::isinf(value)) return value > 0 ? kLargest : -kLargest;
  return value;
}

int SaturatedSum(int a, int b) {
  // Added in the wider type, so the sum is exact before it is compared with the int's bounds.
  const long long sum = static_cast<long long>(a) + b;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

void FloatData::SetCount(float value) {
  // Saturation comes after rounding, so an infinity is caught whether it was passed in or came out
  // of Round1.
  _count = SaturatedAmount(Round1(value));
  SaveState();
  onChanged.Invoke(_count);
}

void FloatData::SaveState() {
  if (!_saveActivated) return;
  ForceSaveState();
}

void FloatData::ForceSaveState() {
  prefs().SetFloat(name(), _count);
  onSave.Invoke();
}

void FloatData::LoadData() {
  if (!_loadActivated) {
    // With loading off, the start value is taken without raising any event.
    _count = _startCount;
    return;
  }
  ForceLoadData();
  onLoad.Invoke();
}

void FloatData::ForceLoadData() {
  if (prefs().HasKey(name())) {
    _count = prefs().GetFloat(name());
    onChanged.Invoke(_count);
    log().Info(name() + " loaded");
  } else {
    _count = _startCount;
  }
}

void IntData::SetCount(int value) {
  _count = value;
  SaveState();
  onChanged.Invoke(_count);
}

void IntData::SaveState() {
  if (!_saveActivated) return;
  ForceSaveState();
}

void IntData::ForceSaveState() {
  prefs().SetInt(name(), _count);
  onSave.Invoke();
}

void IntData::LoadData() {
  if (!_loadActivated) {
    _count = _startCount;
    return;
  }
  ForceLoadData();
}

void IntData::ForceLoadData() {
  if (prefs().HasKey(name())) {
    _count = prefs().GetInt(name());
    onChanged.Invoke(_count);
    log().Info(name() + " loaded");
  } else {
    _count = _startCount;
  }
  // Raised here and not in LoadData, which ends by calling this method, so either entry point
  // raises it once.
  onLoad.Invoke();
}

void BoolData::SetValue(bool value) {
  _value = value;
  prefs().SetInt(name(), value ? 1 : 0);
  onChanged.Invoke(_value);
}

void BoolData::LoadData() {
  if (prefs().HasKey(name())) {
    _value = prefs().GetInt(name()) != 0;
    onChanged.Invoke(_value);
    log().Info(name() + " loaded");
  } else {
    _value = _startValue;
  }
}

}  // namespace brickfield
