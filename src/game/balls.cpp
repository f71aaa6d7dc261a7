/*
 * Runs the economy of the balls: a hit damages a block and turns into money, and money buys balls
 * and levels that make later hits stronger. Hits go from the ball through the controller, which
 * pays them and reports them. Purchases and merges go from the controller to a tier, which changes
 * its list, saves its counts and hands each ball a copy of the current damage. That copy and the
 * controller's damage total are cached, so both need refreshing after a change of level or factor.
 * Saved counts must be loaded before the balls are restored.
 */
#include "game/balls.h"

#include <cmath>
#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "game/analytics_controller.h"
#include "game/ball_movement.h"
#include "game/enhancement.h"
#include "game/play_field.h"
#include "game/polynomial.h"
#include "platform/input.h"
#include "platform/number_text.h"
#include "platform/stores.h"
#include "platform/time.h"

namespace brickfield {

namespace {

// A missing factor becomes 1, which leaves a product unchanged.
float CountOr1(const FloatData* d) { return d ? d->Count() : 1.0f; }
// Enhancements are percentages: 0 gives 1 + 0 / 100 = 1, so a missing one changes nothing.
float CountOr0(const Enhancement* e) { return e ? e->Count() : 0.0f; }

}  // namespace

// ---- Arrow

void Arrow::Awake() {
  _mover = GetComponent<MoverPhys>();
  CheckRequired(*this, "Arrow", {{"_mover", _mover}});
}

void Arrow::Init(float damage, Arrows* arrows) {
  _arrows = arrows;
  _damage = damage;
}

// The event only tells of later upgrades, so the present value is applied by a direct call as
// well.
void Arrow::SetSpeedEnhancement(Enhancement* speedEnhancement) {
  _speedEnhancement = speedEnhancement;
  if (!speedEnhancement) return;
  speedEnhancement->onUpgrade.Add<&Arrow::ApplySpeed>(this);
  ApplySpeed(*speedEnhancement);
}

void Arrow::ApplySpeed(Enhancement& speedEnhancement) {
  // The count is a percentage on top of the base speed: a count of 25 gives the mover a factor of
  // 1.25.
  if (_mover) _mover->UpdateSpeed(1.0f + speedEnhancement.Count() / 100.0f);
}

void Arrow::OnDisable() {
  // Undoes the registration made in SetSpeedEnhancement, so that an upgrade no longer calls a ball
  // that is disabled.
  if (_speedEnhancement) _speedEnhancement->onUpgrade.Remove<&Arrow::ApplySpeed>(this);
}

bool Arrow::DamageArea(Transform* t) {
  Area* area = t ? t->gameObject().GetComponent<Area>() : nullptr;
  if (!area) return false;
  brickfield::Health* health = area->Health();
  if (!health) return false;
  bool broken = false;
  // With a controller the hit is paid and reported there. A ball without one still damages the
  // block, but nothing is earned.
  if (_arrows) {
    broken = _arrows->HitArea(*area, _damage, transform().position());
  } else {
    health->Damage(_damage);
    broken = health->CheckDead();
  }
  onDamage.Invoke();
  return broken;
}

// ---- TierArrowBase

void TierArrowBase::CheckReferences() const {
  CheckRequired(*this, "TierArrowBase",
                {{"_pref", _pref},
                 {"_factorDamage", _factorDamage},
                 {"_factorDamagePrestige", _factorDamagePrestige},
                 {"_x2DamageFactor", _x2DamageFactor},
                 {"_factorDiscountAdd", _factorDiscountAdd},
                 {"_factorDiscountUpgrade", _factorDiscountUpgrade},
                 {"_damageBonus", _damageBonus},
                 {"_cheapAddSparks", _cheapAddSparks},
                 {"_cheapLevelUp", _cheapLevelUp}});
}

float TierArrowBase::GetPriceAdd() const { return PriceAddAt(_allCount); }

float TierArrowBase::PriceAddAt(int allCount) const {
  if (_priceAddFactors.empty()) return 0.0f;
  // The price is that of the next ball, hence the + 1: with none bought yet the polynomial is
  // evaluated at 1. The discount factor multiplies and the enhancement takes off a percentage, so
  // a polynomial value of 200, a factor of 0.5 and an enhancement of 10 give 200 * 0.5 * 0.9 = 90.
  float s = Polynomial(_priceAddFactors, static_cast<float>(allCount + 1));
  s = s * CountOr1(_factorDiscountAdd);
  s = s * (1.0f - CountOr0(_cheapAddSparks) / 100.0f);
  return Round1(s);
}

float TierArrowBase::GetPriceUpgrade() const { return PriceUpgradeAt(_curLevel); }

float TierArrowBase::PriceUpgradeAt(int level) const {
  float s = Polynomial(_priceUpgradeFactors, static_cast<float>(level));
  s = s * CountOr1(_factorDiscountUpgrade);
  s = s * (1.0f - CountOr0(_cheapLevelUp) / 100.0f);
  return Round1(s);
}

float TierArrowBase::GetDamageArrow() const {
  // Levels start at 1, so the first level evaluates the polynomial at 0. The factors then
  // multiply: a value of 10 with factors 1 and 2, doubling at 2 and a bonus of 50 percent gives 10
  // * 1 * 2 * 2 * 1.5 = 60.
  float s = Polynomial(_addDamageFactors, static_cast<float>(_curLevel - 1));
  s = s * CountOr1(_factorDamage);
  s = s * CountOr1(_factorDamagePrestige);
  s = s * (_x2DamageFactor ? static_cast<float>(_x2DamageFactor->Count()) : 1.0f);
  s = s * (1.0f + CountOr0(_damageBonus) / 100.0f);
  return Round1(s);
}

float TierArrowBase::GetDamageAllArrows() const {
  if (_arrows.empty()) return 0.0f;
  // Multiplies the already rounded damage of one ball, so the total agrees with what the balls
  // really deal.
  return Round1(GetDamageArrow() * static_cast<float>(_arrows.size()));
}

bool TierArrowBase::CheckCanAdd() const { return !_closeAdd && GetCount() < _maxCount; }

int TierArrowBase::GetCount() const { return static_cast<int>(_arrows.size()); }

int TierArrowBase::GetLevel() const { return _curLevel; }

// Clearing the list at once keeps pointers to destroyed balls out of later loops, and saving the
// zero count keeps these balls from being made again at the next restore.
void TierArrowBase::DestroyArrows() {
  for (Arrow* ball : _arrows) scene().Destroy(ball->gameObject());
  _arrows.clear();
  _curCount = 0;
  SaveData();
  onChangeCount.Invoke(0);
}

// Shared by restoring and adding. It only fills the list; the saved counts are left to the caller,
// because a restored ball is already counted in them.
Arrow* TierArrowBase::MakeBall(glm::vec3 pos, Arrows* arrows, float damage) {
  if (!_pref) return nullptr;
  GameObject& copy = scene().Instantiate(_pref, pos, transform().rotation());
  Arrow* ball = copy.GetComponent<Arrow>();
  if (!ball) return nullptr;
  ball->Init(damage, arrows);
  _arrows.push_back(ball);
  return ball;
}

void TierArrowBase::RestoreArrows(glm::vec3 pos, Arrows* arrows) {
  if (_curCount == 0) return;
  const float damage = GetDamageArrow();
  // `_curCount` is the target here and stays fixed while the list grows, so listeners hear 1, 2, 3
  // and so on. A second call would make the same number of balls again.
  for (int i = 0; i < _curCount; ++i)
    if (MakeBall(pos, arrows, damage)) onChangeCount.Invoke(GetCount());
  SaveData();
}

void TierArrowBase::RelocateArrows(glm::vec3 pos) {
  for (Arrow* ball : _arrows) ball->transform().SetPosition(pos);
}

Arrow* TierArrowBase::AddArrow(glm::vec3 pos, Arrows* arrows, bool ignoreCalc) {
  Arrow* ball = MakeBall(pos, arrows, GetDamageArrow());
  if (!ball) return nullptr;
  ++_curCount;
  if (!ignoreCalc) ++_allCount;
  SaveData();
  onChangeCount.Invoke(GetCount());
  return ball;
}

void TierArrowBase::UpdateArrows() {
  const float damage = GetDamageArrow();
  // Each ball holds its own damage value, so a changed level or factor reaches live balls only
  // through this loop.
  for (Arrow* ball : _arrows) ball->SetDamage(damage);
}

void TierArrowBase::UpgradeArrows() {
  // The level must rise before UpdateArrows, which computes the damage from it.
  ++_curLevel;
  UpdateArrows();
  SaveData();
  onUpgradeArrow.Invoke(_curLevel);
}

void TierArrowBase::AccelerateArrows(float factor) {
  for (Arrow* ball : _arrows)
    if (MoverPhys* mover = ball->Mover()) mover->SpeedUp(factor);
}

void TierArrowBase::DecelerateArrows() {
  for (Arrow* ball : _arrows)
    if (MoverPhys* mover = ball->Mover()) mover->ResetSpeed();
}

void TierArrowBase::LoadData() {
  const std::string& n = gameObject().name();
  PrefStore& prefs = scene().prefs();
  // A key that was never saved leaves the configured value in place, such as level 1 on a first
  // start.
  if (prefs.HasKey(n + "lvl")) _curLevel = prefs.GetInt(n + "lvl");
  if (prefs.HasKey(n + "allCount")) _allCount = prefs.GetInt(n + "allCount");
  if (prefs.HasKey(n + "count")) _curCount = prefs.GetInt(n + "count");
}

void TierArrowBase::SaveData() {
  // The object's name is the key prefix, so tiers need distinct names or they overwrite each
  // other's values. Renaming the object loses its saved progress.
  const std::string& n = gameObject().name();
  PrefStore& prefs = scene().prefs();
  prefs.SetInt(n + "lvl", _curLevel);
  prefs.SetInt(n + "allCount", _allCount);
  prefs.SetInt(n + "count", _curCount);
}

// ---- Arrows

TierArrowBase* Arrows::Tier(int tier) const {
  if (tier < 1 || tier > static_cast<int>(_tierArrowBases.size())) return nullptr;
  return _tierArrowBases[static_cast<std::size_t>(tier - 1)];
}

void Arrows::Announce(Arrow* ball) {
  if (ball) onAddArrowAction.Invoke(*ball);
}

void Arrows::Awake() {
  CheckRequired(*this, "Arrows",
                {{"_money", _money},
                 {"_uncollectedMoney", _uncollectedMoney},
                 {"_prestigeMoney", _prestigeMoney},
                 {"_factorEarn", _factorEarn},
                 {"_creditsBonus", _creditsBonus},
                 {"_buttonHoldSpeedUp", _buttonHoldSpeedUp},
                 {"_merge1", _merge1},
                 {"_merge2", _merge2},
                 {"_merge3", _merge3},
                 {"_merge4", _merge4},
                 {"_firstBall", _firstBall}});
}

void Arrows::OnEnable() {
  // Loads the milestone flags ahead of the purchases and merges that pass them to LogEventOnce.
  for (BoolData* flag : {_merge1, _merge2, _merge3, _merge4, _firstBall})
    if (flag) flag->LoadData();
}

void Arrows::Init() {
  for (TierArrowBase* tier : _tierArrowBases) tier->LoadData();
  _allDamage = GetAllDamage();
}

void Arrows::RestoreArrows() {
  int sum = 0;
  for (std::size_t i = 0; i < _tierArrowBases.size(); ++i) {
    TierArrowBase* tier = _tierArrowBases[i];
    tier->RestoreArrows(_freePos, this);
    if (tier->GetCount() == 0) continue;
    // A copy: a listener may change the tier's list.
    const std::vector<Arrow*> balls = tier->AllArrows();
    for (Arrow* ball : balls) Announce(ball);
    // Tiers are visited in ascending order, so this ends as the highest tier that has balls.
    _maxTier = static_cast<int>(i) + 1;
    onAddArrowTierAction.Invoke(_maxTier);
    sum += tier->GetCount();
  }
  // With no ball at all there would be no way to earn, so the player gets a free one.
  if (sum == 0) AddBeginArrow();
  _allDamage = GetAllDamage();
  onUpdateAllTiersAction.Invoke();
}

void Arrows::AddBeginArrow() {
  TierArrowBase* first = Tier(1);
  if (!first) return;
  Arrow* ball = first->AddArrow(_freePos, this, false);
  onAddArrowTierAction.Invoke(1);
  Announce(ball);
}

void Arrows::AddArrow(int tier) {
  TierArrowBase* t = Tier(tier);
  if (!t || !_money || !t->CheckCanAdd()) return;
  // The price is read before the ball is made, since making it raises `_allCount` and with it the
  // price.
  const float price = t->GetPriceAdd();
  // Equal is not enough: with 100 money a price of 100 is refused.
  if (price >= _money->Count()) return;
  if (_firstBall) LogEventOnce(scene(), *_firstBall, analytics_events::kBuyFirstUpgrade);
  if (tier >= 2) _maxTier = tier;
  _money->SetCount(_money->Count() - price);
  Arrow* ball = t->AddArrow(_freePos, this, false);
  _allDamage = GetAllDamage();
  onAddArrowTierAction.Invoke(tier);
  Announce(ball);
  onBuyArrowAction.Invoke(tier);
}

void Arrows::UpgradeArrows(int tier) {
  TierArrowBase* t = Tier(tier);
  if (!t || !_money) return;
  const float price = t->GetPriceUpgrade();
  if (price >= _money->Count()) return;
  _money->SetCount(_money->Count() - price);
  t->UpgradeArrows();
  _allDamage = GetAllDamage();
  onUpdateTierAction.Invoke(tier);
}

void Arrows::Merge(int tier) {
  TierArrowBase* target = Tier(tier);
  TierArrowBase* source = Tier(tier - 1);
  // Tier 1 has no tier below it, so a merge into it stops here. Past this line `tier` is at least
  // 2, which also keeps the flag index in range: tier 2 uses index 1, `_merge2`.
  if (!target || !source) return;
  BoolData* flags[] = {_merge1, _merge2, _merge3, _merge4};
  if (tier <= 4 && flags[tier - 1])
    LogEventOnce(scene(), *flags[tier - 1], analytics_events::MergeEvent(tier));
  source->DestroyArrows();
  // Passing true leaves the target's `_allCount` alone, so merging does not make its next ball
  // dearer.
  Arrow* ball = target->AddArrow(_freePos, this, true);
  _allDamage = GetAllDamage();
  onMergeTierAction.Invoke(tier);
  Announce(ball);
}

void Arrows::AddArrowDebug() {
  TierArrowBase* first = Tier(1);
  if (!first) return;
  // Zero or negative when the tier already has 10 or more balls; the loop then does nothing.
  const int n = 10 - first->GetCount();
  for (int i = 0; i < n; ++i) {
    Arrow* ball = first->AddArrow(_freePos, this, true);
    onAddArrowTierAction.Invoke(1);
    Announce(ball);
  }
  _allDamage = GetAllDamage();
}

void Arrows::Update() {
  if (_accelerated) {
    // Counts down in game time; on reaching zero the balls of every tier return to factor 1.
    _restTime = _restTime - scene().time().deltaTime();
    if (_restTime <= 0.0f) {
      _accelerated = false;
      for (TierArrowBase* tier : _tierArrowBases) tier->DecelerateArrows();
    }
  }
  if (_debug) {
    if (scene().input().GetKeyDown('a')) AddArrowDebug();
    if (scene().input().GetKeyDown('m')) Merge(2);
  }
}

void Arrows::SpeedUp() {
  // The time is renewed before the early return, so repeated calls prolong the effect without
  // setting the factor again.
  _restTime = _speedUpTime;
  if (_accelerated) return;
  _accelerated = true;
  // A base factor of 2 with an enhancement of 50 gives 2 * 1.5 = 3.
  const float factor = _speedUpFactor * (1.0f + CountOr0(_buttonHoldSpeedUp) / 100.0f);
  for (TierArrowBase* tier : _tierArrowBases) tier->AccelerateArrows(factor);
}

void Arrows::SetFreePos(glm::vec3 pos) {
  _freePos = pos;
  for (TierArrowBase* tier : _tierArrowBases) tier->RelocateArrows(pos);
  // The reference yields null once the bonus ball is gone, so it is looked up at each use.
  if (GameObject* bonus = _bonusBallT.get()) bonus->transform().SetPosition(pos);
}

void Arrows::UpdateAllArrows() {
  // Balls must take their new damage before the listeners below run, so that they see current
  // values.
  for (TierArrowBase* tier : _tierArrowBases) tier->UpdateArrows();
  _allDamage = GetAllDamage();
  onUpdateAllTiersAction.Invoke();
  onUpdateAllArrows.Invoke();
}

float Arrows::GetAllDamage() const {
  float sum = 0.0f;
  for (const TierArrowBase* tier : _tierArrowBases) sum = sum + tier->GetDamageAllArrows();
  return sum;
}

float Arrows::AddDamage(float damage) {
  // Earnings follow the damage: 10 damage with a factor of 2 and a bonus of 20 percent pays 10 * 2
  // * 1.2 = 24. Both balances receive the full amount; it is not split.
  const float earned = (CountOr1(_factorEarn) * damage) * (1.0f + CountOr0(_creditsBonus) / 100.0f);
  if (_uncollectedMoney) _uncollectedMoney->SetCount(_uncollectedMoney->Count() + earned);
  if (_prestigeMoney) _prestigeMoney->SetCount(_prestigeMoney->Count() + earned);
  onEarnAction.Invoke(earned);
  return earned;
}

bool Arrows::HitArea(Area& area, float damage, glm::vec3 point) {
  brickfield::Health* health = area.Health();
  if (!health) return false;
  health->Damage(damage);
  // Pays for the full damage, even when the block had less health left than that.
  const float earned = AddDamage(damage);
  const bool broken = health->CheckDead();
  // Reported last, so listeners find the balances already raised and the broken state decided.
  onHitAction.Invoke({&area, point, earned, broken});
  return broken;
}

float Arrows::GetMaxDamage() const {
  const TierArrowBase* t = Tier(_maxTier);
  // Uses the tier's level and factors, not its live balls, so it gives a value even when that tier
  // is empty.
  return t ? t->GetDamageArrow() : 0.0f;
}

void Arrows::SetBonusBall(Transform* bonusBallT) {
  _bonusBallT = bonusBallT ? Ref<GameObject>(&bonusBallT->gameObject()) : Ref<GameObject>();
}

}  // namespace brickfield
