#include "game/enhancement.h"

#include <cmath>
#include <cstdio>

#include "platform/stores.h"

namespace brickfield {

void Enhancement::Init() {
  _nameCount = name() + "count";
  _nameLevel = name() + "level";
  // The asset's configured level and strength are replaced: only the save store counts.
  _count = saves().Exists(_nameCount) ? saves().LoadFloat(_nameCount) : 0.0f;
  _level = saves().Exists(_nameLevel) ? saves().LoadInt(_nameLevel) : 0;
  onLoad.Invoke();
  UpdatePrice();
}

bool Enhancement::CanUpgrade(float money) const { return _level < _maxLevel && money >= _price; }

void Enhancement::Upgrade() {
  _count = _count + _deltaCount;
  _level = _level + 1;
  UpdatePrice();
  saves().Save(_nameCount, _count);
  saves().Save(_nameLevel, _level);
  onSave.Invoke();
  onUpgrade.Invoke(*this);
  onUpdate.Invoke();
}

std::string Enhancement::GetCountText() const {
  // Printed from a double so that a strength beyond the range of int cannot overflow.
  double whole = std::trunc(static_cast<double>(_count));
  if (whole == 0) whole = 0;  // no "-0" for a small negative strength
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  return _pref + digits + _post;
}

void Enhancement::UpdatePrice() {
  _price = _priceBase + _deltaPrice * static_cast<float>(_level + 1);
}

}  // namespace brickfield
