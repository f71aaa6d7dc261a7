#include "content/level_assets.h"

#include <cmath>
#include <numbers>

#include "content/balance_reader.h"
#include "content/level_components.h"
#include "framework/camera.h"
#include "framework/data_module.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "framework/indicators.h"
#include "framework/levels.h"
#include "framework/placement.h"
#include "framework/ship_modules.h"
#include "framework/ships.h"
#include "framework/speed_rotation.h"
#include "framework/weapons.h"
#include "framework/worlds.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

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

// ---- data assets

std::string level_keys::Module(const std::string& ship, int module) {
  std::string key = kModuleKeys[static_cast<std::size_t>(module)];
  key[0] = static_cast<char>(key[0] - 'a' + 'A');
  return ship + key;
}

LevelAssets MakeLevelAssets(Assets& assets, const LevelBalance& b) {
  LevelAssets a;
  auto counter = [&](const char* name, int start) {
    IntData& d = assets.Create<IntData>(name);
    d._saveActivated = d._loadActivated = true;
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
    auto& w = assets.Create<WorldData>(level_keys::World(static_cast<int>(i) + 1));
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
    auto& unlocked = assets.Create<BoolData>(level_keys::ShipUnlocked(sb.name));
    unlocked._startValue = unlocked._value = sb.startsUnlocked;
    ship._unlocked = &unlocked;
    for (int m = 0; m < kModuleCount; ++m) {
      const ModuleTrack& t = sb.modules[static_cast<std::size_t>(m)];
      auto& module = assets.Create<DataModule>(level_keys::Module(sb.name, m));
      module._label = kModuleLabels[static_cast<std::size_t>(m)];
      module._ico = "circle";
      module._maxLevel = 10;
      module._baseValue = t.base;
      // A smaller drain is the upgrade.
      module._typeCalc = m == 4 ? TypeCalc::SubtractCount : TypeCalc::AddCount;
      module._prices.clear();
      module._values.clear();
      for (std::size_t level = 0; level < b.modulePrices.size(); ++level) {
        module._prices.push_back(static_cast<int>(
            std::lround(static_cast<float>(b.modulePrices[level]) * sb.priceScale)));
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
  a.cameraLimit->maxY = 1.0e6f;
  return a;
}

// ---- sounds

namespace {

constexpr int kRate = 22050;
constexpr float kTau = 2 * std::numbers::pi_v<float>;

float Midi(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

struct Voice {
  enum class Wave { Sine, Square, Triangle } wave = Wave::Sine;
  float volume = 0.2f;
};

// Adds a note with a short attack and an exponential decay.
void AddNote(std::vector<float>& out, float start, float length, float freq, Voice v) {
  const auto from = static_cast<std::size_t>(start * kRate);
  const auto n = static_cast<std::size_t>(length * kRate);
  if (out.size() < from + n) out.resize(from + n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float phase = std::fmod(freq * t, 1.0f);
    float s = 0;
    switch (v.wave) {
      case Voice::Wave::Sine:
        s = std::sin(kTau * phase);
        break;
      case Voice::Wave::Square:
        s = phase < 0.5f ? 0.6f : -0.6f;
        break;
      case Voice::Wave::Triangle:
        s = 4.0f * std::abs(phase - 0.5f) - 1.0f;
        break;
    }
    const float attack = std::min(1.0f, t / 0.01f);
    const float decay = std::exp(-3.0f * t / length);
    out[from + i] += v.volume * attack * decay * s;
  }
}

std::shared_ptr<const AudioClip> Clip(std::string name, std::vector<float> samples) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = kRate;
  for (float& s : samples) s = std::clamp(s, -1.0f, 1.0f);
  clip->samples = std::move(samples);
  return clip;
}

// A loop of `bars` bars of four beats over a chord progression: bass on the beat, an
// arpeggio in eighths above it.
std::shared_ptr<const AudioClip> Loop(std::string name, float bpm, const std::vector<int>& roots,
                                      const std::vector<int>& arp, Voice lead) {
  const float beat = 60.0f / bpm;
  std::vector<float> s;
  float t = 0;
  for (int root : roots) {
    for (int b = 0; b < 4; ++b) {
      AddNote(s, t + static_cast<float>(b) * beat, beat * 0.9f, Midi(root - 12),
              {Voice::Wave::Triangle, 0.22f});
      for (int e = 0; e < 2; ++e) {
        const int step = b * 2 + e;
        AddNote(s, t + static_cast<float>(step) * beat * 0.5f, beat * 0.45f,
                Midi(root + arp[static_cast<std::size_t>(step) % arp.size()]), lead);
      }
    }
    t += 4 * beat;
  }
  s.resize(static_cast<std::size_t>(t * kRate), 0.0f);
  return Clip(std::move(name), std::move(s));
}

std::shared_ptr<const AudioClip> Jingle(std::string name, const std::vector<int>& notes, float each,
                                        Voice v) {
  std::vector<float> s;
  for (std::size_t i = 0; i < notes.size(); ++i)
    AddNote(s, static_cast<float>(i) * each, each * 2.5f, Midi(notes[i]), v);
  return Clip(std::move(name), std::move(s));
}

std::shared_ptr<const AudioClip> Noise(std::string name, float length, float volume,
                                       std::uint32_t seed) {
  std::vector<float> s(static_cast<std::size_t>(length * kRate));
  std::uint32_t x = seed;
  float low = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    const float white = static_cast<float>(x >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    low += 0.08f * (white - low);  // a rumble rather than a hiss
    const float t = static_cast<float>(i) / kRate;
    s[i] = volume * low * 3.0f * std::exp(-4.0f * t / length);
  }
  return Clip(std::move(name), std::move(s));
}

std::shared_ptr<const AudioClip> Zap(std::string name) {
  std::vector<float> s(static_cast<std::size_t>(0.12f * kRate));
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += (1400.0f - 9000.0f * t) / kRate;
    s[i] = 0.18f * std::exp(-18.0f * t) * (std::fmod(phase, 1.0f) < 0.5f ? 1.0f : -1.0f);
  }
  return Clip(std::move(name), std::move(s));
}

}  // namespace

LevelSounds MakeLevelSounds() {
  LevelSounds s;
  s.menuMusic = Loop("menu_theme", 96, {60, 57, 53, 55}, {0, 4, 7, 12, 7, 4, 7, 4},
                     {Voice::Wave::Sine, 0.12f});
  s.flightMusic = {
      Loop("flight_theme_a", 132, {57, 57, 53, 55}, {0, 7, 12, 7, 3, 7, 12, 15},
           {Voice::Wave::Square, 0.06f}),
      Loop("flight_theme_b", 140, {62, 60, 58, 57}, {0, 3, 7, 10, 12, 10, 7, 3},
           {Voice::Wave::Square, 0.06f}),
  };
  s.resultMusic =
      Jingle("result_theme", {72, 76, 79, 84, 79, 84}, 0.16f, {Voice::Wave::Sine, 0.2f});
  s.click = Jingle("click", {88}, 0.02f, {Voice::Wave::Sine, 0.15f});
  s.laser = Zap("laser");
  s.explosion = Noise("explosion", 0.9f, 0.5f, 7);
  s.pickup = Jingle("pickup", {76, 83}, 0.06f, {Voice::Wave::Triangle, 0.25f});
  s.arrive = Jingle("arrive", {72, 79, 84}, 0.09f, {Voice::Wave::Triangle, 0.25f});
  s.star = Jingle("star", {96}, 0.04f, {Voice::Wave::Sine, 0.15f});
  return s;
}

// ---- templates

namespace {

template <class R, class F>
void Listen(Event<>& event, R& receiver, const char* op, F f) {
  event.Add(&receiver, op, std::function<void()>(std::move(f)));
}

SpriteRenderer& Sprite(GameObject& o, glm::vec2 size, Color color, int order,
                       SpriteRenderer::Shape shape = SpriteRenderer::Shape::Rectangle) {
  auto& s = o.AddComponent<SpriteRenderer>();
  s.size = size;
  s.color = color;
  s.sortingOrder = order;
  s.shape = shape;
  return s;
}

GameObject& Child(Scene& scene, const char* name, GameObject& parent, glm::vec2 local) {
  GameObject& o = scene.CreateObject(name, &parent.transform());
  o.transform().SetLocalPosition({local, 0.0f});
  return o;
}

// Exhaust pointing along `degrees` (counter-clockwise from +x).
ParticleSystem& Exhaust(GameObject& o, float degrees, Color color, float size) {
  o.transform().SetLocalEulerAngles({0, 0, degrees - 15.0f});
  auto& p = o.AddComponent<ParticleSystem>();
  p.main.startLifetime = 0.35f;
  p.main.startSpeed = 3.0f;
  p.main.startSize = size;
  p.main.startColor = color;
  p.main.maxParticles = 120;
  p.emission.rateOverTime = 70;
  p.shape.arc = 30;
  p.sortingOrder = 8;
  return p;
}

GameObject& Solid(Scene& scene, const char* name, Transform* parent, glm::vec2 center,
                  glm::vec2 size, Color color, const LevelAssets& a) {
  GameObject& o = scene.CreateObject(name, parent);
  o.SetTag(kWallTag);
  o.SetLayer(kWallLayer);
  o.transform().SetPosition({center, 0.0f});
  o.AddComponent<BoxCollider2D>(size);
  o.AddComponent<SolidEntity>()._entityType = a.wallKind;
  Sprite(o, size, color, 0);
  return o;
}

GameObject& HitSpark(Scene& scene) {
  GameObject& o = scene.CreateObject("LaserHit");
  auto& p = o.AddComponent<ParticleSystem>();
  p.main.startLifetime = 0.3f;
  p.main.startSpeed = 2.5f;
  p.main.startSize = 0.12f;
  p.main.startColor = Color::FromBytes(255, 120, 90);
  // One short burst where the bolt ended (the object is placed before it wakes).
  p.main.duration = 0.1f;
  p.main.loop = false;
  p.emission.rateOverTime = 100;
  p.sortingOrder = 20;
  o.AddComponent<Lifespan>()._seconds = 0.5f;
  return o;
}

}  // namespace

GameObject& BuildShip(Scene& scene, const LevelTemplateContext& c, ShipData& data, int look) {
  const FlightBalance& f = c.balance->flight;
  const ShipLook& l = ShipLookAt(look);
  GameObject& o = scene.CreateObject("Ship");
  o.SetTag(kPlayerTag);
  o.SetLayer(kShipLayer);
  auto& body = o.AddComponent<Rigidbody2D>(Rigidbody2DDef{
      .mass = f.mass, .gravityScale = 0, .drag = f.drag, .angularDrag = 0, .freezeRotation = true});
  o.AddComponent<BoxCollider2D>(glm::vec2(l.width, l.height));
  const float w = l.width / 2, h = l.height / 2;
  auto& hullSprite = Sprite(o, {1, 1}, l.hull, 10, SpriteRenderer::Shape::Polygon);
  hullSprite.points = {{0, h}, {-w, h * 0.1f}, {-w, -h}, {w, -h}, {w, h * 0.1f}};
  o.AddComponent<PlayerEntity>()._entityType = c.assets->playerKind;
  auto& hull = o.AddComponent<ships::Hull>();
  hull._active = true;
  hull._maxDurability = 100;
  auto& battery = o.AddComponent<ships::Battery>();
  battery._active = true;
  battery._maxCapacity = 100;
  auto& limit = o.AddComponent<LimitSpeedPhys>();
  limit._minSpeed = 0;
  auto& death = o.AddComponent<Death>();
  death._timeDeath = f.deathSeconds;
  auto& sound = o.AddComponent<AudioSource>();

  GameObject& holdO = Child(scene, "Hold", o, {0, -0.1f});
  auto& hold = o.AddComponent<CheckHaveObject>();
  hold._pos = &holdO.transform();
  hold._radius = 0.35f;
  hold._layerMask = LayerToMask(kCargoLayer);
  auto& cargoPlace = holdO.AddComponent<ships::CargoPlace>();

  auto& crash = o.AddComponent<DetectSpeedCollision>();
  crash._rigidbody2D = &body;
  crash._tags = {kWallTag, kTurretTag};
  crash._ignoreLvl = f.crashIgnoreSpeed;
  crash.onCollision.Add(&hull, "Damaged", [&hull, k = f.crashDamagePerSpeed](float speed) {
    hull.Damaged(speed * k);
  });
  auto& shock = o.AddComponent<DetectSpeedCollision>();
  shock._rigidbody2D = &body;
  shock._tags = crash._tags;
  shock._ignoreLvl = 0;
  shock.onCollision.Add(&shock, "Shock", [&scene](float speed) {
    if (auto* cargo = scene.FindObjectOfType<CargoLatch>()) cargo->Shock(speed);
  });

  GameObject& cockpit = Child(scene, "Cockpit", o, {0, h * 0.25f});
  Sprite(cockpit, {w * 0.7f, w * 0.7f}, l.cockpit, 11, SpriteRenderer::Shape::Circle);
  for (float side : {-1.0f, 1.0f}) {
    GameObject& fin =
        Child(scene, side < 0 ? "FinLeft" : "FinRight", o, {side * w * 0.8f, -h * 0.7f});
    Sprite(fin, {w * 0.5f, h * 0.7f}, l.trim, 11);
  }

  // The main drive pushes along the ship's up axis; its exhaust points down.
  GameObject& driveO = Child(scene, "MainEngine", o, {0, -h});
  auto& drive = driveO.AddComponent<ships::Engine>();
  drive._active = true;
  drive._direction = {0, 1};
  drive._rigidbody2D = &body;
  auto& drain = driveO.AddComponent<ships::Consumption>();
  drain._active = true;
  auto& flame = Exhaust(driveO, -90, Color::FromBytes(255, 170, 60), 0.22f);
  auto& flameDriver = driveO.AddComponent<ships::EngineParticles>();
  flameDriver._particleSystem = &flame;
  flameDriver._startLifetime = 0.45f;
  drive.onChange.Add(&drain, "SetPercent", [&drain](float p) { drain.SetPercent(p); });
  drive.onChange.Add(&flameDriver, "SetPercent",
                     [&flameDriver](float p) { flameDriver.SetPercent(p); });
  drain.onConsumption.Add(&battery, "Consumption", [&battery](float d) { battery.Consumption(d); });

  // Side thrusters: the one on the right pushes left, its puff points right.
  std::vector<ships::ShuntingEngine*> thrusters;
  for (float push : {-1.0f, 1.0f}) {
    GameObject& t = Child(scene, push < 0 ? "ThrusterLeft" : "ThrusterRight", o, {-push * w, 0.0f});
    auto& engine = t.AddComponent<ships::ShuntingEngine>();
    engine._active = true;
    engine._direction = {push, 0};
    engine._rigidbody2D = &body;
    auto& puff = Exhaust(t, push < 0 ? 0.0f : 180.0f, Color::FromBytes(190, 230, 255), 0.14f);
    auto& puffDriver = t.AddComponent<ships::EngineParticles>();
    puffDriver._particleSystem = &puff;
    puffDriver._startLifetime = 0.25f;
    engine.onState.Add(&puffDriver, "SetState",
                       [&puffDriver](bool on) { puffDriver.SetState(on); });
    thrusters.push_back(&engine);
  }

  GameObject& boomO = Child(scene, "Explosion", o, {0, 0});
  auto& boom = boomO.AddComponent<ParticleSystem>();
  boom.main.startLifetime = 0.9f;
  boom.main.startSpeed = 4;
  boom.main.startSize = 0.3f;
  boom.main.startColor = Color::FromBytes(255, 140, 50);
  boom.main.playOnAwake = false;
  boom.main.loop = false;
  boom.emission.enabled = false;
  boom.sortingOrder = 30;

  hull.onEmptyDurability.Add(&death, "StartDeath", [&death](int) { death.StartDeath(); });
  Listen(death.onStartDeath, death, "Wreck",
         [drive = &drive, drain = &drain, flame = &flameDriver, thrusters, sprite = &hullSprite,
          boom = &boom, sound = &sound, clip = c.sounds->explosion] {
           drive->Deactivate();
           drain->Deactivate();
           flame->StopParticles();
           for (ships::ShuntingEngine* t : thrusters) t->Deactivate();
           sprite->color = Color::FromBytes(70, 70, 80);
           boom->Emit(70);
           sound->clip = clip;
           sound->Play();
         });

  auto& ship = o.AddComponent<ships::TransportShip>();
  ship._shipData = &data;
  ship.LinkComponents();
  ship._cargoPlace = &cargoPlace;
  o.AddComponent<ships::LinkDependencyPlayerShip>();
  o.AddComponent<ShipLink>();
  return o;
}

GameObject& BuildCargo(Scene& scene, const LevelTemplateContext& c) {
  GameObject& o = scene.CreateObject("Cargo");
  o.SetLayer(kCargoLayer);
  o.AddComponent<CircleCollider2D>(0.3f, Collider2DDef{.isTrigger = true});
  o.AddComponent<DefaultEntity>()._entityType = c.assets->cargoKind;
  auto& crate = Sprite(o, {0.5f, 0.42f}, Color::FromBytes(240, 150, 40), 12);
  GameObject& band = Child(scene, "Band", o, {0, 0});
  auto& bandSprite = Sprite(band, {0.5f, 0.1f}, Color::FromBytes(120, 70, 20), 13);
  auto& follow = o.AddComponent<SynchPosXY>();
  follow._x = follow._y = true;
  follow._snapToTarget = true;
  follow._startOffsetY = -0.1f;
  auto& latch = o.AddComponent<CargoLatch>();
  latch._breakSpeed = c.balance->flight.cargoBreakSpeed;
  latch._pickup = c.sounds->pickup;
  o.AddComponent<AudioSource>();
  auto& touch = o.AddComponent<TriggerOnTag>();
  touch._tags = {kPlayerTag};
  Listen(touch.onTriggered, latch, "Latch", [&latch] { latch.Latch(); });
  auto& death = o.AddComponent<Death>();
  death._timeDeath = 0.6f;
  Listen(death.onStartDeath, crate, "Break", [&crate, &bandSprite] {
    crate.color = Color::FromBytes(90, 60, 40);
    bandSprite.color = Color::FromBytes(50, 30, 20);
  });
  return o;
}

GameObject& BuildTurret(Scene& scene, const LevelTemplateContext& c, const TurretDef& t,
                        Transform* parent) {
  const TurretBalance& tb = c.balance->turret;
  const float side = t.side < 0 ? -1.0f : 1.0f;
  const float height = 0.8f * static_cast<float>(std::max(1, t.muzzles));
  GameObject& o = scene.CreateObject("Turret", parent);
  o.SetTag(kTurretTag);
  o.SetLayer(kTurretLayer);
  o.transform().SetPosition({side * (kHalfWidth - 0.4f), t.y, 0});
  o.AddComponent<BoxCollider2D>(glm::vec2(0.8f, height));
  o.AddComponent<SolidEntity>()._entityType = c.assets->turretKind;
  Sprite(o, {0.8f, height}, Color::FromBytes(150, 40, 50), 2);
  GameObject& eye = Child(scene, "Eye", o, {0, 0});
  Sprite(eye, {0.36f, 0.36f}, Color::FromBytes(255, 90, 80), 3, SpriteRenderer::Shape::Circle);

  auto& laser = o.AddComponent<ships::LaserWeapon>();
  laser._reload = tb.reload;
  laser._delayActivate = tb.delayActivate;
  laser._speedBullet = tb.bulletSpeed;
  for (int i = 0; i < std::max(1, t.muzzles); ++i) {
    const float y = (static_cast<float>(i) - static_cast<float>(t.muzzles - 1) / 2) * 0.8f;
    GameObject& m = Child(scene, "Muzzle", o, {-side * 0.55f, y});
    // Facing away from its wall, across the corridor.
    m.transform().SetLocalEulerAngles({0, 0, side > 0 ? 180.0f : 0.0f});
    GameObject& barrel = Child(scene, "Barrel", o, {-side * 0.45f, y});
    Sprite(barrel, {0.3f, 0.16f}, Color::FromBytes(90, 30, 35), 3);
    laser._weapons.push_back(&m.transform());
  }
  const LevelAssets* a = c.assets;
  const int damage = tb.damage;
  const float lifetime = tb.bulletSeconds;
  laser._bullet = [a, damage, lifetime](Scene& s) -> GameObject& {
    GameObject& b = s.CreateObject("LaserBolt");
    auto& bolt = b.AddComponent<ships::SimpleBullet>();
    bolt._bulletType = a->laser;
    bolt._damage = damage;
    bolt._direction = {1, 0, 0};
    bolt._distanceHit = 0.3f;
    bolt._passableEntities = {a->turretKind, a->bulletKind, a->cargoKind};
    bolt._hitEffect = HitSpark;
    Sprite(b, {0.45f, 0.1f}, Color::FromBytes(255, 80, 70), 15);
    b.AddComponent<Lifespan>()._seconds = lifetime;
    return b;
  };
  auto& source = o.AddComponent<AudioSource>();
  source.clip = c.sounds->laser;
  source.volume = 0.5f;
  Listen(laser.onFire, source, "Play", [&source, &o, &scene] {
    // Only turrets in sight are heard.
    if (Utility::CheckOnScreen(scene, o.transform().position())) source.Play();
  });
  return o;
}

GameObject& BuildDestination(Scene& scene, glm::vec2 at, Level& level, Transform* parent) {
  GameObject& o = scene.CreateObject("Destination", parent);
  o.SetTag(kFinishTag);
  o.SetLayer(kFinishLayer);
  o.transform().SetPosition({at, 0.0f});
  o.AddComponent<BoxCollider2D>(glm::vec2(2.6f, 1.4f), Collider2DDef{.isTrigger = true});
  Sprite(o, {3.0f, 1.8f}, Color::FromBytes(46, 204, 113, 60), -2);
  GameObject& pad = Child(scene, "Pad", o, {0, -0.6f});
  Sprite(pad, {3.0f, 0.3f}, Color::FromBytes(46, 204, 113), 1);
  for (float x : {-1.3f, 1.3f}) {
    GameObject& light = Child(scene, "Beacon", o, {x, 0.75f});
    Sprite(light, {0.25f, 0.25f}, Color::FromBytes(180, 255, 200), 1,
           SpriteRenderer::Shape::Circle);
  }
  auto& touch = o.AddComponent<TriggerOnTag>();
  touch._tags = {kPlayerTag};
  Listen(touch.onTriggered, level, "ShipArrived", [&level] { level.ShipArrived(); });
  return o;
}

Prefab LevelTemplate(const LevelTemplateContext& c, int world, int level) {
  return [c, world, level](Scene& s) -> GameObject& {
    const WorldDef& wd = LevelLayouts().at(static_cast<std::size_t>(world - 1));
    const LevelDef& d = wd.levels.at(static_cast<std::size_t>(level - 1));
    const LevelAssets& a = *c.assets;
    GameObject& root =
        s.CreateObject("Level" + std::to_string(world) + "-" + std::to_string(level));
    auto& lvl = root.AddComponent<Level>();
    lvl._delayFinish = c.balance->result.delayFinish;
    lvl._delayClear = c.balance->result.delayClear;
    Transform* r = &root.transform();

    GameObject& floor = s.CreateObject("Floor", r);
    floor.transform().SetPosition({0, d.length / 2, 1});
    Sprite(floor, {2 * kHalfWidth, d.length + 4}, wd.floor, -20);
    // Distance marks every ten units.
    for (float y = 10; y < d.length - 3; y += 10) {
      GameObject& mark = s.CreateObject("Mark", r);
      mark.transform().SetPosition({0, y, 0.5f});
      Sprite(mark, {2 * kHalfWidth, 0.06f}, wd.floor * 1.35f, -19);
    }
    const float t = kWallThickness;
    const float span = d.length + 2 * t + 4;
    Solid(s, "WallLeft", r, {-kHalfWidth - t / 2, d.length / 2}, {t, span}, wd.wall, a);
    Solid(s, "WallRight", r, {kHalfWidth + t / 2, d.length / 2}, {t, span}, wd.wall, a);
    Solid(s, "WallBottom", r, {0, -t / 2}, {2 * kHalfWidth + 2 * t, t}, wd.wall, a);
    Solid(s, "WallTop", r, {0, d.length + t / 2}, {2 * kHalfWidth + 2 * t, t}, wd.wall, a);
    for (const BlockDef& b : d.blocks) Solid(s, "Block", r, b.center, b.size, wd.wall * 0.85f, a);
    for (const MoverDef& m : d.movers) {
      GameObject& o = s.CreateObject("Mover", r);
      o.SetTag(kWallTag);
      o.SetLayer(kWallLayer);
      o.transform().SetPosition({m.from, 0});
      o.AddComponent<Rigidbody2D>(
          Rigidbody2DDef{.bodyType = RigidbodyType2D::Kinematic, .gravityScale = 0});
      o.AddComponent<BoxCollider2D>(m.size);
      o.AddComponent<SolidEntity>()._entityType = a.wallKind;
      Sprite(o, m.size, Color::FromBytes(240, 196, 60), 1);
      GameObject& stripe = Child(s, "Stripe", o, {0, 0});
      Sprite(stripe, {m.size.x, m.size.y * 0.3f}, Color::FromBytes(40, 40, 40), 2);
      auto& patrol = o.AddComponent<Patrol>();
      patrol._from = m.from;
      patrol._to = m.to;
      patrol._speed = m.speed;
    }
    for (const TurretDef& td : d.turrets) BuildTurret(s, c, td, r);
    GameObject& destination = BuildDestination(s, {d.padX, d.length - 2.2f}, lvl, r);

    GameObject& playerPos = s.CreateObject("PlayerPos", r);
    playerPos.transform().SetPosition({0, 2, 0});
    GameObject& cargoPos = s.CreateObject("CargoPos", r);
    cargoPos.transform().SetPosition(d.cargoInHold ? glm::vec3(0, 1.9f, 0)
                                                   : glm::vec3(d.cargoAt, 0.0f));
    if (!d.cargoInHold) {
      GameObject& stand = s.CreateObject("CargoStand", r);
      stand.transform().SetPosition({d.cargoAt - glm::vec2(0, 0.35f), 0.5f});
      Sprite(stand, {1.2f, 0.2f}, Color::FromBytes(240, 150, 40, 120), -5);
    }
    lvl._playerPos = &playerPos.transform();
    lvl._cargoPos = &cargoPos.transform();
    lvl._playerPref = [c](Scene& sc) -> GameObject& {
      auto* roster = sc.FindObjectOfType<Ships>();
      ShipData* data = roster ? roster->GetCurShipData() : nullptr;
      int look = roster && roster->_curIndex ? roster->_curIndex->Count() : 0;
      // A locked ship may be on show in the hangar; the first ship flies instead.
      if (!data || !data->Unlocked()) {
        data = c.assets->ships.front();
        look = 0;
      }
      return BuildShip(sc, c, *data, look);
    };
    lvl._cargoPref = [c](Scene& sc) -> GameObject& { return BuildCargo(sc, c); };

    // The pointer to the pad rides with the ship; its icon is on the flight panel.
    GameObject& nav = s.CreateObject("Navigator", r);
    auto& follow = nav.AddComponent<SynchPosXY>();
    follow._x = follow._y = true;
    follow._snapToTarget = true;
    LevelHud* hud = nullptr;
    for (LevelHud* h : s.FindObjectsOfType<LevelHud>(true)) hud = h;
    if (hud && hud->_navIcon) {
      auto& pointer = nav.AddComponent<NavigationIcon>();
      pointer._active = true;
      pointer._icoRT = hud->_navIcon;
      pointer._target = destination.transform();
      pointer._radius = 2.4f;
      auto& map = nav.AddComponent<IconToCanvas>();
      map._icon = hud->_navIcon;
      map._distanceText = hud->_navText;
      map._target = &destination.transform();
    }
    return root;
  };
}

}  // namespace brickfield
