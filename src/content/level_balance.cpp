/*
 * Turns levels.json into a LevelBalance, or throws at the first value it refuses, so a caller gets
 * a complete set of numbers or nothing. LoadLevelBalance goes through the root section by section;
 * a nested object gets its own BalanceReader, has its fields read and is then closed with Finish.
 * Small helpers read the recurring shapes (upgrade track, rising list, colour, point), and
 * ReadLevel puts one shaft together from them. Simple ranges are given with the reads, while rules
 * that tie several values together are checked right after them. The path strings passed along
 * serve the error messages.
 */
#include <cmath>
#include <cstdint>

#include "content/balance_reader.h"
#include "content/level_assets.h"

namespace brickfield {

using namespace level_world;

// ---- levels.json

namespace {

// The limits bound base and step separately, and both start at 0. Whether they make sense together
// at a high upgrade level is left to the caller.
ModuleTrack ReadTrack(BalanceReader& ship, const char* key, float maxBase, float maxStep) {
  BalanceReader r = ship.Object(key);
  ModuleTrack t{.base = r.Float("base", 0.0f, maxBase), .step = r.Float("step", 0.0f, maxStep)};
  r.Finish();
  return t;
}

// Reads exactly N numbers that strictly rise. Equal neighbours are refused too: {1, 1.5, 1.5}
// fails at the third entry, and the error names the field with "[2]".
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

// The range of 0 to 255 in the read is what makes the narrowing casts to bytes lossless.
Color ReadColor(BalanceReader& r, const std::string& path, const char* key) {
  const std::vector<int> v = r.Ints(key, 0, 255, 3);
  if (v.size() != 3)
    throw BalanceError(r.file(), path + "." + key, "needs exactly 3 entries (red, green, blue)");
  return Color::FromBytes(static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                          static_cast<std::uint8_t>(v[2]));
}

// One range covers both coordinates, so it has to suit the wider of the two. In a shaft of length
// 40 a mover's "from" of {20, 5} passes here and is refused afterwards by CheckInShaft.
glm::vec2 ReadPoint(BalanceReader& r, const std::string& path, const char* key, float min,
                    float max) {
  const std::vector<float> v = r.Floats(key, min, max, 2);
  if (v.size() != 2) throw BalanceError(r.file(), path + "." + key, "needs exactly 2 entries");
  return {v[0], v[1]};
}

// Inside the corridor and below its top wall.
void CheckInShaft(const BalanceReader& r, const std::string& field, glm::vec2 center,
                  glm::vec2 size, float length) {
  // Tests the edges, not the centre: a width of 2 at x = 4 reaches 5 and fits, while at x = 4.5 it
  // reaches 5.5 and throws. The slack of 0.001 lets a shape flush with a side wall survive float
  // rounding; the floor and the top have no such slack.
  if (std::abs(center.x) + size.x / 2 > kHalfWidth + 1e-3f || center.y - size.y / 2 < 0 ||
      center.y + size.y / 2 > length)
    throw BalanceError(r.file(), field,
                       "lies outside the shaft (x within " +
                           std::to_string(static_cast<int>(kHalfWidth)) +
                           " of the middle, y from 0 to the length)");
}

// The lists are optional and stay empty when their key is absent. The length is read before them
// because it sets the upper limit for the heights that follow.
LevelDef ReadLevel(BalanceReader& l, const std::string& path) {
  LevelDef d;
  d.referenceTime = l.Int("referenceTime", 1, 3600);
  d.reward = l.Int("reward", 0, 1000000);
  d.length = l.Float("length", 12, 1000);
  // Keeps the pad's centre within 3.5 of the middle (5 - 1.5), which leaves 1.5 to the nearer
  // wall.
  d.padX = l.Float("padX", -(kHalfWidth - 1.5f), kHalfWidth - 1.5f);
  const float hx = kHalfWidth, top = d.length;
  if (l.Has("blocks"))
    for (BalanceReader& b : l.Objects("blocks")) {
      // These ranges look at one number at a time, so values that don't fit together still pass: a
      // block 10 wide is accepted here at x = 3, though it fits only around the middle.
      // CheckInShaft settles that below.
      BlockDef block{.center = {b.Float("x", -hx, hx), b.Float("y", 0, top)},
                     .size = {b.Float("w", 0.1f, 2 * hx), b.Float("h", 0.1f, top)}};
      b.Finish();
      // The block is not stored yet, so the current size is its own index: the third block reports
      // as "blocks[2]".
      const std::string field = path + ".blocks[" + std::to_string(d.blocks.size()) + "]";
      CheckInShaft(l, field, block.center, block.size, d.length);
      // The ship starts at the bottom and lands at the top: those stay free.
      if (block.center.y - block.size.y / 2 < 4)
        throw BalanceError(l.file(), field, "covers the start (keep y above 4)");
      d.blocks.push_back(block);
    }
  if (l.Has("turrets"))
    for (BalanceReader& t : l.Objects("turrets")) {
      // The length is at least 12, so the range from 4 to top - 4 is never empty; at 12 it is 4 to
      // 8. The side's range has to let 0 through, which is why 0 is refused separately.
      TurretDef turret{.y = t.Float("y", 4, top - 4),
                       .side = t.Int("side", -1, 1),
                       .muzzles = t.Has("muzzles") ? t.Int("muzzles", 1, 5) : 1};
      t.Finish();
      if (turret.side == 0)
        throw BalanceError(l.file(),
                           path + ".turrets[" + std::to_string(d.turrets.size()) + "].side",
                           "must be -1 (left wall) or 1 (right wall)");
      d.turrets.push_back(turret);
    }
  if (l.Has("movers"))
    for (BalanceReader& m : l.Objects("movers")) {
      const std::string field = path + ".movers[" + std::to_string(d.movers.size()) + "]";
      MoverDef mover{.from = ReadPoint(m, field, "from", -hx, top),
                     .to = ReadPoint(m, field, "to", -hx, top),
                     .size = ReadPoint(m, field, "size", 0.1f, 2 * hx),
                     .speed = m.Float("speed", 0.1f, 20)};
      m.Finish();
      // Checking the two ends is enough: the shaft is a rectangle, so a shape that fits at both
      // ends also fits at all points on the straight line between them.
      CheckInShaft(l, field + ".from", mover.from, mover.size, d.length);
      CheckInShaft(l, field + ".to", mover.to, mover.size, d.length);
      d.movers.push_back(mover);
    }
  if (l.Has("cargoAt")) {
    // The presence of "cargoAt" alone decides this; the file has no separate switch for it.
    d.cargoInHold = false;
    d.cargoAt = ReadPoint(l, path, "cargoAt", -(kHalfWidth - 0.6f), top - 4);
    // The shared lower limit of ReadPoint is negative to suit x, so the height needs its own
    // check.
    if (d.cargoAt.y < 1)
      throw BalanceError(l.file(), path + ".cargoAt", "must be above the floor (y of 1 or more)");
  }
  if (l.Has("tips"))
    for (BalanceReader& t : l.Objects("tips")) {
      // The tip is stored first and then compared with the one before it, so the error index is
      // size - 1. The rising order matters to LevelHud::Update, which shows the last tip in the
      // list whose height has been reached.
      d.tips.push_back({.fromY = t.Float("fromY", 0, top), .text = t.String("text")});
      t.Finish();
      if (d.tips.size() > 1 && d.tips.back().fromY <= d.tips[d.tips.size() - 2].fromY)
        throw BalanceError(l.file(),
                           path + ".tips[" + std::to_string(d.tips.size() - 1) + "].fromY",
                           "must be greater than the tip before it");
    }
  l.Finish();
  return d;
}

}  // namespace

LevelBalance LoadLevelBalance(const std::filesystem::path& file) {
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
    // Both tables follow the order of kModuleKeys: the third pair limits speed to a base of 40 and
    // a step of 5. Reordering the keys means reordering these tables and the fixed indices 0, 4
    // and 5 below.
    const float maxStep[kModuleCount] = {10000, 100, 5, 10000, 1, 100000, 10000};
    const float maxBase[kModuleCount] = {100000, 1000, 40, 100000, 10, 1000000, 100000};
    for (int i = 0; i < kModuleCount; ++i)
      ship.modules[static_cast<std::size_t>(i)] =
          ReadTrack(s, kModuleKeys[static_cast<std::size_t>(i)], maxBase[i], maxStep[i]);
    // The drain falls with upgrades; it must stay above 0 at the last level.
    const ModuleTrack& drain = ship.modules[4];
    // Nine steps lead from level 0 to level 9, the last one priced in modulePrices. A base of 2
    // with a step of 0.125 ends at 0.875 and passes; with a step of 0.25 it would end at -0.25 and
    // throws.
    if (drain.base - 9 * drain.step <= 0)
      throw BalanceError(r.file(), "ships." + ship.name + ".consumption",
                         "base must stay above 0 after 9 steps");
    // ReadTrack accepts a base of 0, which durability (0) and battery (5) may not have.
    if (ship.modules[0].base <= 0 || ship.modules[5].base <= 0)
      throw BalanceError(r.file(), "ships." + ship.name,
                         "durability and battery bases must be above 0");
    anyUnlocked = anyUnlocked || ship.startsUnlocked;
    s.Finish();
    // The move empties the ship, so it has to come after the last use of it and of drain, which
    // refers into it.
    b.ships.push_back(std::move(ship));
  }
  if (!anyUnlocked) throw BalanceError(r.file(), "ships", "no ship starts unlocked");
  b.modulePrices = r.Ints("modulePrices", 1, 100000000, 10);
  if (b.modulePrices.size() != 10)
    throw BalanceError(r.file(), "modulePrices", "needs exactly 10 entries (levels 0 to 9)");
  std::vector<BalanceReader> worlds = r.Objects("worlds", 1);
  // The menu has room for this many worlds and levels a world.
  if (worlds.size() > kMaxWorlds)
    throw BalanceError(
        r.file(), "worlds",
        "has " + std::to_string(worlds.size()) + " worlds, at most " + std::to_string(kMaxWorlds));
  for (std::size_t i = 0; i < worlds.size(); ++i) {
    BalanceReader& w = worlds[i];
    WorldBalance world;
    world.title = w.String("title");
    world.alwaysOpen = w.Bool("alwaysOpen");
    world.priceStars = w.Int("priceStars", 0, 100000);
    // Error paths count from 0, while the game's titles count from 1: "worlds[0]" is World 1.
    const std::string path = "worlds[" + std::to_string(i) + "]";
    world.floor = ReadColor(w, path, "floor");
    world.wall = ReadColor(w, path, "wall");
    // Factors and percents are listed from the strictest rating to the mildest, hence the rising
    // order: {1, 1.25, 1.5} gives 4 stars the tightest limit.
    world.timeFactors = Growing<3>(w, path, "timeFactors", 1.0f, 100.0f);
    world.damagePercents = Growing<3>(w, path, "damagePercents", 0.01f, 100.0f);
    std::vector<BalanceReader> levels = w.Objects("levels", 1);
    if (levels.size() > kMaxLevelsPerWorld)
      throw BalanceError(r.file(), path + ".levels",
                         "has " + std::to_string(levels.size()) + " levels, at most " +
                             std::to_string(kMaxLevelsPerWorld));
    for (std::size_t l = 0; l < levels.size(); ++l)
      world.levels.push_back(ReadLevel(levels[l], path + ".levels[" + std::to_string(l) + "]"));
    w.Finish();
    b.worlds.push_back(std::move(world));
  }
  // Later worlds may leave alwaysOpen false; without this rule a new player could find no world
  // open.
  if (!b.worlds.front().alwaysOpen)
    throw BalanceError(r.file(), "worlds[0].alwaysOpen", "the first world must be open");
  // The root is closed last, once its sections have all been read.
  r.Finish();
  return b;
}

}  // namespace brickfield
