/*
 * Checks the helpers that find, place and follow objects: nearest-object searches, free-position
 * probes, a blocking ray, followers and a few scene-wide searches. The geometry is simple enough
 * to work out by hand, with unit walls, whole-number offsets and points on an axis, so each
 * expected value can be recomputed from the scene. Objects are placed through the shared builders
 * At, Body and Wall. Many results are read straight after LoadScene because those components act
 * while the scene starts; the followers and the automatic ray need frames to run.
 */
#include "levels/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "levels/object_helpers.h"
#include "platform/input.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::At;
using testing::Body;
using testing::EngineTest;
using testing::Wall;

// ---- Utility

class UtilityTest : public EngineTest {
 protected:
  void SetUp() override {
    // Starts without a camera, which the on-screen test relies on for its first check.
    LoadScene([](Scene&) {});
  }
  Transform& Point(glm::vec3 p) { return At(scene(), "P", p).transform(); }
  EntityBase& Entity(glm::vec3 p) { return At(scene(), "E", p).AddComponent<DefaultEntity>(); }
};

TEST_F(UtilityTest, GetNearSkipsDistanceZeroAndTakesTheFirstOfEqualDistances) {
  const glm::vec3 origin{1, 1, 1};
  Transform& self = Point(origin);
  Transform& first = Point({4, 1, 1});
  Transform& second = Point({1, 1, -2});
  Transform& far = Point({1, 9, 1});
  // The distances from the origin point are 0, 3, 3 and 8. The zero is skipped, as it would be the
  // searcher itself, and the tie at 3 goes to whichever comes earlier, so the array below gives
  // second.
  const std::vector<Transform*> list = {&self, &first, &second, &far};
  EXPECT_EQ(Utility::GetNear(list, origin), &first);
  const std::array<Transform*, 3> array = {&far, &second, &self};
  EXPECT_EQ(Utility::GetNear(array, origin), &second);
  EXPECT_EQ(Utility::GetNear(std::vector<Transform*>{&self}, origin), nullptr);
  EXPECT_EQ(Utility::GetNear(std::vector<Transform*>{}, origin), nullptr);

  auto& c0 = self.gameObject().AddComponent<CircleCollider2D>();
  auto& c1 = far.gameObject().AddComponent<CircleCollider2D>();
  auto& c2 = second.gameObject().AddComponent<CircleCollider2D>();
  // The collider search returns the transform and not the collider.
  EXPECT_EQ(Utility::GetNear(std::vector<Collider2D*>{&c0, &c1, &c2}, origin), &second);
}

TEST_F(UtilityTest, EntitySearchesKeepWithinTheDistanceAndDifferInWhichTheyTake) {
  const glm::vec3 origin{0, 0, 0};
  EntityBase& self = Entity(origin);
  EntityBase& far = Entity({5, 0, 0});
  EntityBase& mid = Entity({0, 2.5f, 0});
  EntityBase& near = Entity({0, 0, 1});
  // The distances are 0, 5, 2.5 and 1 in list order. The order puts far and mid before near, so
  // taking the first match and taking the nearest give different answers.
  const std::vector<EntityBase*> list = {&self, &far, &mid, &near};
  EXPECT_EQ(Utility::GetNearEntity(list, origin), &near);
  EXPECT_EQ(Utility::GetNearEntityMaxDistance(list, origin, 3), &near);
  EXPECT_EQ(Utility::GetNearEntityMaxDistance(list, origin, 1), nullptr) << "strictly below";
  EXPECT_EQ(Utility::GetAnyEntityMaxDistance(list, origin, 3), &mid) << "first, not nearest";
  // With a limit of 10 the entity at distance 5 qualifies and comes first in the list; the one at
  // distance 0 is passed over.
  EXPECT_EQ(Utility::GetAnyEntityMaxDistance(list, origin, 10), &far);
  EXPECT_EQ(Utility::GetAnyEntityMaxDistance(std::vector<EntityBase*>{&self}, origin, 10), nullptr);
  EXPECT_EQ(Utility::GetNearEntity({}, origin), nullptr);
}

TEST_F(UtilityTest, GetAllEntitiesTakesTheEntitiesOfTheCollidersThatHaveOne) {
  GameObject& a = At(scene(), "A", {0, 0, 0});
  GameObject& b = At(scene(), "B", {3, 0, 0});
  GameObject& c = At(scene(), "C", {6, 0, 0});
  auto& ea = a.AddComponent<SolidEntity>();
  auto& ec = c.AddComponent<PlayerEntity>();
  const std::vector<Collider2D*> colliders = {&c.AddComponent<CircleCollider2D>(),
                                              &b.AddComponent<CircleCollider2D>(),
                                              &a.AddComponent<BoxCollider2D>()};
  // The result follows the order of the colliders, not of creation, and B is left out because it
  // has no entity.
  EXPECT_EQ(Utility::GetAllEntities(colliders), (std::vector<EntityBase*>{&ec, &ea}));
}

