/*
 * Keeps the tier rows' captions and buttons in step with ball counts, prices and money.
 * ArrowsTiersUI receives the controller's and the shop's callbacks and passes counts on: a tier's
 * count goes to its own row through SetCount and to the next tier's row through SetMergeCount,
 * since ten balls of one tier make a merge into the next possible. Once unlocked, a row follows
 * the money by itself. _isFull and _isRadyMerge remember the last counts, so later calls can still
 * choose the right caption and button state.
 */
#include "game/tier_panel.h"

#include <algorithm>
#include <limits>
#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/bulk_buy.h"
#include "game/economy.h"
#include "game/upgrade_shop.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

void Write(Text* label, std::string text) {
  if (label) label->text = std::move(text);
}

void Enable(Button* button, bool on) {
  if (button) button->interactable = on;
}

void Show(Component* c, bool on) {
  if (c) c->gameObject().SetActive(on);
}

// Built by appending: a literal plus a temporary string trips a false -Wrestrict of g++ 12.
std::string StepCount(int count) {
  std::string text("x");
  text += std::to_string(count);
  return text;
}

std::string MergeCaption(int count) {
  return "merge \n" + std::to_string(count) + "/" + std::to_string(ArrowsTierUI::kFullCount);
}

}  // namespace

// ---- ArrowsTierUI

void ArrowsTierUI::Activate() {
  if (_activated) return;
  _activated = true;
  if (_content) _content->SetActive(true);
}

// A repeated call returns at once, so callers need not check first. The merge caption starts at
// 0/10 and is replaced by the next SetMergeCount.
void ArrowsTierUI::Unlock() {
  if (_unlocked) return;
  Show(_damageT, true);
  Show(_countT, true);
  Show(_levelT, true);
  Show(_unlockButton, false);
  _unlocked = true;

  Write(_countT, std::to_string(_tier->GetCount()));
  Write(_levelT, "level " + std::to_string(_tier->GetLevel()));
  Write(_damageT, NumberConverter::ConvertShort(scene(), _tier->GetDamageArrow()));
  Write(_priceLevelUpT,
        "level up \n" + NumberConverter::ConvertShort(scene(), _tier->GetPriceUpgrade()));
  if (_firstTier)
    Write(_priceAddT, "add one \n" + NumberConverter::ConvertShort(scene(), _tier->GetPriceAdd()));
  else
    Write(_priceAddT, MergeCaption(0));
  if (Bulk()) {
    ShowBulkLevelUp();
    if (_firstTier) ShowBulkAdd();
  }

  if (_money && !listeningMoney_) {
    _money->onChanged.Add<&ArrowsTierUI::MoneyChanged>(this);
    listeningMoney_ = true;
  }
}

bool ArrowsTierUI::Bulk() const { return _bulk && !_bulk->Single(); }

// A step that cannot be paid shows what the whole step would cost (a single ball for max).
void ArrowsTierUI::ShowBulkAdd() {
  const float money = _money ? _money->Count() : 0.0f;
  // The first quote is what the money buys. The second, at unlimited money, is asked for just when
  // the first comes back empty, to have a price to show on the disabled button.
  const BulkQuote can = QuoteBalls(*_tier, money, _bulk->Limit());
  const BulkQuote shown = can.count > 0
                              ? can
                              : QuoteBalls(*_tier, std::numeric_limits<float>::infinity(),
                                           _bulk->Step() == bulk_steps::kMax ? 1 : _bulk->Limit());
  Write(_priceAddT, "add " + StepCount(std::max(shown.count, 1)) + " \n" +
                        NumberConverter::ConvertShort(scene(), shown.total));
  Enable(_addButton, can.count > 0);
}

void ArrowsTierUI::ShowBulkLevelUp() {
  const float money = _money ? _money->Count() : 0.0f;
  const BulkQuote can = QuoteLevels(*_tier, money, _bulk->Limit());
  const BulkQuote shown = can.count > 0
                              ? can
                              : QuoteLevels(*_tier, std::numeric_limits<float>::infinity(),
                                            _bulk->Step() == bulk_steps::kMax ? 1 : _bulk->Limit());
  Write(_priceLevelUpT, "level up " + StepCount(shown.count) + " \n" +
                            NumberConverter::ConvertShort(scene(), shown.total));
  Enable(_upgradeButton, can.count > 0);
}

void ArrowsTierUI::ShowAddPrice() {
  if (Bulk()) {
    ShowBulkAdd();
    return;
  }
  const float price = _tier->GetPriceAdd();
  Write(_priceAddT, "add one \n" + NumberConverter::ConvertShort(scene(), price));
  Enable(_addButton, _money && _money->Count() >= price);
}

