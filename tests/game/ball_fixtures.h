#pragma once

// Scene pieces shared by the ball tests and the hit benchmark: walls, blocks and ball
// templates built the way the game's content builds them.

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "framework/health.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/enhancement.h"
#include "game/play_field.h"
#include "platform/assets.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace brickfield::testing {

/// Balls sit on their own layer, which ignores itself: balls never meet each other.
inline constexpr int kBallLayer = 8;

struct BallKinds {
  EntityType* wall = nullptr;
  EntityType* block = nullptr;
  /// Not in `targets`: balls fly through it.
  EntityType* ghost = nullptr;
  EntitiesList* targets = nullptr;
};

inline BallKinds MakeBallKinds(Assets& assets) {
  BallKinds k;
  k.wall = &assets.Create<EntityType>("WallKind");
  k.block = &assets.Create<EntityType>("BlockKind");
  k.ghost = &assets.Create<EntityType>("GhostKind");
  k.targets = &assets.Create<EntitiesList>("BallTargets");
  k.targets->_entityTypes = {k.wall, k.block};
  return k;
}

inline void IgnoreBallPairs(Scene& scene) {
  scene.physics().IgnoreLayerCollision(kBallLayer, kBallLayer);
}

inline GameObject& MakeWall(Scene& scene, const std::string& name, glm::vec2 center, glm::vec2 size,
                            EntityType* kind) {
  GameObject& o = scene.CreateObject(name);
  o.transform().SetPosition(glm::vec3(center, 0.0f));
  o.AddComponent<BoxCollider2D>(size);
  o.AddComponent<DefaultEntity>()._entityType = kind;
  return o;
}

/// Four walls of `thickness` around the inner box [-half, half].
inline void MakeWalledField(Scene& scene, glm::vec2 half, float thickness, EntityType* kind) {
  const float t = thickness;
  MakeWall(scene, "WallLeft", {-half.x - t / 2, 0}, {t, 2 * half.y + 2 * t}, kind);
  MakeWall(scene, "WallRight", {half.x + t / 2, 0}, {t, 2 * half.y + 2 * t}, kind);
  MakeWall(scene, "WallBottom", {0, -half.y - t / 2}, {2 * half.x + 2 * t, t}, kind);
  MakeWall(scene, "WallTop", {0, half.y + t / 2}, {2 * half.x + 2 * t, t}, kind);
}

/// A block as the set templates make it: health, area, polygon collider and entity kind.
inline Area& MakeBlock(Scene& scene, const std::string& name, glm::vec2 center, glm::vec2 size,
                       float maxHealth, EntityType* kind, float armor = 1.0f,
                       Transform* parent = nullptr) {
  GameObject& o = scene.CreateObject(name, parent);
  // Wired while inactive: outside a scene build a component wakes as it is added.
  o.SetActive(false);
  o.transform().SetPosition(glm::vec3(center, 0.0f));
  const glm::vec2 h = size * 0.5f;
  auto& collider = o.AddComponent<PolygonCollider2D>(
      std::vector<glm::vec2>{{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}});
  auto& health = o.AddComponent<Health>();
  health._armor = armor;
  health.Activate();
  health.SetMaxHealth(maxHealth);
  o.AddComponent<DefaultEntity>()._entityType = kind;
  auto& area = o.AddComponent<Area>();
  area._health = &health;
  area._collider = &collider;
  o.SetActive(true);
  return area;
}

struct BallDef {
  float speed = 5.0f;
  float radius = 0.15f;
  /// The zero vector draws a random direction.
  glm::vec3 startDirection{0.0f};
  EntitiesList* entities = nullptr;
  bool activated = true;
};

/// A ball template: kinematic body, circle, mover and Arrow on one object.
inline Prefab BallPrefab(BallDef def) {
  return [def](Scene& scene) -> GameObject& {
    GameObject& o = scene.CreateObject("Ball");
    o.SetLayer(kBallLayer);
    o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.bodyType = RigidbodyType2D::Kinematic});
    o.AddComponent<CircleCollider2D>(def.radius);
    auto& mover = o.AddComponent<MoverPhys>();
    mover._activated = def.activated;
    mover._speed = def.speed;
    mover._startDirection = def.startDirection;
    mover._entities = def.entities;
    mover._arrow = &o.AddComponent<Arrow>();
    return o;
  };
}

