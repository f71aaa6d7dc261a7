/*
 * Checks health bookkeeping, timed death, enemy recognition by type, and the small components that
 * react to contacts. Health is a plain object here and needs no engine; the others live in scenes
 * that a fixture builds and advances by frames or seconds. The case tables for contact handlers
 * call them directly with hand-made contacts, which isolates the decision from the physics, while
 * separate tests let moving bodies cause the contacts. In those, speeds and distances are chosen
 * so that the moment of the hit can be computed.
 */
#include "framework/health.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using Events = std::vector<std::string>;

// %g keeps six significant digits and drops trailing zeros, so 0.9f becomes "0.9" and 1 becomes
// "1"; std::to_string would give 0.900000.
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Records what a Health raises, in order.
struct HealthLog {
  explicit HealthLog(Health& h) {
    h.onEmptyHealth.Add([this] { events.push_back("empty"); });
    h.onChangeHealth.Add([this](int v) { events.push_back("change " + std::to_string(v)); });
    h.onPercentHealth.Add([this](float v) { events.push_back("percent " + Num(v)); });
  }
  Events events;
};

// The defaults let a table row name just what matters: {10, 10} is an active health with armour 1.
struct HealthState {
  float health;
  float max;
  bool active = true;
  float armor = 1;
};

void Configure(Health& h, const HealthState& s) {
  h._health = s.health;
  h._maxHealth = s.max;
  h._active = s.active;
  h._armor = s.armor;
}

TEST(HealthTest, DamageCountsWholeHitsFromTheArmourUpAndEmptiesOnce) {
  struct Case {
    const char* what;
    HealthState start;
    float hit;
    float health;
    bool active;
    Events events;
  };
  // A hit below the armour does nothing; from there up the whole hit is subtracted, so armour 5
  // and hit 6 take 10 to 4, not to 9. Reaching 0 clamps, deactivates and raises empty before
  // change and percent. Health 7.9 is reported as change 7 but percent 0.79. For 1e20 the int is
  // capped at 2147483647, as converting such a float directly is undefined, and 1e20 - 1 is still
  // 1e20 in float.
  const std::vector<Case> cases = {
      {"below the armour", {10, 10}, 0.5f, 10, true, {}},
      {"equal to the armour", {10, 10}, 1, 9, true, {"change 9", "percent 0.9"}},
      {"armour is a threshold, not a reduction",
       {10, 10, true, 5},
       6,
       4,
       true,
       {"change 4", "percent 0.4"}},
      {"exactly empty", {10, 10}, 10, 0, false, {"empty", "change 0", "percent 0"}},
      {"overkill stops at 0", {10, 10}, 25, 0, false, {"empty", "change 0", "percent 0"}},
      {"change carries the truncated health",
       {8.9f, 10},
       1,
       7.9f,
       true,
       {"change 7", "percent 0.79"}},
      {"inactive", {10, 10, false}, 5, 10, false, {}},
      {"beyond the int range", {1e20f, 1e20f}, 1, 1e20f, true, {"change 2147483647", "percent 1"}},
  };
  for (const Case& c : cases) {
    Health h;
    Configure(h, c.start);
    HealthLog log(h);
    h.Damage(c.hit);
    EXPECT_FLOAT_EQ(h._health, c.health) << c.what;
    EXPECT_EQ(h._active, c.active) << c.what;
    EXPECT_EQ(log.events, c.events) << c.what;
  }
}

TEST(HealthTest, AnEmptiedHealthIgnoresHitsUntilActivatedAndRestored) {
  Health h;
  Configure(h, {10, 10});
  HealthLog log(h);
  h.Damage(10);
  EXPECT_TRUE(h.CheckDead());
  log.events.clear();

  h.Damage(3);
  h.Heal(3);
  h.SetMaxHealth(50);  // only the maximum changes while inactive
  EXPECT_TRUE(log.events.empty());
  EXPECT_FLOAT_EQ(h._health, 0);
  EXPECT_FLOAT_EQ(h._maxHealth, 50);

  // The same SetMaxHealth(50) that changed the maximum alone now also refills the health from 0 to
  // 50, because the object is active. Activation therefore has to come first.
  h.Activate();
  h.SetMaxHealth(50);
  EXPECT_EQ(log.events, (Events{"change 50", "percent 1"}));
  EXPECT_FLOAT_EQ(h._health, 50);
  EXPECT_FALSE(h.CheckDead());
  EXPECT_FLOAT_EQ(h.GetPercent(), 1);
}

