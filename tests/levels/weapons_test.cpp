/*
 * Tests a weapon that fires volleys on a schedule and the bullets it spawns. Bullets come from a
 * template, either through a weapon or straight from Shoot; they move along their own axes and
 * look ahead and behind for colliders. What they meet decides whether they end, leave a spark and
 * damage a hull. Tests place boxes at known distances, run frames and count the objects left at
 * the scene's root.
 */
#include "levels/weapons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/health.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

namespace brickfield::ships {
namespace {

glm::quat TurnZ(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }

class WeaponsTest : public brickfield::testing::EngineTest {
 protected:
  // Unloads while the fixture's members still exist, since the bullet templates capture `this`.
  ~WeaponsTest() override { engine.UnloadScene(); }

  // Looks at root objects alone and skips those already marked for destruction, so a bullet stops
  // counting in the frame it ends.
  int Count(std::string_view name) {
    int n = 0;
    for (Transform* root : scene().roots())
      n += root->gameObject().name() == name && !root->gameObject().destroyRequested();
    return n;
  }

  // A bullet of damage 5 that looks 1 unit ahead and behind along x.
  Prefab BulletTemplate(float speed = 0) {
    // `passable` is read when the template runs, not when it is made, so a test has to fill the
    // list before the shot. The template must not outlive the fixture.
    return [this, speed](Scene& s) -> GameObject& {
      GameObject& o = s.CreateObject("Bullet");
      auto& b = o.AddComponent<SimpleBullet>();
      b._damage = 5;
      b._speed = speed;
      b._direction = {1, 0, 0};
      b._passableEntities = passable;
      b._hitEffect = [](Scene& sc) -> GameObject& { return sc.CreateObject("Spark"); };
      return o;
    };
  }
  SimpleBullet& Shoot(glm::vec3 at, float speed = 0, float turn = 0) {
    return *scene()
                .Instantiate(BulletTemplate(speed), at, TurnZ(turn))
                .GetComponent<SimpleBullet>();
  }
  // A static box of width 1 centred at `x`.
  static GameObject& Box(Scene& s, const char* name, float x) {
    GameObject& o = s.CreateObject(name);
    o.transform().SetPosition({x, 0, 0});
    o.AddComponent<BoxCollider2D>(glm::vec2(1, 1));
    return o;
  }
  // A hull of 20 with its armor as the variable, so one bullet of damage 5 that gets through
  // leaves 15.
  static Hull& WithHull(GameObject& o, float armor) {
    auto& h = o.AddComponent<Hull>();
    h._active = true;
    h._maxDurability = 20;
    h._armor = armor;
    return h;
  }

