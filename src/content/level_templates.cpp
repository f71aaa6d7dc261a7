/*
 * Builds a level's objects in code. LevelTemplate returns a function that creates a fresh tree
 * under one root each time it runs: the shaft and its obstacles first, then the turrets and the
 * destination, the two start points and the navigator. The ship and the cargo are not built with
 * it; their factories are stored in Level along with the start points. Behaviour is wired with
 * Listen, whose callbacks hold references to the objects and components built here, so these have
 * to live as long as the events that call them.
 */
#include <algorithm>
#include <string>

#include "content/level_assets.h"
#include "content/level_components.h"
#include "content/level_template_parts.h"
#include "framework/camera.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "levels/indicators.h"
#include "levels/levels.h"
#include "levels/placement.h"
#include "levels/ship_modules.h"
#include "levels/ships.h"
#include "levels/speed_rotation.h"
#include "levels/weapons.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

namespace level_parts {

// Returns the component so that a caller can keep it and change it later, as BuildCargo does to
// darken a broken crate. Parts of one object take rising orders, such as crate 12 and band 13, so
// that the detail lies over the body.
SpriteRenderer& Sprite(GameObject& o, glm::vec2 size, Color color, int order,
                       SpriteRenderer::Shape shape) {
  auto& s = o.AddComponent<SpriteRenderer>();
  s.size = size;
  s.color = color;
  s.sortingOrder = order;
  s.shape = shape;
  return s;
}

// The position is local, so the part keeps its offset wherever the parent is placed; Solid and the
// other top-level pieces use SetPosition instead.
GameObject& Child(Scene& scene, const char* name, GameObject& parent, glm::vec2 local) {
  GameObject& o = scene.CreateObject(name, &parent.transform());
  o.transform().SetLocalPosition({local, 0.0f});
  return o;
}

}  // namespace level_parts

using namespace level_world;
using namespace level_parts;

// ---- templates

namespace {

// Collider and sprite get the same size, so what is seen is exactly what is hit. Tag, layer and
// entity type together mark the object as wall; the movers in LevelTemplate set the same three by
// hand and have to be kept in step with this.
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
  // Emission runs for 0.1 s at 100 per second, about 10 particles. The last of them ends near 0.4
  // s, so the 0.5 s given to Lifespan below covers the whole burst.
  p.main.loop = false;
  p.emission.rateOverTime = 100;
  p.sortingOrder = 20;
  o.AddComponent<Lifespan>()._seconds = 0.5f;
  return o;
}

}  // namespace

