#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/object.h"

namespace brickfield {

class IntData;
class GameControl;
class Money;
class Text;

/// One milestone: unlocked once, for good, when its condition first holds.
struct Achievement {
  /// Its flag is kept under "Achievement" + id.
  std::string id;
  /// What to do, shown on the page and in the toast.
  std::string title;
  std::function<bool()> met;
  bool unlocked = false;
  /// Where the title names an amount: the title as the player's notation writes it now.
  std::function<std::string()> caption;
  /// Crystals paid once when it is earned; 0 pays nothing.
  int reward = 0;
  /// How far the player has come, as "stage 87 / 100"; may be empty.
  std::function<std::string()> progress;

  std::string Title() const { return caption ? caption() : title; }
  std::string Progress() const { return progress ? progress() : std::string(); }
};

/// The milestones and their flags. Conditions are checked every `_checkSeconds` from the end
/// of the run's start sequence on. At the first start of a session what already holds is
/// unlocked without a toast (it was earned before, or before there were achievements);
/// after that, a prestige reload included, every unlock is announced once.
/// A reward is paid once per achievement, recorded under "AchievementPaid" + id apart from
/// the unlock: an achievement earned before it had a reward (an older save) is paid on the
/// first check that sees it, and never again.
class Achievements : public Component {
 public:
  /// Called with the index of each achievement unlocked with an announcement.
  Callback<int> onUnlock;
  std::vector<Achievement> _list;
  /// Counts the session's starts; saved nowhere, so a restart begins at 0.
  IntData* _sessionStarts = nullptr;
  /// Pays the rewards; without it nothing is paid (and nothing recorded as paid).
  Money* _money = nullptr;
  float _checkSeconds = 0.5f;

  static std::string Key(const std::string& id) { return "Achievement" + id; }
  static std::string PaidKey(const std::string& id) { return "AchievementPaid" + id; }
  /// How many are earned: cheap enough to ask every frame.
  int UnlockedCount() const;
  /// Unlocks what now holds; `announce` raises onUnlock for each.
  void Check(bool announce);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void Initialized();
  void PayOnce(const Achievement& a);

  bool started_ = false;
  bool waitForRun_ = false;
  float sinceCheck_ = 0;
};

/// The banner of the screen's messages: each unlock, and any note posted, is shown for a few
/// seconds, one after another in the order they came; it takes no taps.
class AchievementToast : public Component {
 public:
  static constexpr const char* kUnlockedCaption = "Achievement unlocked";
  /// The caption of an unlock that pays: kUnlockedCaption and the crystals.
  static std::string RewardCaption(int crystals);

  Achievements* _achievements = nullptr;
  /// The banner, hidden while nothing is shown.
  GameObject* _banner = nullptr;
  /// The small line above the message (what kind of message it is); optional.
  Text* _caption = nullptr;
  Text* _text = nullptr;
  float _showSeconds = 3;
  /// Raised with true when the banner comes up and with false when it goes: whatever else
  /// is shown in its place steps aside meanwhile.
  Callback<bool> onShowing;

  /// Queues a message: `caption` over `text`, for `seconds` (0: `_showSeconds`).
  void Post(std::string caption, std::string text, float seconds = 0);
  /// The text shown now; empty while hidden.
  const std::string& Showing() const { return showing_; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  struct Message {
    std::string caption;
    std::string text;
    float seconds = 0;
  };
  void Unlocked(int index);
  void ShowNext();

  std::deque<Message> queue_;
  std::string showing_;
  float shownFor_ = 0;
  float showFor_ = 0;
};

}  // namespace brickfield
