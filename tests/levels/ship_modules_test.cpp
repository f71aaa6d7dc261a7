/*
 * Checks the parts of a ship against a running engine: engines that push a 2D body, a drain that
 * empties a battery, a hull that takes hits, and the transport ship that feeds upgrade values into
 * them. A test builds a scene through a fixture helper, sets component fields directly, calls the
 * part or runs frames, and compares fields, velocities and the events recorded by its listeners.
 * Fields written inside the scene-building callback are in place before the components are
 * enabled, while listeners added after the load miss what enabling reported. The smaller tests at
 * the end cover exhaust, add-on panels, spawning, camera following and saved counters.
 */
#include "levels/ship_modules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/camera.h"
#include "framework/data_variables.h"
#include "levels/data_module.h"
#include "levels/placement.h"
#include "levels/ships.h"
#include "levels/speed_rotation.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield::ships {
namespace {

using Floats = std::vector<float>;

// %g keeps six significant digits and drops trailing zeros, so 0.9f prints as "0.9" and 10 as
// "10"; std::to_string would give "0.900000" and miss the expected event texts.
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

glm::quat TurnZ(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }

// One physics step per frame, so a frame's force shows as one step's change of velocity.
class ShipTest : public brickfield::testing::EngineTest {
 protected:
  // The 0.02 factors in the expected velocities are this value, so changing it here means changing
  // them too.
  ShipTest() { dt = 0.02f; }
  // Runs before the base destructor, so the scene's objects go while the engine they live in still
  // exists.
  ~ShipTest() override { engine.UnloadScene(); }

  // A free body of mass 1 with the given turn, carrying what `add` puts on it.
  template <class F>
  GameObject& Body(float turn, F add) {
    // The scene owns the object; this pointer only carries it out of the callback. The returned
    // reference is good until the scene is replaced or unloaded.
    GameObject* made = nullptr;
    LoadScene([&](Scene& s) {
      GameObject& o = s.CreateObject("Ship");
      o.transform().SetRotation(TurnZ(turn));
      // Without gravity, the velocity after a step comes from the engines' force alone.
      o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.gravityScale = 0});
      o.AddComponent<BoxCollider2D>();
      add(o);
      made = &o;
    });
    return *made;
  }
  static glm::vec2 Velocity(GameObject& o) { return o.GetComponent<Rigidbody2D>()->velocity(); }
};

