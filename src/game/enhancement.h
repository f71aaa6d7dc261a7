#pragma once

#include <string>

#include "platform/assets.h"
#include "platform/events.h"

namespace brickfield {

/// A permanent enhancement bought with crystals. Its level and strength live in the save
/// store under the asset's name followed by "level" and "count".
class Enhancement : public Asset {
 public:
  /// Raised with this enhancement after each upgrade, before onUpdate.
  Callback<Enhancement&> onUpgrade;
  Callback<> onUpdate;
  /// Raised at the end of each load, before the price is recomputed.
  Callback<> onLoad;
  /// Raised after each save, before onUpgrade.
  Callback<> onSave;
  std::string _name;
  std::string _desc;
  int _level = 0;
  int _maxLevel = 0;
  /// The strength, a percentage.
  float _count = 0;
  float _priceBase = 0;
  float _deltaCount = 0;
  float _deltaPrice = 0;
  /// Shown before the strength.
  std::string _pref;
  /// Shown after the strength.
  std::string _post;
  std::string _nameCount;
  std::string _nameLevel;
  /// Price of the next level in crystals; computed, never saved.
  float _price = 0;

  int Level() const { return _level; }
  float Count() const { return _count; }
  float MaxLevel() const { return static_cast<float>(_maxLevel); }
  float Price() const { return _price; }
  /// The display name (the asset's own name() is its save identity).
  const std::string& Name() const { return _name; }
  const std::string& Desc() const { return _desc; }

  /// Builds the save identifiers, loads level and strength (0 when not saved), raises
  /// onLoad, then computes the price.
  void Init();
  /// Below the maximum and `money` at least the price.
  bool CanUpgrade(float money) const;
  bool CheckMax() const { return _level == _maxLevel; }
  /// One level more, saved at once. Checks neither the maximum nor the crystals.
  void Upgrade();
  /// The prefix, the whole part of the strength, the postfix: "+15%".
  std::string GetCountText() const;

 private:
  void UpdatePrice();
};

}  // namespace brickfield
