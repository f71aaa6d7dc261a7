/*
 * Turns a balance document in JSON into a Balance whose numbers are range-checked, or throws
 * BalanceError. LoadBalance parses the file, applies the overrides to the JSON in memory and hands
 * the result to ReadBalance, so overridden values meet the same checks as the file's own.
 * ReadBalance gives each section to a small reader function, which names its fields with their
 * bounds and ends with Finish. Limits that span several fields are tested after the fields they
 * combine. The order of sections matters in places: taps need the tier count, and achievement
 * rewards are looked up from the Balance filled so far.
 */
#include "content/balance.h"

#include <algorithm>
#include <limits>

#include "content/balance_reader.h"
#include "content/idle_achievement_list.h"

namespace brickfield {

namespace {

// The ceiling for values with no tighter limit of their own. It is still a finite float, well
// under the type's maximum of about 3.4e38.
constexpr float kBig = 1e30f;
constexpr int kMaxStartCrystals = 1'000'000'000;
// A day: a first return is welcomed, not a whole game handed over.
constexpr int kMaxStartOfflineMinutes = 24 * 60;

// Bounds each field alone. Speed 20 with factor 4 passes here, yet makes 80 units a second;
// ReadBalance refuses that once the enhancements are known too.
BallBalance ReadBalls(BalanceReader r) {
  BallBalance b;
  // Box2D moves a body at most 2 units a 0.02 s step, and a sped-up ball must stay well
  // below that.
  b.speed = r.Float("speed", 0.5f, 20);
  b.radius = r.Float("radius", 0.05f, 0.4f);
  b.steerAfter = r.Float("steerAfter", 0.5f, 600);
  b.speedUpTime = r.Float("speedUpTime", 0.1f, 60);
  // Starts at 1, so that holding the button cannot slow a ball down.
  b.speedUpFactor = r.Float("speedUpFactor", 1, 4);
  b.bonusBallSpeed = r.Float("bonusBallSpeed", 0.5f, 20);
  b.bonusBallRadius = r.Float("bonusBallRadius", 0.05f, 0.4f);
  r.Finish();
  return b;
}

// Takes the root reader by reference because the tiers are an array directly under the root;
// ReadBalance goes on using that reader and finishes it.
std::vector<TierBalance> ReadTiers(BalanceReader& root) {
  std::vector<TierBalance> tiers;
  for (BalanceReader& r : root.Objects("tiers", kMinTiers)) {
    TierBalance t;
    // A negative price pays the player for buying; a negative damage heals the blocks.
    t.priceAdd = r.Floats("priceAdd", 0, kBig);
    // The last argument is the least number of coefficients: level-up price and damage need at
    // least a constant term, while priceAdd may be empty in the tiers after the first. With no
    // negative coefficient, a polynomial cannot fall as its count or level rises.
    t.priceUpgrade = r.Floats("priceUpgrade", 0, kBig, 1);
    t.damage = r.Floats("damage", 0, kBig, 1);
    t.maxCount = r.Int("maxCount", 1, 10);
    r.Finish();
    tiers.push_back(std::move(t));
  }
  // Only the first tier is bought: without an add price the game cannot begin.
  if (tiers.front().priceAdd.empty())
    throw BalanceError(root.file(), "tiers[0].priceAdd",
                       "needs at least one entry (the first tier is the one bought)");
  return tiers;
}

// The five polynomial factors may have either sign. The formula subtracts factor3 and factor5, so
// positive values there lower the health.
HealthBalance ReadHealth(BalanceReader r) {
  HealthBalance h;
  h.factor1 = r.Float("factor1", -kBig, kBig);
  h.factor2 = r.Float("factor2", -kBig, kBig);
  h.factor3 = r.Float("factor3", -kBig, kBig);
  h.factor4 = r.Float("factor4", -kBig, kBig);
  h.factor5 = r.Float("factor5", -kBig, kBig);
  h.finalFactor = r.Float("finalFactor", 1e-6f, kBig);
  h.bonusMultiple = r.Float("bonusMultiple", 1e-6f, 1000);
  h.normalSetFactor = r.Int("normalSetFactor", 1, 1000);
  h.bonusSetFactor = r.Int("bonusSetFactor", 1, 1000);
  h.blockArmor = r.Float("blockArmor", 0, kBig);
  h.blockMinAlpha = r.Float("blockMinAlpha", 0, 1);
  r.Finish();
  return h;
}

// Checks one enhancement's fields singly. What maxLevel x deltaCount may reach depends on the
// kind, so the callers test that product.
EnhancementBalance ReadEnhancement(BalanceReader r) {
  EnhancementBalance e;
  e.maxLevel = r.Int("maxLevel", 0, 1000);
  e.priceBase = r.Float("priceBase", 0, kBig);
  e.deltaCount = r.Float("deltaCount", 0, 1000);
  e.deltaPrice = r.Float("deltaPrice", 0, kBig);
  r.Finish();
  return e;
}

EnhancementsBalance ReadEnhancements(BalanceReader r) {
  EnhancementsBalance e;
  e.damage = ReadEnhancement(r.Object("damage"));
  e.speed = ReadEnhancement(r.Object("speed"));
  e.credits = ReadEnhancement(r.Object("credits"));
  e.holdSpeedUp = ReadEnhancement(r.Object("holdSpeedUp"));
  e.cheapAdd = ReadEnhancement(r.Object("cheapAdd"));
  e.cheapLevelUp = ReadEnhancement(r.Object("cheapLevelUp"));
  e.sparks = ReadEnhancement(r.Object("sparks"));
  e.offlineMinutes = ReadEnhancement(r.Object("offlineMinutes"));
  e.offlineIncrease = ReadEnhancement(r.Object("offlineIncrease"));
  r.Finish();
  // A price enhancement at 100 % would make balls or levels free.
  const auto capped = [&](const EnhancementBalance& x, const char* field) {
    // Ten levels of 5 cut prices by 50 % and pass; twenty levels of 5 reach exactly 100 and are
    // refused.
    if (x.deltaCount * static_cast<float>(x.maxLevel) >= 100)
      throw BalanceError(r.file(), std::string("enhancements.") + field,
                         "maxLevel x deltaCount must stay below 100 (a price cut of 100 % or "
                         "more makes prices free or negative)");
  };
  capped(e.cheapAdd, "cheapAdd");
  capped(e.cheapLevelUp, "cheapLevelUp");
  // Each level of the speed enhancement adds to every ball's speed; the sum must stay
  // within what the physics steps can follow.
  if (e.speed.deltaCount * static_cast<float>(e.speed.maxLevel) > 100)
    throw BalanceError(r.file(), "enhancements.speed",
                       "maxLevel x deltaCount must be at most 100 (balls would outrun the "
                       "physics step)");
  return e;
}

// The bounds here suit kinds that raise a value, where a count over 100 is fine; ReadUpgrades
// tightens them for the two price cuts.
UpgradeKindBalance ReadUpgradeKind(BalanceReader r, std::size_t minFactors) {
  UpgradeKindBalance u;
  u.priceFactors = r.Floats("priceFactors", 0, kBig, minFactors);
  u.baseCount = r.Float("baseCount", 0, 1000);
  u.bonusCount = r.Float("bonusCount", 0, 1000);
  u.powFactor = r.Float("powFactor", 1e-6f, 100);
  u.finalFactor = r.Float("finalFactor", 1e-6f, kBig);
  r.Finish();
  return u;
}

UpgradesBalance ReadUpgrades(BalanceReader r) {
  UpgradesBalance u;
  u.credits = ReadUpgradeKind(r.Object("credits"), 2);
  u.damage = ReadUpgradeKind(r.Object("damage"), 2);
  u.priceAdd = ReadUpgradeKind(r.Object("priceAdd"), 1);
  u.priceUpgrade = ReadUpgradeKind(r.Object("priceUpgrade"), 1);
  r.Finish();
  // A lowering kind's power of 100 % or more sets its price factor to 0 (or below) for good.
  const auto lowering = [&](const UpgradeKindBalance& k, const char* field) {
    // Either count alone can reach the limit, so both are tested: 99 passes, 100 does not. The
    // struct's default bonusCount of 100 would fail here, so a price cut needs a smaller one in
    // the file.
    if (k.baseCount >= 100 || k.bonusCount >= 100)
      throw BalanceError(r.file(), std::string("upgrades.") + field,
                         "baseCount and bonusCount must stay below 100 for a price cut");
  };
  lowering(u.priceAdd, "priceAdd");
  lowering(u.priceUpgrade, "priceUpgrade");
  return u;
}

PrestigeBalance ReadPrestige(BalanceReader r) {
  PrestigeBalance p;
  p.damagePerSpark = r.Float("damagePerSpark", 0, 1000);
  // The floor above 0 keeps the spark price positive. An exponent of 0 makes the price constant;
  // at 4.768 the second spark costs about 27 times the first (2 ^ 4.768).
  p.sparkPriceScale = r.Float("sparkPriceScale", 1e-3f, kBig);
  p.sparkPriceExponent = r.Float("sparkPriceExponent", 0, 20);
  r.Finish();
  return p;
}

// The time ceilings are an hour where the field is in seconds (3600) and a day where it is in
// minutes (1440).
BonusesBalance ReadBonuses(BalanceReader r) {
  BonusesBalance b;
  b.commonChance = r.Float("commonChance", 0, 100);
  b.correctChance = r.Int("correctChance", 0, 100);
  b.checkSeconds = r.Float("checkSeconds", 0.1f, 3600);
  b.ballSeconds = r.Float("ballSeconds", 1, 3600);
  b.ballDamageFactor = r.Float("ballDamageFactor", 0, 1000);
  b.crystalPauseMinutes = r.Float("crystalPauseMinutes", 0, 1440);
  b.crystalCount = r.Int("crystalCount", 0, 1000000);
  b.doubleMinutes = r.Float("doubleMinutes", 1, 1440);
  b.secondsPerMinute = r.Float("secondsPerMinute", 1, 3600);
  b.offlineMinutes = r.Int("offlineMinutes", 0, 1440);
  r.Finish();
  return b;
}

EconomyBalance ReadEconomy(BalanceReader r) {
  EconomyBalance e;
  e.startMoney = r.Float("startMoney", 0, kBig);
  // Within the range a saved crystal count may have, so a new game loads as it started.
  e.startCrystals = r.Int("startCrystals", 0, kMaxStartCrystals);
  // Asked for first because the field is optional; when absent, the struct's default of 0 stays.
  if (r.Has("startOfflineMinutes"))
    e.startOfflineMinutes = r.Int("startOfflineMinutes", 0, kMaxStartOfflineMinutes);
  e.earnFactor = r.Float("earnFactor", 1e-6f, kBig);
  e.damageFactor = r.Float("damageFactor", 1e-6f, kBig);
  e.uncollectedSaveSeconds = r.Float("uncollectedSaveSeconds", 0.1f, 3600);
  e.offlineSaveSeconds = r.Float("offlineSaveSeconds", 0.1f, 3600);
  r.Finish();
  return e;
}

TapBalance ReadTap(BalanceReader r, std::size_t tiers) {
  TapBalance t;
  // Counts from 1, so with eight tiers the range is 1 to 8 and the tier's index in the vector is
  // damageTier - 1.
  t.damageTier = r.Int("damageTier", 1, static_cast<int>(tiers));
  t.perSecond = r.Int("perSecond", 0, 60);
  r.Finish();
  return t;
}

AutomationBalance ReadAutomation(BalanceReader r) {
  constexpr int kMaxPrestiges = 1000000;
  AutomationBalance a;
  // -1 is the one negative count allowed and means never; 0 asks for no prestige at all.
  a.autoCollectPrestiges = r.Int("autoCollectPrestiges", -1, kMaxPrestiges);
  a.autoCollectSeconds = r.Float("autoCollectSeconds", 0.1f, 3600);
  a.autoMergePrestiges = r.Int("autoMergePrestiges", -1, kMaxPrestiges);
  a.autoBuyPrestiges = r.Int("autoBuyPrestiges", -1, kMaxPrestiges);
  a.autoBuySeconds = r.Float("autoBuySeconds", 0.1f, 3600);
  r.Finish();
  return a;
}

// Only the game's own achievements: a misspelt id would otherwise pay nothing, silently.
std::map<std::string, int, std::less<>> ReadAchievementRewards(BalanceReader& root,
                                                               const Balance& b) {
  BalanceReader r = root.Object("achievementRewards");
  std::map<std::string, int, std::less<>> rewards;
  // Walks the known ids rather than the file's keys. An id the file leaves out gets no map entry,
  // not an entry of 0.
  for (const std::string& id : IdleAchievementIds(b))
    if (r.Has(id)) rewards[id] = r.Int(id, 0, 1000000);
  r.Finish();
  return rewards;
}

}  // namespace

Balance ReadBalance(const nlohmann::json& root, const std::string& file) {
  BalanceReader r(root, file, "");
  Balance b;
  b.balls = ReadBalls(r.Object("balls"));
  b.tiers = ReadTiers(r);
  b.health = ReadHealth(r.Object("health"));
  b.enhancements = ReadEnhancements(r.Object("enhancements"));
  b.upgrades = ReadUpgrades(r.Object("upgrades"));
  b.prestige = ReadPrestige(r.Object("prestige"));
  b.bonuses = ReadBonuses(r.Object("bonuses"));
  b.economy = ReadEconomy(r.Object("economy"));
  // Must follow the tiers, whose number bounds damageTier.
  if (r.Has("tap")) b.tap = ReadTap(r.Object("tap"), b.tiers.size());
  if (r.Has("automation")) b.automation = ReadAutomation(r.Object("automation"));
  if (r.Has("achievementRewards")) b.achievementRewards = ReadAchievementRewards(r, b);
  r.Finish();
  // The enhancements are percentages that multiply. Speed 6 with factor 2 and both enhancements at
  // 10 levels of 5 gives 6 x 2 x 1.5 x 1.5 = 27. The limit of 60 is 1.2 units in a 0.02 s step,
  // under the 2 that Box2D allows.
  const float fastest = b.balls.speed * b.balls.speedUpFactor *
                        (1 + b.enhancements.holdSpeedUp.deltaCount *
                                 static_cast<float>(b.enhancements.holdSpeedUp.maxLevel) / 100) *
                        (1 + b.enhancements.speed.deltaCount *
                                 static_cast<float>(b.enhancements.speed.maxLevel) / 100);
  if (fastest > 60)
    throw BalanceError(file, "balls.speed",
                       "a fully enhanced, sped-up ball would fly " + std::to_string(fastest) +
                           " units a second; keep it at most 60");
  return b;
}

namespace {

const char* JsonKind(const nlohmann::json& v) {
  if (v.is_number()) return "a number";
  if (v.is_boolean()) return "true or false";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "an array";
  if (v.is_object()) return "an object";
  return "null";
}

// The JSON library stores integers, unsigned integers and floats as different types, so comparing
// types alone would refuse 5.5 for a field that holds 5. Ranges are left to ReadBalance.
bool SameKind(const nlohmann::json& a, const nlohmann::json& b) {
  return (a.is_number() && b.is_number()) || a.type() == b.type();
}

}  // namespace

// The document changes only in the last statement, so a refused assignment leaves it as it was.
void ApplyBalanceOverride(nlohmann::json& root, std::string_view assignment,
                          const std::string& file) {
  // Splits at the first '=', so the value may contain more of them but a key cannot.
  const std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0)
    throw BalanceError(file, "", "--set " + std::string(assignment) + ": expected path=value");
  const std::string path(assignment.substr(0, eq));
  const std::string_view text = assignment.substr(eq + 1);
  nlohmann::json* node = &root;
  // For "tiers.2" the keys are "tiers" (begin 0) and "2" (begin 6); begin then becomes 8, past the
  // size of 7, and the loop ends. The <= lets a trailing dot yield an empty last key, which is
  // looked up like the others instead of being ignored.
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t dot = std::min(path.find('.', begin), path.size());
    const std::string key = path.substr(begin, dot - begin);
    // Errors name the path as far as the step that failed: "tiers.99.damage" reports "tiers.99".
    const std::string upTo = path.substr(0, dot);
    nlohmann::json* next = nullptr;
    if (node->is_object()) {
      // Uses find because operator[] would insert a missing key instead of reporting it.
      if (auto it = node->find(key); it != node->end()) next = &*it;
    } else if (node->is_array() && !key.empty() &&
               key.find_first_not_of("0123456789") == std::string::npos && key.size() < 9) {
      // At most eight digits get here, so stoul cannot overflow.
      if (const auto i = std::stoul(key); i < node->size()) next = &(*node)[i];
    }
    if (!next) throw BalanceError(file, upTo, "no such field (--set " + path + ")");
    node = next;
    begin = dot + 1;
  }
  nlohmann::json value;
  try {
    // The whole text must be one JSON value: a string needs its quotes, and nothing after the '='
    // is an error.
    value = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception&) {
    throw BalanceError(file, path, "--set value '" + std::string(text) + "' is not JSON");
  }
  if (!SameKind(*node, value))
    throw BalanceError(file, path,
                       std::string("--set value '") + std::string(text) + "' is " +
                           JsonKind(value) + ", the field holds " + JsonKind(*node));
  *node = std::move(value);
}

Balance LoadBalance(const std::filesystem::path& file, const std::vector<std::string>& overrides) {
  nlohmann::json root = BalanceReader::ParseFile(file);
  // Applied in the order given, so the later of two overrides of one path wins. A top-level
  // section absent from the file cannot be added this way, since the path must exist.
  for (const std::string& assignment : overrides)
    ApplyBalanceOverride(root, assignment, file.string());
  return ReadBalance(root, file.string());
}

}  // namespace brickfield
