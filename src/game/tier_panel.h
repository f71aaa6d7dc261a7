#pragma once

#include <vector>

#include "platform/object.h"

namespace brickfield {

class Arrows;
class BulkBuy;
class Button;
class FloatData;
class Text;
class TierArrowBase;
class Upgrades;

/// One row of the tier panel: its tier's count, level, damage and prices, and the upgrade,
/// add (or merge) and unlock buttons. A row starts hidden and locked; it never hides or
/// locks again during a run.
class ArrowsTierUI : public Component {
 public:
  /// The panel's full count: the tiers' own maximum is not read.
  static constexpr int kFullCount = 10;

  /// The row shows its tier's figures.
  bool _unlocked = false;
  /// The row's content is shown.
  bool _activated = false;
  /// The row's tier holds 10 balls.
  bool _isFull = false;
  /// The tier below holds 10 balls.
  bool _isRadyMerge = false;
  bool _firstTier = false;
  TierArrowBase* _tier = nullptr;
  /// Hidden until the row is activated.
  GameObject* _content = nullptr;
  /// The spendable money.
  FloatData* _money = nullptr;
  Text* _countT = nullptr;
  /// Caption of the add button.
  Text* _priceAddT = nullptr;
  /// Caption of the upgrade button.
  Text* _priceLevelUpT = nullptr;
  Text* _damageT = nullptr;
  Text* _levelT = nullptr;
  /// Caption of the unlock button.
  Text* _unlockT = nullptr;
  Button* _upgradeButton = nullptr;
  /// Buys a ball on the first row, merges on the others.
  Button* _addButton = nullptr;
  /// Merges into a locked row.
  Button* _unlockButton = nullptr;
  /// The page's purchase step; without it, or at x1, every caption is a single purchase's.
  const BulkBuy* _bulk = nullptr;

  bool FirstTier() const { return _firstTier; }
  /// Shows the row's content, once.
  void Activate();
  /// Shows the row's figures and follows the money from now on, once.
  void Unlock();
  /// Shows the row's own ball count.
  void SetCount(int count);
  /// Shows the merge progress from the ball count of the tier below.
  void SetMergeCount(int count);
  /// Resets the merge caption after this row's tier was merged away.
  void Merged(int count);
  /// Unlocks the row if it is locked.
  void Merge();
  /// Refreshes the row's figures and buttons.
  void UpgradeTier();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void MoneyChanged(float money);
  void ShowAddPrice();
  bool Bulk() const;
  /// The caption and state of the add and level-up buttons for a repeated purchase.
  void ShowBulkAdd();
  void ShowBulkLevelUp();
  /// The merge caption on the add button (unlocked) or the unlock button (locked).
  void ShowMergeProgress(int count);

  bool listeningMoney_ = false;
};

/// The tier panel: one row per tier, in tier order, following the ball controller's
/// callback lists and the upgrade shop's refresh.
class ArrowsTiersUI : public Component {
 public:
  /// Index 0 is tier 1.
  std::vector<ArrowsTierUI*> _tiersUI;
  /// In the same order as the controller's list.
  std::vector<TierArrowBase*> _tierArrowBases;
  /// Its onUpdate refreshes the panel.
  Upgrades* _upgrades = nullptr;
  /// Set by Init.
  Arrows* _arrows = nullptr;

  /// Shows and unlocks the first row and subscribes to the controller and the shop. Called
  /// once by the run start.
  void Init(Arrows* arrows);
  /// Refreshes every row.
  void UpdateAllArrows();

 protected:
  void OnDestroy() override;

 private:
  ArrowsTierUI* Row(int tier) const;
  TierArrowBase* Tier(int tier) const;
  int CountOf(int tier) const;
  void UpgdateTier(int tier);
  void UpdateCount(int tier);
  void MergeTier(int tier);
  void UpdateTiers();
};

}  // namespace brickfield
