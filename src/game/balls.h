#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "framework/value_assets.h"
#include "platform/events.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace brickfield {

class Area;
class Arrows;
class BoolData;
class Enhancement;
class FloatData;
class IntData;
class MoverPhys;

/// One hit of a ball on a block, as the ball controller reports it after paying it.
struct BlockHit {
  Area* area = nullptr;
  /// Where the ball was when it hit.
  glm::vec3 point{0.0f};
  /// What the hit added to the uncollected money.
  float earned = 0;
  /// The block's health is now empty.
  bool broken = false;
};

/// One ball: its damage per hit, dealt to a block when its mover reports a contact.
class Arrow : public Component {
 public:
  /// Fired after each hit on a block.
  Event<> onDamage;
  float _damage = 0;
  Arrows* _arrows = nullptr;
  /// The mover on the same object, taken when the ball is created.
  MoverPhys* _mover = nullptr;
  /// The ball speed enhancement, once given.
  Enhancement* _speedEnhancement = nullptr;

  MoverPhys* Mover() const { return _mover; }
  void Init(float damage, Arrows* arrows);
  void SetDamage(float damage) { _damage = damage; }
  /// Applies the enhancement now and again after each of its upgrades, while enabled.
  void SetSpeedEnhancement(Enhancement* speedEnhancement);
  /// One hit on the object `t`: damages its block, credits the earnings. True exactly when
  /// the block's health is now empty; false (and nothing credited) without a block.
  bool DamageArea(Transform* t);

  void Awake() override;
  void OnDisable() override;

 private:
  void ApplySpeed(Enhancement& speedEnhancement);
};

/// One ball tier: owns its live balls, knows how many it may hold, keeps its level, and
/// prices a new ball, the next level and a ball's damage. Saves its level and counts in the
/// preference store under its object's name followed by "lvl", "allCount" and "count".
///
/// A missing factor reference counts as 1 and a missing enhancement as 0.
class TierArrowBase : public Component {
 public:
  /// Called with the number of live balls after every change of it.
  Callback<int> onChangeCount;
  /// Called with the new level after a level-up.
  Callback<int> onUpgradeArrow;
  int _curLevel = 1;
  /// Balls held; at start, how many to make again.
  int _curCount = 0;
  int _maxCount = 10;
  /// Balls ever bought or given free (not merged in); never decreases; drives the add price.
  int _allCount = 0;
  /// The ball template.
  Prefab _pref;
  /// No ball may be added.
  bool _closeAdd = false;
  /// The live balls, in the order they were made.
  std::vector<Arrow*> _arrows;
  /// Add price coefficients a0, a1, ...; may be empty (price 0).
  std::vector<float> _priceAddFactors;
  /// Level-up price coefficients b0, b1, ...; at least one.
  std::vector<float> _priceUpgradeFactors;
  /// Damage coefficients c0, c1, ...; at least one.
  std::vector<float> _addDamageFactors;
  FloatData* _factorDamage = nullptr;
  FloatData* _factorDamagePrestige = nullptr;
  /// 1 normally, 2 while the doubling bonus runs.
  IntData* _x2DamageFactor = nullptr;
  FloatData* _factorDiscountAdd = nullptr;
  FloatData* _factorDiscountUpgrade = nullptr;
  Enhancement* _damageBonus = nullptr;
  Enhancement* _cheapAddSparks = nullptr;
  Enhancement* _cheapLevelUp = nullptr;

  virtual float GetPriceUpgrade() const;
  /// Damage of one ball of this tier.
  virtual float GetDamageArrow() const;
  virtual float GetDamageAllArrows() const;
  /// Not closed and below `_maxCount` live balls.
  virtual bool CheckCanAdd() const;
  /// Live balls.
  virtual int GetCount() const;
  virtual int GetLevel() const;
  /// Destroys every ball; the level and `_allCount` stay.
  virtual void DestroyArrows();
  /// Makes the saved number of balls again at `pos`; the counts do not change.
  virtual void RestoreArrows(glm::vec3 pos, Arrows* arrows);
  virtual void RelocateArrows(glm::vec3 pos);
  /// Makes one ball at `pos` (without testing CheckCanAdd); merged balls pass
  /// `ignoreCalc` so that they do not raise the add price. Null when the template makes
  /// no Arrow.
  virtual Arrow* AddArrow(glm::vec3 pos, Arrows* arrows, bool ignoreCalc);
  /// Gives every live ball the current damage.
  virtual void UpdateArrows();
  /// One level more; every ball's damage follows at once.
  virtual void UpgradeArrows();
  virtual void AccelerateArrows(float factor);
  virtual void DecelerateArrows();
  virtual void Init() = 0;
  virtual void LoadData();
  virtual void SaveData();

  /// Price of adding one ball.
  float GetPriceAdd() const;
  /// The add price once `allCount` balls have been bought, with today's factors.
  float PriceAddAt(int allCount) const;
  /// The level-up price at `level`, with today's factors.
  float PriceUpgradeAt(int level) const;
  const std::vector<Arrow*>& AllArrows() const { return _arrows; }