// At 0.5 the thrust is 70, so one step gives 70 x 0.02 x 0.02 = 0.028. The base share of 20
// applies only to a throttle above 0: the zero case expects no push instead of 20. An engine that
// is switched off reports 0, whatever throttle was asked for.
TEST_F(ShipTest, TheMainEngineAddsTheBaseShareToAnyThrottleAndPushesInTheShipsFrame) {
  struct Case {
    const char* what;
    float percent;
    bool active;
    float turn;
    glm::vec2 velocity;  // after one step of 0.02 s: (force = dir x 0.02 x thrust) x 0.02
    float reported;
  };
  const std::vector<Case> cases = {
      {"half throttle: 100 x 0.5 + 100 x 0.2 = 70", 0.5f, true, 0, {70 * 0.02f * 0.02f, 0}, 0.5f},
      {"the ship's frame turns the push", 0.5f, true, 90, {0, 70 * 0.02f * 0.02f}, 0.5f},
      {"full throttle: 120", 1.0f, true, 0, {120 * 0.02f * 0.02f, 0}, 1.0f},
      {"throttle 0 pushes nothing", 0.0f, true, 0, {0, 0}, 0.0f},
      {"switched off", 0.5f, false, 0, {0, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine* engine_ = nullptr;
    GameObject& ship = Body(c.turn, [&](GameObject& o) {
      // The component under test; the name without the underscore is the fixture's whole game
      // engine.
      engine_ = &o.AddComponent<Engine>();
      engine_->_active = c.active;
      engine_->_direction = {1, 0};
    });
    Floats reports;
    // Added after the load, so the single expected report is the one made by SetPercent.
    engine_->onChange.Add([&](float v) { reports.push_back(v); });
    engine_->SetPercent(c.percent);
    RunFrames(1);
    const glm::vec2 v = Velocity(ship);
    EXPECT_NEAR(v.x, c.velocity.x, 1e-6f);
    // A tolerance is needed because turning (1, 0) by 90 degrees in floats need not give an exact
    // 0 on the other axis.
    EXPECT_NEAR(v.y, c.velocity.y, 1e-6f);
    EXPECT_EQ(reports, Floats{c.reported});
  }
}

TEST_F(ShipTest, EnablingTheEngineTakesTheBodyOfItsObjectAndResetsTheThrottle) {
  Engine* e = nullptr;
  GameObject& ship = Body(0, [&](GameObject& o) {
    e = &o.AddComponent<Engine>();
    // A value other than 0, written before enabling, so that the reset can be seen. The body link
    // is left unset for the same reason: enabling has to fill it in.
    e->_percent = 0.7f;
  });
  EXPECT_EQ(e->_rigidbody2D, ship.GetComponent<Rigidbody2D>());
  EXPECT_EQ(e->_percent, 0);
}

TEST_F(ShipTest, AThrusterPushesOnlyWhileHeldAndReportsItsState) {
  ShuntingEngine* t = nullptr;
  // With the ship turned by 90 degrees, a push along its own x axis has to show up as velocity
  // along the world's y axis.
  GameObject& ship = Body(90, [&](GameObject& o) {
    t = &o.AddComponent<ShuntingEngine>();
    t->_direction = {1, 0};
  });
  std::vector<bool> states;
  t->onState.Add([&](bool on) { states.push_back(on); });

  t->StartEngine();  // switched off: ignored
  RunFrames(1);
  EXPECT_EQ(Velocity(ship), glm::vec2(0));
  EXPECT_TRUE(states.empty());

  t->Activate();
  t->StartEngine();
  RunFrames(1);
  // The default power of 100 gives 100 x 0.02 x 0.02 = 0.04 after one step. The earlier frame
  // added nothing, so this is the whole velocity.
  EXPECT_NEAR(Velocity(ship).y, 100 * 0.02f * 0.02f, 1e-6f);
  EXPECT_NEAR(Velocity(ship).x, 0, 1e-6f);

  t->Deactivate();  // stops the running thruster
  EXPECT_FALSE(t->_isStarting);
  t->StopEngine();  // switched off: nothing more to report
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST_F(ShipTest, TheThrottlePicksTheNormalHighOrOverloadDrain) {
  struct Case {
    float percent;
    float drain;
  };
  // An empty scene is enough, since the drains are added to the live scene and no frame is run.
  LoadScene([](Scene&) {});
  for (const Case& c : {Case{0.59f, 2}, Case{0.6f, 2.8f}, Case{0.79f, 2.8f}, Case{0.8f, 4},
                        Case{1, 4}, Case{0, 0}}) {
    SCOPED_TRACE(c.percent);
    Consumption& k = scene().CreateObject("Drain").AddComponent<Consumption>();
    k._active = true;
    k.SetConsumption(2);
    EXPECT_FLOAT_EQ(k._highConsumption, 2.8f);
    EXPECT_FLOAT_EQ(k._overloadConsumption, 4);
    k._curPower = -1;  // so that every case, 0 included, is a change
    k.SetPercent(c.percent);
    EXPECT_FLOAT_EQ(k._curConsumption, c.drain);
  }
}

// SetConsumption only stores new drains; the current one is chosen when the throttle changes.
// Applying 0.6 again would give 5 x 1.4 = 7, but the drain stays at 2.8. Once switched off, the
// component ignores 0.9 completely and keeps the old throttle as well.
TEST_F(ShipTest, TheSameThrottleTwiceOrASwitchedOffDrainChangesNothing) {
  LoadScene([](Scene&) {});
  Consumption& k = scene().CreateObject("Drain").AddComponent<Consumption>();
  k._active = true;
  k.SetConsumption(2);
  k.SetPercent(0.6f);
  k.SetConsumption(5);  // new drains, but the throttle has not changed
  k.SetPercent(0.6f);
  EXPECT_FLOAT_EQ(k._curConsumption, 2.8f);
  k.Deactivate();
  k.SetPercent(0.9f);
  EXPECT_FLOAT_EQ(k._curConsumption, 2.8f);
  EXPECT_FLOAT_EQ(k._curPower, 0.6f);
}

TEST_F(ShipTest, TheDrainEmptiesTheBatteryOncePerPhysicsStepAndOnlyOnce) {
  Battery* battery = nullptr;
  Consumption* drain = nullptr;
  Body(0, [&](GameObject& o) {
    battery = &o.AddComponent<Battery>();
    battery->_active = true;
    drain = &o.AddComponent<Consumption>();
    drain->_active = true;
    // The two components don't know each other; this listener is the only link from the drain to
    // the battery.
    drain->onConsumption.Add([&](float c) { battery->Consumption(c); });
  });
  // Setting the maximum also fills the battery, so it starts at 10. The listeners are added
  // further down so that this fill isn't recorded.
  battery->SetMaxCapacity(10);
  drain->SetConsumption(4);
  drain->SetPercent(0.5f);
  Floats capacity, percent;
  int empties = 0, fulls = 0;
  battery->onChange.Add([&](float v) { capacity.push_back(v); });
  battery->onPercentChange.Add([&](float v) { percent.push_back(v); });
  battery->onEmpty.Add([&] { ++empties; });
  battery->onFull.Add([&] { ++fulls; });

  // Throttle 0.5 drains 4 per step, not scaled by the step time: 10, 6, 2, then 0 instead of -2.
  // The fourth and fifth steps find the battery empty and raise no event.
  RunFrames(5);
  EXPECT_EQ(capacity, (Floats{6, 2, 0}));
  EXPECT_EQ(percent, (Floats{0.6f, 0.2f, 0}));
  EXPECT_EQ(empties, 1);

  // Charging raises a change to 3, and the next step takes 4 and stops at 0. Having held charge
  // again, the battery may report empty a second time.
  battery->Charge(3);
  RunFrames(1);
  EXPECT_EQ(capacity, (Floats{6, 2, 0, 3, 0}));
  EXPECT_EQ(empties, 2);
  EXPECT_EQ(fulls, 0);
}

// Taking 4 from 10 leaves 6 and raises only the change events. Taking 20 from 6 stops at 0, and
// onEmpty comes first, so its listeners run before anyone is told the new value.
TEST_F(ShipTest, AnEmptyBatteryRaisesOnEmptyBeforeItsChangeEvents) {
  LoadScene([](Scene&) {});
  Battery& b = scene().CreateObject("Battery").AddComponent<Battery>();
  b._active = true;
  b.SetMaxCapacity(10);
  std::vector<std::string> events;
  b.onEmpty.Add([&] { events.push_back("empty"); });
  b.onChange.Add(
      [&](float v) { events.push_back("change " + std::to_string(static_cast<int>(v))); });
  b.onPercentChange.Add([&](float) { events.push_back("percent"); });
  b.Consumption(4);
  b.Consumption(20);
  EXPECT_EQ(events,
            (std::vector<std::string>{"change 6", "percent", "empty", "change 0", "percent"}));
}

TEST_F(ShipTest, ChargingStopsAtTheMaximumAndASwitchedOffBatteryIgnoresEverything) {
  LoadScene([](Scene&) {});
  Battery& b = scene().CreateObject("Battery").AddComponent<Battery>();
  b._active = true;
  b.SetMaxCapacity(10);
  int fulls = 0;
  b.onFull.Add([&] { ++fulls; });
  b.Charge(5);  // already full: ignored
  EXPECT_EQ(fulls, 0);
  b.Consumption(3);
  // 7 + 5 would be 12, so the charge stops at 10 and onFull fires once, on reaching the maximum.
  b.Charge(5);
  EXPECT_FLOAT_EQ(b._capacity, 10);
  EXPECT_EQ(fulls, 1);
  b.Deactivate();
  b.Consumption(3);
  b.ChargeFull();
  EXPECT_FLOAT_EQ(b._capacity, 10);
  EXPECT_EQ(fulls, 1);
  // Flips the active flag, which Deactivate had cleared.
  b.Switch();
  EXPECT_TRUE(b._active);
}

// The fraction is capacity over maximum, here 0 / 0, which is NaN in floating point. The error is
// logged, yet the percent event is still raised, so listeners have to cope with NaN. NaN equals
// nothing, itself included, hence the isnan check.
TEST_F(ShipTest, ABatteryOfNoCapacityIsReportedAndStaysEmpty) {
  LoadScene([](Scene&) {});
  Battery& b = scene().CreateObject("Battery").AddComponent<Battery>();
  b._active = true;
  Floats percent;
  b.onPercentChange.Add([&](float v) { percent.push_back(v); });
  b.SetMaxCapacity(0);
  EXPECT_TRUE(log().ContainsError("maxCapacity = 0 !!!"));
  EXPECT_EQ(b._capacity, 0);
  ASSERT_EQ(percent.size(), 1u);
  EXPECT_TRUE(std::isnan(percent[0]));
  b.Consumption(1);
  EXPECT_EQ(b._capacity, 0);
}

// A hit counts when it is at least as large as the armor, and then all of it is taken off: with
// armor 5, a hit of 6 takes 10 down to 4, not to 9. Unlike the battery, a hull already at 0
// reports empty again on each counted hit.
TEST_F(ShipTest, HullHitsBelowTheArmorDoNothingAndCountedHitsRemoveTheirWholeAmount) {
  struct Case {
    const char* what;
    float durability;
    float armor;
    float hit;
    float after;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"below the armor", 10, 1, 0.9f, 10, {}},
      {"equal to the armor", 10, 1, 1, 9, {"change 9", "percent 0.9"}},
      {"the armor is a threshold, not a reduction", 10, 5, 6, 4, {"change 4", "percent 0.4"}},
      {"exactly to 0 empties", 10, 1, 10, 0, {"empty 0", "change 0", "percent 0"}},
      {"below 0 stops at 0", 10, 1, 25, 0, {"empty 0", "change 0", "percent 0"}},
      {"every hit at 0 reports empty again", 0, 1, 2, 0, {"empty 0", "change 0", "percent 0"}},
      {"the change carries the truncated durability",
       8.5f,
       1,
       1,
       7.5f,
       {"change 7", "percent 0.75"}},
  };
  LoadScene([](Scene&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hull& h = scene().CreateObject("Hull").AddComponent<Hull>();
    h._active = true;
    h._maxDurability = 10;
    h._durability = c.durability;
    h._armor = c.armor;
    std::vector<std::string> events;
    // The empty and change events carry an int while the percent comes from the exact float, so
    // 7.5 of 10 is reported as 7 and 0.75.
    h.onEmptyDurability.Add([&](int v) { events.push_back("empty " + std::to_string(v)); });
    h.onChangeDurability.Add([&](int v) { events.push_back("change " + std::to_string(v)); });
    h.onPercentDurability.Add([&](float v) { events.push_back("percent " + Num(v)); });
    h.Damaged(c.hit);
    EXPECT_FLOAT_EQ(h._durability, c.after);
    EXPECT_EQ(events, c.events);
  }
}

TEST_F(ShipTest, RepairsStayWithinTheMaximumAndNeedAnActiveHull) {
  LoadScene([](Scene&) {});
  GameObject& o = scene().CreateObject("Hull");
  // Kept inactive until the maximum and the listener are set, so that enabling repairs to 50 and
  // that first change is recorded.
  o.SetActive(false);
  Hull& h = o.AddComponent<Hull>();
  h._active = true;
  h._maxDurability = 50;
  std::vector<int> changes;
  h.onChangeDurability.Add([&](int v) { changes.push_back(v); });
  o.SetActive(true);  // enabling repairs to full
  EXPECT_EQ(h._durability, 50);
  h.Damaged(20);
  h.Repair(5);
  EXPECT_EQ(h._durability, 35);
  h.Repair(100);
  EXPECT_EQ(h._durability, 50);
  // A negative repair is accepted and clamped at the lower end: 50 - 80 stops at 0.
  h.Repair(-80);
  EXPECT_EQ(h._durability, 0);
  h.Deactivate();
  h.Repair(10);
  h.RepairFull();
  h.Damaged(5);
  EXPECT_EQ(h._durability, 0);
  EXPECT_EQ(changes, (std::vector<int>{50, 30, 35, 50, 0}));
  EXPECT_FLOAT_EQ(h.GetPercent(), 0);
}

// A transport ship whose seven data modules carry 11, 2, 33, 44, 5, 66 and 77 at level 0.
class TransportShipTest : public ShipTest {
 protected:
  // The seven base values all differ, so a value that lands in the wrong part shows up. The
  // modules are assets, not scene objects, so a test can change their levels before or after
  // loading a scene.
  TransportShipTest() {
    data = &engine.assets().Create<ShipData>("Hauler");
    const float values[] = {11, 2, 33, 44, 5, 66, 77};
    for (int i = 0; i < 7; ++i) {
      DataModule& m = engine.assets().Create<DataModule>("HaulerModule" + std::to_string(i));
      m._baseValue = values[i];
      // A module's value is its base plus the entry for its level: the first gives 11 + 0 at level
      // 0 and 11 + 100 = 111 at level 1.
      m._values.assign(10, 0);
      m._values[1] = 100;  // the upgraded value
      data->_dataModules.push_back(&m);
    }
  }

  // Builds the ship with its hull and speed limiter on the root and the other parts on children.
  // Only the hull and the battery are switched on; the drive still accepts its values while off.
  static GameObject& Ship(Scene& s, ShipData* data) {
    GameObject& o = s.CreateObject("Ship");
    o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.gravityScale = 0});
    auto& hull = o.AddComponent<Hull>();
    hull._active = true;
    o.AddComponent<LimitSpeedPhys>();
    auto& battery = s.CreateObject("Battery", &o.transform()).AddComponent<Battery>();
    battery._active = true;
    GameObject& drive = s.CreateObject("Drive", &o.transform());
    drive.AddComponent<Engine>();
    drive.AddComponent<Consumption>();
    s.CreateObject("Left", &o.transform()).AddComponent<ShuntingEngine>();
    s.CreateObject("Right", &o.transform()).AddComponent<ShuntingEngine>();
    auto& hold = s.CreateObject("Hold", &o.transform()).AddComponent<CargoPlace>();
    auto& ship = o.AddComponent<TransportShip>();
    ship._shipData = data;
    ship._cargoPlace = &hold;
    // Has to come after the parts are added, because it searches for them. The values themselves
    // are applied later, when the ship is enabled.
    ship.LinkComponents();
    return o;
  }

  ShipData* data = nullptr;
};

TEST_F(TransportShipTest, LinkingFindsTheShipsPartsOnItselfAndItsChildren) {
  LoadScene([this](Scene& s) { Ship(s, data); });
  auto* ship = scene().FindObjectOfType<TransportShip>();
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->_hull, ship->GetComponent<Hull>());
  EXPECT_EQ(ship->_limitSpeedPhys, ship->GetComponent<LimitSpeedPhys>());
  // Stops the test here on null, since the next line goes through this pointer.
  ASSERT_NE(ship->_mainEngine, nullptr);
  EXPECT_EQ(ship->_mainEngineConsumption, ship->_mainEngine->GetComponent<Consumption>());
  EXPECT_EQ(ship->_battery, ship->GetComponentInChildren<Battery>());
  EXPECT_EQ(ship->_shuntingEngines.size(), 2u);
  ship->LinkComponents();  // the list is emptied first
  EXPECT_EQ(ship->_shuntingEngines.size(), 2u);
}

