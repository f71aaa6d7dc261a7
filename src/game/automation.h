#pragma once

#include <cstdint>
#include <string>

#include "platform/color.h"
#include "platform/object.h"

namespace brickfield {

class Arrows;
class ArrowsTiersUI;
class AutomationSwitches;
class BoolData;
class Button;
class FloatData;
class Money;
class Statistics;
class Text;

/// The prestige counts at which the helpers that play for the player unlock; a negative
/// count never unlocks (the content leaves the helper out).
struct AutomationUnlocks {
  int autoCollect = -1;
  int autoMerge = -1;
  int autoBuy = -1;
};

/// Whether a helper unlocking at `at` prestiges is unlocked after `prestiges`.
constexpr bool IsUnlockedAt(int at, std::int64_t prestiges) { return at >= 0 && prestiges >= at; }
inline bool IsAutoCollectUnlocked(const AutomationUnlocks& u, std::int64_t prestiges) {
  return IsUnlockedAt(u.autoCollect, prestiges);
}
inline bool IsAutoMergeUnlocked(const AutomationUnlocks& u, std::int64_t prestiges) {
  return IsUnlockedAt(u.autoMerge, prestiges);
}
inline bool IsAutoBuyUnlocked(const AutomationUnlocks& u, std::int64_t prestiges) {
  return IsUnlockedAt(u.autoBuy, prestiges);
}

/// Plays the chores for the player once prestiges have unlocked them and the player's
/// switch is on: collects the money every `_collectSeconds`, merges ten balls into the next
/// tier whenever the tier panel would let the player, and buys one thing every
/// `_buySeconds` (a ball, or the level-up of the cheapest row). Each does exactly what the
/// button it stands for does, through the same operations and rules.
class Automation : public Component {
 public:
  AutomationUnlocks _unlocks;
  /// The prestiges done so far are the statistics'; a save from before them that has
  /// prestiged still counts one, by its first-prestige flag.
  const Statistics* _statistics = nullptr;
  BoolData* _firstPrestige = nullptr;
  Money* _money = nullptr;
  FloatData* _spendable = nullptr;
  FloatData* _uncollectedMoney = nullptr;
  Arrows* _arrows = nullptr;
  /// Its rows hold the merge rules: a merge button is interactable only when it may merge.
  ArrowsTiersUI* _tiersUI = nullptr;
  /// The player's switches, each saved under its own key.
  BoolData* _autoCollectOn = nullptr;
  BoolData* _autoMergeOn = nullptr;
  BoolData* _autoBuyOn = nullptr;
  /// Written once the prestiges are known, so that the closed settings card is up to date.
  AutomationSwitches* _switches = nullptr;
  float _collectSeconds = 5;
  float _buySeconds = 1;
  /// What each helper has done since the scene was made.
  int _collects = 0;
  int _merges = 0;
  int _buys = 0;

  std::int64_t Prestiges() const;
  bool AutoCollectUnlocked() const { return IsAutoCollectUnlocked(_unlocks, Prestiges()); }
  bool AutoMergeUnlocked() const { return IsAutoMergeUnlocked(_unlocks, Prestiges()); }
  bool AutoBuyUnlocked() const { return IsAutoBuyUnlocked(_unlocks, Prestiges()); }
  /// Unlocked and switched on.
  bool AutoCollectActive() const;
  bool AutoMergeActive() const;
  bool AutoBuyActive() const;

  /// One merge as the tier panel allows it, the highest tier first; true when one was made.
  bool MergeOnce();
  /// One purchase: the cheapest of the next tier-1 ball and each shown row's next level that
  /// the money buys; true when one was bought.
  bool BuyOnce();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  float sinceCollect_ = 0;
  float sinceBuy_ = 0;
};

/// The settings row of the three helpers: one switch each, which shows "ON" or "OFF" once
/// unlocked and, before, the prestiges it waits for (greyed, taking no press).
class AutomationSwitches : public Component {
 public:
  Automation* _automation = nullptr;
  Button* _collectB = nullptr;
  Button* _mergeB = nullptr;
  Button* _buyB = nullptr;
  /// The fills of a switch that is on, and of one that is off or locked.
  Color _onColor;
  Color _offColor;

  void ToggleAutoCollect();
  void ToggleAutoMerge();
  void ToggleAutoBuy();
  /// Writes every switch again.
  void Show();
  /// What a switch says: its name over "ON", "OFF" or the prestiges that unlock it.
  static std::string Caption(const std::string& name, int unlockAt, bool unlocked, bool on);

 protected:
  void Start() override;

 private:
  void ShowOne(Button* button, const std::string& name, int unlockAt, bool unlocked, bool on);
  void Toggle(BoolData* flag, bool unlocked);
};

}  // namespace brickfield
