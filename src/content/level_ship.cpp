/*
 * Assembles a ship in the scene from a look, the flight balance and its ship data. AddHull creates
 * the main object and returns references to its key components; the other helpers hang the hold,
 * crash sensors, trim, drives and explosion on them. The parts talk through events: drive changes
 * feed consumption, which drains the battery, while hard collisions damage the hull. An empty hull
 * starts the death sequence, which shuts the drives down and sets off the explosion. The ship
 * component is added last, when the parts it works with exist.
 */
#include <vector>

#include "content/level_assets.h"
#include "content/level_components.h"
#include "content/level_template_parts.h"
#include "framework/health.h"
#include "levels/placement.h"
#include "levels/ship_modules.h"
#include "levels/ships.h"
#include "levels/speed_rotation.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace brickfield {

using namespace level_world;
using namespace level_parts;

// ---- ship template

namespace {

// Exhaust pointing along `degrees` (counter-clockwise from +x).
ParticleSystem& Exhaust(GameObject& o, float degrees, Color color, float size) {
  // The particles spread over an arc of 30 degrees, so turning back by half of it centres the arc
  // on the wanted direction. For -90 the arc runs from -105 to -75.
  o.transform().SetLocalEulerAngles({0, 0, degrees - 15.0f});
  auto& p = o.AddComponent<ParticleSystem>();
  p.main.startLifetime = 0.35f;
  p.main.startSpeed = 3.0f;
  p.main.startSize = size;
  p.main.startColor = color;
  // At 70 particles a second, each living 0.35 seconds, about 25 are alive at once, well below
  // this cap.
  p.main.maxParticles = 120;
  p.emission.rateOverTime = 70;
  p.shape.arc = 30;
  // Lower than the hull's 10, so the exhaust is drawn behind the ship.
  p.sortingOrder = 8;
  return p;
}

// The hull and what it carries; the parts below hang off these.
struct ShipCore {
  // These references own nothing; they stay valid as long as the ship object and its components
  // do. Copying the struct copies only the references.
  GameObject& o;
  Rigidbody2D& body;
  SpriteRenderer& hullSprite;
  ships::Hull& hull;
  ships::Battery& battery;
  Death& death;
  AudioSource& sound;
};

ShipCore AddHull(Scene& scene, const LevelTemplateContext& c, const ShipLook& l) {
  const FlightBalance& f = c.balance->flight;
  GameObject& o = scene.CreateObject("Ship");
  o.SetTag(kPlayerTag);
  o.SetLayer(kShipLayer);
  // Gravity is off and rotation is frozen, so the ship stays upright and the engines' directions
  // keep their meaning.
  auto& body = o.AddComponent<Rigidbody2D>(Rigidbody2DDef{
      .mass = f.mass, .gravityScale = 0, .drag = f.drag, .angularDrag = 0, .freezeRotation = true});
  o.AddComponent<BoxCollider2D>(glm::vec2(l.width, l.height));
  // w and h are half the size, measured from the centre. A look 1 wide and 2 high gives a nose at
  // (0, 1), shoulders at (-0.5, 0.1) and (0.5, 0.1), and tail corners at y = -1. The collider is
  // the full box, so it also covers the empty corners beside the nose.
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
  return {o, body, hullSprite, hull, battery, death, sound};
}

// The check sits on the ship but measures from the hold child, slightly below the centre, and its
// mask limits it to the cargo layer. The returned CargoPlace is on the child, so BuildShip has to
// pass it to the ship itself.
ships::CargoPlace& AddHold(Scene& scene, GameObject& o) {
  GameObject& holdO = Child(scene, "Hold", o, {0, -0.1f});
  auto& hold = o.AddComponent<CheckHaveObject>();
  hold._pos = &holdO.transform();
  hold._radius = 0.35f;
  hold._layerMask = LayerToMask(kCargoLayer);
  return holdO.AddComponent<ships::CargoPlace>();
}

// A hard knock damages the hull; any knock jolts the cargo.
void AddCrashSensors(Scene& scene, const FlightBalance& f, ShipCore& s) {
  // Two detectors watch the same tags and differ in the speed they ignore: this one has the
  // balance's threshold, the second has zero.
  auto& crash = s.o.AddComponent<DetectSpeedCollision>();
  crash._rigidbody2D = &s.body;
  crash._tags = {kWallTag, kTurretTag};
  crash._ignoreLvl = f.crashIgnoreSpeed;
  // The damage is the reported speed times the balance factor: with a factor of 5, a reported
  // speed of 4 costs 20 of the hull's 100. The capture binds to the hull component and not to s,
  // which is gone once BuildShip returns.
  crash.onCollision.Add(
      &s.hull, "Damaged",
      [&hull = s.hull, k = f.crashDamagePerSpeed](float speed) { hull.Damaged(speed * k); });
  auto& shock = s.o.AddComponent<DetectSpeedCollision>();
  shock._rigidbody2D = &s.body;
  shock._tags = crash._tags;
  shock._ignoreLvl = 0;
  // The cargo is looked up at each knock instead of being stored, so it may appear or vanish
  // during the flight. With none in the scene the knock does nothing more.
  shock.onCollision.Add(&shock, "Shock", [&scene](float speed) {
    if (auto* cargo = scene.FindObjectOfType<CargoLatch>()) cargo->Shock(speed);
  });
}

// Purely visual: no colliders are added, so the fins do not change what the ship hits. Order 11
// puts the parts above the hull's 10.
void AddTrim(Scene& scene, GameObject& o, const ShipLook& l) {
  const float w = l.width / 2, h = l.height / 2;
  GameObject& cockpit = Child(scene, "Cockpit", o, {0, h * 0.25f});
  Sprite(cockpit, {w * 0.7f, w * 0.7f}, l.cockpit, 11, SpriteRenderer::Shape::Circle);
  for (float side : {-1.0f, 1.0f}) {
    GameObject& fin =
        Child(scene, side < 0 ? "FinLeft" : "FinRight", o, {side * w * 0.8f, -h * 0.7f});
    Sprite(fin, {w * 0.5f, h * 0.7f}, l.trim, 11);
  }
}

// Handles that BuildShip keeps so that the wreck step can stop the engine, its drain and its
// flame.
struct MainDrive {
  ships::Engine& engine;
  ships::Consumption& drain;
  ships::EngineParticles& flame;
};

// The main drive pushes along the ship's up axis; its exhaust points down.
MainDrive AddMainDrive(Scene& scene, ShipCore& s, float h) {
  GameObject& driveO = Child(scene, "MainEngine", s.o, {0, -h});
  auto& drive = driveO.AddComponent<ships::Engine>();
  drive._active = true;
  drive._direction = {0, 1};
  drive._rigidbody2D = &s.body;
  auto& drain = driveO.AddComponent<ships::Consumption>();
  drain._active = true;
  auto& flame = Exhaust(driveO, -90, Color::FromBytes(255, 170, 60), 0.22f);
  auto& flameDriver = driveO.AddComponent<ships::EngineParticles>();
  flameDriver._particleSystem = &flame;
  flameDriver._startLifetime = 0.45f;
  // One throttle change goes to both the drain and the flame, and the drain then reports its use
  // to the battery. The drive itself knows nothing of the battery.
  drive.onChange.Add(&drain, "SetPercent", [&drain](float p) { drain.SetPercent(p); });
  drive.onChange.Add(&flameDriver, "SetPercent",
                     [&flameDriver](float p) { flameDriver.SetPercent(p); });
  drain.onConsumption.Add(&s.battery, "Consumption",
                          [&battery = s.battery](float d) { battery.Consumption(d); });
  return {drive, drain, flameDriver};
}

// Side thrusters: the one on the right pushes left, its puff points right.
std::vector<ships::ShuntingEngine*> AddThrusters(Scene& scene, ShipCore& s, float w) {
  std::vector<ships::ShuntingEngine*> thrusters;
  // The names follow the direction of push, not the position: ThrusterLeft has push -1, so it sits
  // at x = +w and is first in the returned list.
  for (float push : {-1.0f, 1.0f}) {
    GameObject& t =
        Child(scene, push < 0 ? "ThrusterLeft" : "ThrusterRight", s.o, {-push * w, 0.0f});
    auto& engine = t.AddComponent<ships::ShuntingEngine>();
    engine._active = true;
    engine._direction = {push, 0};
    engine._rigidbody2D = &s.body;
    auto& puff = Exhaust(t, push < 0 ? 0.0f : 180.0f, Color::FromBytes(190, 230, 255), 0.14f);
    auto& puffDriver = t.AddComponent<ships::EngineParticles>();
    puffDriver._particleSystem = &puff;
    puffDriver._startLifetime = 0.25f;
    engine.onState.Add(&puffDriver, "SetState",
                       [&puffDriver](bool on) { puffDriver.SetState(on); });
    thrusters.push_back(&engine);
  }
  return thrusters;
}

// With looping, autoplay and emission all off, nothing shows until the wreck step calls Emit.
// Order 30 draws the burst over the whole ship.
ParticleSystem& AddExplosion(Scene& scene, GameObject& o) {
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
  return boom;
}

}  // namespace

