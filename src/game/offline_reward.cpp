#include "game/offline_reward.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/economy.h"
#include "game/enhancement.h"
#include "game/notation.h"
#include "platform/local_clock.h"
#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

bool IsSavedDateTime(const std::vector<int>& v) {
  return v.size() == 5 && v[0] >= 1 && IsCalendarDate(v[0], v[1], v[2]) && v[3] >= 0 &&
         v[3] <= 23 && v[4] >= 0 && v[4] <= 59;
}

}  // namespace

void OfflineReward::Start() {
  CheckRequired(*this, "OfflineReward",
                {{"_arrows", _arrows},
                 {"_idleGainsDuraction", _idleGainsDuraction},
                 {"_idleGainIncrease", _idleGainIncrease},
                 {"_idleGainsBonusDuraction", _idleGainsBonusDuraction},
                 {"_uiGO", _uiGO},
                 {"_money", _money},
                 {"_moneyText", _moneyText}});
  _maxRewardMinutes = _idleGainsDuraction->Count();
  // Only where the enhancement pays nothing yet: a player who bought minutes is past it.
  const bool firstReturn = _firstReturnMinutes > 0 && _idleGainsDuraction->Level() == 0 &&
                           scene().prefs().GetInt(kFirstReturnShownKey) == 0;
  if (firstReturn) _maxRewardMinutes += _firstReturnMinutes;
  LoadData();
  capMinutes_ = _maxRewardMinutes + static_cast<float>(_idleGainsBonusDuraction->Count());
  CalcPassTime();
  _reward = _allDamage * 60 * _rewardMinutes;
  // A total in range whose product overflows earns the most there is; a damaged one (not
  // finite) earns nothing, below.
  if (std::isfinite(_allDamage) && std::isfinite(_rewardMinutes))
    _reward = SaturatedAmount(_reward);
  bool show = _reward > 0;
  if (show && std::isfinite(_reward))
    _reward = SaturatedAmount(_reward + _reward * _idleGainIncrease->Count() / 100);
  // A damaged damage total or a negative duration must not take money away or make it
  // infinite.
  if (!std::isfinite(_reward) || _reward < 0) {
    _reward = 0;
    show = false;
  }
  // Spent by the first reward it is part of, not by a start that had nothing to pay.
  if (show && firstReturn) scene().prefs().SetInt(kFirstReturnShownKey, 1);
  // A reward shown before and never collected (a quit or a crash with the panel open) is
  // still the player's. The date is stored with it in the same commit, so the minutes just
  // counted are not counted again by a start that follows a crash.
  if (const float owed = LoadOwed(); owed > 0) {
    owedFromEarlier_ = owed;
    _reward = SaturatedAmount(_reward + owed);
    show = true;
  }
  if (show) {
    scene().saves().Save(kOwedId, _reward);
    StoreDateTime();
  }
  if (show && _uiGO) _uiGO->SetActive(true);
  if (_moneyText) {
    // A whole number of 32 bits shows as one; a larger reward in the game's amount text (as
    // the card's line under it writes amounts), so the card never shows a saturated figure
    // the money paid does not match.
    const Notation notation = NotationOf(scene());
    const bool whole = std::trunc(_reward) <= static_cast<double>(std::numeric_limits<int>::max());
    _moneyText->text = notation != Notation::kGame
                           ? FormatAmount(std::trunc(_reward), notation, scene().culture(), true)
                       : whole ? std::to_string(TruncateToInt(_reward))
                               : NumberConverter::ConvertShort(_reward, scene().culture());
  }
  _idleGainsBonusDuraction->SetCount(0);
}

void OfflineReward::Update() {
  if (scene().time().time() > _lastTime + _reloadSave) {
    SaveData();
    _lastTime = scene().time().time();
  }
}

void OfflineReward::Collect() {
  // Paid once per start: the reward is for one absence.
  if (!paid_) {
    _money->SetCount(_money->Count() + _reward);
    paid_ = true;
    if (scene().saves().Exists(kOwedId)) scene().saves().Delete(kOwedId);
  }
  if (_uiGO) _uiGO->SetActive(false);
  SaveData();
}

void OfflineReward::UpdateTime() {
  SaveData();
  _lastTime = scene().time().time();
}

void OfflineReward::SaveData() {
  // One reading, so that a minute turning over between fields cannot tear the date.
  const LocalDateTime now = scene().clock().Now();
  _data = {now.year, now.month, now.day, now.hour, now.minute};
  if (_arrows) scene().saves().Save(kAllDamageId, SaturatedAmount(_arrows->AllDamage()));
  scene().saves().Save(kDateTimeId, std::vector<int>(_data.begin(), _data.end()));
}

void OfflineReward::StoreDateTime() {
  // One reading, so that a minute turning over between fields cannot tear the date.
  const LocalDateTime now = scene().clock().Now();
  _data = {now.year, now.month, now.day, now.hour, now.minute};
  scene().saves().Save(kDateTimeId, std::vector<int>(_data.begin(), _data.end()));
}

float OfflineReward::LoadOwed() {
  SaveStore& saves = scene().saves();
  if (!saves.Exists(kOwedId)) return 0;
  const float owed = saves.LoadFloat(kOwedId);
  if (std::isfinite(owed) && owed >= 0) return owed;
  scene().log().Error(std::string("Saved ") + kOwedId + " is not an amount of money; ignored");
  return 0;
}

void OfflineReward::LoadData() {
  SaveStore& saves = scene().saves();
  bool damaged = false;
  if (saves.Exists(kDateTimeId)) {
    const std::vector<int> saved = saves.LoadIntArray(kDateTimeId);
    if (IsSavedDateTime(saved)) {
      std::copy(saved.begin(), saved.end(), _data.begin());
    } else {
      damaged = true;
      scene().log().Error("Saved DateTime is not a local date and time; offline time ignored");
    }
  }
  // Without a date the damage total cannot be paid for any length of time.
  if (!damaged && saves.Exists(kAllDamageId)) _allDamage = saves.LoadFloat(kAllDamageId);
  _idleGainsBonusDuraction->LoadData();
}

void OfflineReward::CalcPassTime() {
  const LocalDateTime now = scene().clock().Now();
  const float maxMinutes =
      _maxRewardMinutes + static_cast<float>(_idleGainsBonusDuraction->Count());
  if (now.year == _data[0] && now.month == _data[1] && now.day == _data[2]) {
    int d = 0;
    if (now.hour == _data[3]) {
      d = now.minute - _data[4];
    } else if (now.hour == _data[3] + 1) {
      d = now.minute - _data[4] + 60;
    } else {
      _rewardMinutes = maxMinutes;
      return;
    }
    _rewardMinutes = d < 0 ? 0.0f : std::min(static_cast<float>(d), maxMinutes);
    return;
  }
  _rewardMinutes = maxMinutes;
}

}  // namespace brickfield