TEST_F(TransportShipTest, EnablingAppliesTheSevenValuesInOrderAndSwitchesTheHoldOff) {
  // Set before the load, because the ship reads the module values as it is enabled.
  data->_dataModules[0]->_level = 1;  // an upgraded hull: 11 + 100
  LoadScene([this](Scene& s) { Ship(s, data); });
  auto& ship = *scene().FindObjectOfType<TransportShip>();
  EXPECT_FLOAT_EQ(ship._hull->_maxDurability, 111);
  EXPECT_FLOAT_EQ(ship._hull->_durability, 111);
  EXPECT_FLOAT_EQ(ship._hull->_armor, 2);
  EXPECT_FLOAT_EQ(ship._limitSpeedPhys->_maxSpeed, 33);
  EXPECT_FLOAT_EQ(ship._mainEngine->_power, 44);
  EXPECT_FLOAT_EQ(ship._mainEngineConsumption->_normalConsumption, 5);
  // Twice the normal drain of 5, which shows that the value went through SetConsumption rather
  // than straight into the field.
  EXPECT_FLOAT_EQ(ship._mainEngineConsumption->_overloadConsumption, 10);
  EXPECT_FLOAT_EQ(ship._battery->_maxCapacity, 66);
  EXPECT_FLOAT_EQ(ship._battery->_capacity, 66);
  for (ShuntingEngine* e : ship._shuntingEngines) EXPECT_FLOAT_EQ(e->_power, 77);
  EXPECT_FALSE(ship._cargoPlace->enabled());
}