TEST(HealthTest, HealStaysWithinZeroAndMaxAndRaisesOnlyTheChange) {
  struct Case {
    HealthState start;
    int heal;
    float health;
    Events events;
  };
  // The sum is clamped to the range from 0 to the maximum: 48 + 5 gives 50 and 20 - 100 gives 0.
  // Unlike Damage(), Heal() raises no percent event, so a listener on onPercentHealth does not
  // hear of it.
  const std::vector<Case> cases = {
      {{48, 50}, 5, 50, {"change 50"}},
      {{20, 50}, 5, 25, {"change 25"}},
      // Healing down to 0 neither empties nor deactivates.
      {{20, 50}, -100, 0, {"change 0"}},
      {{20, 50, false}, 5, 20, {}},
  };
  for (const Case& c : cases) {
    Health h;
    Configure(h, c.start);
    HealthLog log(h);
    h.Heal(c.heal);
    EXPECT_FLOAT_EQ(h._health, c.health) << c.heal;
    EXPECT_EQ(log.events, c.events) << c.heal;
    EXPECT_EQ(h._active, c.start.active) << c.heal;
  }
}

TEST(HealthTest, SwitchFlipsTheActiveState) {
  Health h;
  Configure(h, {5, 10});
  h.Switch();
  h.Damage(2);
  EXPECT_FLOAT_EQ(h._health, 5);
  h.Switch();
  h.Damage(2);
  EXPECT_FLOAT_EQ(h._health, 3);
  h.Deactivate();
  // Restore() is ignored while inactive, so the health stays at 3 and does not return to the
  // maximum of 10.
  h.Restore();
  EXPECT_FLOAT_EQ(h._health, 3);
}

class DeathTest : public testing::EngineTest {
 protected:
  // The returned reference dies with its object, so a test may use it until the death ends and not
  // after.
  Death& MakeDoomed(float timeDeath, bool withRemains) {
    Death* made = nullptr;
    LoadScene([&](Scene& s) {
      GameObject& o = s.CreateObject("Doomed");
      o.transform().SetPosition({2, 3, 0});
      o.transform().SetEulerAngles({0, 0, 90});
      made = &o.AddComponent<Death>();
      made->_timeDeath = timeDeath;
      if (withRemains)
        made->_spawnOnDeathPref = [](Scene& s) -> GameObject& { return s.CreateObject("Remains"); };
      made->onStartDeath.Add([this] { events.push_back("start"); });
      // Looks for the remains at the moment of the event, so the recorded text tells whether
      // spawning came before onEndDeath.
      made->onEndDeath.Add(
          [this] { events.push_back(scene().Find("Remains") ? "end after remains" : "end"); });
    });
    return *made;
  }
  Events events;
};

