#include "framework/value_assets.h"

namespace brickfield {

void FloatWithEvent::SetCount(float value) {
  _count = value;
  onChanged.Invoke(_count);
}

void IntWithEvent::SetCount(int value) {
  _count = value;
  onChanged.Invoke(_count);
}

void BoolWithEvent::SetValue(bool value) {
  _value = value;
  onChanged.Invoke(_value);
}

void IntLimitSO::Add() { Clamp(static_cast<long long>(val) + 1); }

void IntLimitSO::Substact() { Clamp(static_cast<long long>(val) - 1); }

void IntLimitSO::ChangeVal(int _count) { Clamp(static_cast<long long>(val) + _count); }

void IntLimitSO::SetVal(int _val) { Clamp(_val); }

void IntLimitSO::SetMaxVal(int _val) { MaxVal = _val; }

// Sums are taken in 64 bits so that a change past the int range clamps instead of wrapping.
void IntLimitSO::Clamp(long long v) {
  if (v < 0)
    val = 0;
  else if (MaxVal < v)
    val = MaxVal;
  else
    val = static_cast<int>(v);
}

}  // namespace brickfield