TEST_F(TransportShipTest, EveryEnableStartsFromAFullHullAndBatteryAtTheCurrentValues) {
  LoadScene([this](Scene& s) { Ship(s, data); });
  auto& ship = *scene().FindObjectOfType<TransportShip>();
  // The hit of 5 is above the armor of 2, so the hull drops to 6; the battery drops from 66 to 6.
  // Both must be below their maximum for the refill to be visible.
  ship._hull->Damaged(5);
  ship._battery->Consumption(60);
  data->_dataModules[5]->_level = 1;
  // Turning the ship off and on makes it read the modules again, so the battery comes back at 66 +
  // 100 = 166.
  ship.gameObject().SetActive(false);
  ship.gameObject().SetActive(true);
  EXPECT_FLOAT_EQ(ship._hull->_durability, 11);
  EXPECT_FLOAT_EQ(ship._battery->_capacity, 166);
}

TEST_F(TransportShipTest, MissingModulesOrPartsAreSkipped) {
  data->_dataModules.resize(2);
  LoadScene([this](Scene& s) {
    GameObject& o = Ship(s, data);
    auto& ship = *o.GetComponent<TransportShip>();
    // Cleared after linking but before the ship is enabled, so applying the values meets a missing
    // part.
    ship._battery = nullptr;
  });
  auto& ship = *scene().FindObjectOfType<TransportShip>();
  EXPECT_FLOAT_EQ(ship._hull->_maxDurability, 11);
  EXPECT_FLOAT_EQ(ship._hull->_armor, 2);
  EXPECT_FLOAT_EQ(ship._limitSpeedPhys->_maxSpeed, 5);  // its own default
  EXPECT_FLOAT_EQ(ship._mainEngine->_power, 100);
}