TEST_F(UtilityTest, ShuffleKeepsTheItemsAndFollowsTheSeed) {
  std::vector<int> base(20);
  for (int i = 0; i < 20; ++i) base[static_cast<std::size_t>(i)] = i;
  std::vector<int> a = base;
  Utility::Shuffle(scene(), a);
  EXPECT_TRUE(std::is_permutation(a.begin(), a.end(), base.begin()));
  // Could fail only if the shuffle happened to return the original order, one of 20! possible
  // ones.
  EXPECT_NE(a, base);

  std::array<std::string, 3> words = {"x", "y", "z"};
  Utility::Shuffle(scene(), words);
  EXPECT_TRUE(std::is_permutation(words.begin(), words.end(),
                                  std::array<std::string, 3>{"x", "y", "z"}.begin()));
  std::vector<int> one = {7};
  Utility::Shuffle(scene(), one);
  EXPECT_EQ(one, std::vector<int>{7});

  // A second engine with its own seed. Both a and b come from the first shuffle in their engine,
  // so they start at the same point of the random sequence; a draw added before either would break
  // the match.
  Engine other(EngineConfig{.seed = 42});
  other.RegisterScene("S", [](Scene&) {});
  std::vector<int> b = base;
  Utility::Shuffle(other.LoadScene("S"), b);
  EXPECT_EQ(a, b) << "the same seed gives the same order";
}

TEST_F(UtilityTest, GetPointAroundMovesXAndZWithinTheDistanceAndKeepsY) {
  // The bounds alone would also hold for a point that never moves, so these flags prove that both
  // axes really vary.
  bool movedX = false, movedZ = false;
  for (int i = 0; i < 200; ++i) {
    const glm::vec3 p = Utility::GetPointAround(scene(), {10, 3, -4}, 2);
    EXPECT_EQ(p.y, 3);
    // X and z are limited separately, so the points may fill a square and not just a circle.
    EXPECT_LE(std::abs(p.x - 10), 2);
    EXPECT_LE(std::abs(p.z + 4), 2);
    movedX |= std::abs(p.x - 10) > 0.5f;
    movedZ |= std::abs(p.z + 4) > 0.5f;
  }
  EXPECT_TRUE(movedX);
  EXPECT_TRUE(movedZ);
}

TEST_F(UtilityTest, CheckOnScreenAsksTheMainCameraForAPointInItsViewportAndAhead) {
  EXPECT_FALSE(Utility::CheckOnScreen(scene(), {0, 0, 0})) << "no camera";
  // 720 × 1280: half height 5, half width 2.8125.
  At(scene(), "Camera", {0, 0, -10}).AddComponent<Camera>();
  struct Case {
    glm::vec3 p;
    bool on;
  };
  // 2.8 lies just inside the half width of 2.8125 and 3 just outside. The last two points are on
  // the view's axis but at the camera and behind it, so they fail on depth alone.
  const std::vector<Case> cases = {
      {{0, 0, 0}, true},  {{2.8f, 4.9f, 0}, true}, {{0, 5, 0}, true},  // the edge counts
      {{3, 0, 0}, false}, {{0, -5.1f, 0}, false},  {{0, 0, -10}, false}, {{0, 0, -20}, false}};
  for (const Case& c : cases)
    EXPECT_EQ(Utility::CheckOnScreen(scene(), c.p), c.on) << c.p.x << "," << c.p.y << "," << c.p.z;
}

TEST_F(UtilityTest, TheNavigationTestFailsWhenASideRayStopsCloserThanTwo) {
  constexpr int kNav = 6;
  struct Case {
    glm::vec3 wall;
    int layer;
    bool free;
  };
  const std::vector<Case> cases = {
      {{1.5f, 0, 0}, kNav, false},   // right, stopped at 1
      {{-2.2f, 0, 0}, kNav, false},  // left, stopped at 1.7
      {{3.5f, 0, 0}, kNav, true},    // stopped at 3
      {{1.5f, 0, 0}, 0, true},       // not on the navigation layer
      {{0, 1.5f, 0}, kNav, true},    // no ray goes up
  };
  for (const Case& c : cases) {
    // A fresh scene for each row keeps a single wall in play.
    LoadScene([&](Scene& s) { Wall(s, "Rock", c.wall, {1, 1}, c.layer); });
    // Takes the layer's number, unlike GetFreePos below, which takes a mask.
    EXPECT_EQ(Utility::CheckFreePosByRaycastNavmesh(scene(), {0, 0, 0}, 5, kNav), c.free)
        << c.wall.x << "," << c.wall.y;
  }
}