void ArrowsTierUI::SetCount(int count) {
  Write(_countT, std::to_string(count));
  // A full tier returns here, so no price overwrites the word Full, and _isFull stops MoneyChanged
  // from enabling the button again.
  if (count == kFullCount) {
    Write(_priceAddT, "Full");
    Enable(_addButton, false);
    _isFull = true;
    return;
  }
  // Below ten, the first row gets its price back at once; the other rows keep their caption until
  // SetMergeCount or Merged rewrites it.
  _isFull = false;
  if (_firstTier) ShowAddPrice();
}

void ArrowsTierUI::ShowMergeProgress(int count) {
  if (_unlocked) {
    Write(_priceAddT, MergeCaption(count));
    Enable(_addButton, false);
  } else {
    Write(_unlockT, MergeCaption(count));
    Enable(_unlockButton, false);
  }
}

// `count` belongs to the tier below. In an unlocked row that is not full, 3 shows 3/10 with the
// button off and 10 shows a bare "merge" with it on; a locked row does the same on its unlock
// button. The first call also makes the row visible, whatever the count.
void ArrowsTierUI::SetMergeCount(int count) {
  if (!_activated) Activate();
  // Recorded even when this row is full, because Merged reads it once the row's own balls are
  // gone.
  _isRadyMerge = count == kFullCount;
  if (_isFull) {
    // No merge into a full tier.
    Write(_priceAddT, MergeCaption(count));
    Enable(_addButton, false);
  } else if (count == kFullCount) {
    if (_unlocked) {
      Write(_priceAddT, "merge");
      Enable(_addButton, true);
    } else {
      Write(_unlockT, "merge");
      Enable(_unlockButton, true);
    }
  } else {
    ShowMergeProgress(count);
  }
}

// Runs after this row's balls went into the next tier. The flag from the last SetMergeCount
// decides, so a row that was full while ten balls waited below offers its merge right away;
// `count` just fills the caption otherwise.
void ArrowsTierUI::Merged(int count) {
  if (_isRadyMerge) {
    Write(_priceAddT, "merge");
    Enable(_addButton, true);
  } else {
    Write(_priceAddT, MergeCaption(count));
    Enable(_addButton, false);
  }
}

void ArrowsTierUI::Merge() {
  if (!_unlocked) Unlock();
}

void ArrowsTierUI::UpgradeTier() {
  const float money = _money ? _money->Count() : 0.0f;
  const float priceUp = _tier->GetPriceUpgrade();
  Write(_levelT, "level " + std::to_string(_tier->GetLevel()));
  Write(_damageT, NumberConverter::ConvertShort(scene(), _tier->GetDamageArrow()));
  if (Bulk()) {
    ShowBulkLevelUp();
  } else {
    Write(_priceLevelUpT, "level up \n" + NumberConverter::ConvertShort(scene(), priceUp));
    Enable(_upgradeButton, priceUp <= money);
  }

  // Fullness is worked out from the tier itself, so a refresh needs no SetCount before it. On the
  // other rows, holding a ball is enough to open the row.
  if (_firstTier) {
    if (_tier->GetCount() == kFullCount) {
      Write(_priceAddT, "Full");
      Enable(_addButton, false);
      _isFull = true;
    } else {
      ShowAddPrice();
    }
  } else if (_tier->GetCount() >= 1) {
    Unlock();
  }
}

void ArrowsTierUI::MoneyChanged(float /*money*/) {
  // The variable's current value, not the raised one: both are the same today, and the
  // stored value is what a purchase will compare.
  const float money = _money ? _money->Count() : 0.0f;
  if (Bulk()) {
    // What a step buys depends on the money, so its caption follows it too.
    if (_firstTier && !_isFull) ShowBulkAdd();
    ShowBulkLevelUp();
    return;
  }
  // On the other rows the add button merges, so money must not touch it.
  if (_firstTier) Enable(_addButton, !_isFull && money >= _tier->GetPriceAdd());
  Enable(_upgradeButton, money >= _tier->GetPriceUpgrade());
}

void ArrowsTierUI::Start() {
  CheckRequired(*this, "ArrowsTierUI",
                {{"_tier", _tier},
                 {"_content", _content},
                 {"_money", _money},
                 {"_countT", _countT},
                 {"_priceAddT", _priceAddT},
                 {"_priceLevelUpT", _priceLevelUpT},
                 {"_damageT", _damageT},
                 {"_levelT", _levelT},
                 {"_unlockT", _unlockT},
                 {"_upgradeButton", _upgradeButton},
                 {"_addButton", _addButton},
                 {"_unlockButton", _unlockButton}});
  // Sets the buttons from the money held at the start, since the callback reports changes and a
  // locked row has no subscription yet.
  if (_money && _tier) MoneyChanged(_money->Count());
}

