/*
 * Connects the enhancements to the crystals that pay for them, the balls they affect and the rows
 * that show them. Awake loads the enhancements first, then the panel pairs them with its rows by
 * index. A purchase lowers the crystals and then raises the level; a subscribed row hears both
 * changes, and four of the enhancements also make the ball controller update. These subscriptions
 * follow enabling and disabling, with `subscribed_` keeping them paired, while the load and save
 * counters stay attached until destruction.
 */
#include "game/enhancement_shop.h"

#include <algorithm>
#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "framework/value_widgets.h"
#include "game/balls.h"
#include "game/enhancement.h"
#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

// ---- Enhancements

void Enhancements::Awake() {
  CheckRequired(*this, "Enhancements",
                {{"_enhancementsUI", _enhancementsUI},
                 {"_crystalls", _crystalls},
                 {"_arrows", _arrows},
                 {"_soulSparksBonusIncrease", _soulSparksBonusIncrease},
                 {"_damageBonus", _damageBonus},
                 {"_speedBonus", _speedBonus},
                 {"_cheapAddSparks", _cheapAddSparks},
                 {"_cheapLevelUp", _cheapLevelUp}});
  // The counters are attached before Init because Init raises onLoad; added afterwards, they would
  // miss the first load.
  for (Enhancement* e : _allEnhancements) {
    e->onLoad.Add<&Enhancements::CountLoad>(this);
    e->onSave.Add<&Enhancements::CountSave>(this);
    e->Init();
  }
  // Comes after the loop, so the rows fill their labels from loaded levels and computed prices.
  if (_enhancementsUI) _enhancementsUI->Init(this, _crystalls);
}

// Subscribing on enabling rather than once on creation: a shop switched off and on again
// still gives new balls their speed and refreshes prices after an upgrade.
void Enhancements::OnEnable() { Subscribe(); }

void Enhancements::OnDisable() { Unsubscribe(); }

void Enhancements::OnDestroy() {
  // The enhancement assets outlive the scene.
  for (Enhancement* e : _allEnhancements) {
    e->onLoad.Remove<&Enhancements::CountLoad>(this);
    e->onSave.Remove<&Enhancements::CountSave>(this);
  }
}

void Enhancements::Subscribe() {
  // The flag keeps a second call from adding the listeners twice. Without a ball controller
  // nothing is attached and the flag stays false, so Unsubscribe has nothing to undo.
  if (subscribed_ || !_arrows) return;
  for (Enhancement* e : {_soulSparksBonusIncrease, _damageBonus, _cheapAddSparks, _cheapLevelUp})
    if (e) e->onUpdate.Add<&Arrows::UpdateAllArrows>(_arrows);
  // The speed enhancement is not in the list above: it reaches the balls through this event, which
  // hands each added ball the enhancement itself.
  _arrows->onAddArrowAction.Add<&Enhancements::GiveSpeed>(this);
  subscribed_ = true;
}

void Enhancements::Unsubscribe() {
  if (!subscribed_) return;
  for (Enhancement* e : {_soulSparksBonusIncrease, _damageBonus, _cheapAddSparks, _cheapLevelUp})
    if (e) e->onUpdate.Remove<&Arrows::UpdateAllArrows>(_arrows);
  _arrows->onAddArrowAction.Remove<&Enhancements::GiveSpeed>(this);
  subscribed_ = false;
}

void Enhancements::GiveSpeed(Arrow& arrow) { arrow.SetSpeedEnhancement(_speedBonus); }

void Enhancements::Upgrade(int index) {
  if (index < 0 || index >= static_cast<int>(_allEnhancements.size()) || !_crystalls) return;
  Enhancement& e = *_allEnhancements[static_cast<std::size_t>(index)];
  if (e.Level() >= e._maxLevel) return;
  const int crystalls = _crystalls->Count();
  // A price equal to the crystals is accepted, matching the rows' button test.
  if (e.Price() > static_cast<float>(crystalls)) return;
  // Whole crystals: the price is truncated toward zero. In 64 bits, since the float of the
  // largest count rounds up past the int range.
  const long long taken = static_cast<long long>(e.Price());
  // A price of 12.5 with 13 crystals takes 12 and leaves 1. The clamp matters at the top of the
  // range: 2147483647 crystals compare as 2147483648, so a price of 2147483648 passes and the
  // difference would be -1.
  _crystalls->SetCount(static_cast<int>(std::max(0LL, crystalls - taken)));
  // Enhancement::Upgrade tests neither the maximum nor the crystals, so the checks above must come
  // before it.
  e.Upgrade();
}

// ---- EnhancementUI

