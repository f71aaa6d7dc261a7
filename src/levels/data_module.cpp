/*
 * An upgrade track whose level indexes both a price table and a value table. CheckUpgrade answers
 * false for a level outside the prices, while the two getters throw. Upgrade and LoadData share
 * the key name(), so a renamed asset no longer finds its saved level.
 */
#include "levels/data_module.h"

#include <cstddef>
#include <stdexcept>
#include <string>

#include "platform/stores.h"

namespace brickfield {

namespace {

template <class T>
const T& EntryAt(const std::vector<T>& table, int level, const char* what) {
  if (level < 0 || static_cast<std::size_t>(level) >= table.size())
    throw std::out_of_range(std::string(what) + ": no entry for level " + std::to_string(level));
  return table[static_cast<std::size_t>(level)];
}

}  // namespace

void DataModule::Upgrade() {
  ++_level;
  // Raised after the increment, so a listener that reads Level() already gets the new value.
  onLevelChanged.Invoke(_level);
  saves().Save(name(), _level);
}

bool DataModule::CheckUpgrade(int money) const {
  // A level loaded from an old save may lie past the table; it simply cannot be upgraded.
  if (_level < 0 || static_cast<std::size_t>(_level) >= _prices.size()) return false;
  // With _maxLevel 10, level 7 passes (9 < 10) and level 8 does not, so upgrades guarded by this
  // check end at level 8.
  return _prices[static_cast<std::size_t>(_level)] <= money && _level + 2 < _maxLevel;
}

int DataModule::GetCurPrice() const { return EntryAt(_prices, _level, "DataModule prices"); }

float DataModule::GetCurValue() const {
  const float e = EntryAt(_values, _level, "DataModule values");
  const float b = _baseValue;
  // With base 50 and entry 10 the four modes give 60, 40, 55 and 45, in enum order.
  switch (_typeCalc) {
    case TypeCalc::AddCount:
      return e + b;
    case TypeCalc::SubtractCount:
      return b - e;
    case TypeCalc::AddPercent:
      return b * e / 100.0f + b;
    case TypeCalc::SubtractPercent:
      return b * e / -100.0f + b;
  }
  throw std::out_of_range("TypeCalc: unknown value " + std::to_string(static_cast<int>(_typeCalc)));
}

void DataModule::LoadData() {
  if (saves().Exists(name())) {
    _level = saves().LoadInt(name());
    onLevelChanged.Invoke(_level);
  } else {
    _level = 0;
  }
}

}  // namespace brickfield
