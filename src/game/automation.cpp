/*
 * Runs the three helpers each frame and drives the settings switches that turn them on. A helper
 * acts by itself only when the prestige count has reached its threshold and its flag is on; both
 * are read afresh at each update, so a change needs no notification here. Collecting and buying
 * wait on timers of their own, while merging is tried every frame. The switches flip the same
 * flags the helpers read, then redraw from them.
 */
#include "game/automation.h"

#include <algorithm>

#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/economy.h"
#include "game/statistics.h"
#include "game/tier_panel.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

bool On(const BoolData* flag) { return flag && flag->Value(); }

// A button a finger could press now, whichever page is shown.
bool Pressable(const Button* b) { return b && b->gameObject().activeSelf() && b->IsInteractable(); }

}  // namespace

// ---- Automation

void Automation::Awake() {
  for (BoolData* flag : {_autoCollectOn, _autoMergeOn, _autoBuyOn, _firstPrestige})
    if (flag) flag->LoadData();
}

void Automation::Start() {
  if (_switches) _switches->Show();
}

// The larger of the two, not their sum: a count of 0 with the flag set gives 1, a count of 3 with
// it set stays 3.
std::int64_t Automation::Prestiges() const {
  const std::int64_t counted = _statistics ? _statistics->prestiges : 0;
  return std::max<std::int64_t>(counted, On(_firstPrestige) ? 1 : 0);
}

bool Automation::AutoCollectActive() const { return AutoCollectUnlocked() && On(_autoCollectOn); }
bool Automation::AutoMergeActive() const { return AutoMergeUnlocked() && On(_autoMergeOn); }
bool Automation::AutoBuyActive() const { return AutoBuyUnlocked() && On(_autoBuyOn); }

bool Automation::MergeOnce() {
  if (!_tiersUI) return false;
  const std::vector<ArrowsTierUI*>& rows = _tiersUI->_tiersUI;
  // Counts down to index 1 and leaves out row 0: four rows are tried as 3, 2, 1. With no rows the
  // test fails at once, before the wrapped index is used.
  for (std::size_t i = rows.size(); i-- > 1;) {
    ArrowsTierUI* row = rows[i];
    if (!row) continue;
    // The row's own button: its click carries the merge, the row's unlock and the sound.
    for (Button* b : {row->_unlockButton, row->_addButton})
      if (Pressable(b)) {
        b->onClick.Invoke();
        ++_merges;
        return true;
      }
  }
  return false;
}

bool Automation::BuyOnce() {
  if (!_arrows || !_spendable || _arrows->_tierArrowBases.empty()) return false;
  const float money = _spendable->Count();
  // The buy operations take only what is strictly below the money.
  int best = 0;  // 0: a ball; a tier number: that tier's next level
  float bestPrice = 0;
  bool found = false;
  if (TierArrowBase* first = _arrows->_tierArrowBases.front(); first && first->CheckCanAdd()) {
    const float price = first->GetPriceAdd();
    if (price < money) {
      found = true;
      bestPrice = price;
    }
  }
  const std::size_t rows = _tiersUI ? _tiersUI->_tiersUI.size() : 1;
  for (std::size_t i = 0; i < _arrows->_tierArrowBases.size(); ++i) {
    // Only the rows the player sees: a locked row has no level-up button.
    if (_tiersUI && (i >= rows || !_tiersUI->_tiersUI[i] || !_tiersUI->_tiersUI[i]->_unlocked))
      continue;
    const TierArrowBase* tier = _arrows->_tierArrowBases[i];
    if (!tier) continue;
    const float price = tier->GetPriceUpgrade();
    // On equal prices the earlier candidate stays, the ball first and then the lower tier. With
    // 100 to spend, a ball at 40 and level-ups at 30 and 30, best goes from 0 to 1 and stays
    // there.
    if (price < money && (!found || price < bestPrice)) {
      found = true;
      bestPrice = price;
      best = static_cast<int>(i) + 1;
    }
  }
  if (!found) return false;
  if (best == 0)
    _arrows->AddArrow(1);
  else
    _arrows->UpgradeArrows(best);
  ++_buys;
  return true;
}

