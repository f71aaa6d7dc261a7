#pragma once

#include <array>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/scene.h"

namespace brickfield {

class Assets;
class BoolData;
class DataModule;
class EntityType;
class IntData;
class Level;
class LimitPosition;
class ShipData;
class WorldData;
struct AudioClip;
namespace ships {
class BulletType;
}

// ---- designer numbers (assets/levels.json)

/// One upgrade track: level i gives base + i × step (base − i × step for the drain).
struct ModuleTrack {
  float base = 0;
  float step = 0;
};

/// The seven data modules of a ship, in the order the ship applies them.
inline constexpr int kModuleCount = 7;
inline constexpr std::array<const char*, kModuleCount> kModuleKeys{
    "durability", "armor", "speed", "enginePower", "consumption", "battery", "thrusters"};
inline constexpr std::array<const char*, kModuleCount> kModuleLabels{
    "Durability", "Armour", "Speed", "Engine power", "Consumption", "Battery", "Thrusters"};
/// The built-in icons of the modules, in the same order.
inline constexpr std::array<const char*, kModuleCount> kModuleIcons{
    "icon-durability",  "icon-armour",  "icon-speed",    "icon-engine",
    "icon-consumption", "icon-battery", "icon-thrusters"};

struct ShipBalance {
  std::string name;
  int price = 0;
  bool startsUnlocked = false;
  /// Multiplies the shared module price table.
  float priceScale = 1;
  std::array<ModuleTrack, kModuleCount> modules{};
};

struct FlightBalance {
  float mass = 1;
  /// Linear damping: with it the ship coasts to a stop when the throttle is off.
  float drag = 1.2f;
  float crashIgnoreSpeed = 1.2f;
  float crashDamagePerSpeed = 4;
  /// A crash at least this fast breaks the cargo in the hold.
  float cargoBreakSpeed = 4.6f;
  float deathSeconds = 1.2f;
};

struct TurretBalance {
  float reload = 1.1f;
  float delayActivate = 0.8f;
  float bulletSpeed = 9;
  int damage = 6;
  /// A bolt that hits nothing is gone after this long.
  float bulletSeconds = 3;
};

struct ResultBalance {
  float delayFinish = 1;
  float delayClear = 2;
  std::array<float, 4> starDelays{0.6f, 0.8f, 0.8f, 1.0f};
};

// ---- level geometry (the templates' layout, in world units; y grows up the corridor)

namespace level_world {
/// The corridor spans x in -kHalfWidth..kHalfWidth; levels run from y = 0 up.
inline constexpr float kHalfWidth = 5;
inline constexpr float kWallThickness = 1;
inline constexpr int kWallLayer = 8;
inline constexpr int kShipLayer = 9;
inline constexpr int kCargoLayer = 10;
inline constexpr int kTurretLayer = 11;
inline constexpr int kFinishLayer = 12;
/// What a crash counts against.
inline constexpr const char* kWallTag = "Wall";
inline constexpr const char* kTurretTag = "Turret";
inline constexpr const char* kPlayerTag = "Player";
inline constexpr const char* kFinishTag = "Finish";
}  // namespace level_world

struct BlockDef {
  glm::vec2 center{0.0f};
  glm::vec2 size{1.0f};
};

/// A wall turret firing straight across the corridor, away from its wall.
struct TurretDef {
  float y = 0;
  /// The wall it sits on: -1 left, +1 right.
  int side = 1;
  /// Muzzles stacked along the wall.
  int muzzles = 1;
};

/// An obstacle sliding back and forth between two points.
struct MoverDef {
  glm::vec2 from{0.0f};
  glm::vec2 to{0.0f};
  glm::vec2 size{1.0f};
  float speed = 1;
};

/// A line on the flight panel from the height `fromY` up: how the level teaches.
struct TipDef {
  float fromY = 0;
  std::string text;
};

/// One level: its par time and reward, and its shaft.
struct LevelDef {
  int referenceTime = 0;
  int reward = 0;
  float length = 40;
  std::vector<BlockDef> blocks;
  std::vector<TurretDef> turrets;
  std::vector<MoverDef> movers;
  /// Where the cargo waits ("cargoAt"); in the hold at the start when `cargoInHold`.
  bool cargoInHold = true;
  glm::vec2 cargoAt{0.0f};
  float padX = 0;
  std::vector<TipDef> tips;
};

struct WorldBalance {
  std::string title;
  Color floor;
  Color wall;
  bool alwaysOpen = false;
  int priceStars = 0;
  /// Reference-time factors for 4, 3 and 2 stars.
  std::array<float, 3> timeFactors{};
  /// Damage thresholds in percent for 4, 3 and 2 stars.
  std::array<float, 3> damagePercents{};
  std::vector<LevelDef> levels;
};

struct LevelBalance {
  FlightBalance flight;
  TurretBalance turret;
  ResultBalance result;
  std::vector<ShipBalance> ships;
  std::vector<int> modulePrices;
  std::vector<WorldBalance> worlds;
};

/// The menu has room for this many worlds, and for this many levels a world.
inline constexpr std::size_t kMaxWorlds = 3;
inline constexpr std::size_t kMaxLevelsPerWorld = 6;

/// Reads levels.json: the numbers and every world's levels. Every field must be known, typed
/// and in range, and every level must fit its shaft; throws BalanceError naming the file, the
/// field and the problem.
LevelBalance LoadLevelBalance(const std::filesystem::path& file);

// ---- data assets

/// The level mode's data assets; names are the store keys.
struct LevelAssets {
  IntData* money = nullptr;
  IntData* stars = nullptr;
  IntData* allStars = nullptr;
  IntData* curWorld = nullptr;
  IntData* curLevel = nullptr;
  /// The hangar's selected ship.
  IntData* curShip = nullptr;
  std::vector<WorldData*> worlds;
  std::vector<ShipData*> ships;
  EntityType* playerKind = nullptr;
  EntityType* wallKind = nullptr;
  EntityType* turretKind = nullptr;
  EntityType* cargoKind = nullptr;
  EntityType* bulletKind = nullptr;
  ships::BulletType* laser = nullptr;
  /// Where the camera may go sideways.
  LimitPosition* cameraLimit = nullptr;
};

/// Store keys of the counters and the worlds ("World1" saves "World1state", ...).
namespace level_keys {
inline constexpr const char* kMoney = "ShipMoney";
inline constexpr const char* kStars = "Stars";
inline constexpr const char* kAllStars = "AllStars";
inline constexpr const char* kCurWorld = "CurWorld";
inline constexpr const char* kCurLevel = "CurLevel";
inline constexpr const char* kCurShip = "CurShip";
inline std::string World(int index) { return "World" + std::to_string(index); }
inline std::string ShipUnlocked(const std::string& ship) { return ship + "Unlocked"; }
/// "CourierEnginePower": the ship's name and the module's key with a capital.
std::string Module(const std::string& ship, int module);
}  // namespace level_keys

LevelAssets MakeLevelAssets(Assets& assets, const LevelBalance& balance);

// ---- sounds (synthesised: no binary assets)

struct LevelSounds {
  std::shared_ptr<const AudioClip> menuMusic;
  std::vector<std::shared_ptr<const AudioClip>> flightMusic;
  std::shared_ptr<const AudioClip> resultMusic;
  std::shared_ptr<const AudioClip> click;
  std::shared_ptr<const AudioClip> laser;
  std::shared_ptr<const AudioClip> explosion;
  std::shared_ptr<const AudioClip> pickup;
  std::shared_ptr<const AudioClip> arrive;
  std::shared_ptr<const AudioClip> star;
};

LevelSounds MakeLevelSounds();

// ---- templates

/// What the templates need from outside: numbers, assets and sounds. It must outlive the
/// scenes built from it.
struct LevelTemplateContext {
  const LevelBalance* balance = nullptr;
  const LevelAssets* assets = nullptr;
  const LevelSounds* sounds = nullptr;
};

/// The ship built from `ship`'s data, with its look (index into the roster).
GameObject& BuildShip(Scene& scene, const LevelTemplateContext& c, ShipData& ship, int look);
/// The cargo crate.
GameObject& BuildCargo(Scene& scene, const LevelTemplateContext& c);
/// A wall turret with its laser.
GameObject& BuildTurret(Scene& scene, const LevelTemplateContext& c, const TurretDef& t,
                        Transform* parent);
/// The landing pad: a trigger that tells `level` the ship has arrived.
GameObject& BuildDestination(Scene& scene, glm::vec2 at, Level& level, Transform* parent);
/// Level `level` (from 1) of world `world` (from 1): walls, hazards, pad, ship and cargo.
Prefab LevelTemplate(const LevelTemplateContext& c, int world, int level);

}  // namespace brickfield
