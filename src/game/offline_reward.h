#pragma once

#include <array>

#include "platform/object.h"

namespace brickfield {

class Arrows;
class Enhancement;
class FloatData;
class IntData;
class Text;

/// Pays the time away from the game: every few seconds of play it saves the local date
/// and the balls' damage total, and on the first frame it offers that damage, once a
/// second, for the minutes passed since the last save, up to a maximum.
class OfflineReward : public Component {
 public:
  static constexpr const char* kDateTimeId = "DateTime";
  static constexpr const char* kAllDamageId = "allDamage";
  /// A shown reward not yet collected: it stays owed across quits and crashes and is
  /// added to the next start's reward. Absent (or 0) once paid.
  static constexpr const char* kOwedId = "offlineRewardOwed";
  /// Pref, set once a reward with the first-return minutes in it was shown.
  static constexpr const char* kFirstReturnShownKey = "OfflineFirstReturnShown";

  /// The ball controller; its damage total is saved.
  Arrows* _arrows = nullptr;
  /// Its Count is the maximum number of reward minutes.
  Enhancement* _idleGainsDuraction = nullptr;
  /// Its Count is the reward increase in percent.
  Enhancement* _idleGainIncrease = nullptr;
  /// Extra reward minutes from the bonus; used up at each start.
  IntData* _idleGainsBonusDuraction = nullptr;
  /// The reward panel, shown when there is a reward.
  GameObject* _uiGO = nullptr;
  /// The spendable money.
  FloatData* _money = nullptr;
  Text* _moneyText = nullptr;
  /// Seconds of game time between saves.
  float _reloadSave = 20;
  /// Minutes added to the cap while the duration enhancement is at level 0, until a reward
  /// has been shown once: a new game's first return pays something; 0 adds none.
  float _firstReturnMinutes = 0;
  /// Replaced on the first frame by the duration enhancement's Count.
  float _maxRewardMinutes = 10;
  /// The saved local time: year, month, day, hour, minute.
  std::array<int, 5> _data{};
  /// The damage total loaded from the save store.
  float _allDamage = 0;
  float _reward = 0;
  float _rewardMinutes = 0;
  /// Game time of the last save.
  float _lastTime = 0;

  /// Pays the reward (with what earlier starts still owed) into the spendable money, once;
  /// hides the panel, saves.
  void Collect();
  /// Saves now and restarts the save timer. Safe at any time, e.g. when the app is
  /// minimised or quits.
  void UpdateTime();
  /// The most minutes this start could pay (the enhancement's count and the bonus
  /// minutes, before the bonus is used up).
  float CapMinutes() const { return capMinutes_; }
  /// What earlier starts showed and nobody collected; already part of `_reward`.
  float OwedFromEarlier() const { return owedFromEarlier_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void SaveData();
  void LoadData();
  void CalcPassTime();
  float LoadOwed();
  /// The date alone: the damage total may not be known yet on the first frame.
  void StoreDateTime();

  bool paid_ = false;
  float capMinutes_ = 0;
  float owedFromEarlier_ = 0;
};

}  // namespace brickfield
