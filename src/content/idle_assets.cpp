/*
 * Creates the idle game's data assets in the registry under fixed names, gives them start values
 * from the balance or from constants here, and returns a struct of pointers to them. Small helpers
 * create and fill one asset each; four larger steps call them group by group and store the results
 * in the shared IdleAssets. The counters have to come first, because the upgrade kinds are tied to
 * factors made there. The save and load switches set along the way decide which values are kept
 * between runs.
 */
#include "content/idle_assets.h"

#include <string>
#include <string_view>

#include "content/balance.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "framework/value_assets.h"
#include "game/enhancement.h"
#include "game/play_field.h"
#include "game/sets.h"
#include "game/settings.h"
#include "game/upgrade_kinds.h"
#include "platform/assets.h"
#include "platform/color.h"

namespace brickfield {

namespace {

// Serves both MakeFloat and MakeInt. An empty {} means a start of 0, saved and loaded; callers
// name only what differs.
struct FloatDef {
  float start = 0;
  bool save = true;
  bool load = true;
};

FloatData& MakeFloat(Assets& assets, const std::string& name, FloatDef def) {
  auto& d = assets.Create<FloatData>(name);
  // The current and the start value are set together, so the asset begins at its start value even
  // if nothing is loaded.
  d._count = d._startCount = def.start;
  d._saveActivated = def.save;
  d._loadActivated = def.load;
  return d;
}

IntData& MakeInt(Assets& assets, const std::string& name, FloatDef def) {
  auto& d = assets.Create<IntData>(name);
  // The start passes through a float, which holds whole numbers exactly only up to 16777216, and
  // any fraction is cut off. Larger starts have to be set on the asset directly, as for crystalls.
  d._count = d._startCount = static_cast<int>(def.start);
  d._saveActivated = def.save;
  d._loadActivated = def.load;
  return d;
}

// Sets no value itself; flags that begin switched on get _value and _startValue from the caller
// afterwards.
BoolData& MakeFlag(Assets& assets, const std::string& name) {
  return assets.Create<BoolData>(name);
}

// Filled by position, and all four fields have the same type, so swapped texts would still
// compile.
struct EnhancementText {
  const char* name;
  const char* desc;
  const char* pref;
  const char* post;
};

// The numbers come from the balance, the wording from the code, so tuning a level or a price needs
// no change here.
Enhancement& MakeEnhancement(Assets& assets, const std::string& name, const EnhancementBalance& b,
                             EnhancementText text) {
  auto& e = assets.Create<Enhancement>(name);
  e._name = text.name;
  e._desc = text.desc;
  e._pref = text.pref;
  e._post = text.post;
  e._maxLevel = b.maxLevel;
  e._priceBase = b.priceBase;
  e._deltaCount = b.deltaCount;
  e._deltaPrice = b.deltaPrice;
  return e;
}

// Kind has to derive from UpgradeType, as the result is returned as one. Each call also creates
// two counters named after the kind, for example "DamageUpgradeBought" and "DamageUpgradeQueued",
// so those names must be free in the registry as well.
template <class Kind>
UpgradeType& MakeKind(Assets& assets, const std::string& name, const UpgradeKindBalance& b,
                      FloatData& factor, const char* label, const char* description,
                      const char* ico) {
  auto& k = assets.Create<Kind>(name);
  k._label = label;
  k._description = description;
  k._ico = ico;
  // The shop replays its purchases at every start, so neither count nor factor loads: both
  // begin from their start values and the replay rebuilds them.
  k._curIndex = &MakeInt(assets, name + "Bought", {.start = 0, .save = false, .load = false});
  k._selectedIndex = &MakeInt(assets, name + "Queued", {.start = 0, .save = false, .load = false});
  // The kind keeps the address of the factor, so it works on the very asset that IdleAssets
  // exposes rather than on a copy.
  k._factor = &factor;
  k._priceFactors = b.priceFactors;
  k._baseCount = b.baseCount;
  k._bonusCount = b.bonusCount;
  k._powFactor = b.powFactor;
  k._finalFactor = b.finalFactor;
  return k;
}

// Takes the list by value and moves it into the asset, which avoids a second copy of the vector.
ColorsSet& MakePalette(Assets& assets, const std::string& name, std::vector<Color> colors) {
  auto& c = assets.Create<ColorsSet>(name);
  c._colors = std::move(colors);
  return c;
}

// The amounts, factors, counters and flags the game keeps.
void MakeCounters(Assets& assets, const Balance& balance, IdleAssets& a) {
  const EconomyBalance& eco = balance.economy;

  a.money = &MakeFloat(assets, idle_keys::kMoney, {.start = eco.startMoney});
  // Changes on every hit: Money saves it on its own timer instead.
  a.uncollectedMoney = &MakeFloat(assets, idle_keys::kUncollectedMoney, {.save = false});
  a.crystalls = &MakeInt(assets, idle_keys::kCrystalls, {});
  // Not through the float start: 999999999 would arrive as 1000000000.
  a.crystalls->_count = a.crystalls->_startCount = eco.startCrystals;

  // Shared by the values that begin at 1 and are neither saved nor loaded. FactorEarn and
  // FactorDamage spell the switches out because their start comes from the balance.
  const FloatDef replayed{.start = 1, .save = false, .load = false};
  a.factorEarn =
      &MakeFloat(assets, "FactorEarn", {.start = eco.earnFactor, .save = false, .load = false});
  a.factorDamage =
      &MakeFloat(assets, "FactorDamage", {.start = eco.damageFactor, .save = false, .load = false});
  a.factorDiscountAdd = &MakeFloat(assets, "FactorDiscountAdd", replayed);
  a.factorDiscountUpgrade = &MakeFloat(assets, "FactorDiscountUpgrade", replayed);
  // Unlike the factors above, this one keeps the default switches and so is both saved and loaded.
  a.factorDamagePrestige = &MakeFloat(assets, idle_keys::kFactorDamagePrestige, {.start = 1});
  // The doubling bonus restores these itself after a restart.
  a.x2DamageFactor = &MakeInt(assets, "X2DamageFactor", replayed);
  a.x2EarnFactor = &MakeInt(assets, "X2EarnFactor", replayed);

  a.moneyPrestige = &MakeFloat(assets, idle_keys::kMoneyPrestige, {});
  a.countSpark = &MakeInt(assets, idle_keys::kCountSpark, {});
  a.allCountSpark = &MakeInt(assets, idle_keys::kAllCountSpark, {});

  a.stage = &MakeInt(assets, idle_keys::kStage, {});
  // Created directly, without a FloatDef: no start value or save switch is set for it here.
  a.stagePercent = &assets.Create<FloatWithEvent>("StagePercent");

  // The registry name differs from the member's name. As names are store keys, changing the string
  // would leave an already stored value behind under the old key.
  a.idleGainsBonusDuraction = &MakeInt(assets, "IdleGainsBonusMinutes", {});
  a.upgradesBought = &MakeInt(assets, idle_keys::kUpgradesBought, {});

  // Names count from 1 and the array from 0: merge[0] is "Merge1" and merge[3] is "Merge4". The
  // bound has to match the array's size in IdleAssets.
  for (int i = 0; i < 4; ++i) a.merge[i] = &MakeFlag(assets, "Merge" + std::to_string(i + 1));
  a.firstBall = &MakeFlag(assets, "FirstBall");
  a.firstUpgrade = &MakeFlag(assets, "FirstUpgrade");
  a.firstPrestige = &MakeFlag(assets, "FirstPrestige");
  // These six flags carry the same stage numbers, in the same order, as kStageMilestones.
  a.level1 = &MakeFlag(assets, "CompleteLevel1");
  a.level5 = &MakeFlag(assets, "CompleteLevel5");
  a.level10 = &MakeFlag(assets, "CompleteLevel10");
  a.level20 = &MakeFlag(assets, "CompleteLevel20");
  a.level50 = &MakeFlag(assets, "CompleteLevel50");
  a.level100 = &MakeFlag(assets, "CompleteLevel100");

  a.reduceEffects = &MakeFlag(assets, idle_setting_keys::kReduceEffects);
  a.sound = &MakeFlag(assets, idle_setting_keys::kSound);
  a.music = &MakeFlag(assets, idle_setting_keys::kMusic);
  // Both fields are set, since changing _value alone would leave the start value at the type's
  // default.
  a.sound->_value = a.sound->_startValue = true;
  a.music->_value = a.music->_startValue = true;
  // The key is defined in two headers, and the build stops if they drift apart. The string_view
  // makes this a comparison of characters; two plain pointers would compare addresses.
  static_assert(std::string_view(idle_setting_keys::kBatterySaver) == kBatterySaverKey);
  a.batterySaver = &MakeFlag(assets, idle_setting_keys::kBatterySaver);
  a.batterySaver->_value = a.batterySaver->_startValue = true;
  a.notation = &MakeInt(assets, idle_setting_keys::kNotation, {});
  a.autoCollect = &MakeFlag(assets, idle_setting_keys::kAutoCollect);
  a.autoCollect->_value = a.autoCollect->_startValue = true;
  a.autoMerge = &MakeFlag(assets, idle_setting_keys::kAutoMerge);
  a.autoBuy = &MakeFlag(assets, idle_setting_keys::kAutoBuy);
  a.settingsNotice = &assets.Create<SettingsNotice>("SettingsNotice");
  a.achievementSessionStarts =
      &MakeInt(assets, "AchievementSessionStarts", {.start = 0, .save = false, .load = false});
}

// The crystal shop's enhancements, in the order of its panel.
void MakeEnhancements(Assets& assets, const Balance& balance, IdleAssets& a) {
  const EnhancementsBalance& en = balance.enhancements;
  a.damageBonus = &MakeEnhancement(assets, "DamageBonus", en.damage,
                                   {"Sharp balls", "More damage for every ball", "+", "%"});
  a.speedBonus = &MakeEnhancement(assets, "SpeedBonus", en.speed,
                                  {"Swift balls", "Every ball flies faster", "+", "%"});
  a.creditsBonus = &MakeEnhancement(assets, "CreditsBonus", en.credits,
                                    {"Rich hits", "More money from every hit", "+", "%"});
  a.buttonHoldSpeedUp = &MakeEnhancement(assets, "HoldSpeedUpBonus", en.holdSpeedUp,
                                         {"Turbo", "Holding boost speeds balls more", "+", "%"});
  // The two price enhancements show a minus, because their amount is taken off.
  a.cheapAddSparks = &MakeEnhancement(assets, "CheapAddBonus", en.cheapAdd,
                                      {"Bargain balls", "New balls cost less", "-", "%"});
  a.cheapLevelUp = &MakeEnhancement(assets, "CheapLevelUpBonus", en.cheapLevelUp,
                                    {"Cheap training", "Level-ups cost less", "-", "%"});
  // The suffix brings its own leading space, which the percent signs do not need.
  a.soulSparksBonusIncrease = &MakeEnhancement(
      assets, "SparksBonus", en.sparks,
      {"Bright sparks", "More damage from each spark at prestige", "+", " per spark"});
  // The prefix is empty, where the other rows have a sign, because the description already leads
  // up to the amount.
  a.idleGainsDuraction = &MakeEnhancement(assets, "IdleGainsMinutes", en.offlineMinutes,
                                          {"Night shift", "Earn while away, up to", "", " min"});
  a.idleGainIncrease = &MakeEnhancement(assets, "IdleGainsIncrease", en.offlineIncrease,
                                        {"Overtime", "Bigger reward for time away", "+", "%"});
  // A new enhancement has to be added here as well as created above; otherwise it exists in the
  // registry and in its member, but code that walks the list misses it. The position sets its
  // place in the panel.
  a.allEnhancements = {a.damageBonus,
                       a.speedBonus,
                       a.creditsBonus,
                       a.buttonHoldSpeedUp,
                       a.cheapAddSparks,
                       a.cheapLevelUp,
                       a.soulSparksBonusIncrease,
                       a.idleGainsDuraction,
                       a.idleGainIncrease};
}

// The kinds of the money shop's upgrades.
void MakeUpgradeKinds(Assets& assets, const Balance& balance, IdleAssets& a) {
  const UpgradesBalance& up = balance.upgrades;
  // The factor is dereferenced here, so MakeCounters must have filled it; before that the pointer
  // is null. Each of the four kinds is given a different factor.
  a.creditsKind = &MakeKind<CreditsEarnType>(assets, "CreditsUpgrade", up.credits, *a.factorEarn,
                                             "Income", "money per hit", "icon-income");
  a.damageKind = &MakeKind<DamageType>(assets, "DamageUpgrade", up.damage, *a.factorDamage, "Power",
                                       "ball damage", "icon-power");
  a.priceAddKind =
      &MakeKind<PriceAddType>(assets, "PriceAddUpgrade", up.priceAdd, *a.factorDiscountAdd,
                              "Discount", "ball price", "icon-discount");
  a.priceUpgradeKind = &MakeKind<PriceUpgradeType>(assets, "PriceUpgradeUpgrade", up.priceUpgrade,
                                                   *a.factorDiscountUpgrade, "Coaching",
                                                   "level-up price", "icon-coaching");
  // The order matters, as it settles ties between kinds, so a new kind should be placed with that
  // in mind.
  a.upgradeKinds = {a.creditsKind, a.damageKind, a.priceAddKind, a.priceUpgradeKind};
}

// What the field is made of: what balls hit, the sets and the palettes.
void MakeFieldAssets(Assets& assets, const Balance& balance, IdleAssets& a) {
  // Nothing is set on the two kinds here; they serve by their identity. They are created before
  // ballTargets, which stores pointers to them.
  a.wallKind = &assets.Create<EntityType>("WallKind");
  a.blockKind = &assets.Create<EntityType>("BlockKind");
  a.ballTargets = &assets.Create<EntitiesList>("BallTargets");
  a.ballTargets->_entityTypes = {a.wallKind, a.blockKind};

  // The two sets differ here only in name and in the health factor taken from the balance.
  a.normalSet = &assets.Create<SetType>("NormalSet");
  a.normalSet->_healthFactor = balance.health.normalSetFactor;
  a.bonusSet = &assets.Create<SetType>("BonusSet");
  a.bonusSet->_healthFactor = balance.health.bonusSetFactor;

  // Top row colour first, bottom row last; the stage bar runs from the last to the first.
  a.palettes = {
      &MakePalette(assets, "PaletteSunset",
                   {Color::FromBytes(255, 94, 98), Color::FromBytes(255, 153, 102),
                    Color::FromBytes(255, 206, 84)}),
      &MakePalette(assets, "PaletteLagoon",
                   {Color::FromBytes(72, 219, 251), Color::FromBytes(29, 209, 161),
                    Color::FromBytes(16, 172, 132)}),
      &MakePalette(assets, "PaletteBerry",
                   {Color::FromBytes(243, 104, 224), Color::FromBytes(190, 46, 221),
                    Color::FromBytes(95, 39, 205)}),
      &MakePalette(assets, "PaletteCitrus",
                   {Color::FromBytes(254, 202, 87), Color::FromBytes(255, 159, 67),
                    Color::FromBytes(238, 82, 83)}),
      // Drawn only if it were the only one: the random pick leaves the last entry out.
      &MakePalette(assets, "PaletteSlate",
                   {Color::FromBytes(200, 214, 229), Color::FromBytes(131, 149, 167),
                    Color::FromBytes(87, 101, 116)}),
  };
}

}  // namespace

// The returned struct holds only pointers, and the registry owns what they point to. Copies of it
// therefore refer to the same assets, and none may be used after the registry is gone.
IdleAssets MakeIdleAssets(Assets& assets, const Balance& balance) {
  IdleAssets a;
  MakeCounters(assets, balance, a);
  MakeEnhancements(assets, balance, a);
  MakeUpgradeKinds(assets, balance, a);
  MakeFieldAssets(assets, balance, a);
  return a;
}

}  // namespace brickfield