TEST_F(ShipTest, ExhaustLivesLongerTheHigherTheThrottle) {
  EngineParticles* fx = nullptr;
  ParticleSystem* ps = nullptr;
  LoadScene([&](Scene& s) {
    GameObject& o = s.CreateObject("Exhaust");
    ps = &o.AddComponent<ParticleSystem>();
    // Set before enabling, which stores it as the full-throttle lifetime and then zeroes the
    // system's own. Later throttles scale the stored value: 4 x 0.5 = 2, 4 x 0.25 = 1.
    ps->main.startLifetime = 4;
    fx = &o.AddComponent<EngineParticles>();
    fx->_particleSystem = ps;
  });
  EXPECT_FLOAT_EQ(fx->_startLifetime, 4);  // taken from the system
  EXPECT_EQ(ps->main.startLifetime, 0);
  EXPECT_FALSE(ps->emission.enabled);

  fx->SetPercent(0.5f);
  EXPECT_TRUE(ps->emission.enabled);
  EXPECT_FLOAT_EQ(ps->main.startLifetime, 2);
  fx->SetPercent(0.25f);
  EXPECT_FLOAT_EQ(ps->main.startLifetime, 1);
  fx->SetPercent(0);
  EXPECT_FALSE(ps->emission.enabled);
  EXPECT_FALSE(fx->_isStarting);

  // A marker value: handling throttle 0 again would overwrite it with 0.
  ps->main.startLifetime = 9;
  fx->SetPercent(0);  // the same throttle: ignored
  EXPECT_FLOAT_EQ(ps->main.startLifetime, 9);

  // Switching on by state acts like full throttle, giving the whole stored lifetime of 4.
  fx->SetState(true);
  EXPECT_TRUE(ps->emission.enabled);
  EXPECT_FLOAT_EQ(ps->main.startLifetime, 4);
  fx->SetState(false);
  EXPECT_FALSE(ps->emission.enabled);
  EXPECT_FLOAT_EQ(ps->main.startLifetime, 0);
}

