/*
 * Runs the ship hangar: a roster that holds the selection and spends money on unlocks and
 * upgrades, and a page that draws the selected ship with its upgrade slots. A slot passes its
 * click to the page as an event, the page asks the roster to pay, and it redraws only when the
 * roster answers true. The page does not subscribe to OnChangeShip, so a selection changed
 * elsewhere appears at its next redraw. Saved progress is loaded when the roster awakes, except
 * the money, which is only read and written here.
 */
#include "levels/ships.h"

#include <cstddef>
#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "levels/data_module.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

// ---- ShipData

bool ShipData::Unlocked() const { return _unlocked && _unlocked->Value(); }

void ShipData::Unlock() {
  if (_unlocked) _unlocked->SetValue(true);
}

// ---- Ships

void Ships::Awake() {
  CheckRequired(*this, "Ships", {{"_curIndex", _curIndex}, {"_money", _money}});
  for (const ShipData* ship : _shipsData) {
    if (ship && !ship->_unlocked) {
      const std::string field = "_shipsData " + ship->name() + "._unlocked";
      CheckRequired(*this, "Ships", {{field, ship->_unlocked}});
    }
  }
  if (_curIndex) {
    _curIndex->LoadData();
    // A saved index from a longer roster would point past the list.
    const int count = static_cast<int>(_shipsData.size());
    // With three ships a saved 5 becomes 2 and a saved -1 becomes 0. An empty roster is left
    // alone, since count - 1 would store -1.
    if (count > 0 && (_curIndex->Count() < 0 || _curIndex->Count() >= count))
      _curIndex->SetCount(_curIndex->Count() < 0 ? 0 : count - 1);
  }
  for (ShipData* ship : _shipsData)
    for (brickfield::DataModule* module : ship->DataModules()) module->LoadData();
  for (ShipData* ship : _shipsData)
    if (ship->_unlocked) ship->_unlocked->LoadData();
  // Raised after the loads, so listeners see the saved levels and flags; the argument is null for
  // an empty roster.
  OnChangeShip.Invoke(GetCurShipData());
}

int Ships::Index() const { return _curIndex ? _curIndex->Count() : 0; }

ShipData* Ships::GetCurShipData() const {
  const int i = Index();
  if (i < 0 || static_cast<std::size_t>(i) >= _shipsData.size()) return nullptr;
  return _shipsData[static_cast<std::size_t>(i)];
}

bool Ships::PrevShip() {
  if (!_curIndex || Index() <= 0) return false;
  _curIndex->SetCount(Index() - 1);
  OnChangeShip.Invoke(GetCurShipData());
  return true;
}

bool Ships::NextShip() {
  // The roster does not wrap: with three ships, index 2 gives 3 >= 3 and stays.
  if (!_curIndex || Index() + 1 >= static_cast<int>(_shipsData.size())) return false;
  _curIndex->SetCount(Index() + 1);
  OnChangeShip.Invoke(GetCurShipData());
  return true;
}

bool Ships::UnlockShip() {
  ShipData* ship = GetCurShipData();
  if (!ship || !_money) return false;
  const int price = ship->PriceUnlock();
  // A price of 100 is refused at 100 and accepted at 101, which leaves 1.
  if (_money->Count() <= price) return false;
  // Without its flag the ship cannot unlock: taking the money would buy nothing.
  if (!ship->_unlocked) {
    scene().log().Error(ship->name() + ": ShipData: _unlocked is not set; not unlocked");
    return false;
  }
  ship->Unlock();
  _money->SetCount(_money->Count() - price);
  return true;
}

bool Ships::UpgradeModule(brickfield::DataModule* dataModule) {
  if (!dataModule || !_money) return false;
  if (!dataModule->CheckUpgrade(_money->Count())) return false;
  // Paid before Upgrade(), because GetCurPrice() goes with the current level and could give the
  // next price afterwards.
  _money->SetCount(_money->Count() - dataModule->GetCurPrice());
  dataModule->Upgrade();
  return true;
}

// ---- UpgradeSlotUI

void UpgradeSlotUI::SetData(brickfield::DataModule* dataModule) {
  DataModule = dataModule;
  UpdateState();
}

