#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace brickfield {

/// One ball tier: the coefficients of its three polynomials (constant term first).
struct TierBalance {
  /// Add price in k = balls ever added + 1; only the first tier is bought.
  std::vector<float> priceAdd;
  /// Level-up price in the current level.
  std::vector<float> priceUpgrade;
  /// Damage per hit in level - 1.
  std::vector<float> damage;
  int maxCount = 10;
};

struct BallBalance {
  /// World units per second; the field is 9 units wide.
  float speed = 6;
  float radius = 0.15f;
  /// Seconds without breaking a block after which a ball steers toward one.
  float steerAfter = 4;
  /// Seconds a hold of the speed-up button lasts after it is let go.
  float speedUpTime = 2;
  float speedUpFactor = 2;
  float bonusBallSpeed = 7;
  float bonusBallRadius = 0.22f;
};

/// One enhancement bought with crystals.
struct EnhancementBalance {
  int maxLevel = 10;
  float priceBase = 5;
  float deltaCount = 5;
  float deltaPrice = 5;
};

struct EnhancementsBalance {
  EnhancementBalance damage;
  EnhancementBalance speed;
  EnhancementBalance credits;
  EnhancementBalance holdSpeedUp;
  EnhancementBalance cheapAdd;
  EnhancementBalance cheapLevelUp;
  EnhancementBalance sparks;
  EnhancementBalance offlineMinutes;
  EnhancementBalance offlineIncrease;
};

/// One kind of the upgrade shop.
struct UpgradeKindBalance {
  std::vector<float> priceFactors;
  float baseCount = 25;
  float bonusCount = 100;
  float powFactor = 1;
  float finalFactor = 1;
};

struct UpgradesBalance {
  UpgradeKindBalance credits;
  UpgradeKindBalance damage;
  UpgradeKindBalance priceAdd;
  UpgradeKindBalance priceUpgrade;
};

/// The set health polynomial f1 L^4 + f2 L^3 - f3 L^2 + f4 L - f5 of L = stage + 1.
struct HealthBalance {
  float factor1 = 0.0057f;
  float factor2 = 0.036f;
  float factor3 = 2.0594f;
  float factor4 = 25.071f;
  float factor5 = 30.209f;
  float finalFactor = 1;
  float bonusMultiple = 3;
  int normalSetFactor = 1;
  int bonusSetFactor = 1;
  float blockArmor = 0;
  /// Opacity of a block whose health is nearly gone.
  float blockMinAlpha = 0.4f;
};

struct PrestigeBalance {
  float damagePerSpark = 0.1f;
  /// The spark price is sparkPriceScale x (sparks ever + 1) ^ sparkPriceExponent.
  float sparkPriceScale = 986143;
  float sparkPriceExponent = 4.768f;
};

struct BonusesBalance {
  float commonChance = 15;
  int correctChance = 10;
  float checkSeconds = 6;
  float ballSeconds = 20;
  float ballDamageFactor = 2.5f;
  /// Minutes during which no second crystal pile drops.
  float crystalPauseMinutes = 2;
  int crystalCount = 4;
  float doubleMinutes = 2;
  float secondsPerMinute = 60;
  int offlineMinutes = 30;
};

struct EconomyBalance {
  float startMoney = 0;
  int startCrystals = 0;
  /// Optional ("startOfflineMinutes"): the time away a new game's first return pays before any
  /// offline enhancement, as the time-away bonus it spends; absent, a first return pays none.
  int startOfflineMinutes = 0;
  float earnFactor = 1;
  float damageFactor = 1;
  float uncollectedSaveSeconds = 20;
  float offlineSaveSeconds = 20;
};

/// A tap on a block. Without "tap" in the file taps do nothing (perSecond 0).
struct TapBalance {
  /// The tier (1-based) whose ball damage a tap deals.
  int damageTier = 1;
  /// Taps counted in any one second; the others are dropped.
  int perSecond = 0;
};

/// The helpers that play for the player, unlocked by prestiges done. Without "automation"
/// in the file, or with a count of -1, a helper never unlocks.
struct AutomationBalance {
  int autoCollectPrestiges = -1;
  float autoCollectSeconds = 5;
  int autoMergePrestiges = -1;
  int autoBuyPrestiges = -1;
  float autoBuySeconds = 1;
};

/// Every number a designer tunes, as read from assets/balance.json. The defaults are the
/// shipped values' shape only: the file must name every field.
struct Balance {
  BallBalance balls;
  std::vector<TierBalance> tiers;
  HealthBalance health;
  EnhancementsBalance enhancements;
  UpgradesBalance upgrades;
  PrestigeBalance prestige;
  BonusesBalance bonuses;
  EconomyBalance economy;
  /// Optional: absent, as in files from before them, each leaves its feature off.
  TapBalance tap;
  AutomationBalance automation;
  /// Crystals each achievement pays once, by its id; optional ("achievementRewards"), and an
  /// achievement it does not name pays nothing.
  std::map<std::string, int, std::less<>> achievementRewards;
};

inline constexpr int kMinTiers = 8;

/// Reads and validates a balance file. Throws BalanceError naming the file, the field and
/// the problem: missing file, bad JSON, missing or unknown field, wrong type, out of range.
/// `overrides` ("path=value", see ApplyBalanceOverride) are applied to the document first.
Balance LoadBalance(const std::filesystem::path& file,
                    const std::vector<std::string>& overrides = {});

/// A designer's "path=value" on the document as read, so that a sweep compares balances
/// without editing the file: the path is dot-separated object keys and array indices
/// ("tiers.2.priceUpgrade.0"), the value is JSON. The path must name a field that exists and
/// the value must be of its JSON type (any number for a number); throws BalanceError with one
/// line otherwise.
void ApplyBalanceOverride(nlohmann::json& root, std::string_view assignment,
                          const std::string& file);
/// The same from JSON already parsed; `file` names it in errors.
Balance ReadBalance(const nlohmann::json& root, const std::string& file);

}  // namespace brickfield