void ArrowsTierUI::OnDestroy() {
  // The money variable outlives the scene.
  if (listeningMoney_) _money->onChanged.Remove<&ArrowsTierUI::MoneyChanged>(this);
  listeningMoney_ = false;
}

// ---- ArrowsTiersUI

ArrowsTierUI* ArrowsTiersUI::Row(int tier) const {
  // Tiers count from 1, so tier 1 is index 0. Tiers out of range give null, which lets callers ask
  // for tier - 1 or tier + 1 at either end of the panel.
  if (tier < 1 || tier > static_cast<int>(_tiersUI.size())) return nullptr;
  return _tiersUI[static_cast<std::size_t>(tier - 1)];
}

TierArrowBase* ArrowsTiersUI::Tier(int tier) const {
  if (tier < 1 || tier > static_cast<int>(_tierArrowBases.size())) return nullptr;
  return _tierArrowBases[static_cast<std::size_t>(tier - 1)];
}

int ArrowsTiersUI::CountOf(int tier) const {
  const TierArrowBase* t = Tier(tier);
  return t ? t->GetCount() : 0;
}

void ArrowsTiersUI::Init(Arrows* arrows) {
  CheckRequired(*this, "ArrowsTiersUI", {{"_upgrades", _upgrades}});
  // The first row has no tier below to activate it through SetMergeCount, so it is opened here.
  if (ArrowsTierUI* first = Row(1)) {
    first->Activate();
    first->Unlock();
  }
  _arrows = arrows;
  if (_arrows) {
    _arrows->onUpdateTierAction.Add<&ArrowsTiersUI::UpgdateTier>(this);
    _arrows->onAddArrowTierAction.Add<&ArrowsTiersUI::UpdateCount>(this);
    _arrows->onMergeTierAction.Add<&ArrowsTiersUI::MergeTier>(this);
    _arrows->onUpdateAllTiersAction.Add<&ArrowsTiersUI::UpdateTiers>(this);
  }
  if (_upgrades) _upgrades->onUpdate.Add<&ArrowsTiersUI::UpdateTiers>(this);
}

void ArrowsTiersUI::OnDestroy() {
  if (_arrows) {
    _arrows->onUpdateTierAction.Remove<&ArrowsTiersUI::UpgdateTier>(this);
    _arrows->onAddArrowTierAction.Remove<&ArrowsTiersUI::UpdateCount>(this);
    _arrows->onMergeTierAction.Remove<&ArrowsTiersUI::MergeTier>(this);
    _arrows->onUpdateAllTiersAction.Remove<&ArrowsTiersUI::UpdateTiers>(this);
  }
  if (_upgrades) _upgrades->onUpdate.Remove<&ArrowsTiersUI::UpdateTiers>(this);
}

void ArrowsTiersUI::UpdateAllArrows() {
  for (ArrowsTierUI* row : _tiersUI) row->UpgradeTier();
}

void ArrowsTiersUI::UpgdateTier(int tier) {
  if (ArrowsTierUI* row = Row(tier)) row->UpgradeTier();
}

// One count changes two rows: with 10 balls in tier 2, row 2 shows Full and row 3, unless full
// itself, offers its merge.
void ArrowsTiersUI::UpdateCount(int tier) {
  const int c = CountOf(tier);
  if (ArrowsTierUI* row = Row(tier)) row->SetCount(c);
  if (ArrowsTierUI* next = Row(tier + 1)) next->SetMergeCount(c);
}

void ArrowsTiersUI::UpdateTiers() {
  // A row's own count is written after the merge progress that the row before it wrote.
  for (int r = 1; r <= static_cast<int>(_tiersUI.size()); ++r) {
    Row(r)->UpgradeTier();
    UpdateCount(r);
  }
}

// `tier` gained from the merge and tier - 1 supplied it. For tier 3, row 3 takes its own new
// count, row 2 its reduced count and then its merge state from tier 1, and row 4 its progress from
// tier 3.
void ArrowsTiersUI::MergeTier(int tier) {
  const int a = CountOf(tier);
  const int b = CountOf(tier - 1);
  ArrowsTierUI* row = Row(tier);
  ArrowsTierUI* below = Row(tier - 1);
  if (!row) return;
  // Unlock writes 0/10 into the merge caption, so it precedes the calls that write the real
  // figures.
  if (!row->_unlocked) row->Unlock();
  row->SetCount(a);
  if (below) {
    below->SetCount(b);
    if (!below->FirstTier()) below->Merged(CountOf(tier - 2));
  }
  if (ArrowsTierUI* next = Row(tier + 1)) next->SetMergeCount(a);
  // Has to follow row->SetCount, which sets the _isFull that SetMergeCount tests.
  row->SetMergeCount(b);
}

}  // namespace brickfield
