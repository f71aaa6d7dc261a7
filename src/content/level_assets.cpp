/*
 * Creates the data objects of the level mode from its balance: saved counters, worlds, ships with
 * their upgrade modules, entity kinds and the camera's limits. Each is made in the asset store
 * under a name or key, and the returned struct collects pointers to them, so the objects must
 * outlive it. Worlds and ships keep the order of the balance, so an index means the same in both.
 */
#include "content/level_assets.h"

#include <cmath>

#include "framework/camera.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "levels/data_module.h"
#include "levels/ships.h"
#include "levels/weapons.h"
#include "levels/worlds.h"
#include "platform/assets.h"

namespace brickfield {

using namespace level_world;

// ---- data assets

std::string level_keys::Module(const std::string& ship, int module) {
  // Works on a copy, so the key table stays as it is. The shift in case is plain ASCII arithmetic
  // and needs a key that starts with a lowercase letter: ship "X" and key "abc" give "XAbc".
  std::string key = kModuleKeys[static_cast<std::size_t>(module)];
  key[0] = static_cast<char>(key[0] - 'a' + 'A');
  return ship + key;
}

LevelAssets MakeLevelAssets(Assets& assets, const LevelBalance& b) {
  LevelAssets a;
  auto counter = [&](const char* name, int start) {
    IntData& d = assets.Create<IntData>(name);
    d._saveActivated = d._loadActivated = true;
    // The current count begins at the start value, so the counter is usable before anything is
    // loaded.
    d._startCount = d._count = start;
    return &d;
  };
  a.money = counter(level_keys::kMoney, 0);
  a.stars = counter(level_keys::kStars, 0);
  a.allStars = counter(level_keys::kAllStars, 0);
  a.curWorld = counter(level_keys::kCurWorld, 1);
  a.curLevel = counter(level_keys::kCurLevel, 1);
  a.curShip = counter(level_keys::kCurShip, 0);

  for (std::size_t i = 0; i < b.worlds.size(); ++i) {
    const WorldBalance& wb = b.worlds[i];
    // World keys count from 1, as the current-world counter does: worlds[0] is stored under
    // World(1).
    auto& w = assets.Create<WorldData>(level_keys::World(static_cast<int>(i) + 1));
    // One entry per level, all at zero stars.
    w._stars.assign(wb.levels.size(), 0);
    w._alwaysOpen = wb.alwaysOpen;
    w._worldIsOpen = wb.alwaysOpen;
    w._priceUnlock = wb.priceStars;
    a.worlds.push_back(&w);
  }

  for (const ShipBalance& sb : b.ships) {
    auto& ship = assets.Create<ShipData>(sb.name);
    ship._name = sb.name;
    ship._ico = "rounded";
    ship._priceUnlock = sb.price;
    // The unlocked state is an asset of its own, keyed by the ship's name, so two ships must not
    // share a name.
    auto& unlocked = assets.Create<BoolData>(level_keys::ShipUnlocked(sb.name));
    unlocked._startValue = unlocked._value = sb.startsUnlocked;
    ship._unlocked = &unlocked;
    for (int m = 0; m < kModuleCount; ++m) {
      const ModuleTrack& t = sb.modules[static_cast<std::size_t>(m)];
      auto& module = assets.Create<DataModule>(level_keys::Module(sb.name, m));
      module._label = kModuleLabels[static_cast<std::size_t>(m)];
      module._ico = kModuleIcons[static_cast<std::size_t>(m)];
      module._maxLevel = 10;
      module._baseValue = t.base;
      // A smaller drain is the upgrade.
      module._typeCalc = m == 4 ? TypeCalc::SubtractCount : TypeCalc::AddCount;
      // Both lists are filled by appending, so an entry left in them would shift every level's
      // price and value.
      module._prices.clear();
      module._values.clear();
      for (std::size_t level = 0; level < b.modulePrices.size(); ++level) {
        // Rounded to the nearest whole price, halves upward: 25 at a scale of 1.5 is 37.5 and
        // costs 38.
        module._prices.push_back(static_cast<int>(
            std::lround(static_cast<float>(b.modulePrices[level]) * sb.priceScale)));
        // The distance from the base value, not the final value: with a step of 0.5, level 0 holds
        // 0 and level 3 holds 1.5. The sign stays out of the table, as _typeCalc decides whether
        // to add or subtract.
        module._values.push_back(static_cast<float>(level) * t.step);
      }
      ship._dataModules.push_back(&module);
    }
    a.ships.push_back(&ship);
  }

  a.playerKind = &assets.Create<EntityType>("PlayerKind");
  a.wallKind = &assets.Create<EntityType>("WallKind");
  a.turretKind = &assets.Create<EntityType>("TurretKind");
  a.cargoKind = &assets.Create<EntityType>("CargoKind");
  a.bulletKind = &assets.Create<EntityType>("BulletKind");
  a.laser = &assets.Create<ships::BulletType>("Laser");
  a.cameraLimit = &assets.Create<LimitPosition>("CameraLimit");
  a.cameraLimit->limitX = true;
  a.cameraLimit->minX = -0.6f;
  a.cameraLimit->maxX = 0.6f;
  // At the start of a shaft the view begins just below its floor.
  a.cameraLimit->limitY = true;
  a.cameraLimit->minY = 8;
  // So high that in practice only the lower limit holds the view back.
  a.cameraLimit->maxY = 1.0e6f;
  return a;
}

}  // namespace brickfield