TEST_F(UtilityTest, GetFreePosProbesRingsAroundAnOccupiedPointAndLogsEachProbe) {
  Wall(scene(), "Block", {0, 0, 0}, {1, 1}, 3);
  Wall(scene(), "Elsewhere", {0, 0, 0}, {9, 9}, 4);  // not in the mask
  const LayerMask mask = LayerToMask(3);

  // A free starting point comes back unchanged, z included, and without a single probe being
  // logged.
  EXPECT_EQ(Utility::GetFreePos(scene(), {5, 5, 2}, 3, 4, 0.4f, mask), glm::vec3(5, 5, 2));
  EXPECT_FALSE(log().Contains("for iteration count = "));

  // Ring 1 lies 0.8 out and touches the block; the first probe of ring 2 (1.6, 0) is free.
  const glm::vec3 p = Utility::GetFreePos(scene(), {0, 0, 2}, 3, 4, 0.4f, mask);
  // At 0.8 the gap to the block's face at 0.5 is 0.3, less than the probe's radius of 0.4; at 1.6
  // it is 1.1. So all four probes of ring 1 fail and the fifth succeeds, which gives the five log
  // lines.
  EXPECT_NEAR(p.x, 1.6f, 1e-5f);
  EXPECT_NEAR(p.y, 0, 1e-5f);
  EXPECT_EQ(p.z, 2);
  std::vector<std::string> lines;
  for (const Log::Line& l : log().lines()) lines.push_back(l.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"for iteration count = 1", "for iteration count = 2",
                                             "for iteration count = 3", "for iteration count = 4",
                                             "for iteration count = 5"}));

  log().Clear();
  // When every probe fails the result is the zero vector, not the starting point: even its z of 2
  // is lost. A caller cannot tell this from a free spot at the origin.
  EXPECT_EQ(Utility::GetFreePos(scene(), {0, 0, 2}, 1, 4, 0.4f, mask), glm::vec3(0.0f));
  EXPECT_EQ(log().lines().size(), 4u);
  EXPECT_EQ(log().lines().back().text, "for iteration count = 4");

  log().Clear();
  const LayerMask both = mask | LayerToMask(4);  // the large block covers rings 1 and 2
  // Counting 0, 1 against 1.5 gives two rings, and 0, 1, 2 against 2.5 gives three probes in each,
  // so six lines.
  EXPECT_EQ(Utility::GetFreePos(scene(), {0, 0, 2}, 1.5f, 2.5f, 0.4f, both), glm::vec3(0.0f));
  EXPECT_EQ(log().lines().size(), 6u) << "counts compared as floats: 2 rounds of 3";
}

// ---- Raycast2DFix

class RayTest : public EngineTest {
 protected:
  // Only the Wall type is on the blocking list, so switching the wall's type to Glass later makes
  // the ray ignore it without moving anything. The wall is 1 wide and centred at x = 5, so its
  // near face is at 4.5.
  void SetUp() override {
    blocked = &engine.assets().Create<EntityType>("Wall");
    other = &engine.assets().Create<EntityType>("Glass");
    list = &engine.assets().Create<EntitiesList>("Blocking");
    list->_entityTypes = {blocked};
    LoadScene([this](Scene& s) {
      ray = &At(s, "Eye", {0, 0, 0}).AddComponent<Raycast2DFix>();
      ray->_distance = 10;
      ray->_blockedEntities = list;
      ray->_layerMask = kAllLayers;
      ray->onHit.Add([this](EntityBase* e) { hits.push_back(e); });
      wall = &Wall(s, "Wall", {5, 0, 0}, {1, 4}).gameObject().AddComponent<SolidEntity>();
      wall->_entityType = blocked;
    });
  }

  EntityType* blocked = nullptr;
  EntityType* other = nullptr;
  EntitiesList* list = nullptr;
  Raycast2DFix* ray = nullptr;
  EntityBase* wall = nullptr;
  std::vector<EntityBase*> hits;
};