// The collider is a trigger, so touching the crate raises an event instead of pushing the ship.
// The touch of an object tagged kPlayerTag calls Latch, and the start of death recolours both
// sprites.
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
  // Zero counts as the right-hand wall; just a negative value means left.
  const float side = t.side < 0 ? -1.0f : 1.0f;
  const float height = 0.8f * static_cast<float>(std::max(1, t.muzzles));
  GameObject& o = scene.CreateObject("Turret", parent);
  o.SetTag(kTurretTag);
  o.SetLayer(kTurretLayer);
  // 0.4 is half the body's width, so its outer edge lies on the wall's inner face at kHalfWidth.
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
    // Spreads the muzzles evenly about the turret's centre, 0.8 apart: two sit at -0.4 and 0.4,
    // three at -0.8, 0 and 0.8. This matches the height above, which allows 0.8 for each muzzle.
    // The offset -side * 0.55 points into the corridor and puts the muzzle 0.15 beyond the body's
    // face.
    const float y = (static_cast<float>(i) - static_cast<float>(t.muzzles - 1) / 2) * 0.8f;
    GameObject& m = Child(scene, "Muzzle", o, {-side * 0.55f, y});
    // Facing away from its wall, across the corridor.
    m.transform().SetLocalEulerAngles({0, 0, side > 0 ? 180.0f : 0.0f});
    GameObject& barrel = Child(scene, "Barrel", o, {-side * 0.45f, y});
    Sprite(barrel, {0.3f, 0.16f}, Color::FromBytes(90, 30, 35), 3);
    laser._weapons.push_back(&m.transform());
  }
  // The bolt factory runs when the turret fires, after this function has returned, so it captures
  // plain copies and not the reference c. The assets are held by pointer and must outlive the
  // turret.
  const LevelAssets* a = c.assets;
  const int damage = tb.damage;
  const float lifetime = tb.bulletSeconds;
  laser._bullet = [a, damage, lifetime](Scene& s) -> GameObject& {
    GameObject& b = s.CreateObject("LaserBolt");
    auto& bolt = b.AddComponent<ships::SimpleBullet>();
    bolt._bulletType = a->laser;
    bolt._damage = damage;
    // The same +x for turrets on both walls; the muzzle's rotation of 0 or 180 degrees tells the
    // two sides apart.
    bolt._direction = {1, 0, 0};
    bolt._distanceHit = 0.3f;
    // turretKind has to be listed because a bolt starts only 0.15 outside the turret that fired
    // it. wallKind is left out, so walls, blocks and movers are not passable.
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

// The trigger is 0.2 smaller than the tinted area on every side, so the ship has to be slightly
// inside the green before ShipArrived is called. The Level passed in is captured by reference; it
// sits on the root that is this object's parent.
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
  // The context is captured by value so that the prefab can be run long after the caller's copy is
  // gone. What the context points to is not copied and has to stay alive.
  return [c, world, level](Scene& s) -> GameObject& {
    // World and level numbers count from one, the tables from zero. A number out of range fails
    // here, when the prefab runs, not when LevelTemplate is called.
    const WorldBalance& wd = c.balance->worlds.at(static_cast<std::size_t>(world - 1));
    const LevelDef& d = wd.levels.at(static_cast<std::size_t>(level - 1));
    const LevelAssets& a = *c.assets;
    GameObject& root =
        s.CreateObject("Level" + std::to_string(world) + "-" + std::to_string(level));
    // Added before the rest because BuildDestination needs the Level to report the arrival to.
    auto& lvl = root.AddComponent<Level>();
    lvl._delayFinish = c.balance->result.delayFinish;
    lvl._delayClear = c.balance->result.delayClear;
    Transform* r = &root.transform();

    GameObject& floor = s.CreateObject("Floor", r);
    floor.transform().SetPosition({0, d.length / 2, 1});
    // The floor reaches 2 units past the shaft at both ends. For a length of 60 it is 64 tall and
    // centred on 30, so it runs from -2 to 62, and ShaftTop gets 62. Change the floor's height or
    // centre and _top has to follow.
    const float floorHeight = d.length + 4;
    Sprite(floor, {2 * kHalfWidth, floorHeight}, wd.floor, -20);
    root.AddComponent<ShaftTop>()._top = d.length / 2 + floorHeight / 2;
    // Distance marks every ten units.
    for (float y = 10; y < d.length - 3; y += 10) {
      GameObject& mark = s.CreateObject("Mark", r);
      mark.transform().SetPosition({0, y, 0.5f});
      Sprite(mark, {2 * kHalfWidth, 0.06f}, wd.floor * 1.35f, -19);
    }
    const float t = kWallThickness;
    // The walls lie outside the playable area, which stays x within kHalfWidth of the middle and y
    // from 0 to length. The end walls are widened by a thickness on each side and the side walls
    // run 2 units past them, so the corners have no gap.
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
      // A kinematic body is not moved by gravity or by collisions, so the ship cannot push a mover
      // off its path; Patrol drives it between the two points.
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
    // Cargo in the hold starts at 1.9, which is 0.1 below PlayerPos. That is the same gap as
    // _startOffsetY in BuildCargo, so change the two together.
    cargoPos.transform().SetPosition(d.cargoInHold ? glm::vec3(0, 1.9f, 0)
                                                   : glm::vec3(d.cargoAt, 0.0f));
    if (!d.cargoInHold) {
      GameObject& stand = s.CreateObject("CargoStand", r);
      // The stand's top comes 0.25 below cargoAt, just under the crate, whose lower edge is 0.21
      // below its centre.
      stand.transform().SetPosition({d.cargoAt - glm::vec2(0, 0.35f), 0.5f});
      Sprite(stand, {1.2f, 0.2f}, Color::FromBytes(240, 150, 40, 120), -5);
    }
    lvl._playerPos = &playerPos.transform();
    lvl._cargoPos = &cargoPos.transform();
    // Looks up the chosen ship when called, not when the level is built, so it uses the selection
    // of that moment. Without a roster, or without a current ship, it falls back as for a locked
    // one, which needs at least one entry in the assets' ships.
    lvl._playerPref = [c](Scene& sc) -> GameObject& {
      auto* roster = sc.FindObjectOfType<Ships>();
      ShipData* data = roster ? roster->GetCurShipData() : nullptr;
      int look = roster && roster->_curIndex ? roster->_curIndex->Count() : 0;
      // A locked ship may be on show in the hangar; the first ship flies instead.
      if (!data || !data->Unlocked()) {
        data = c.assets->ships.front();
        // Reset together with data: the index belonged to the ship that was just replaced.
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
    // The last HUD in the list wins. With none, or one that has no _navIcon, the navigator gets no
    // pointer and the level is still built.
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