void UpgradeSlotUI::Upgrade() { onUpgradeModule.Invoke(this); }

void UpgradeSlotUI::UpdateState() {
  if (!DataModule) return;
  if (_nameText) _nameText->text = DataModule->Label();
  if (_priceText) {
    // A module at the top of its table (level 10 from a save) has no next price; showing
    // none beats failing the whole page.
    const int level = DataModule->Level();
    // With ten prices, level 9 still shows the last one and level 10 shows an empty text.
    const bool priced = level >= 0 && static_cast<std::size_t>(level) < DataModule->Prices().size();
    _priceText->text = priced ? std::to_string(DataModule->GetCurPrice()) + "$" : "";
  }
  if (_icoImage) _icoImage->sprite = DataModule->Ico();
  UpdatePoints(DataModule->Level());
}

// Only switches pips on, so a slot has to start with them off; the page makes new slots on each
// redraw. A count of 3 lights indexes 0 to 2, and 10 lights the single ten mark instead of the
// pips.
void UpgradeSlotUI::UpdatePoints(int count) {
  if (count == 10) {
    if (_tenPoints) _tenPoints->SetActive(true);
    return;
  }
  for (int i = 0; i < count && static_cast<std::size_t>(i) < _points.size(); ++i)
    if (GameObject* pip = _points[static_cast<std::size_t>(i)]) pip->SetActive(true);
}

// ---- ShipsUI

void ShipsUI::Awake() {
  CheckRequired(*this, "ShipsUI",
                {{"_ships", _ships},
                 {"_slotPref", _slotPref},
                 {"_parent", _parent},
                 {"_close", _close},
                 {"_icoImage", _icoImage},
                 {"_nameText", _nameText},
                 {"_priceText", _priceText}});
}

void ShipsUI::OnEnable() { UpdateState(); }

void ShipsUI::PrevShip() {
  if (_ships && _ships->PrevShip()) UpdateState();
}

void ShipsUI::NextShip() {
  if (_ships && _ships->NextShip()) UpdateState();
}

void ShipsUI::UnlockShip() {
  if (_ships && _ships->UnlockShip()) UpdateState();
}

void ShipsUI::UpgradeModule(UpgradeSlotUI* upgradeSlotUi) {
  if (!_ships || !upgradeSlotUi) return;
  if (!_ships->UpgradeModule(upgradeSlotUi->DataModule)) return;
  UpdateState();
  upgradeSlotUi->UpdateState();
}

// Old slots go first, so they are cleared even when there is no ship to draw. A locked ship
// returns with the cover on and no slots, which keeps its modules from being upgraded from the
// page.
void ShipsUI::UpdateState() {
  if (!_ships) return;
  ShipData* d = _ships->GetCurShipData();
  ClearSlots();
  _prevShipData = d;
  if (!d) return;
  if (_nameText) _nameText->text = d->Name();
  if (_priceText) _priceText->text = std::to_string(d->PriceUnlock()) + "$";
  if (_icoImage) _icoImage->sprite = d->Ico();
  if (_close) _close->SetActive(true);
  if (!d->Unlocked()) return;
  if (_close) _close->SetActive(false);
  if (!_slotPref) return;
  Transform* parent = _parent ? &_parent->transform() : nullptr;
  for (brickfield::DataModule* module : d->DataModules()) {
    GameObject& made = scene().Instantiate(_slotPref, parent);
    auto* slot = made.GetComponent<UpgradeSlotUI>();
    if (!slot) {
      scene().Destroy(made);
      continue;
    }
    // The module has to be set first: the slot's UpdateState() does nothing without it.
    slot->DataModule = module;
    slot->UpdateState();
    _slots.emplace_back(slot);
    slot->onUpgradeModule.Add<&ShipsUI::UpgradeModule>(this);
  }
}

void ShipsUI::ClearSlots() {
  for (const Ref<UpgradeSlotUI>& slot : _slots)
    if (UpgradeSlotUI* s = slot.get()) scene().Destroy(s->gameObject());
  _slots.clear();
}

}  // namespace brickfield