TEST_F(DeathTest, StartingTwiceEndsOnceAndLeavesTheRemainsWhereItDied) {
  Death& d = MakeDoomed(1.0f, true);
  d.StartDeath();
  RunSeconds(0.5f);
  // A restarted timer would end at 1.5 s. The checks at 0.9 s and 1.1 s enclose the original end
  // at 1.0 s.
  d.StartDeath();
  EXPECT_TRUE(d._isDead);
  EXPECT_EQ(events, (Events{"start"}));
  RunSeconds(0.4f);
  EXPECT_EQ(events, (Events{"start"}));  // the second call did not move the end
  RunSeconds(0.2f);
  EXPECT_EQ(events, (Events{"start", "end after remains"}));

  EXPECT_EQ(scene().Find("Doomed"), nullptr);
  // Counting the roots catches remains spawned twice, which Find() would hide, and shows that they
  // don't hang under another object.
  std::vector<GameObject*> remains;
  for (Transform* t : scene().roots())
    if (t->gameObject().name() == "Remains") remains.push_back(&t->gameObject());
  ASSERT_EQ(remains.size(), 1u);
  const glm::vec3 p = remains[0]->transform().position();
  EXPECT_FLOAT_EQ(p.x, 2);
  EXPECT_FLOAT_EQ(p.y, 3);
  EXPECT_NEAR(remains[0]->transform().eulerAngles().z, 90, 1e-3);
  RunSeconds(2.0f);
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(DeathTest, WithoutRemainsTheObjectIsJustDestroyed) {
  Death& d = MakeDoomed(0, false);
  d.StartDeath();
  RunFrames(1);
  EXPECT_EQ(events, (Events{"start", "end"}));
  EXPECT_EQ(scene().Find("Doomed"), nullptr);
  EXPECT_EQ(scene().objectCount(), 0u);
}

class EntitiesTest : public testing::EngineTest {};

TEST_F(EntitiesTest, EyeReportsOnlyEntitiesOfItsEnemyTypes) {
  auto& enemy = engine.assets().Create<EntityType>("enemy");
  auto& twin = engine.assets().Create<EntityType>("twin");  // same values, another kind
  auto& list = engine.assets().Create<EntitiesList>("targets");
  // Matching goes by the identity of the type asset, not by its values, so twin must not pass for
  // enemy.
  list._entityTypes = {&enemy};
  Eye* eye = nullptr;
  EntityBase *foe = nullptr, *friendly = nullptr, *untyped = nullptr;
  LoadScene([&](Scene& s) {
    eye = &s.CreateObject("Eye").AddComponent<Eye>();
    eye->_enemyEntityTypes = list.EntityTypes();
    foe = &s.CreateObject("Foe").AddComponent<ManEntity>();
    foe->_entityType = &enemy;
    friendly = &s.CreateObject("Friend").AddComponent<PlayerEntity>();
    friendly->_entityType = &twin;
    untyped = &s.CreateObject("Rock").AddComponent<SolidEntity>();
  });
  std::vector<Transform*> seen;
  eye->onFindEnemy.Add([&](Transform* t) { seen.push_back(t); });

  // The cast gives the list a single element type; a bare nullptr would keep auto from deducing
  // one. The null entity must be ignored, like the one whose type was never set.
  for (EntityBase* e : {foe, friendly, untyped, static_cast<EntityBase*>(nullptr)})
    eye->ControlVision(e);

  EXPECT_EQ(seen, (std::vector<Transform*>{&foe->transform()}));
  EXPECT_TRUE(list.Contains(foe->EntityType()));
  EXPECT_FALSE(list.Contains(friendly->EntityType()));
  EXPECT_FALSE(list.Contains(untyped->EntityType()));
}

// ---- contact helpers

class ContactHelpersTest : public testing::EngineTest {
 protected:
  // A body moving at `velocity` from `position`, with a circle of radius 0.25.
  static Rigidbody2D& AddBall(Scene& s, std::string name, std::string tag, glm::vec2 position,
                              glm::vec2 velocity, RigidbodyType2D type = RigidbodyType2D::Dynamic) {
    GameObject& o = s.CreateObject(std::move(name));
    o.SetTag(std::move(tag));
    o.transform().SetPosition({position, 0});
    // No gravity keeps the velocity constant until a hit, so arrival times follow from distance
    // over speed. Full kinematic contacts are needed for the kinematic ball of the angle test,
    // which would otherwise report no contact with a collider that has no dynamic body.
    auto& rb = o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.bodyType = type,
                                                          .useFullKinematicContacts = true,
                                                          .gravityScale = 0,
                                                          .velocity = velocity});
    o.AddComponent<CircleCollider2D>(0.25f);
    return rb;
  }
  static GameObject& AddBox(Scene& s, std::string name, std::string tag, glm::vec2 position,
                            glm::vec2 size, bool trigger = false) {
    GameObject& o = s.CreateObject(std::move(name));
    o.SetTag(std::move(tag));
    o.transform().SetPosition({position, 0});
    o.AddComponent<BoxCollider2D>(size, Collider2DDef{.isTrigger = trigger});
    return o;
  }
};