TEST_F(RayTest, ABlockingEntityStopsTheRayAlongTheRightAxis) {
  EXPECT_EQ(ray->CheckRay(), wall);
  EXPECT_NEAR(ray->_length, 4.5f, 1e-3f);
  EXPECT_NEAR(ray->GetLengthRay(), 4.5f, 1e-3f);

  ray->transform().SetPosition({0, 0, -2});  // the hit lies at z 0
  // The length is measured in three dimensions: √(20.25 + 4) ≈ 4.92, longer than the 4.5 seen in
  // the plane.
  EXPECT_NEAR(ray->GetLengthRay(), std::sqrt(4.5f * 4.5f + 4), 1e-3f);

  // Turned by 90 degrees the right axis points up and misses the wall, so the length falls back to
  // the full distance.
  ray->transform().SetEulerAngles({0, 0, 90});
  EXPECT_EQ(ray->CheckRay(), nullptr);
  EXPECT_EQ(ray->_length, 10);

  ray->transform().SetPosition({0, 0, 0});
  ray->transform().SetEulerAngles({0, 0, 0});
  wall->_entityType = other;
  EXPECT_EQ(ray->CheckRay(), nullptr);
  EXPECT_EQ(ray->GetLengthRay(), 10);
  // Shorter than the 4.5 to the wall's face, so even a blocking type is not hit.
  ray->_distance = 3;
  wall->_entityType = blocked;
  EXPECT_EQ(ray->CheckRay(), nullptr) << "out of reach";
}

TEST_F(RayTest, TheAutomaticCastFiresOnBlockingHitsEveryReload) {
  ray->_auto = true;
  ray->_reload = 0.5f;
  RunSeconds(1.2f);
  EXPECT_EQ(hits, (std::vector<EntityBase*>{wall, wall}));  // past 0.5 s, then past 1.0 s
  EXPECT_NEAR(ray->_length, 4.5f, 1e-3f);

  hits.clear();
  wall->_entityType = other;
  // A marker that no cast here would produce: a blocked one gives 4.5 and the full distance is 10.
  ray->_length = 1;
  const float before = ray->_lastTime;
  RunSeconds(1);
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(ray->_length, 1) << "a cast that is not blocked keeps the length";
  // The time of the last cast still moves on, so a cast that hits nothing blocking also waits for
  // the next reload.
  EXPECT_GT(ray->_lastTime, before);
}

// ---- Followers

TEST_F(EngineTest, SynchPosXYKeepsItsOffsetOnTheChosenAxes) {
  struct Case {
    bool x, y, snap;
    glm::vec3 afterLink, afterMove;
  };
  // Target from (10, 5) to (20, 8); the follower starts at (12, 0, 3).
  const std::vector<Case> cases = {
      {true, true, false, {12, 0, 3}, {22, 3, 3}},
      {true, false, false, {12, 0, 3}, {22, 0, 3}},
      {false, true, false, {12, 0, 3}, {12, 3, 3}},
      {true, true, true, {11, 6, 3}, {21, 9, 3}},
  };
  for (const Case& c : cases) {
    SynchPosXY* follow = nullptr;
    GameObject* target = nullptr;
    LoadScene([&](Scene& s) {
      target = &At(s, "Target", {10, 5, -1});
      follow = &At(s, "Follower", {12, 0, 3}).AddComponent<SynchPosXY>();
      follow->_x = c.x;
      follow->_y = c.y;
      follow->_snapToTarget = c.snap;
      follow->_startOffsetX = follow->_startOffsetY = 1;
    });
    follow->Link(target->transform());
    EXPECT_EQ(follow->transform().position(), c.afterLink);
    target->transform().SetPosition({20, 8, -1});
    RunFrames(1);
    EXPECT_EQ(follow->transform().position(), c.afterMove);
    // After this the target can move without taking the follower along.
    follow->UnLink();
    target->transform().SetPosition({0, 0, 0});
    RunFrames(1);
    EXPECT_EQ(follow->transform().position(), c.afterMove);
  }
}

TEST_F(EngineTest, SynchPosXYWithAConfiguredTargetLinksOnItsFirstFrameAndDriftsWithParallax) {
  SynchPosXY* follow = nullptr;
  Rigidbody2D* body = nullptr;
  LoadScene([&](Scene& s) {
    GameObject& target = At(s, "Target", {0, 0, 0});
    body = &Body(target);
    follow = &At(s, "Layer", {0, 4, 0}).AddComponent<SynchPosXY>();
    // Only the target is set and Link is not called; the component has to take the offset and the
    // target's body by itself.
    follow->_target = target.transform();
    follow->_x = follow->_y = true;
    follow->_parallaxX = true;
    follow->_parallaxSpeedX = 0.5f;
  });
  EXPECT_EQ(follow->_offsetY, 4);
  EXPECT_EQ(follow->_rigidbody2D.get(), body);
  body->SetVelocity({6, 0});
  RunFrames(60);
  // Negative because the layer drifts against the movement: the target covers 6 in that second and
  // the layer only 3.
  EXPECT_NEAR(follow->_offsetX, -3, 1e-3f);  // 6 × 0.5 × 1 s
  EXPECT_NEAR(follow->transform().position().x, body->transform().position().x - 3, 1e-3f);
  EXPECT_EQ(follow->_offsetY, 4);

  scene().Destroy(body->gameObject());
  RunFrames(2);  // a dead target leaves the follower where it is
  EXPECT_EQ(follow->_target.get(), nullptr);
}