void Automation::Update() {
  const float dt = scene().time().deltaTime();
  if (AutoCollectActive()) {
    sinceCollect_ += dt;
    if (sinceCollect_ >= _collectSeconds) {
      // Restarts even when there is nothing to collect, so the next try comes a full interval
      // later.
      sinceCollect_ = 0;
      if (_money && _uncollectedMoney && _uncollectedMoney->Count() > 0) {
        _money->CollectMoney();
        ++_collects;
      }
    }
  } else {
    // Time spent inactive does not count: once active again, the helper waits the full interval.
    sinceCollect_ = 0;
  }
  // At most one merge a frame, tried before the purchase, so a purchase in the same frame sees
  // what the merge left.
  if (AutoMergeActive()) MergeOnce();
  if (AutoBuyActive()) {
    sinceBuy_ += dt;
    if (sinceBuy_ >= _buySeconds) {
      sinceBuy_ = 0;
      BuyOnce();
    }
  } else {
    sinceBuy_ = 0;
  }
}

// ---- AutomationSwitches

std::string AutomationSwitches::Caption(const std::string& name, int unlockAt, bool unlocked,
                                        bool on) {
  if (unlocked) return name + "\n" + (on ? "ON" : "OFF");
  if (unlockAt < 0) return name + "\nunavailable";
  // A threshold of 1 reads "1 prestige", one of 3 reads "3 prestiges".
  return name + "\n" + std::to_string(unlockAt) + (unlockAt == 1 ? " prestige" : " prestiges");
}

void AutomationSwitches::ShowOne(Button* button, const std::string& name, int unlockAt,
                                 bool unlocked, bool on) {
  if (!button) return;
  // The caption goes to the first direct child with a Text; later ones stay as they are.
  for (Transform* child : button->transform().children())
    if (auto* t = child->gameObject().GetComponent<Text>()) {
      t->text = Caption(name, unlockAt, unlocked, on);
      break;
    }
  button->interactable = unlocked;
  // A locked switch gets the off fill even when its saved value is on.
  if (button->targetGraphic) button->targetGraphic->color = unlocked && on ? _onColor : _offColor;
}

void AutomationSwitches::Show() {
  const Automation* a = _automation;
  if (!a) return;
  ShowOne(_collectB, "Auto-collect", a->_unlocks.autoCollect, a->AutoCollectUnlocked(),
          On(a->_autoCollectOn));
  ShowOne(_mergeB, "Auto-merge", a->_unlocks.autoMerge, a->AutoMergeUnlocked(),
          On(a->_autoMergeOn));
  ShowOne(_buyB, "Auto-buy", a->_unlocks.autoBuy, a->AutoBuyUnlocked(), On(a->_autoBuyOn));
}

void AutomationSwitches::Toggle(BoolData* flag, bool unlocked) {
  // A locked switch keeps its saved value: nothing changes before the unlock.
  if (!flag || !unlocked) return;
  // Set before Show, which reads the flag again for the caption and the fill.
  flag->SetValue(!flag->Value());
  Show();
}

void AutomationSwitches::ToggleAutoCollect() {
  if (_automation) Toggle(_automation->_autoCollectOn, _automation->AutoCollectUnlocked());
}
void AutomationSwitches::ToggleAutoMerge() {
  if (_automation) Toggle(_automation->_autoMergeOn, _automation->AutoMergeUnlocked());
}
void AutomationSwitches::ToggleAutoBuy() {
  if (_automation) Toggle(_automation->_autoBuyOn, _automation->AutoBuyUnlocked());
}

void AutomationSwitches::Start() { Show(); }

}  // namespace brickfield