TEST_F(ContactHelpersTest, TriggerOnTagFiresOnItsKindOfContactAndReArms) {
  enum class Path { Trigger, Collision };
  struct Case {
    const char* what;
    bool collisionType;
    float timeReload;
    std::vector<std::string> tags;
    Path path;
    std::string otherTag;
    int fired;           // after two contacts in a row
    bool armedLater;     // once 0.2 s have passed
    bool armedOnEnable;  // after disabling and enabling
  };
  // Two contacts in a row fire once, because the first sets _triggered and the reload clears it
  // later. The tags are alternatives, and an empty list matches nothing. A negative reload splits
  // the two kinds: the collision kind stays fired until it is re-enabled, the trigger kind arms
  // itself again.
  const std::vector<Case> cases = {
      {"trigger, second tag matches",
       false,
       0.1f,
       {"Enemy", "Ball"},
       Path::Trigger,
       "Ball",
       1,
       true,
       true},
      {"trigger, no tag matches", false, 0.1f, {"Enemy"}, Path::Trigger, "Ball", 0, true, true},
      {"empty tags never fire", false, 0.1f, {}, Path::Trigger, "Ball", 0, true, true},
      {"trigger contact on the collision kind",
       true,
       0.1f,
       {"Ball"},
       Path::Trigger,
       "Ball",
       0,
       true,
       true},
      {"collision contact on the trigger kind",
       false,
       0.1f,
       {"Ball"},
       Path::Collision,
       "Ball",
       0,
       true,
       true},
      {"collision", true, 0.1f, {"Ball"}, Path::Collision, "Ball", 1, true, true},
      {"collision with a negative reload stays fired",
       true,
       -1,
       {"Ball"},
       Path::Collision,
       "Ball",
       1,
       false,
       true},
      {"trigger with a negative reload re-arms at once",
       false,
       -1,
       {"Ball"},
       Path::Trigger,
       "Ball",
       1,
       true,
       true},
  };
  for (const Case& c : cases) {
    TriggerOnTag* t = nullptr;
    Collider2D* other = nullptr;
    LoadScene([&](Scene& s) {
      t = &s.CreateObject("Sensor").AddComponent<TriggerOnTag>();
      t->_collisionType = c.collisionType;
      t->_timeReload = c.timeReload;
      t->_tags = c.tags;
      other = AddBox(s, "Other", c.otherTag, {10, 10}, {1, 1}).GetComponent<Collider2D>();
    });
    int fired = 0;
    t->onTriggered.Add([&] { ++fired; });
    for (int i = 0; i < 2; ++i) {
      if (c.path == Path::Trigger)
        t->OnTriggerEnter2D(*other);
      else
        t->OnCollisionEnter2D(Collision2D{.collider = other});
    }
    EXPECT_EQ(fired, c.fired) << c.what;
    // Holds for the negative reload too: the handler leaves the flag set, and the re-arming
    // happens as time runs.
    EXPECT_EQ(t->_triggered, c.fired > 0) << c.what;
    RunSeconds(0.2f);
    EXPECT_EQ(!t->_triggered, c.armedLater) << c.what;
    t->SetEnabled(false);
    t->SetEnabled(true);
    EXPECT_EQ(!t->_triggered, c.armedOnEnable) << c.what;
  }
}

