#pragma once

// The idle interface's explanations: what a locked tier row will make, which rows are in
// reach, what a prestige gives now, what the offline reward paid for, which crystal boost
// is described. They only read the game's state and write texts.

#include <string>
#include <vector>

#include "platform/object.h"

namespace brickfield {

class AchievementToast;
class ArrowsTierUI;
class ArrowsTiersUI;
class CanvasGroup;
class DoubleEarnAndDamageBonus;
class Enhancement;
class OfflineReward;
class Prestige;
class Text;
class FloatData;
class Upgrades;

/// One tier row: while locked its name says what a merge into it makes; the row stays
/// hidden until the tier below or a higher one has held a ball, so the rows show up to one
/// beyond the highest tier reached. Unlocked, its merge button names the tier it makes once
/// the merge can be done.
class TierRowLook : public Component {
 public:
  int _tier = 1;
  ArrowsTierUI* _row = nullptr;
  /// The panel of all rows; without it the row is always in reach.
  const ArrowsTiersUI* _panel = nullptr;
  Text* _name = nullptr;
  CanvasGroup* _group = nullptr;
  /// Under the merge button's caption; none for the first row.
  Text* _mergeTarget = nullptr;

 protected:
  void LateUpdate() override;

 private:
  bool Reachable() const;

  int shown_ = -1;
};

/// The prestige page's figures beyond the sparks: the next spark's price on the bar and
/// what a prestige now would add to the damage.
class PrestigePreview : public Component {
 public:
  Prestige* _prestige = nullptr;
  FloatData* _moneyPrestige = nullptr;
  Text* _barText = nullptr;
  Text* _gainText = nullptr;

 protected:
  void LateUpdate() override;
};

/// The offline card's line of figures: minutes away, the cap, and the amount in the
/// game's number text.
class OfflineDetails : public Component {
 public:
  OfflineReward* _offline = nullptr;
  Text* _awayText = nullptr;
  Text* _amountText = nullptr;

 protected:
  void LateUpdate() override;
};

/// A queued shop row's price on a flat tag instead of a button: only the head of the queue
/// is for sale, and a greyed button would read as one that could be, once affordable.
class QueuedOfferTag : public Component {
 public:
  Upgrades* _upgrades = nullptr;
  /// The row's place in the queue (1 for the first after the head).
  int _slot = 1;
  Text* _text = nullptr;

 protected:
  void LateUpdate() override;
};

/// The running double bonus's chip: the bonus's own label in whole minutes, and in its last
/// minute the seconds left, so a bonus that still runs never reads "0 min".
class BonusChipClock : public Component {
 public:
  DoubleEarnAndDamageBonus* _bonus = nullptr;
  /// The bonus's own label (`_restTimeText`), kept as it writes it and not drawn.
  Text* _minutes = nullptr;
  Text* _text = nullptr;

  /// Seconds of game time until the running bonus stops, from its countdown clock.
  float SecondsLeft() const;

 protected:
  void LateUpdate() override;
};

/// The crystal page's description line: the pressed row's description, that row marked.
/// Each time the page opens, until a row is pressed, it says where crystals come from, or,
/// to a player whose time away pays nothing yet, how to change that; no row is marked then.
class EnhancementInfo : public Component {
 public:
  std::vector<GameObject*> _descriptions;
  /// Per row, the mark shown while its description is.
  std::vector<GameObject*> _marks;
  /// Where crystals come from.
  GameObject* _source = nullptr;
  Enhancement* _offlineMinutes = nullptr;
  GameObject* _offlineHint = nullptr;

  void Select(int index);
  int Selected() const { return selected_; }

 protected:
  void OnEnable() override;
  void LateUpdate() override;

 private:
  void Show();

  int selected_ = 0;
  bool pressed_ = false;
  bool hinting_ = false;
};

/// Captions of things floating at once (the bonus pickups) take turns: only one shows at a
/// time, each for `_seconds`, so their boxes never pile onto each other.
class CaptionTurns : public Component {
 public:
  struct Entry {
    /// The caption shows only while this is shown.
    GameObject* owner = nullptr;
    GameObject* caption = nullptr;
  };
  std::vector<Entry> _entries;
  float _seconds = 2.5f;

  /// The entry whose caption shows; -1 while none does.
  int Current() const { return current_; }

 protected:
  void LateUpdate() override;

 private:
  int current_ = -1;
  float shownFor_ = 0;
};

/// Tells a player back from time away that pays nothing, once for good: with no minutes
/// of the offline enhancement bought the reward is 0 and no card comes, which reads as a
/// fault. Looked at on the first frame, after the offline reward has read the save.
class AwayNote : public Component {
 public:
  /// Set once the note has been shown.
  static constexpr const char* kShownKey = "AwayNoteShown";

  OfflineReward* _offline = nullptr;
  AchievementToast* _toast = nullptr;
  std::string _caption;
  std::string _text;
  float _seconds = 6;

 protected:
  void LateUpdate() override;

 private:
  bool checked_ = false;
};

}  // namespace brickfield
