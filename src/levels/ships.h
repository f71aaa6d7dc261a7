#pragma once

#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/events.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace brickfield {

class BoolData;
class DataModule;
class GameObject;
class Image;
class IntData;
class RectTransform;
class ShipData;
class Text;
class UpgradeSlotUI;

using ShipDataEvent = Event<ShipData*>;
using UpgradeSlotUIEvent = Event<UpgradeSlotUI*>;

/// One ship of the hangar: its name, unlock price and flag, and the upgrade tracks that
/// the ship applies to itself, in the ship's fixed order.
class ShipData : public Asset {
 public:
  /// The picture, by sprite name.
  std::string _ico;
  std::string _name;
  int _priceUnlock = 0;
  /// Saves itself.
  BoolData* _unlocked = nullptr;
  std::vector<DataModule*> _dataModules;

  const std::string& Ico() const { return _ico; }
  const std::string& Name() const { return _name; }
  int PriceUnlock() const { return _priceUnlock; }
  /// False when no flag is configured.
  bool Unlocked() const;
  const std::vector<DataModule*>& DataModules() const { return _dataModules; }
  void Unlock();
};

/// The hangar's roster: the selected ship, unlocking it and upgrading its modules for money.
class Ships : public Component {
 public:
  /// Raised with the selected ship after every change and once when created.
  ShipDataEvent OnChangeShip;
  std::vector<ShipData*> _shipsData;
  /// The selected index, from 0.
  IntData* _curIndex = nullptr;
  IntData* _money = nullptr;

  bool PrevShip();
  bool NextShip();
  /// Goes ahead only when the money is strictly above the price.
  bool UnlockShip();
  /// Goes ahead when the module's CheckUpgrade accepts the money; pays its current price.
  bool UpgradeModule(DataModule* dataModule);
  /// Null only when the roster is empty.
  ShipData* GetCurShipData() const;

  void Awake() override;

 private:
  int Index() const;
};

/// One upgrade slot of the hangar page: the module's label, next price, icon and level pips.
class UpgradeSlotUI : public Component {
 public:
  UpgradeSlotUIEvent onUpgradeModule;
  /// Set in code by the page.
  brickfield::DataModule* DataModule = nullptr;
  Text* _nameText = nullptr;
  Text* _priceText = nullptr;
  Image* _icoImage = nullptr;
  /// Level pips, in order.
  std::vector<GameObject*> _points;
  /// Shown at level 10.
  GameObject* _tenPoints = nullptr;

  void SetData(brickfield::DataModule* dataModule);
  /// Raises onUpgradeModule with this slot; the slot's button calls it.
  void Upgrade();
  void UpdateState();

 private:
  void UpdatePoints(int count);
};

/// The hangar page: the selected ship under a lock cover while it is locked, and one
/// upgrade slot per module once it is unlocked.
class ShipsUI : public Component {
 public:
  Ships* _ships = nullptr;
  /// Its root carries an UpgradeSlotUI.
  Prefab _slotPref;
  RectTransform* _parent = nullptr;
  /// The lock cover.
  GameObject* _close = nullptr;
  Image* _icoImage = nullptr;
  Text* _nameText = nullptr;
  Text* _priceText = nullptr;
  ShipData* _prevShipData = nullptr;
  std::vector<Ref<UpgradeSlotUI>> _slots;

  void PrevShip();
  void NextShip();
  void UnlockShip();

  void Awake() override;
  void OnEnable() override;

 private:
  void UpgradeModule(UpgradeSlotUI* upgradeSlotUi);
  void UpdateState();
  void ClearSlots();
};

}  // namespace brickfield
