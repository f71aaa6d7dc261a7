#include "content/idle_saved_ranges.h"

#include <algorithm>
#include <limits>
#include <string>

#include "content/balance.h"
#include "content/idle_achievement_list.h"
#include "content/idle_assets.h"
#include "content/idle_hints.h"
#include "content/idle_scene.h"
#include "game/achievements.h"
#include "game/hints.h"
#include "game/layout_families.h"
#include "game/offline_reward.h"
#include "game/statistics.h"
#include "game/tier_panel.h"

namespace brickfield {

namespace {

constexpr double kMaxAmount = std::numeric_limits<float>::max();
// Counters that only grow by small steps: a billion is beyond any play and leaves the
// int arithmetic on them (the next ball, the next stage) far from overflowing.
constexpr double kMaxCounter = 1e9;
// A tier's level and the shop's purchases are replayed or raised one by one; a million is
// beyond every price the balance can reach in a float.
constexpr double kMaxLevel = 1e6;
// Every purchase is replayed at start, so this bounds the start-up work.
constexpr double kMaxPurchases = 100000;
// The bonus countdowns run in seconds or minutes of at most a day.
constexpr double kMaxBonusRest = 1e7;
constexpr double kMaxMinutes = 1e6;
// The extra records a smaller layout list keeps from a larger one.
constexpr std::size_t kMinBonusSetRecords = 1024;
// Far more families than a layouts folder holds.
constexpr int kMaxLayoutFamilies = 1024;

}  // namespace

SavedRanges IdleSavedRanges(const Balance& balance, std::size_t bonusLayouts) {
  SavedRanges r;
  for (const char* key : {idle_keys::kMoney, idle_keys::kUncollectedMoney,
                          idle_keys::kMoneyPrestige, idle_keys::kFactorDamagePrestige})
    r.AddPref(key, SavedRange::Float(0, kMaxAmount));
  for (const char* key : {idle_keys::kCrystalls, idle_keys::kCountSpark, idle_keys::kAllCountSpark,
                          idle_keys::kStage})
    r.AddPref(key, SavedRange::Int(0, kMaxCounter));
  r.AddPref(idle_keys::kUpgradesBought, SavedRange::Int(0, kMaxPurchases));
  r.AddPref("IdleGainsBonusMinutes", SavedRange::Int(0, kMaxMinutes));
  for (const char* flag : {"Merge1",
                           "Merge2",
                           "Merge3",
                           "Merge4",
                           "FirstBall",
                           "FirstUpgrade",
                           "FirstPrestige",
                           "CompleteLevel1",
                           "CompleteLevel5",
                           "CompleteLevel10",
                           "CompleteLevel20",
                           "CompleteLevel50",
                           "CompleteLevel100",
                           idle_setting_keys::kReduceEffects,
                           idle_setting_keys::kSound,
                           idle_setting_keys::kMusic,
                           idle_setting_keys::kAutoCollect,
                           idle_setting_keys::kAutoMerge,
                           idle_setting_keys::kAutoBuy,
                           idle_setting_keys::kBatterySaver})
    r.AddPref(flag, SavedRange::Flag());
  r.AddPref(idle_setting_keys::kNotation, SavedRange::Int(0, kNotationCount - 1));
  for (const char* bonus : idle_names::kBonusKinds) {
    r.AddPref(std::string(bonus) + "rest", SavedRange::Float(-1, kMaxBonusRest));
    r.AddPref(std::string(bonus) + "state", SavedRange::Flag());
  }
  for (std::size_t i = 0; i < balance.tiers.size(); ++i) {
    const std::string tier = idle_names::TierObject(static_cast<int>(i) + 1);
    // Purchases stop at the tier's maxCount; the panel merges into a tier until it holds
    // its fixed full count, whatever maxCount says.
    r.AddPref(tier + "count",
              SavedRange::Int(0, std::max(balance.tiers[i].maxCount, ArrowsTierUI::kFullCount)));
    r.AddPref(tier + "allCount", SavedRange::Int(0, kMaxCounter));
    r.AddPref(tier + "lvl", SavedRange::Int(1, kMaxLevel));
  }
  r.AddPref("testValue", SavedRange::Float(-kMaxAmount, kMaxAmount));
  // Statistics count up without a bound of play; they stop at the int's top.
  for (const char* key : {stat_keys::kMoneyEarned, stat_keys::kMoneyEarnedRun,
                          stat_keys::kPlaySeconds, stat_keys::kRunSeconds})
    r.AddPref(key, SavedRange::Float(0, kMaxAmount));
  for (const char* key : {stat_keys::kHits, stat_keys::kBlocksBroken, stat_keys::kBallsBought,
                          stat_keys::kMerges, stat_keys::kPrestiges})
    r.AddPref(key, SavedRange::Int(0, std::numeric_limits<int>::max()));
  r.AddPref(stat_keys::kBestStage, SavedRange::Int(0, kMaxCounter));
  for (const std::string& id : IdleAchievementIds(balance)) {
    r.AddPref(Achievements::Key(id), SavedRange::Flag());
    r.AddPref(Achievements::PaidKey(id), SavedRange::Flag());
  }
  r.AddPref(AwayNote::kShownKey, SavedRange::Flag());
  r.AddPref(OfflineReward::kFirstReturnShownKey, SavedRange::Flag());
  r.AddPref(LayoutFamilies::kSeenKey, SavedRange::Int(0, kMaxLayoutFamilies));

  const EnhancementsBalance& en = balance.enhancements;
  const std::pair<const char*, const EnhancementBalance*> enhancements[] = {
      {"DamageBonus", &en.damage},
      {"SpeedBonus", &en.speed},
      {"CreditsBonus", &en.credits},
      {"HoldSpeedUpBonus", &en.holdSpeedUp},
      {"CheapAddBonus", &en.cheapAdd},
      {"CheapLevelUpBonus", &en.cheapLevelUp},
      {"SparksBonus", &en.sparks},
      {"IdleGainsMinutes", &en.offlineMinutes},
      {"IdleGainsIncrease", &en.offlineIncrease}};
  for (const auto& [name, b] : enhancements) {
    r.AddSave(std::string(name) + "level", SavedRange::Int(0, b->maxLevel));
    // The strength is a sum of float steps, a little above the exact product.
    const double strongest = static_cast<double>(b->deltaCount) * b->maxLevel;
    r.AddSave(std::string(name) + "count", SavedRange::Float(0, strongest * (1 + 1e-4) + 1e-3));
  }
  for (const char* id : {"setHealthF1", "setHealthF2", "setHealthF3", "setHealthF4", "setHealthF5",
                         "setHealthFinal"})
    r.AddSave(id, SavedRange::Float(-kMaxAmount, kMaxAmount));
  r.AddSave(OfflineReward::kDateTimeId, SavedRange::DateAndTime());
  // Owed money is at most the offline reward, itself an amount.
  r.AddSave(OfflineReward::kOwedId, SavedRange::Float(0, kMaxAmount));
  r.AddSave("allDamage", SavedRange::Float(0, kMaxAmount));
  // One bit per first-minute hint done.
  r.AddSave(HintChain::kDoneId, SavedRange::Int(0, 0b1111));
  r.AddSave("BonusSetsList", SavedRange::Bools(std::max(bonusLayouts, kMinBonusSetRecords)));
  r.AddSave("testValue", SavedRange::Float(-kMaxAmount, kMaxAmount));
  return r;
}

}  // namespace brickfield
