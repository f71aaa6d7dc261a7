#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "game/layouts.h"
#include "platform/color.h"
#include "platform/scene.h"

namespace brickfield {

struct Balance;
struct IdleAssets;
class SetType;

/// The play field's geometry in world units: a field 9 units wide, balls of radius 0.15
/// flying 6 units a second, all well under what one physics step can follow.
namespace idle_world {
/// Half the inner size of the walled field, centred on the origin.
inline constexpr glm::vec2 kFieldHalf{4.5f, 4.5f};
inline constexpr float kWallThickness = 1.0f;
/// One cell of a layout grid; blocks leave a small gap inside their cell.
inline constexpr glm::vec2 kCellSize{0.9f, 0.5f};
inline constexpr glm::vec2 kBlockSize{0.84f, 0.42f};
/// Where every set is spawned (its grid is centred here). Off the quarter-unit grid of the
/// cells, so that no start point lands on the origin, which the spawner takes for none.
inline constexpr glm::vec3 kSetOrigin{0.0f, 1.3f, 0.0f};
/// Balls sit on their own layer, which ignores itself: balls never meet each other.
inline constexpr int kBallLayer = 8;
inline constexpr int kBlockLayer = 9;
inline constexpr int kWallLayer = 10;
/// Pixels of the 720 x 1280 reference screen per world unit.
inline constexpr float kPixelsPerUnit = 72.0f;
/// The field's floor, under the blocks.
inline constexpr Color kFieldColor = Color::FromBytes(30, 36, 60);
}  // namespace idle_world

/// A layout file read from assets/layouts/: its name (the file's stem) and its grid.
struct NamedLayout {
  std::string name;
  Layout layout;
  /// Its family (index in the content's list) and the stage count from which it is played.
  int family = 0;
  int openFrom = 0;
  /// The threshold of its armoured blocks ('A'); their hits below it do nothing.
  float armour = 0;
};

/// The colour of the balls of a tier (1-based), brighter and warmer as tiers rise.
Color TierColor(int tier);

/// A ball of `tier` (1-based): Arrow, MoverPhys, a kinematic body with full kinematic
/// contacts, a circle collider, a steering helper and its sprite. `drawn` (a session that
/// draws) adds the tier's look: a bigger disc, its mark and, high up, a trail; the collider
/// is the same either way.
Prefab BallTemplate(const Balance& balance, const IdleAssets& assets, int tier, bool drawn = false);
/// The bonus ball: a bigger, faster ball that the ball bonus makes for a while.
Prefab BonusBallTemplate(const Balance& balance, const IdleAssets& assets);
/// One block: Area, Health, polygon collider, block entity, sprite that fades with health.
/// With `armour` above 0 it is plated: hits below `armour` do nothing, and it wears a rim.
GameObject& MakeBlock(Scene& scene, const Balance& balance, const IdleAssets& assets,
                      Transform& parent, glm::vec2 local, const std::string& name,
                      float armour = 0);
/// A set made from a layout grid: a Set at the root, one block per '#', one start point
/// per 'S'.
Prefab SetTemplate(const Balance& balance, const IdleAssets& assets, const NamedLayout& layout,
                   SetType* type);

}  // namespace brickfield
