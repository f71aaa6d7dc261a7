/*
 * Checks the questions that can be put to the physics world: rays, navigation rays, and point and
 * circle overlaps. Each test lays out a few boxes at simple positions, so the expected distances
 * follow from their edges. It then repeats a query with other masks, lengths or trigger flags. No
 * frame is stepped, since new colliders can be found as soon as they are made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "physics_fixture.h"
#include "platform/physics.h"

namespace brickfield {
namespace {

using testing::ExpectNear;
using testing::PhysicsTest;

// ---- queries

TEST_F(PhysicsTest, RaycastsHonourMasksLengthAndTriggers) {
  Empty();
  Box("near", {2, 0}, {1, 1}, 1);
  Box("far", {5, 0}, {1, 1}, 2);
  // Lies in front of both boxes, with its near edge at 1 - 0.25 = 0.75, so it would be the first
  // hit whenever triggers are not skipped.
  Box("zone", {1, 0}, {0.5f, 1}, 1).GetComponent<Collider2D>()->SetIsTrigger(true);

  struct Case {
    const char* label;
    float distance;
    LayerMask mask;
    bool triggers;
    const char* expected;  // null: no hit
    float hitDistance;
  };
  const Case cases[] = {
      {"nearest", 10, kAllLayers, false, "near", 1.5f},
      {"mask skips the nearest", 10, LayerToMask(2), false, "far", 4.5f},
      {"too short", 1.4f, kAllLayers, false, nullptr, 0},
      {"just long enough", 1.6f, kAllLayers, false, "near", 1.5f},
      {"triggers when asked", 10, kAllLayers, true, "zone", 0.75f},
      {"empty mask", 10, 0, false, nullptr, 0},
      {"unlimited", Physics2D::kInfinity, LayerToMask(2), false, "far", 4.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The direction has length 2, so the right distances also show that it is normalized: the near
    // box begins at 2 - 0.5 = 1.5.
    const auto hit = physics().Raycast({0, 0}, {2, 0}, c.distance, c.mask, c.triggers);
    if (!c.expected) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->name(), c.expected);
    EXPECT_NEAR(hit->distance, c.hitDistance, 1e-4f);
    ExpectNear(hit->point, {c.hitDistance, 0});
    ExpectNear(hit->normal, {-1, 0});
    // An infinite ray has no useful quotient to compare the fraction with.
    if (std::isfinite(c.distance)) {
      EXPECT_NEAR(hit->fraction, c.hitDistance / c.distance, 1e-4f);
    }
  }

  // Hits come nearest first, and the trigger zone is left out by default.
  const auto all = physics().RaycastAll({0, 0}, {1, 0}, 10);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider->name(), "near");
  EXPECT_EQ(all[1].collider->name(), "far");
  EXPECT_FALSE(physics().Raycast({0, 0}, {0, 0}, 10).has_value()) << "no direction";
  EXPECT_FALSE(physics().Raycast({2, 0}, {1, 0}, 2, LayerToMask(1)).has_value())
      << "a ray does not hit the shape it starts in";

  // The 3D stand-in casts the ray's x and y and measures along the 3D ray.
  const auto hit3 = physics().Raycast3D({0, 0, -3}, {3, 0, 4}, 10);
  ASSERT_TRUE(hit3.has_value());
  EXPECT_EQ(hit3->collider->name(), "near");
  EXPECT_NEAR(hit3->distance, 2.5f, 1e-4f);
  EXPECT_NEAR(hit3->point.x, 1.5f, 1e-4f);
  EXPECT_NEAR(hit3->point.z, -1.0f, 1e-4f);
  EXPECT_FALSE(physics().Raycast3D({0, 0, -3}, {3, 0, 4}, 2.4f).has_value());
  EXPECT_FALSE(physics().Raycast3D({2, 0, -3}, {0, 0, 1}, 10).has_value()) << "along z";
}

TEST_F(PhysicsTest, NavMeshRaycastStopsOnlyAtStaticCollidersOfItsLayer) {
  constexpr int kNav = 5;
  Empty();
  Box("rock", {3, 0}, {1, 1}, kNav);
  Box("elsewhere", {1, 0}, {0.5f, 1}, 0);
  GameObject& mover = Body("mover", {2, 0}, {.bodyType = RigidbodyType2D::Kinematic});
  mover.SetLayer(kNav);
  mover.AddComponent<CircleCollider2D>(0.25f);

  // Two colliders lie before the rock and must be passed: one on another layer, and the mover,
  // which has the right layer but hangs on a body. The ray stops at the rock's edge, 3 - 0.5 =
  // 2.5. The last argument is a layer index, not a mask as in Raycast.
  const NavMeshHit hit = physics().NavMeshRaycast({0, 0, 0}, {5, 0, 0}, kNav);
  EXPECT_TRUE(hit.hit);
  EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
  EXPECT_NEAR(hit.position.x, 2.5f, 1e-4f);
  const NavMeshHit clear = physics().NavMeshRaycast({0, 0, 0}, {2, 0, 0}, kNav);
  EXPECT_FALSE(clear.hit);
  // Without a hit the position is the target itself, here the centre of the ignored mover.
  EXPECT_EQ(clear.position, glm::vec3(2, 0, 0));
  EXPECT_FALSE(physics().NavMeshRaycast({0, 0, 0}, {5, 0, 0}, 3).hit);
}

TEST_F(PhysicsTest, PointAndCircleOverlaps) {
  Empty();
  auto& a = *Box("a", {0, 0}, {1, 1}, 1).GetComponent<Collider2D>();
  auto& b = *Box("b", {2, 0}, {1, 1}, 2).GetComponent<Collider2D>();
  auto& zone = *Box("zone", {0, 3}, {1, 1}, 1).GetComponent<Collider2D>();
  zone.SetIsTrigger(true);

  EXPECT_EQ(physics().OverlapPoint({0.4f, 0.4f}), &a);
  EXPECT_EQ(physics().OverlapPoint({0.6f, 0}), nullptr);
  EXPECT_EQ(physics().OverlapPoint({0, 0}, LayerToMask(2)), nullptr);
  EXPECT_EQ(physics().OverlapPoint({0, 3}), nullptr);
  EXPECT_EQ(physics().OverlapPoint({0, 3}, kAllLayers, true), &zone);

  // The facing edges are at x = 0.5 and x = 1.5, each 0.5 from the centre, so a radius of 0.4
  // reaches neither box and 0.6 reaches both.
  EXPECT_EQ(physics().OverlapCircle({1, 0}, 0.4f), nullptr) << "between the boxes";
  // Both boxes qualify, so the test leaves open which one is returned.
  EXPECT_NE(physics().OverlapCircle({1, 0}, 0.6f), nullptr);
  EXPECT_EQ(physics().OverlapCircle({1, 0}, 0.6f, LayerToMask(2)), &b);
  auto both = physics().OverlapCircleAll({1, 0}, 0.6f);
  // The order of the results is not part of what is tested, so both lists are sorted by address
  // before they are compared.
  std::sort(both.begin(), both.end());
  std::vector<Collider2D*> expected{&a, &b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(both, expected);
  EXPECT_EQ(physics().OverlapSphere({1, 0, 7}, 0.6f).size(), 2u) << "z is ignored";
  EXPECT_TRUE(physics().OverlapCircleAll({10, 10}, 1).empty());
}

}  // namespace
}  // namespace brickfield