// The comparison is strict: with 10 needed, 10 stars still leave it closed and 11 open it. The
// label shows the progress while closed and is empty once open.
TEST_F(ShipTest, AnAddonOpensOnlyAboveTheStarsItNeeds) {
  IntData& allStars = engine.assets().Create<IntData>("AllStars");
  struct Case {
    int stars;
    bool open;
    std::string label;
  };
  for (const Case& c : {Case{7, false, "7/10"}, Case{10, false, "10/10"}, Case{11, true, ""}}) {
    SCOPED_TRACE(c.stars);
    allStars._count = c.stars;
    Addon* addon = nullptr;
    LoadScene([&](Scene& s) {
      GameObject& panel = s.CreateObject("Addon");
      addon = &panel.AddComponent<Addon>();
      addon->_needStars = 10;
      addon->_allStars = &allStars;
      addon->_openGO = &s.CreateObject("Open");
      // The panel starts out looking closed, so the open case has to flip both objects.
      addon->_openGO->SetActive(false);
      addon->_closeGO = &s.CreateObject("Closed");
      addon->_text = &s.CreateObject("Label").AddComponent<Text>();
    });
    EXPECT_EQ(addon->_openGO->activeSelf(), c.open);
    EXPECT_EQ(addon->_closeGO->activeSelf(), !c.open);
    EXPECT_EQ(addon->_text->text, c.label);
  }
}