void EnhancementUI::Init(Enhancement* enhancement, IntData* crystalls) {
  CheckRequired(*this, "EnhancementUI",
                {{"_nameText", _nameText},
                 {"_descText", _descText},
                 {"_countText", _countText},
                 {"_countProgressText", _countProgressText},
                 {"_priceText", _priceText},
                 {"_buyButton", _buyButton},
                 {"_buttonInfoGO", _buttonInfoGO},
                 {"_buttonMaxGO", _buttonMaxGO},
                 {"_imageBar", _imageBar}});
  // Set before UpdateView, whose last step reads the crystals to decide whether the button is
  // interactable.
  _crystalls = crystalls;
  _enhancement = enhancement;
  if (_enhancement) UpdateView(*_enhancement);
  // A row enabled before the shop connected it subscribes now.
  if (isActiveAndEnabled()) Subscribe();
}

void EnhancementUI::UpdateView(Enhancement& enhancement) {
  if (_nameText) _nameText->text = enhancement.Name();
  if (_descText) _descText->text = enhancement.Desc();
  if (_countText) _countText->text = enhancement.GetCountText();
  if (_countProgressText)
    _countProgressText->text = std::to_string(enhancement.Level()) + "/" +
                               FormatGeneral(enhancement.MaxLevel(), scene().culture());
  if (_priceText) _priceText->text = FormatGeneral(enhancement.Price(), Culture::Invariant());
  if (_imageBar) {
    const float max = enhancement.MaxLevel();
    // Level 3 of 4 fills 0.75 of the bar; a maximum of 0 shows a full bar instead of dividing by
    // zero.
    _imageBar->SetPercent(max > 0 ? static_cast<float>(enhancement.Level()) / max : 1.0f);
  }
  // Kept for the crystals listener, which compares against this copy, so it must be renewed before
  // the button is updated.
  _price = enhancement.Price();
  // The button too, not only the maximum check: after a purchase the crystals change
  // before the price rises, so the button would still offer a level it cannot buy.
  UpdateButtonView();
}

void EnhancementUI::CheckMax() {
  // `_max` is a latch: once the maximum is shown, later crystal changes leave the button disabled,
  // since both button updates return when it is set.
  if (_max || !_enhancement || _enhancement->Level() != _enhancement->_maxLevel) return;
  if (_buyButton) _buyButton->interactable = false;
  if (_buttonInfoGO) _buttonInfoGO->SetActive(false);
  if (_buttonMaxGO) _buttonMaxGO->SetActive(true);
  _max = true;
}

void EnhancementUI::UpdateButtonView() {
  CheckMax();
  if (_max || !_crystalls || !_buyButton) return;
  _buyButton->interactable = _price <= static_cast<float>(_crystalls->Count());
}

void EnhancementUI::CrystallsChanged(int crystalls) {
  CheckMax();
  if (_max || !_buyButton) return;
  _buyButton->interactable = _price <= static_cast<float>(crystalls);
}

void EnhancementUI::OnEnable() { Subscribe(); }

void EnhancementUI::OnDisable() { Unsubscribe(); }

void EnhancementUI::Subscribe() {
  // Enabling may come before Init, when there is nothing to listen to yet; the flag then stays
  // false and Init subscribes later.
  if (subscribed_ || !_enhancement || !_crystalls) return;
  _enhancement->onUpgrade.Add<&EnhancementUI::UpdateView>(this);
  _crystalls->onChanged.Add<&EnhancementUI::CrystallsChanged>(this);
  subscribed_ = true;
}

void EnhancementUI::Unsubscribe() {
  // A set flag also means both pointers were present when subscribing, so they are used below
  // without a test.
  if (!subscribed_) return;
  _enhancement->onUpgrade.Remove<&EnhancementUI::UpdateView>(this);
  _crystalls->onChanged.Remove<&EnhancementUI::CrystallsChanged>(this);
  subscribed_ = false;
}

// ---- EnhancementsUI

void EnhancementsUI::Init(Enhancements* enhancements, IntData* crystalls) {
  _enhancements = enhancements;
  _crystalls = crystalls;
  if (!_enhancements) return;
  const auto& all = _enhancements->AllEnhancements();
  if (_enhancementUIs.size() > all.size())
    scene().log().Error("More enhancement rows than enhancements");
  // Rows and enhancements pair by position up to the shorter list. With 6 rows and 5 enhancements
  // the sixth row stays unconnected.
  for (std::size_t i = 0; i < _enhancementUIs.size() && i < all.size(); ++i)
    _enhancementUIs[i]->Init(all[i], _crystalls);
}

void EnhancementsUI::OnEnable() {
  if (!_crystalls) return;
  const int crystalls = _crystalls->Count();
  // The rows' buttons depend on the crystals, so they are recomputed only if the count differs
  // from the one remembered at the last refresh.
  if (crystalls == _prevCrystall) return;
  for (EnhancementUI* row : _enhancementUIs) row->UpdateButtonView();
  _prevCrystall = crystalls;
}

}  // namespace brickfield
