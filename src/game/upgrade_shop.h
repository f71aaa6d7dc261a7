#pragma once

#include <string>
#include <vector>

#include "game/upgrade_kinds.h"
#include "platform/events.h"
#include "platform/object.h"

namespace brickfield {

class Arrows;
class BoolData;
class Button;
class FloatData;
class Image;
class IntData;
class Text;

/// One offer of the shop: one level of one upgrade kind.
/// The shipped content does not place it.
class UpgradeNoMono : public Component {
 public:
  /// The offer's level within its kind: the kind's queued count when it was made.
  int _index = 0;
  brickfield::UpgradeType* _upgradeType = nullptr;

  /// The kind's description.
  virtual std::string GetDescription() const;
  /// The kind's purchase.
  virtual void Apply();
  /// Whether `money` reaches the kind's price at this offer's level.
  virtual bool CheckCanBuy(float money) const;

  void Init(int index, brickfield::UpgradeType* upgradeType);
  int Index() const { return _index; }
  brickfield::UpgradeType* UpgradeType() const { return _upgradeType; }
};

/// The upgrade shop: a queue of the next ten offers, always the cheapest next level among
/// the kinds, of which only the head can be bought.
///
/// Its saved state is the purchase count `_curIndex` alone (saved and loaded). At Init the
/// kinds load with their variables at their start values, and that many purchases are
/// replayed on top; since the choice of offers depends only on prices and queued counts,
/// the replay makes the same purchases again. The kinds' variables must therefore not load
/// saved values, or every purchase would be applied twice: Init reports such a kind.
class Upgrades : public Component {
 public:
  /// Raised after Init and after every purchase.
  Event<> onUpdate;
  /// Shop purchases made in total.
  IntData* _curIndex = nullptr;
  Arrows* _arrows = nullptr;
  /// Spendable money.
  FloatData* _money = nullptr;
  /// The kinds on sale; on equal prices the earlier kind is offered first.
  std::vector<brickfield::UpgradeType*> _types;
  /// The queue; entry 0 is the head. Ten entries once Init has run.
  std::vector<UpgradeNoMono*> _selectedUpgrades;
  /// True once the first shop purchase has been reported.
  BoolData* _firstUpgrade = nullptr;

  static constexpr int kQueueLength = 10;

  /// Loads the kinds and the purchase count, replays the purchases, refreshes the balls and
  /// fills the queue. Called once a run by the run start, after the balls are restored.
  void Init();
  /// Buys the head offer when the money is strictly above its price; `indexSlot` is not
  /// used.
  void Upgrade(int indexSlot);
  const std::vector<UpgradeNoMono*>& SelectedUpgrades() const { return _selectedUpgrades; }

 private:
  struct Pick {
    brickfield::UpgradeType* type;
    int index;
  };
  /// The cheapest next level among the kinds (ties to the earlier kind), queued on it.
  Pick PickNext();
  UpgradeNoMono* GetNextUpgrade();
  void ClearQueue();
};

/// One display slot of the shop.
class UpgradeUI : public Component {
 public:
  Image* _icoImage = nullptr;
  Text* _nameUpgrade = nullptr;
  Text* _description = nullptr;
  /// The buy button's caption.
  Text* _upgradeButtonT = nullptr;
  Button* _upgradeButton = nullptr;

  void LoadData(const std::string& ico, const std::string& nameUpgrade,
                const std::string& description, const std::string& upgradeButton);

 protected:
  void Awake() override;
};

/// The shop panel: slot i shows queue entry i; slot 0's button can be pressed while the
/// money reaches the head's price.
class UpgradesUI : public Component {
 public:
  /// At most ten.
  std::vector<UpgradeUI*> _upgradesUI;
  Upgrades* _upgrades = nullptr;
  FloatData* _money = nullptr;
  /// True after the first refresh.
  bool initialized = false;

  /// Rewrites every slot from the queue.
  void UpdateData();

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  bool reportedSlots_ = false;
};

}  // namespace brickfield