TEST_F(ContactHelpersTest, TriggerOnTagOnAMovingBall) {
  TriggerOnTag* gate = nullptr;
  TriggerOnTag* wall = nullptr;
  Rigidbody2D* ball = nullptr;
  LoadScene([&](Scene& s) {
    gate = &AddBox(s, "Gate", "Untagged", {0, 0}, {1, 4}, true).AddComponent<TriggerOnTag>();
    gate->_tags = {"Ball"};
    wall = &AddBox(s, "Wall", "Untagged", {4, 0}, {1, 4}).AddComponent<TriggerOnTag>();
    wall->_tags = {"Ball"};
    wall->_collisionType = true;
    // The ball's front starts at -1.25. The gate's edge at -0.5 is 0.75 away, 0.075 s at speed 10;
    // the wall's edge at 3.5 is 4.75 away, 0.475 s.
    ball = &AddBall(s, "Ball", "Ball", {-1.5f, 0}, {10, 0});
    // At y 1.5 the rock is within the height of both boxes, which reach up to 2, so ignoring the
    // tag would raise the counts to 2.
    AddBall(s, "Rock", "Untagged", {-1.5f, 1.5f}, {10, 0});  // passes the gate, hits the wall
  });
  int gateFired = 0, wallFired = 0;
  gate->onTriggered.Add([&] { ++gateFired; });
  wall->onTriggered.Add([&] { ++wallFired; });

  // Into the gate after 0.075 s, against the wall after 0.475 s.
  RunSeconds(0.3f);
  EXPECT_EQ(gateFired, 1);
  EXPECT_EQ(wallFired, 0);
  EXPECT_FALSE(gate->_triggered);  // re-armed 0.1 s after the ball went in
  RunSeconds(0.3f);
  EXPECT_EQ(gateFired, 1);
  EXPECT_EQ(wallFired, 1);

  // Through the gate once more: it fires again.
  ball->transform().SetPosition({-1.5f, 0, 0});
  ball->SetVelocity({10, 0});
  RunSeconds(0.2f);
  EXPECT_EQ(gateFired, 2);
}

TEST_F(ContactHelpersTest, DetectSpeedCollisionReportsFastHitsOnTaggedColliders) {
  struct Case {
    float speed;
    std::string tag;
    bool raised;
  };
  // The level is 1 and must be exceeded: 1.01 raises, 1 does not. Wall is the second of the
  // detector's tags, so looking at the first alone would fail.
  const std::vector<Case> cases = {
      {5, "Wall", true},     {1.01f, "Wall", true}, {1, "Wall", false},  // at the level: ignored
      {0.5f, "Wall", false}, {5, "Floor", false},
  };
  for (const Case& c : cases) {
    DetectSpeedCollision* d = nullptr;
    Collider2D* wall = nullptr;
    LoadScene([&](Scene& s) {
      d = &s.CreateObject("Detector").AddComponent<DetectSpeedCollision>();
      d->_tags = {"Ceiling", "Wall"};
      wall = AddBox(s, "Other", c.tag, {10, 10}, {1, 1}).GetComponent<Collider2D>();
    });
    std::vector<float> raised;
    d->onCollision.Add([&](float v) { raised.push_back(v); });
    // Set by hand, and no frame runs before the contact, so no measurement replaces it.
    d->_speed = c.speed;
    d->OnCollisionEnter2D(Collision2D{.collider = wall});
    EXPECT_EQ(raised, c.raised ? std::vector<float>{c.speed} : std::vector<float>{})
        << c.speed << " " << c.tag;
  }
}

TEST_F(ContactHelpersTest, DetectSpeedCollisionMeasuresTheBodyEveryFrame) {
  DetectSpeedCollision* d = nullptr;
  LoadScene([&](Scene& s) {
    AddBox(s, "Wall", "Wall", {2, 0}, {1, 4});
    // The speed is the length of (3, 4), which is 5. The ball's edge is 1.25 from the wall, so it
    // hits after about 0.42 s at a height of 1.67, within the wall's half height of 2.
    Rigidbody2D& rb = AddBall(s, "Ball", "Ball", {0, 0}, {3, 4});
    d = &rb.gameObject().AddComponent<DetectSpeedCollision>();
    d->_rigidbody2D = &rb;
    d->_tags = {"Wall"};
  });
  std::vector<float> raised;
  d->onCollision.Add([&](float v) { raised.push_back(v); });
  RunFrames(1);
  EXPECT_FLOAT_EQ(d->_speed, 5);
  RunSeconds(0.5f);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_NEAR(raised[0], 5, 1e-4);  // the speed before the hit, as last measured
}

