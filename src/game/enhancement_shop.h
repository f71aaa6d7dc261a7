#pragma once

#include <vector>

#include "platform/object.h"

namespace brickfield {

class Arrow;
class Arrows;
class Button;
class Enhancement;
class EnhancementsUI;
class ImageBar;
class IntData;
class Text;

/// Initialises every enhancement when created, sells them for crystals, gives every new
/// ball the speed enhancement, and refreshes the balls after an upgrade that changes
/// damage or prices.
class Enhancements : public Component {
 public:
  EnhancementsUI* _enhancementsUI = nullptr;
  /// In the order of the panel's rows.
  std::vector<Enhancement*> _allEnhancements;
  IntData* _crystalls = nullptr;
  Arrows* _arrows = nullptr;
  /// The prestige spark enhancement.
  Enhancement* _soulSparksBonusIncrease = nullptr;
  Enhancement* _damageBonus = nullptr;
  /// Given to every new ball.
  Enhancement* _speedBonus = nullptr;
  /// The cheaper-balls enhancement.
  Enhancement* _cheapAddSparks = nullptr;
  /// The cheaper-levels enhancement.
  Enhancement* _cheapLevelUp = nullptr;
  /// Enhancement saves and loads seen (diagnostics only).
  int _countSaveEvent = 0;
  int _countLoadEvent = 0;

  const std::vector<Enhancement*>& AllEnhancements() const { return _allEnhancements; }
  /// Buys one level of enhancement `index` when it is below its maximum and its price is
  /// at most the crystals; the price is truncated to whole crystals when taken.
  void Upgrade(int index);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void CountLoad() { ++_countLoadEvent; }
  void CountSave() { ++_countSaveEvent; }
  void GiveSpeed(Arrow& arrow);
  void Subscribe();
  void Unsubscribe();

  bool subscribed_ = false;
};

/// One row of the enhancement shop. It switches once, for good, from the buyable state to
/// its maximum state.
class EnhancementUI : public Component {
 public:
  Text* _nameText = nullptr;
  Text* _descText = nullptr;
  /// The strength text.
  Text* _countText = nullptr;
  /// Level and maximum.
  Text* _countProgressText = nullptr;
  /// Price in crystals.
  Text* _priceText = nullptr;
  /// Configuration wires it to Upgrade of Enhancements with this row's index.
  Button* _buyButton = nullptr;
  /// Shown while the enhancement is below its maximum.
  GameObject* _buttonInfoGO = nullptr;
  /// Shown once the enhancement is at its maximum.
  GameObject* _buttonMaxGO = nullptr;
  ImageBar* _imageBar = nullptr;
  Enhancement* _enhancement = nullptr;
  IntData* _crystalls = nullptr;
  /// The price shown, copied from the enhancement at each view refresh.
  float _price = 0;
  bool _max = false;

  Button* BuyButton() const { return _buyButton; }
  void Init(Enhancement* enhancement, IntData* crystalls);
  /// Rewrites every label and the bar from the enhancement.
  void UpdateView(Enhancement& enhancement);
  /// The buy button is interactable exactly when the row is below its maximum and the
  /// shown price is at most the crystals.
  void UpdateButtonView();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void CrystallsChanged(int crystalls);
  void CheckMax();
  void Subscribe();
  void Unsubscribe();

  bool subscribed_ = false;
};

/// The enhancement shop's panel: row i shows enhancement i.
class EnhancementsUI : public Component {
 public:
  /// No more rows than there are enhancements.
  std::vector<EnhancementUI*> _enhancementUIs;
  Enhancements* _enhancements = nullptr;
  IntData* _crystalls = nullptr;
  /// The crystal count at the last refresh of the buttons.
  int _prevCrystall = 0;

  void Init(Enhancements* enhancements, IntData* crystalls);

 protected:
  void OnEnable() override;
};

}  // namespace brickfield
