#include "content/balance_reader.h"
#include "content/level_assets.h"

namespace brickfield {

using namespace level_world;

// ---- levels.json

namespace {

ModuleTrack ReadTrack(BalanceReader& ship, const char* key, float maxBase, float maxStep) {
  BalanceReader r = ship.Object(key);
  ModuleTrack t{.base = r.Float("base", 0.0f, maxBase), .step = r.Float("step", 0.0f, maxStep)};
  r.Finish();
  return t;
}

template <std::size_t N>
std::array<float, N> Growing(BalanceReader& r, const std::string& path, const char* key, float min,
                             float max) {
  const std::vector<float> v = r.Floats(key, min, max, N);
  const std::string field = path + "." + key;
  if (v.size() != N)
    throw BalanceError(r.file(), field, "needs exactly " + std::to_string(N) + " entries");
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0 && v[i] <= v[i - 1])
      throw BalanceError(r.file(), field + "[" + std::to_string(i) + "]",
                         "must be greater than the entry before it");
    out[i] = v[i];
  }
  return out;
}

}  // namespace

LevelBalance LoadLevelBalance(const std::filesystem::path& file,
                              const std::vector<int>& levelsPerWorld) {
  const nlohmann::json root = BalanceReader::ParseFile(file);
  BalanceReader r(root, file.string(), "");
  LevelBalance b;
  {
    BalanceReader f = r.Object("flight");
    b.flight.mass = f.Float("mass", 0.1f, 100);
    b.flight.drag = f.Float("drag", 0, 20);
    b.flight.crashIgnoreSpeed = f.Float("crashIgnoreSpeed", 0, 50);
    b.flight.crashDamagePerSpeed = f.Float("crashDamagePerSpeed", 0, 1000);
    b.flight.cargoBreakSpeed = f.Float("cargoBreakSpeed", 0, 100);
    b.flight.deathSeconds = f.Float("deathSeconds", 0, 10);
    f.Finish();
  }
  {
    BalanceReader t = r.Object("turret");
    b.turret.reload = t.Float("reload", 0.05f, 60);
    b.turret.delayActivate = t.Float("delayActivate", 0, 60);
    // Box2D's step limit and the bullets' reach keep bullets well under 100 units a second.
    b.turret.bulletSpeed = t.Float("bulletSpeed", 0.5f, 15);
    b.turret.damage = t.Int("damage", 0, 100000);
    b.turret.bulletSeconds = t.Float("bulletSeconds", 0.1f, 60);
    t.Finish();
  }
  {
    BalanceReader res = r.Object("result");
    b.result.delayFinish = res.Float("delayFinish", 0, 30);
    b.result.delayClear = res.Float("delayClear", 0, 30);
    const std::vector<float> d = res.Floats("starDelays", 0, 30, 4);
    if (d.size() != 4) throw BalanceError(r.file(), "result.starDelays", "needs exactly 4 entries");
    for (std::size_t i = 0; i < 4; ++i) b.result.starDelays[i] = d[i];
    res.Finish();
  }
  bool anyUnlocked = false;
  for (BalanceReader& s : r.Objects("ships", 1)) {
    ShipBalance ship;
    ship.name = s.String("name");
    if (ship.name.empty() ||
        ship.name.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
      throw BalanceError(r.file(), "ships.name", "'" + ship.name + "' must be letters and digits");
    // The name is the ship's store keys and asset name: two ships of one name would share a
    // save.
    for (const ShipBalance& other : b.ships)
      if (other.name == ship.name)
        throw BalanceError(r.file(), "ships.name", "'" + ship.name + "' names two ships");
    ship.price = s.Int("price", 0, 10000000);
    ship.startsUnlocked = s.Bool("startsUnlocked");
    ship.priceScale = s.Float("priceScale", 0.01f, 1000);
    const float maxStep[kModuleCount] = {10000, 100, 5, 10000, 1, 100000, 10000};
    const float maxBase[kModuleCount] = {100000, 1000, 40, 100000, 10, 1000000, 100000};
    for (int i = 0; i < kModuleCount; ++i)
      ship.modules[static_cast<std::size_t>(i)] =
          ReadTrack(s, kModuleKeys[static_cast<std::size_t>(i)], maxBase[i], maxStep[i]);
    // The drain falls with upgrades; it must stay above 0 at the last level.
    const ModuleTrack& drain = ship.modules[4];
    if (drain.base - 9 * drain.step <= 0)
      throw BalanceError(r.file(), "ships." + ship.name + ".consumption",
                         "base must stay above 0 after 9 steps");
    if (ship.modules[0].base <= 0 || ship.modules[5].base <= 0)
      throw BalanceError(r.file(), "ships." + ship.name,
                         "durability and battery bases must be above 0");
    anyUnlocked = anyUnlocked || ship.startsUnlocked;
    s.Finish();
    b.ships.push_back(std::move(ship));
  }
  if (!anyUnlocked) throw BalanceError(r.file(), "ships", "no ship starts unlocked");
  b.modulePrices = r.Ints("modulePrices", 1, 100000000, 10);
  if (b.modulePrices.size() != 10)
    throw BalanceError(r.file(), "modulePrices", "needs exactly 10 entries (levels 0 to 9)");
  std::vector<BalanceReader> worlds = r.Objects("worlds", 1);
  if (worlds.size() != levelsPerWorld.size())
    throw BalanceError(r.file(), "worlds",
                       "has " + std::to_string(worlds.size()) + " worlds, the game has " +
                           std::to_string(levelsPerWorld.size()));
  for (std::size_t i = 0; i < worlds.size(); ++i) {
    BalanceReader& w = worlds[i];
    WorldBalance world;
    world.title = w.String("title");
    world.alwaysOpen = w.Bool("alwaysOpen");
    world.priceStars = w.Int("priceStars", 0, 100000);
    const std::string path = "worlds[" + std::to_string(i) + "]";
    world.timeFactors = Growing<3>(w, path, "timeFactors", 1.0f, 100.0f);
    world.damagePercents = Growing<3>(w, path, "damagePercents", 0.01f, 100.0f);
    std::vector<BalanceReader> levels = w.Objects("levels", 1);
    if (static_cast<int>(levels.size()) != levelsPerWorld[i])
      throw BalanceError(r.file(), path + ".levels",
                         "has " + std::to_string(levels.size()) + " levels, the world has " +
                             std::to_string(levelsPerWorld[i]));
    for (BalanceReader& l : levels) {
      world.levels.push_back({.referenceTime = l.Int("referenceTime", 1, 3600),
                              .reward = l.Int("reward", 0, 1000000)});
      l.Finish();
    }
    w.Finish();
    b.worlds.push_back(std::move(world));
  }
  if (!b.worlds.front().alwaysOpen)
    throw BalanceError(r.file(), "worlds[0].alwaysOpen", "the first world must be open");
  r.Finish();
  return b;
}

// ---- layouts

const std::vector<WorldDef>& LevelLayouts() {
  static const std::vector<WorldDef>
      worlds =
          {
              {.floor = Color::FromBytes(28, 34, 52),
               .wall = Color::FromBytes(86, 98, 138),
               .levels =
                   {
                       {.length = 42,
                        .blocks = {{{-2.5f, 12}, {5, 1}}, {{2.5f, 22}, {5, 1}}, {{-2, 31}, {6, 1}}},
                        .turrets = {{.y = 17, .side = 1}, {.y = 27, .side = -1}}},
                       {.length = 50,
                        .blocks = {{{-3.25f, 12}, {3.5f, 1}},
                                   {{3.25f, 12}, {3.5f, 1}},
                                   {{-1.5f, 22}, {7, 1}},
                                   {{1.5f, 32}, {7, 1}},
                                   {{0, 41}, {4, 1}}},
                        .turrets = {{.y = 17, .side = 1, .muzzles = 2},
                                    {.y = 27, .side = -1},
                                    {.y = 37, .side = 1}}},
                       {.length = 58,
                        .blocks = {{{3.25f, 25}, {3.5f, 1}},
                                   {{-3.25f, 25}, {3.5f, 1}},
                                   {{-2, 44}, {6, 1}}},
                        .turrets = {{.y = 20, .side = -1, .muzzles = 2},
                                    {.y = 30, .side = 1, .muzzles = 2},
                                    {.y = 49, .side = -1}},
                        .movers = {{{-3, 15}, {3, 15}, {3, 0.8f}, 2},
                                   {{3, 35}, {-3, 35}, {2.5f, 0.8f}, 2.5f}},
                        .padX = 2},
                       {.length = 72,
                        .blocks = {{{-2.5f, 12}, {5, 1}},
                                   {{2.5f, 22}, {5, 1}},
                                   {{-3.5f, 33}, {3, 1}},
                                   {{3.5f, 33}, {3, 1}},
                                   {{1.5f, 53}, {7, 1}},
                                   {{-1.5f, 62}, {7, 1}}},
                        .turrets = {{.y = 17, .side = -1, .muzzles = 2},
                                    {.y = 28, .side = 1, .muzzles = 2},
                                    {.y = 48, .side = -1, .muzzles = 3},
                                    {.y = 58, .side = 1}},
                        .movers = {{{-3, 42}, {3, 42}, {3, 0.8f}, 2.5f}},
                        .padX = -2},
                   }},
              {.floor = Color::FromBytes(46, 30, 34),
               .wall = Color::FromBytes(150, 92, 70),
               .levels =
                   {
                       {.length = 50,
                        .blocks = {{{2, 10}, {6, 1}}, {{-2, 24}, {6, 1}}, {{2.5f, 36}, {5, 1}}},
                        .turrets = {{.y = 18, .side = 1, .muzzles = 2}, {.y = 30, .side = -1}},
                        .cargoInHold = false,
                        .cargoAt = {-3, 14}},
                       {.length = 56,
                        .blocks = {{{-3, 12}, {4, 1}}, {{3, 12}, {4, 1}}, {{0, 30}, {5, 1}}},
                        .turrets = {{.y = 20, .side = -1, .muzzles = 2},
                                    {.y = 36, .side = 1, .muzzles = 2},
                                    {.y = 46, .side = -1}},
                        .movers = {{{-3, 40}, {3, 40}, {3, 0.8f}, 2.5f}},
                        .cargoInHold = false,
                        .cargoAt = {3.5f, 22}},
                       {.length = 64,
                        .blocks = {{{-1.5f, 12}, {7, 1}},
                                   {{1.5f, 24}, {7, 1}},
                                   {{-3.5f, 44}, {3, 1}},
                                   {{3.5f, 44}, {3, 1}}},
                        .turrets = {{.y = 18, .side = 1, .muzzles = 3},
                                    {.y = 30, .side = -1, .muzzles = 2},
                                    {.y = 50, .side = 1, .muzzles = 2}},
                        .movers = {{{3, 36}, {-3, 36}, {2.5f, 0.8f}, 3}},
                        .cargoInHold = false,
                        .cargoAt = {-3.5f, 30},
                        .padX = 2},
                       {.length = 80,
                        .blocks = {{{2.5f, 12}, {5, 1}},
                                   {{-2.5f, 24}, {5, 1}},
                                   {{3.25f, 40}, {3.5f, 1}},
                                   {{-3.25f, 40}, {3.5f, 1}},
                                   {{-1.5f, 62}, {7, 1}}},
                        .turrets = {{.y = 18, .side = -1, .muzzles = 3},
                                    {.y = 32, .side = 1, .muzzles = 2},
                                    {.y = 54, .side = -1, .muzzles = 2},
                                    {.y = 70, .side = 1, .muzzles = 3}},
                        .movers = {{{-3, 48}, {3, 48}, {3, 0.8f}, 3},
                                   {{3, 68}, {-3, 68}, {2.5f, 0.8f}, 2.5f}},
                        .cargoInHold = false,
                        .cargoAt = {3.5f, 30},
                        .padX = 0},
                   }},
          };
  return worlds;
}

}  // namespace brickfield