TEST_F(ShipTest, ASpawnerCopiesItsTemplateAtItsPlaceOnlyWhileOn) {
  Spawner* spawner = nullptr;
  LoadScene([&](Scene& s) {
    spawner = &s.CreateObject("Spawner").AddComponent<Spawner>();
    GameObject& at = s.CreateObject("At");
    at.transform().SetPosition({3, 4, 0});
    at.transform().SetRotation(TurnZ(30));
    spawner->_pos = &at.transform();
    // The template is a function that builds a new object in the given scene; the spawner supplies
    // the position and turn.
    spawner->_pref = [](Scene& sc) -> GameObject& { return sc.CreateObject("Rock"); };
  });
  spawner->Spawn();
  EXPECT_EQ(scene().Find("Rock"), nullptr);
  spawner->_active = true;
  spawner->Spawn();
  GameObject* rock = scene().Find("Rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->transform().position(), glm::vec3(3, 4, 0));
  EXPECT_NEAR(rock->transform().eulerAngles().z, 30, 1e-3f);
}

// Instantiating the ship is enough to link it: the camera and both followers have it as their
// target before any frame runs. They must already be in the scene by then. The camera moves to the
// ship's x and y at once but keeps its own z of -10.
TEST_F(ShipTest, APlacedShipMakesTheCameraAndEveryFollowerTrackIt) {
  CameraControl* camera = nullptr;
  std::vector<SynchPosXY*> followers;
  LoadScene([&](Scene& s) {
    GameObject& c = s.CreateObject("Camera");
    c.transform().SetPosition({0, 0, -10});
    camera = &c.AddComponent<CameraControl>();
    for (const char* n : {"Stars", "Dust"}) {
      auto& f = s.CreateObject(n).AddComponent<SynchPosXY>();
      f._x = f._y = true;
      followers.push_back(&f);
    }
  });
  Prefab ship = [](Scene& s) -> GameObject& {
    GameObject& o = s.CreateObject("Ship");
    o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.gravityScale = 0});
    o.AddComponent<LinkDependencyPlayerShip>();
    return o;
  };
  GameObject& placed = scene().Instantiate(ship, {5, 6, 0}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(camera->_target, &placed.transform());
  EXPECT_EQ(camera->transform().position(), glm::vec3(5, 6, -10));
  for (SynchPosXY* f : followers) EXPECT_EQ(f->_target, &placed.transform());
  placed.transform().SetPosition({7, 6, 0});
  RunFrames(1);
  // The follower was at x = 0 when the ship appeared at 5, so with the ship at 7 it belongs at 7 -
  // 5 = 2.
  EXPECT_FLOAT_EQ(followers[0]->transform().position().x, 2);  // offset -5 kept
}

TEST_F(ShipTest, ThePlayerLoadsTheLevelModesCounters) {
  std::vector<IntData*> counters;
  for (const char* n : {"Money", "Stars", "AllStars", "CurWorld", "CurLevel"}) {
    IntData& d = engine.assets().Create<IntData>(n);
    d._loadActivated = true;
    // Saved under the counter's own name before the scene loads, so the player has something to
    // read. The size is taken before the push, giving Money 1 up to CurLevel 5; distinct numbers
    // reveal counters that were mixed up.
    engine.prefs().SetInt(n, static_cast<int>(counters.size()) + 1);
    counters.push_back(&d);
  }
  LoadScene([&](Scene& s) {
    auto& p = s.CreateObject("Player").AddComponent<Player>();
    p._money = counters[0];
    p._stars = counters[1];
    p._allStars = counters[2];
    p._curWorld = counters[3];
    p._curLevel = counters[4];
  });
  for (int i = 0; i < 5; ++i) EXPECT_EQ(counters[static_cast<std::size_t>(i)]->Count(), i + 1);
}

}  // namespace
}  // namespace brickfield::ships