// The scene owns the returned object. The ship keeps the address of data, so data must outlive it.
GameObject& BuildShip(Scene& scene, const LevelTemplateContext& c, ShipData& data, int look) {
  const ShipLook& l = ShipLookAt(look);
  const float w = l.width / 2, h = l.height / 2;
  ShipCore s = AddHull(scene, c, l);
  ships::CargoPlace& cargoPlace = AddHold(scene, s.o);
  AddCrashSensors(scene, c.balance->flight, s);
  AddTrim(scene, s.o, l);
  MainDrive drive = AddMainDrive(scene, s, h);
  std::vector<ships::ShuntingEngine*> thrusters = AddThrusters(scene, s, w);
  ParticleSystem& boom = AddExplosion(scene, s.o);

  s.hull.onEmptyDurability.Add(&s.death, "StartDeath",
                               [&death = s.death](int) { death.StartDeath(); });
  // Everything is captured as pointers or copies, the thruster list included, because the locals
  // here are gone when the ship dies. The drives stop before the burst, and the hull stays visible
  // in dark grey as a wreck.
  Listen(s.death.onStartDeath, s.death, "Wreck",
         [drive = &drive.engine, drain = &drive.drain, flame = &drive.flame, thrusters,
          sprite = &s.hullSprite, boom = &boom, sound = &s.sound, clip = c.sounds->explosion] {
           drive->Deactivate();
           drain->Deactivate();
           flame->StopParticles();
           for (ships::ShuntingEngine* t : thrusters) t->Deactivate();
           sprite->color = Color::FromBytes(70, 70, 80);
           boom->Emit(70);
           sound->clip = clip;
           sound->Play();
         });

  // LinkComponents is called after the hull, battery and drives have been added and the ship data
  // is set. The hold is then assigned by hand.
  auto& ship = s.o.AddComponent<ships::TransportShip>();
  ship._shipData = &data;
  ship.LinkComponents();
  ship._cargoPlace = &cargoPlace;
  s.o.AddComponent<ships::LinkDependencyPlayerShip>();
  s.o.AddComponent<ShipLink>();
  return s.o;
}

}  // namespace brickfield
