#pragma once

#include <vector>

#include "game/notation.h"

namespace brickfield {

class Assets;
class BoolData;
class ColorsSet;
class EntitiesList;
class EntityType;
class Enhancement;
class FloatData;
class FloatWithEvent;
class IntData;
class SetType;
class SettingsNotice;
class UpgradeType;
struct Balance;

/// Every data asset of the idle game. They live in the engine's registry for the whole run
/// of the app, so a scene reload (the prestige) keeps them; their names are the keys of
/// the preference and save stores.
struct IdleAssets {
  // Currencies.
  FloatData* money = nullptr;
  FloatData* uncollectedMoney = nullptr;
  IntData* crystalls = nullptr;

  // Factors the balls read.
  FloatData* factorEarn = nullptr;
  FloatData* factorDamage = nullptr;
  FloatData* factorDiscountAdd = nullptr;
  FloatData* factorDiscountUpgrade = nullptr;
  FloatData* factorDamagePrestige = nullptr;
  IntData* x2DamageFactor = nullptr;
  IntData* x2EarnFactor = nullptr;

  // Prestige.
  FloatData* moneyPrestige = nullptr;
  IntData* countSpark = nullptr;
  IntData* allCountSpark = nullptr;

  // Stages.
  IntData* stage = nullptr;
  FloatWithEvent* stagePercent = nullptr;

  // Offline reward and shop.
  IntData* idleGainsBonusDuraction = nullptr;
  IntData* upgradesBought = nullptr;

  // Milestone flags.
  BoolData* merge[4] = {};
  BoolData* firstBall = nullptr;
  BoolData* firstUpgrade = nullptr;
  BoolData* firstPrestige = nullptr;
  BoolData* level1 = nullptr;
  BoolData* level5 = nullptr;
  BoolData* level10 = nullptr;
  BoolData* level20 = nullptr;
  BoolData* level50 = nullptr;
  BoolData* level100 = nullptr;

  // The player's settings, kept under keys of their own.
  /// Hit effects (floating amounts, flashes, particles) are off while set.
  BoolData* reduceEffects = nullptr;
  /// Effect sounds and music play while set (both on by default).
  BoolData* sound = nullptr;
  BoolData* music = nullptr;
  /// The drawing rests at half rate after a while without input (on by default).
  BoolData* batterySaver = nullptr;
  /// The notation of amounts (see Notation); 0, the game's own text, by default.
  IntData* notation = nullptr;
  /// The switches of the helpers that play for the player.
  BoolData* autoCollect = nullptr;
  BoolData* autoMerge = nullptr;
  BoolData* autoBuy = nullptr;
  /// What the settings page tells the player across a reload (an import).
  SettingsNotice* settingsNotice = nullptr;

  /// Idle scenes started by this engine (a prestige reload counts); saved nowhere, so
  /// the achievements tell a restart from a reload.
  IntData* achievementSessionStarts = nullptr;

  // Enhancements, in the order of the enhancement panel's rows.
  Enhancement* damageBonus = nullptr;
  Enhancement* speedBonus = nullptr;
  Enhancement* creditsBonus = nullptr;
  Enhancement* buttonHoldSpeedUp = nullptr;
  Enhancement* cheapAddSparks = nullptr;
  Enhancement* cheapLevelUp = nullptr;
  Enhancement* soulSparksBonusIncrease = nullptr;
  Enhancement* idleGainsDuraction = nullptr;
  Enhancement* idleGainIncrease = nullptr;
  std::vector<Enhancement*> allEnhancements;

  // The upgrade shop's kinds, in the order that decides ties.
  UpgradeType* creditsKind = nullptr;
  UpgradeType* damageKind = nullptr;
  UpgradeType* priceAddKind = nullptr;
  UpgradeType* priceUpgradeKind = nullptr;
  std::vector<UpgradeType*> upgradeKinds;

  // Play field.
  EntityType* wallKind = nullptr;
  EntityType* blockKind = nullptr;
  EntitiesList* ballTargets = nullptr;
  SetType* normalSet = nullptr;
  SetType* bonusSet = nullptr;
  /// Colour sets of the blocks and the stage bar; the last one is drawn only when alone.
  std::vector<ColorsSet*> palettes;
};

/// Makes the idle game's data assets in `assets` with their configured values. Call once
/// per engine: a second call is a duplicate-name error of the registry.
IdleAssets MakeIdleAssets(Assets& assets, const Balance& balance);

/// Names of the run's state that the prestige reset clears, as preference keys.
namespace idle_keys {
inline constexpr const char* kMoney = "Money";
inline constexpr const char* kUncollectedMoney = "UncollectedMoney";
inline constexpr const char* kCrystalls = "Crystalls";
inline constexpr const char* kStage = "Stage";
inline constexpr const char* kCountSpark = "CountSpark";
inline constexpr const char* kAllCountSpark = "AllCountSpark";
inline constexpr const char* kFactorDamagePrestige = "FactorDamagePrestige";
inline constexpr const char* kMoneyPrestige = "PrestigeMoney";
inline constexpr const char* kUpgradesBought = "UpgradesBought";
}  // namespace idle_keys

/// Preference keys of the player's settings; a prestige keeps them.
namespace idle_setting_keys {
inline constexpr const char* kReduceEffects = "SettingReduceEffects";
inline constexpr const char* kSound = "SettingSound";
inline constexpr const char* kMusic = "SettingMusic";
inline constexpr const char* kBatterySaver = "SettingBatterySaver";
inline constexpr const char* kNotation = kNotationKey;
/// The helpers' switches: auto-collect is on once unlocked, the others wait to be asked.
inline constexpr const char* kAutoCollect = "SettingAutoCollect";
inline constexpr const char* kAutoMerge = "SettingAutoMerge";
inline constexpr const char* kAutoBuy = "SettingAutoBuy";
}  // namespace idle_setting_keys

}  // namespace brickfield
