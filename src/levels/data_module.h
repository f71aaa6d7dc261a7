#pragma once

#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/events.h"

namespace brickfield {

/// How a level's entry of a DataModule modifies its base value.
enum class TypeCalc : int { AddCount = 0, SubtractCount = 1, AddPercent = 2, SubtractPercent = 3 };

/// An upgrade track: its level picks a price and a value, and is kept in the save store
/// under the asset's name. The owner loads it; the module never loads itself.
class DataModule : public Asset {
 public:
  /// Raised with the new level by Upgrade and by a LoadData that found a saved level.
  Callback<int> onLevelChanged;
  /// The interface icon, by sprite name.
  std::string _ico;
  std::string _label;
  int _maxLevel = 10;
  /// Counted from 0.
  int _level = 0;
  float _baseValue = 0;
  TypeCalc _typeCalc = TypeCalc::AddCount;
  /// Price of the next upgrade, by level.
  std::vector<int> _prices{100, 200, 500, 1000, 3000, 7000, 20000, 50000, 100000, 500000};
  /// Modifier of the base value, by level.
  std::vector<float> _values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

  int Level() const { return _level; }
  const std::string& Ico() const { return _ico; }
  const std::string& Label() const { return _label; }
  const std::vector<int>& Prices() const { return _prices; }
  const std::vector<float>& Values() const { return _values; }

  /// Raises the level by one, notifies, then saves. Checks nothing: the caller asks
  /// CheckUpgrade and pays GetCurPrice first.
  void Upgrade();
  /// True when the price of the current level is at most `money` and two more levels fit
  /// below the maximum. False for a level that has no price.
  bool CheckUpgrade(int money) const;
  /// @throws std::out_of_range when the level has no price.
  int GetCurPrice() const;
  /// The base value modified by the current level's entry as the TypeCalc says.
  /// @throws std::out_of_range for an unknown TypeCalc or a level without an entry.
  float GetCurValue() const;
  /// Takes the saved level and notifies; with nothing saved, level 0 and no event.
  void LoadData();
};

}  // namespace brickfield