 protected:
  /// Reports the factors and enhancements configuration left out; they then count as 1
  /// and 0.
  void CheckReferences() const;

 private:
  Arrow* MakeBall(glm::vec3 pos, Arrows* arrows, float damage);
};

/// A tier of the balls after the first.
class TierArrow : public TierArrowBase {
 public:
  void Init() override {}
  void Start() override {
    CheckReferences();
    Init();
  }
};

/// The first tier.
class TierArrowBegin : public TierArrowBase {
 public:
  void Init() override {}
  void Start() override {
    CheckReferences();
    Init();
  }
};

/// The one ball controller: holds the tiers in order (tier 1 first), carries out every
/// change to the set of balls and turns every hit into money. Tier numbers are 1-based; a
/// number outside the tiers does nothing. A missing factor reference counts as 1, a missing
/// enhancement as 0, and without the money nothing can be bought.
class Arrows : public Component {
 public:
  /// Called with every new ball.
  Callback<Arrow&> onAddArrowAction;
  /// Called with the tier that received a ball by purchase, first ball, restore or debug fill.
  Callback<int> onAddArrowTierAction;
  /// Called with the target tier after a merge.
  Callback<int> onMergeTierAction;
  /// Called with the tier after a level-up.
  Callback<int> onUpdateTierAction;
  /// Called after the restore and after every full refresh.
  Callback<> onUpdateAllTiersAction;
  /// Called with the tier after a ball was bought (not given, restored or merged).
  Callback<int> onBuyArrowAction;
  /// Called with what one hit credited.
  Callback<float> onEarnAction;
  /// Called after every hit on a block has been paid; for feedback only.
  Callback<const BlockHit&> onHitAction;
  /// Fired after every full refresh.
  Event<> onUpdateAllArrows;
  /// Index 0 is tier 1.
  std::vector<TierArrowBase*> _tierArrowBases;
  /// Enables the A (fill tier 1) and M (merge into tier 2) keys.
  bool _debug = false;
  FloatData* _money = nullptr;
  /// Seconds a speed-up lasts after the last call of SpeedUp.
  float _speedUpTime = 2;
  float _speedUpFactor = 2;
  FloatData* _uncollectedMoney = nullptr;
  /// Money counted toward the next prestige spark.
  FloatData* _prestigeMoney = nullptr;
  FloatData* _factorEarn = nullptr;
  /// The earnings enhancement.
  Enhancement* _creditsBonus = nullptr;
  /// The speed-up enhancement.
  Enhancement* _buttonHoldSpeedUp = nullptr;
  /// Milestone flags: first merge into tier 1 to 4.
  BoolData* _merge1 = nullptr;
  BoolData* _merge2 = nullptr;
  BoolData* _merge3 = nullptr;
  BoolData* _merge4 = nullptr;
  /// Milestone flag: first ball bought.
  BoolData* _firstBall = nullptr;
  /// The tier whose ball damage the bonus ball takes.
  int _maxTier = 1;
  /// Where new balls are placed.
  glm::vec3 _freePos{0.0f};
  /// Seconds left of the running speed-up.
  float _restTime = 0;
  bool _accelerated = false;
  /// Damage of all live balls together.
  float _allDamage = 0;
  /// The bonus ball, moved with the balls; it may be destroyed first.
  Ref<GameObject> _bonusBallT;

  float AllDamage() const { return _allDamage; }
  /// Loads every tier and computes the damage total.
  void Init();
  /// Makes the saved balls again at the free position, or gives the free first ball.
  void RestoreArrows();
  /// Gives the free first ball (it counts toward tier 1's add price).
  void AddBeginArrow();
  /// Buys one ball when the money is strictly above its price.
  void AddArrow(int tier);
  /// Buys the next level when the money is strictly above its price.
  void UpgradeArrows(int tier);
  /// Turns the balls of `tier` - 1 into one ball of `tier`. Checks neither the count below
  /// nor the room above: the tier panel does.
  void Merge(int tier);
  /// Fills tier 1 to 10 balls for free.
  void AddArrowDebug();
  /// Starts the speed-up, or makes the running one last `_speedUpTime` from now.
  void SpeedUp();
  /// Stores the free position and moves every ball and the bonus ball there.
  void SetFreePos(glm::vec3 pos);
  /// Every ball's damage from its tier's current formula.
  void UpdateAllArrows();
  float GetAllDamage() const;
  /// Credits the earnings of one hit to the uncollected and the prestige money; returns
  /// what was credited.
  float AddDamage(float damage);
  /// One hit of `damage` on `area`, struck at `point`: a ball's or a tap's. Damages the
  /// block, pays the hit and reports it to onHitAction; true when the block is now broken.
  /// False (nothing paid) for a block without health.
  bool HitArea(Area& area, float damage, glm::vec3 point);
  /// Ball damage of tier `_maxTier`.
  float GetMaxDamage() const;
  void SetBonusBall(Transform* bonusBallT);

  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  TierArrowBase* Tier(int tier) const;
  void Announce(Arrow* ball);
};

}  // namespace brickfield
