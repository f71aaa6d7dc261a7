/*
 * Runs the upgrade shop: it draws offers from the kinds by price, sells the one at the head of the
 * queue and shows the queue in the panel's slots. Init has to run first, since it loads the kinds,
 * replays the saved purchases and only then fills the queue. Each purchase takes the head out and
 * draws one new offer, and onUpdate tells listeners that the queue has changed.
 */
#include "game/upgrade_shop.h"

#include <limits>
#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "game/analytics_controller.h"
#include "game/balls.h"
#include "game/economy.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

// --- UpgradeNoMono ---

std::string UpgradeNoMono::GetDescription() const { return _upgradeType->GetDescription(); }

void UpgradeNoMono::Apply() { _upgradeType->Apply(); }

// Priced at the offer's own level, not at the kind's bought count.
bool UpgradeNoMono::CheckCanBuy(float money) const {
  return money >= _upgradeType->GetPrice(_index);
}

void UpgradeNoMono::Init(int index, brickfield::UpgradeType* upgradeType) {
  _index = index;
  _upgradeType = upgradeType;
}

// --- Upgrades ---

void Upgrades::Init() {
  CheckRequired(*this, "Upgrades",
                {{"_curIndex", _curIndex},
                 {"_arrows", _arrows},
                 {"_money", _money},
                 {"_firstUpgrade", _firstUpgrade}});
  if (_types.empty()) {
    scene().log().Error("Need upgrade types!");
    return;
  }
  for (brickfield::UpgradeType* type : _types) {
    if (type->CurIndex()->_loadActivated || type->Factor()->_loadActivated)
      scene().log().Error(type->name() +
                          ": upgrade kind variables must not load saved values; the shop "
                          "replays its purchases on top of them");
    // Has to come before the replay, as it sets the queued count that PickNext prices from.
    type->LoadData();
  }
  _curIndex->LoadData();
  // The replayed offers never enter the queue, so no component is made for them: applying
  // the kind directly is what the offer's Apply does.
  for (int i = 0; i < _curIndex->Count(); ++i) PickNext().type->Apply();
  if (_arrows) _arrows->UpdateAllArrows();
  ClearQueue();
  // With 3 saved purchases the replay has used up the first three picks, so these ten are
  // purchases 4 to 13.
  for (int i = 0; i < kQueueLength; ++i) _selectedUpgrades.push_back(GetNextUpgrade());
  _firstUpgrade->LoadData();
  onUpdate.Invoke();
}

void Upgrades::Upgrade(int /*indexSlot*/) {
  if (_selectedUpgrades.empty()) return;
  UpgradeNoMono* head = _selectedUpgrades.front();
  const float price = head->UpgradeType()->GetCurPrice();
  if (price >= _money->Count()) return;
  _money->SetCount(_money->Count() - price);
  LogEventOnce(scene(), *_firstUpgrade, analytics_events::kBuyFirstUpgrade);
  head->Apply();
  // This total has to rise with every Apply, because Init replays exactly this many picks.
  _curIndex->SetCount(_curIndex->Count() + 1);
  if (_arrows) _arrows->UpdateAllArrows();
  // The pointer leaves the queue before its component is destroyed, so the queue holds no dead
  // offer; the push below restores its length.
  _selectedUpgrades.erase(_selectedUpgrades.begin());
  scene().Destroy(*head);
  _selectedUpgrades.push_back(GetNextUpgrade());
  onUpdate.Invoke();
}

// Scans the kinds at their queued counts, then calls Select so that the next scan sees the picked
// kind one level higher. If kind A is queued to 2 at price 30 and B to 0 at price 20, B is picked
// with index 0 and is next priced at level 1. _types must not be empty, as front() is read first.
Upgrades::Pick Upgrades::PickNext() {
  brickfield::UpgradeType* candidate = _types.front();
  float best = std::numeric_limits<float>::max();
  for (brickfield::UpgradeType* type : _types) {
    const float p = type->GetPrice(type->SelectedIndex()->Count());
    if (p < best) {
      candidate = type;
      best = p;
    }
  }
  const Pick pick{candidate, candidate->SelectedIndex()->Count()};
  candidate->Select();
  return pick;
}

UpgradeNoMono* Upgrades::GetNextUpgrade() {
  const Pick pick = PickNext();
  auto& offer = gameObject().AddComponent<UpgradeNoMono>();
  offer.Init(pick.index, pick.type);
  return &offer;
}

void Upgrades::ClearQueue() {
  for (UpgradeNoMono* offer : _selectedUpgrades) scene().Destroy(*offer);
  _selectedUpgrades.clear();
}

// --- UpgradeUI ---

void UpgradeUI::Awake() {
  CheckRequired(*this, "UpgradeUI",
                {{"_icoImage", _icoImage},
                 {"_nameUpgrade", _nameUpgrade},
                 {"_description", _description},
                 {"_upgradeButtonT", _upgradeButtonT},
                 {"_upgradeButton", _upgradeButton}});
}

void UpgradeUI::LoadData(const std::string& ico, const std::string& nameUpgrade,
                         const std::string& description, const std::string& upgradeButton) {
  if (_icoImage) _icoImage->sprite = ico;
  if (_nameUpgrade) _nameUpgrade->text = nameUpgrade;
  if (_description) _description->text = description;
  if (_upgradeButtonT) _upgradeButtonT->text = upgradeButton;
}

// --- UpgradesUI ---

void UpgradesUI::Awake() {
  CheckRequired(*this, "UpgradesUI", {{"_upgrades", _upgrades}, {"_money", _money}});
}

void UpgradesUI::OnEnable() {
  if (initialized) return;
  UpdateData();
  // Set even if the queue was still empty, so a panel enabled before the shop's Init needs a later
  // UpdateData call to show its offers.
  initialized = true;
}

void UpgradesUI::UpdateData() {
  const auto& queue = _upgrades->SelectedUpgrades();
  // Before the shop's Init the queue is empty and there is nothing to show yet.
  if (queue.empty()) return;
  if (_upgradesUI.size() > queue.size() && !reportedSlots_) {
    scene().log().Error("More upgrade slots than offers: " + std::to_string(_upgradesUI.size()) +
                        " slots, " + std::to_string(queue.size()) + " offers");
    reportedSlots_ = true;
  }
  for (std::size_t i = 0; i < _upgradesUI.size() && i < queue.size(); ++i) {
    const UpgradeNoMono& offer = *queue[i];
    const brickfield::UpgradeType& kind = *offer.UpgradeType();
    // Levels count from 0 but are shown from 1: an offer with index 4 is labelled 5 and priced
    // with GetPrice(4).
    _upgradesUI[i]->LoadData(
        kind.Ico(), kind.Label() + " " + std::to_string(offer.Index() + 1), offer.GetDescription(),
        "UPGRADE \n" + NumberConverter::ConvertShort(scene(), kind.GetPrice(offer.Index())));
  }
}

void UpgradesUI::Update() {
  const auto& queue = _upgrades->SelectedUpgrades();
  if (queue.empty() || _upgradesUI.empty() || !_upgradesUI[0]->_upgradeButton) return;
  // Checked every frame, since money can change while the queue stays the same.
  _upgradesUI[0]->_upgradeButton->interactable = queue[0]->CheckCanBuy(_money->Count());
}

}  // namespace brickfield