/// The shared data variables and enhancements that tiers and the controller point to,
/// at neutral values (factors 1, enhancements 0).
struct Economy {
  FloatData* money = nullptr;
  FloatData* uncollected = nullptr;
  FloatData* prestige = nullptr;
  FloatData* factorEarn = nullptr;
  FloatData* factorDamage = nullptr;
  FloatData* factorDamagePrestige = nullptr;
  IntData* x2 = nullptr;
  FloatData* discountAdd = nullptr;
  FloatData* discountUpgrade = nullptr;
  Enhancement* damageBonus = nullptr;
  Enhancement* cheapAdd = nullptr;
  Enhancement* cheapLevel = nullptr;
  Enhancement* credits = nullptr;
  Enhancement* holdSpeedUp = nullptr;
  Enhancement* speed = nullptr;
  BoolData* merge[4] = {};
  BoolData* firstBall = nullptr;
};

inline Economy MakeEconomy(Assets& assets) {
  Economy e;
  auto factor = [&](const char* name) {
    FloatData& d = assets.Create<FloatData>(name);
    d._count = d._startCount = 1;
    return &d;
  };
  e.money = &assets.Create<FloatData>("Money");
  e.uncollected = &assets.Create<FloatData>("UncollectedMoney");
  e.prestige = &assets.Create<FloatData>("PrestigeMoney");
  e.factorEarn = factor("FactorEarn");
  e.factorDamage = factor("FactorDamage");
  e.factorDamagePrestige = factor("FactorDamagePrestige");
  e.x2 = &assets.Create<IntData>("X2Damage");
  e.x2->_count = e.x2->_startCount = 1;
  e.discountAdd = factor("DiscountAdd");
  e.discountUpgrade = factor("DiscountUpgrade");
  e.damageBonus = &assets.Create<Enhancement>("DamageBonus");
  e.cheapAdd = &assets.Create<Enhancement>("CheapAdd");
  e.cheapLevel = &assets.Create<Enhancement>("CheapLevel");
  e.credits = &assets.Create<Enhancement>("Credits");
  e.holdSpeedUp = &assets.Create<Enhancement>("HoldSpeedUp");
  e.speed = &assets.Create<Enhancement>("BallSpeed");
  for (int i = 0; i < 4; ++i)
    e.merge[i] = &assets.Create<BoolData>("Merge" + std::to_string(i + 1));
  e.firstBall = &assets.Create<BoolData>("FirstBall");
  return e;
}

inline void Wire(TierArrowBase& tier, const Economy& e) {
  tier._factorDamage = e.factorDamage;
  tier._factorDamagePrestige = e.factorDamagePrestige;
  tier._x2DamageFactor = e.x2;
  tier._factorDiscountAdd = e.discountAdd;
  tier._factorDiscountUpgrade = e.discountUpgrade;
  tier._damageBonus = e.damageBonus;
  tier._cheapAddSparks = e.cheapAdd;
  tier._cheapLevelUp = e.cheapLevel;
}

inline void Wire(Arrows& arrows, const Economy& e) {
  arrows._money = e.money;
  arrows._uncollectedMoney = e.uncollected;
  arrows._prestigeMoney = e.prestige;
  arrows._factorEarn = e.factorEarn;
  arrows._creditsBonus = e.credits;
  arrows._buttonHoldSpeedUp = e.holdSpeedUp;
  arrows._merge1 = e.merge[0];
  arrows._merge2 = e.merge[1];
  arrows._merge3 = e.merge[2];
  arrows._merge4 = e.merge[3];
  arrows._firstBall = e.firstBall;
}

/// A tier object named `name` whose balls come from `pref`, damage c0 + c1 (level - 1).
template <class TierT = TierArrow>
TierT& MakeTier(Scene& scene, const std::string& name, const Economy& e, Prefab pref,
                std::vector<float> damage = {1.0f}, std::vector<float> add = {10.0f, 5.0f},
                std::vector<float> upgrade = {50.0f, 20.0f, 2.0f}) {
  GameObject& o = scene.CreateObject(name);
  auto& tier = o.AddComponent<TierT>();
  Wire(tier, e);
  tier._pref = std::move(pref);
  tier._addDamageFactors = std::move(damage);
  tier._priceAddFactors = std::move(add);
  tier._priceUpgradeFactors = std::move(upgrade);
  return tier;
}

}  // namespace brickfield::testing