TEST_F(EngineTest, PositionSnapsItsTargetOrTheFirstEntityOfItsOwnKind) {
  auto& kind = engine.assets().Create<EntityType>("Cargo");
  auto& otherKind = engine.assets().Create<EntityType>("Ship");
  GameObject* target = nullptr;
  GameObject* cargo = nullptr;
  LoadScene([&](Scene& s) {
    target = &At(s, "Target", {0, 0, 7});
    auto& pos = At(s, "Anchor", {3, 4, 0}).AddComponent<Position>();
    pos._target = target->transform();
    pos._offsetX = 1;
    pos._offsetY = -1;

    At(s, "Ship", {0, 0, 0}).AddComponent<DefaultEntity>()._entityType = &otherKind;
    cargo = &At(s, "Cargo", {0, 0, 5});
    cargo->AddComponent<DefaultEntity>()._entityType = &kind;
    GameObject& finder = At(s, "Finder", {10, 10, 0});
    // The finder carries the kind it searches for, since that kind is read from its own entity.
    // The cargo of the same kind is what gets moved, and the ship of another kind is passed over.
    finder.AddComponent<DefaultEntity>()._entityType = &kind;
    auto& find = finder.AddComponent<Position>();
    find._findTarget = true;
    find._offsetX = 2;
  });
  // Only x and y are taken over: (3 + 1, 4 - 1), with the target's own z of 7 kept.
  EXPECT_EQ(target->transform().position(), glm::vec3(4, 3, 7));
  EXPECT_EQ(cargo->transform().position(), glm::vec3(12, 10, 5));
}

// ---- Searches

TEST_F(EngineTest, FindFarAndBigListsTheObjectsBeyondTheLimits) {
  GameObject *far = nullptr, *big = nullptr, *hidden = nullptr;
  FindFarAndBigObjects* finder = nullptr;
  LoadScene([&](Scene& s) {
    finder = &s.CreateObject("Finder").AddComponent<FindFarAndBigObjects>();
    finder->_distance = 100;
    finder->_scale = 10;
    far = &At(s, "Far", {0, 0, -150});
    // As a child of Far it lies at z = -150 as well, so it is found by distance in the first
    // search and by its scale of 20 in the second.
    big = &s.CreateObject("Big", &far->transform());
    big->transform().SetLocalScale({1, 20, 1});
    hidden = &At(s, "Hidden", {500, 0, 0});
    hidden->SetActive(false);
    // Each coordinate is below 100, although the straight distance is about 171. The limit is
    // therefore applied to each axis, not to the length.
    At(s, "Near", {99, -99, 99});
  });
  auto names = [&] {
    std::vector<std::string> out;
    for (const TransformRef& t : finder->_objects) out.push_back(t->gameObject().name());
    return out;
  };
  finder->FindFar();
  // Inactive objects are listed too.
  EXPECT_EQ(names(), (std::vector<std::string>{"Far", "Big", "Hidden"}));
  finder->FindBig();
  // Each search replaces the earlier list and does not add to it.
  EXPECT_EQ(names(), (std::vector<std::string>{"Big"}));
  finder->Clear();
  EXPECT_TRUE(finder->_objects.empty());
}

TEST_F(EngineTest, ResetToMyPosBringsTheTaggedObjectWhenEnabled) {
  GameObject* player = nullptr;
  GameObject* spawn = nullptr;
  LoadScene([&](Scene& s) {
    player = &At(s, "Player", {9, 9, 9});
    player->SetTag("Player");
    spawn = &At(s, "Spawn", {1, 2, 3});
    spawn->AddComponent<ResetToMyPos>()._targetTag = "Player";
  });
  EXPECT_EQ(player->transform().position(), glm::vec3(1, 2, 3));
  // Switching the object off first means the later SetActive(true) is a real change and sets off
  // the reset again. The player follows to the new place at once, without a frame.
  spawn->SetActive(false);
  spawn->transform().SetPosition({-4, 0, 0});
  player->transform().SetPosition({0, 0, 0});
  spawn->SetActive(true);
  EXPECT_EQ(player->transform().position(), glm::vec3(-4, 0, 0));
}

}  // namespace
}  // namespace brickfield