  // Entity kinds that bullets let pass; empty unless a test fills it.
  std::vector<EntityType*> passable;
};

TEST_F(WeaponsTest, TheFirstVolleyComesAfterTheDelayThenOneEveryReloadFromEveryMuzzle) {
  LaserWeapon* weapon = nullptr;
  LoadScene([&](Scene& s) {
    GameObject& ship = s.CreateObject("Ship");
    weapon = &ship.AddComponent<LaserWeapon>();
    weapon->_reload = 0.5f;
    weapon->_bullet = BulletTemplate();
    weapon->_speedBullet = 7;
    for (int i = 0; i < 3; ++i) {
      GameObject& muzzle = s.CreateObject("Muzzle", &ship.transform());
      muzzle.transform().SetPosition({0, static_cast<float>(i), 0});
      muzzle.transform().SetRotation(TurnZ(10.0f * static_cast<float>(i)));
      weapon->_weapons.push_back(&muzzle.transform());
    }
  });
  EXPECT_EQ(weapon->_delayActivate, 2);
  int fired = 0;
  weapon->onFire.Add([&] { ++fired; });
  struct Step {
    float until;
    int volleys;
  };
  float now = 0;
  // Volleys fall at 2, 2.5, 3 and 3.5 s. The sample times lie at least 0.05 s away from them, so
  // the length of a frame does not change the counts.
  for (const Step& st : {Step{1.95f, 0}, Step{2.1f, 1}, Step{2.45f, 1}, Step{2.6f, 2},
                         Step{3.1f, 3}, Step{3.6f, 4}}) {
    SCOPED_TRACE(st.until);
    // The steps hold absolute times, so just the difference is run.
    RunSeconds(st.until - now);
    now = st.until;
    EXPECT_EQ(fired, st.volleys);
    EXPECT_EQ(Count("Bullet"), 3 * st.volleys);
  }
  const auto bullets = scene().FindObjectsOfType<SimpleBullet>();
  ASSERT_GE(bullets.size(), 3u);
  // The third bullet comes from the third muzzle: it has the weapon's speed of 7 in place of the
  // template's 0, and the muzzle's turn of 20 degrees.
  EXPECT_EQ(bullets[2]->_speed, 7);
  EXPECT_NEAR(bullets[2]->transform().eulerAngles().z, 20, 1e-3f);
}

TEST_F(WeaponsTest, DisablingStopsFiringAtOnceAndEnablingWaitsTheWholeDelayAgain) {
  LaserWeapon* weapon = nullptr;
  LoadScene([&](Scene& s) {
    GameObject& ship = s.CreateObject("Ship");
    weapon = &ship.AddComponent<LaserWeapon>();
    weapon->_reload = 0.5f;
    weapon->_bullet = BulletTemplate();
    weapon->_weapons.push_back(&ship.transform());
  });
  RunSeconds(2.1f);
  EXPECT_EQ(Count("Bullet"), 1);
  weapon->SetEnabled(false);
  EXPECT_FALSE(weapon->_active);
  RunSeconds(1);
  EXPECT_EQ(Count("Bullet"), 1);

  // Off again before its delay ran out: the old schedule must not wake it early.
  weapon->SetEnabled(true);
  RunSeconds(1);
  weapon->SetEnabled(false);
  weapon->SetEnabled(true);
  // This is 2.9 s after the first enabling but 1.9 s after the second, so a delay counted from the
  // first would already have fired.
  RunSeconds(1.9f);
  EXPECT_EQ(Count("Bullet"), 1);
  RunSeconds(0.2f);
  EXPECT_EQ(Count("Bullet"), 2);
}

TEST_F(WeaponsTest, InitAddsToTheConfiguredSpeedAndDamage) {
  LoadScene([](Scene&) {});
  SimpleBullet& b = Shoot({50, 50, 0});
  b._speed = 10;
  b._damage = 5;
  // Both values are added, 10 + 2 = 12 and 5 + 3 = 8, whereas SetSpeed below replaces the speed.
  b.Init(2, 3);
  EXPECT_EQ(b._speed, 12);
  EXPECT_EQ(b.Damage(), 8);
  b.SetSpeed(4);
  EXPECT_EQ(b._speed, 4);
}

TEST_F(WeaponsTest, ABulletFliesAlongItsOwnAxes) {
  LoadScene([](Scene&) {});
  // Turned by 90 degrees, the bullet's own x axis points along the world's y, so 10 units per
  // second for 0.5 s ends at y = 5.
  SimpleBullet& b = Shoot({0, 0, 0}, 10, 90);
  RunSeconds(0.5f);
  EXPECT_NEAR(b.transform().position().x, 0, 1e-3f);
  EXPECT_NEAR(b.transform().position().y, 5, 1e-3f);
}

TEST_F(WeaponsTest, WhatABulletMeetsDecidesWhetherItEndsAndWhatTakesDamage) {
  struct Case {
    const char* what;
    bool hull;
    float armor;
    bool passableSelf;
    bool passableParent;
    bool ends;
    float durability;
  };
  // Armor works as a threshold and is not subtracted: with armor 1 the full 5 is taken, 20 - 5 =
  // 15, and with armor 10 nothing is. The bullet ends in both cases; a passable kind is what lets
  // it live on.
  const std::vector<Case> cases = {
      {"a wall without hull ends it undamaged", false, 1, false, false, true, 0},
      {"a hull takes the bullet's damage", true, 1, false, false, true, 15},
      {"a hull whose armor is above the damage is untouched", true, 10, false, false, true, 20},
      {"a passable kind lets it through", true, 1, true, false, false, 20},
      {"a passable kind above the collider lets it through", true, 1, false, true, false, 20},
  };
  EntityType& rock = engine.assets().Create<EntityType>("Rock");
  EntityType& other = engine.assets().Create<EntityType>("Other");
  passable = {&rock};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hull* hull = nullptr;
    LoadScene([&](Scene& s) {
      GameObject& parent = s.CreateObject("Cluster");
      // The box is 1 wide, so its near face is at 0.1, well within the reach of 1.
      GameObject& target = Box(s, "Target", 0.6f);
      // The parent gives the entity kind a place above the collider, for the case where it is not
      // on the box itself.
      target.transform().SetParent(&parent.transform());
      if (c.hull) hull = &WithHull(target, c.armor);
      if (c.passableParent)
        parent.AddComponent<DefaultEntity>()._entityType = &rock;
      else
        target.AddComponent<DefaultEntity>()._entityType = c.passableSelf ? &rock : &other;
    });
    RunFrames(1);
    // A Ref can still be asked whether the bullet is alive after it has been destroyed; a plain
    // reference could not.
    Ref<SimpleBullet> b = &Shoot({0, 0, 0});
    RunFrames(1);
    EXPECT_EQ(b.alive(), !c.ends);
    EXPECT_EQ(Count("Spark"), c.ends ? 1 : 0);
    RunFrames(1);
    EXPECT_EQ(Count("Bullet"), c.ends ? 0 : 1);
    if (hull) {
      EXPECT_FLOAT_EQ(hull->_durability, c.durability);
    }
  }
}

TEST_F(WeaponsTest, AHitCountsOnlyBelowTheReach) {
  struct Case {
    float face;  // distance from the bullet to the box's near face
    bool hit;
  };
  for (const Case& c : {Case{0.9f, true}, Case{1.0f, false}, Case{1.5f, false}}) {
    SCOPED_TRACE(c.face);
    // Half the box's width is added so that its near face, not its centre, lies at the given
    // distance. A face at exactly 1.0 is out of reach.
    LoadScene([&](Scene& s) { Box(s, "Wall", c.face + 0.5f); });
    RunFrames(1);
    Ref<SimpleBullet> b = &Shoot({0, 0, 0});
    RunFrames(1);
    EXPECT_EQ(b.alive(), !c.hit);
  }
}

TEST_F(WeaponsTest, BothRaysRunInOneFrameSoTargetsOnBothSidesAreHit) {
  Hull* ahead = nullptr;
  Hull* behind = nullptr;
  LoadScene([&](Scene& s) {
    ahead = &WithHull(Box(s, "Ahead", 1.0f), 1);
    behind = &WithHull(Box(s, "Behind", -1.0f), 1);
  });
  RunFrames(1);
  // The near faces lie at 0.5 and -0.5. The hit of one ray does not cancel the other, hence two
  // damaged hulls and two sparks.
  Shoot({0, 0, 0});
  RunFrames(1);
  EXPECT_FLOAT_EQ(ahead->_durability, 15);
  EXPECT_FLOAT_EQ(behind->_durability, 15);
  EXPECT_EQ(Count("Spark"), 2);
  RunFrames(3);  // and nothing more once it has ended
  EXPECT_FLOAT_EQ(ahead->_durability, 15);
}

TEST_F(WeaponsTest, AFlyingBulletPassesThroughAPassableObjectAndEndsAtTheWallBeyond) {
  EntityType& cloud = engine.assets().Create<EntityType>("Cloud");
  passable = {&cloud};
  LoadScene([&](Scene& s) {
    Box(s, "Gas", 3).AddComponent<DefaultEntity>()._entityType = &cloud;
    Box(s, "Wall", 6);
  });
  RunFrames(1);
  Ref<SimpleBullet> b = &Shoot({0, 0, 0}, 10);
  // At 10 units per second this is about x = 4.2: beyond the gas, which spans 2.5 to 3.5, and
  // short of 4.5, where the wall's face at 5.5 comes within reach.
  RunSeconds(0.42f);  // past the gas
  ASSERT_TRUE(b.alive());
  EXPECT_GT(b->transform().position().x, 3.5f);
  RunSeconds(0.5f);
  EXPECT_EQ(Count("Bullet"), 0);
  ASSERT_EQ(Count("Spark"), 1);
  // A spark this far along can only come from the wall.
  EXPECT_GT(scene().Find("Spark")->transform().position().x, 4.4f);
}

}  // namespace
}  // namespace brickfield::ships