TEST_F(ContactHelpersTest, CheckHaveObjectLooksForCollidersOfItsLayersInTheCircle) {
  struct Case {
    const char* what;
    glm::vec2 hold;
    LayerMask mask;
    bool trigger;
    bool found;
  };
  // The cargo box spans x from 4.5 to 5.5. Around 5.2 the circle reaches from 4.7 to 5.7 and
  // overlaps it; around 8 it starts at 7.5 and misses. Or-ing two masks makes the query look on
  // both layers.
  const std::vector<Case> cases = {
      {"cargo in the hold", {5.2f, 0}, LayerToMask(8), false, true},
      {"cargo on another layer", {5.2f, 0}, LayerToMask(9), false, false},
      {"hold elsewhere", {8, 0}, LayerToMask(8), false, false},
      {"a trigger counts", {5.2f, 0}, LayerToMask(8), true, true},
      {"several layers", {5.2f, 0}, LayerToMask(3) | LayerToMask(8), false, true},
  };
  for (const Case& c : cases) {
    CheckHaveObject* check = nullptr;
    LoadScene([&](Scene& s) {
      GameObject& cargo = s.CreateObject("Cargo");
      cargo.SetLayer(8);
      cargo.transform().SetPosition({5, 0, 0});
      cargo.AddComponent<BoxCollider2D>(glm::vec2(1), Collider2DDef{.isTrigger = c.trigger});
      GameObject& ship = s.CreateObject("Ship");
      GameObject& hold = s.CreateObject("Hold", &ship.transform());
      hold.transform().SetPosition({c.hold, 0});
      check = &ship.AddComponent<CheckHaveObject>();
      check->_pos = &hold.transform();
      check->_radius = 0.5f;
      check->_layerMask = c.mask;
    });
    EXPECT_EQ(check->Check(), c.found) << c.what;
    // Without a position the answer is false and not a crash, even where the cargo was found a
    // moment ago.
    check->_pos = nullptr;
    EXPECT_FALSE(check->Check()) << c.what;
  }
}

TEST_F(ContactHelpersTest, DamageOnTouchLogsTheAngleOfTheHit) {
  LoadScene([&](Scene& s) {
    AddBox(s, "Floor", "Untagged", {0, -2}, {10, 1});
    // The ball's lower edge starts 1.25 above the floor's top at -1.5 and falls at 4, so the hit
    // comes after about 0.31 s, within the half second.
    Rigidbody2D& rb = AddBall(s, "Ball", "Ball", {0, 0}, {3, -4}, RigidbodyType2D::Kinematic);
    rb.gameObject().AddComponent<DamageOnTouch>()._rigidbody2D = &rb;
  });
  RunSeconds(0.5f);
  std::vector<std::string> lines;
  const std::string prefix = "angle collision = ";
  for (const Log::Line& l : log().lines())
    if (l.text.rfind(prefix, 0) == 0) lines.push_back(l.text.substr(prefix.size()));
  ASSERT_EQ(lines.size(), 1u);
  // The floor's normal (0, 1) against the reversed velocity (-3, 4): acos(0.8).
  EXPECT_NEAR(std::stof(lines[0]), 36.8699f, 1e-3);

  log().Clear();
  auto* touch = scene().Find("Ball")->GetComponent<DamageOnTouch>();
  // A body at rest has no direction, and normalizing its velocity would divide by zero, so the
  // angle must be reported as 0.
  touch->_rigidbody2D->SetVelocity({0, 0});
  Collision2D still;
  still.contacts.push_back(ContactPoint2D{.normal = {0, 1}});
  touch->OnCollisionEnter2D(still);
  EXPECT_TRUE(log().Contains("angle collision = 0"));
}

}  // namespace
}  // namespace brickfield
