/*
 * Builds the play field's objects in code: balls, the bonus ball, blocks and whole sets. The
 * template functions work out sizes and colours once and return a prefab, a closure that creates a
 * fresh object each time it is called with a scene. Both kinds of ball go through one builder, so
 * they share physics, movement and steering, and a drawn ball then gets its tier's look on top. A
 * set's prefab walks its layout grid, builds a block per block cell and keeps pointers to the
 * parts it made. The closures hold the balance, the assets and the layout by reference, so these
 * must outlive every prefab made from them.
 */
#include "content/idle_templates.h"

#include <algorithm>
#include <array>

#include "content/balance.h"
#include "content/idle_assets.h"
#include "content/idle_components.h"
#include "framework/health.h"
#include "game/ball_movement.h"
#include "game/ball_trail.h"
#include "game/balls.h"
#include "game/play_field.h"
#include "game/sets.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace brickfield {

using namespace idle_world;

Color TierColor(int tier) {
  static constexpr std::array<Color, 10> kColors{
      Color::FromBytes(245, 246, 250), Color::FromBytes(126, 214, 223),
      Color::FromBytes(72, 140, 251),  Color::FromBytes(120, 224, 143),
      Color::FromBytes(254, 202, 87),  Color::FromBytes(255, 159, 67),
      Color::FromBytes(255, 107, 107), Color::FromBytes(243, 104, 224),
      Color::FromBytes(165, 94, 234),  Color::FromBytes(255, 255, 255)};
  // Tiers outside the table take the nearest end: tier 0 gives index 0, like tier 1, and tier 12
  // gives index 9, like tier 10.
  const int i = std::clamp(tier, 1, static_cast<int>(kColors.size())) - 1;
  return kColors[static_cast<std::size_t>(i)];
}

namespace {

// The values in which one kind of ball differs from another. The prefab closures keep a copy, so
// it may be a local of the template function.
struct BallLook {
  std::string name;
  float speed;
  float radius;
  Color color;
  int sortingOrder;
};

GameObject& MakeBall(Scene& scene, const Balance& balance, const IdleAssets& assets,
                     const BallLook& look) {
  GameObject& o = scene.CreateObject(look.name);
  o.SetTag("Ball");
  o.SetLayer(kBallLayer);
  // Kinematic, without gravity or rotation, so that collisions do not push the ball and its
  // direction is left to MoverPhys. Full kinematic contacts are asked for because such a body
  // otherwise gets none with static or other kinematic bodies.
  o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.bodyType = RigidbodyType2D::Kinematic,
                                             .useFullKinematicContacts = true,
                                             .gravityScale = 0,
                                             .freezeRotation = true});
  o.AddComponent<CircleCollider2D>(look.radius);
  auto& mover = o.AddComponent<MoverPhys>();
  mover._activated = true;
  mover._speed = look.speed;
  mover._entities = assets.ballTargets;
  auto& arrow = o.AddComponent<Arrow>();
  mover._arrow = &arrow;
  // A ball that has broken nothing for a while is sent toward the first remaining block,
  // so that no ball bounces between walls for ever.
  auto& steer = o.AddComponent<ForceRotater>();
  steer._timeToActivate = balance.balls.steerAfter;
  // Both listeners belong to this same ball: damage dealt by the arrow resets the helper's state,
  // and the helper's change of direction goes straight to the mover.
  steer.onChangeDirection.Add<&MoverPhys::SetDirection>(&mover);
  arrow.onDamage.Add<&ForceRotater::ResetState>(&steer);
  auto& sprite = o.AddComponent<SpriteRenderer>();
  sprite.shape = SpriteRenderer::Shape::Circle;
  sprite.color = look.color;
  // Sprites are sized by their full width, so the radius is doubled: 0.15 gives a disc 0.3 wide
  // that covers the collider exactly.
  sprite.size = glm::vec2(2 * look.radius);
  sprite.sortingOrder = look.sortingOrder;
  return o;
}

// A light rim around the block and a rivet at each end, over the block's own sprite; sized
// to stay two pixels or more on a 360-pixel-wide screen.
void AddArmourPlate(Scene& scene, GameObject& block, Health& health) {
  constexpr Color kSteel = Color::FromBytes(214, 222, 235);
  // A 360-pixel screen shows 36 pixels per unit, half the reference 72, so this rim is 0.06 * 36 =
  // 2.16 pixels thick. Going much thinner breaks the two-pixel limit.
  constexpr float kRim = 0.06f;
  constexpr float kRivet = 0.055f;
  auto& plate = block.AddComponent<ArmourPlate>();
  plate._health = &health;
  // Makes one piece as a child of the block, placed relative to its centre, and lists it in the
  // plate so that the component can reach it.
  auto part = [&](const char* name, SpriteRenderer::Shape shape, glm::vec2 at, glm::vec2 size) {
    GameObject& o = scene.CreateObject(name, &block.transform());
    o.transform().SetLocalPosition(glm::vec3(at, 0.0f));
    auto& sprite = o.AddComponent<SpriteRenderer>();
    sprite.shape = shape;
    sprite.size = size;
    sprite.color = kSteel;
    // One above the block's own sprite, which MakeBlock puts at 5.
    sprite.sortingOrder = 6;
    plate._parts.push_back(&o);
  };
  const glm::vec2 h = kBlockSize * 0.5f;
  using Shape = SpriteRenderer::Shape;
  // Each bar is moved inward by half its thickness, so the rim ends flush with the block and does
  // not fill the gap to its neighbours. Here the centre is at 0.21 - 0.03 = 0.18 and the bar spans
  // 0.15 to 0.21.
  part("RimTop", Shape::Rectangle, {0, h.y - kRim / 2}, {kBlockSize.x, kRim});
  part("RimBottom", Shape::Rectangle, {0, -h.y + kRim / 2}, {kBlockSize.x, kRim});
  part("RimLeft", Shape::Rectangle, {-h.x + kRim / 2, 0}, {kRim, kBlockSize.y});
  part("RimRight", Shape::Rectangle, {h.x - kRim / 2, 0}, {kRim, kBlockSize.y});
  // Leaves 0.6 of a rivet's radius free between rivet and rim: 0.42 - 0.06 - 0.088 = 0.272, so the
  // rivet ends at 0.327 and the rim begins at 0.36.
  const float inset = h.x - kRim - 1.6f * kRivet;
  part("RivetLeft", Shape::Circle, {-inset, 0}, glm::vec2(2 * kRivet));
  part("RivetRight", Shape::Circle, {inset, 0}, glm::vec2(2 * kRivet));
}

}  // namespace

namespace {

// Over every ball and under the bonus ball (30); a ring's hole over its ring.
constexpr int kMarkOrder = 20;
// Over the blocks (5) and their plates (6) but under the balls' discs, which start at 11 for tier
// 1, so a halo or trail does not cover a ball.
constexpr int kTrailOrder = 10;

// The mark is a child of the ball and so moves with it. Its position is left unset; the returned
// sprite lets a caller add polygon points or keep a pointer to it.
SpriteRenderer& MarkSprite(GameObject& ball, const char* name, SpriteRenderer::Shape shape,
                           glm::vec2 size, Color color, int order) {
  GameObject& o = ball.scene().CreateObject(name, &ball.transform());
  auto& sprite = o.AddComponent<SpriteRenderer>();
  sprite.shape = shape;
  sprite.size = size;
  sprite.color = color;
  sprite.sortingOrder = order;
  return sprite;
}

SpriteRenderer& Diamond(GameObject& ball, const char* name, float half, Color color) {
  SpriteRenderer& d = MarkSprite(ball, name, SpriteRenderer::Shape::Polygon, glm::vec2(2 * half),
                                 color, kMarkOrder);
  // The corners lie `half` away from the centre on each axis, which fills the sprite's box of 2 *
  // half exactly.
  d.points = {{0, -half}, {half, 0}, {0, half}, {-half, 0}};
  return d;
}

// What sets a tier's ball apart besides its colour and size, in a radius `r` of its drawn
// disc: a dot, a ring, a bar, a cross, a diamond, then a halo, the last with a gold one.
void AddTierMark(GameObject& ball, int tier, float r, Color color) {
  using Shape = SpriteRenderer::Shape;
  // The field's own colour, so a dark mark looks like a hole cut through the disc.
  const Color dark = kFieldColor;
  const Color halo{color.r, color.g, color.b, 0.35f};
  switch (tier) {
    case 1:
      break;
    case 2:
      MarkSprite(ball, "TierMarkDot", Shape::Circle, glm::vec2(0.8f * r), dark, kMarkOrder);
      break;
    case 3:
      MarkSprite(ball, "TierMarkRing", Shape::Circle, glm::vec2(1.3f * r), dark, kMarkOrder);
      // Painted in the ball's colour one order above the dark disc, which leaves a ring (1.3 -
      // 0.7) / 2 = 0.3 r wide. With equal orders the hole could end up under the ring.
      MarkSprite(ball, "TierMarkHole", Shape::Circle, glm::vec2(0.7f * r), color, kMarkOrder + 1);
      break;
    case 4:
      MarkSprite(ball, "TierMarkBar", Shape::Rectangle, {1.4f * r, 0.45f * r}, dark, kMarkOrder);
      break;
    case 5:
      MarkSprite(ball, "TierMarkBarH", Shape::Rectangle, {1.4f * r, 0.4f * r}, dark, kMarkOrder);
      MarkSprite(ball, "TierMarkBarV", Shape::Rectangle, {0.4f * r, 1.4f * r}, dark, kMarkOrder);
      break;
    case 6:
      Diamond(ball, "TierMarkDiamond", 0.6f * r, dark);
      break;
    case 7:
      // Drawn under the ball's disc, so only the part outside it shows, a band 0.45 r wide.
      MarkSprite(ball, "TierMarkHalo", Shape::Circle, glm::vec2(2 * 1.45f * r), halo, kTrailOrder);
      Diamond(ball, "TierMarkDiamond", 0.6f * r, Color::white);
      break;
    // Takes tier 8 and everything above it, so tiers added later still get a mark but differ only
    // in colour, size and trail length.
    default:
      MarkSprite(ball, "TierMarkHalo", Shape::Circle, glm::vec2(2 * 1.5f * r),
                 Color{1.0f, 0.84f, 0.35f, 0.45f}, kTrailOrder);
      Diamond(ball, "TierMarkDiamond", 0.62f * r, Color::white);
      MarkSprite(ball, "TierMarkDot", Shape::Circle, glm::vec2(0.5f * r), dark, kMarkOrder + 1);
      break;
  }
}

// From tier 5 up, a trail as long as the tier is high.
void AddTrail(GameObject& ball, int tier, float r, Color color, const IdleAssets& assets) {
  // Tier 5 gives 2 dots and tier 8 gives 5. Tier 4 would give a single dot and is left without a
  // trail, like all tiers below it.
  const int dots = tier - 3;
  if (dots <= 1) return;
  auto& trail = ball.AddComponent<BallTrail>();
  trail._reduceEffects = assets.reduceEffects;
  for (int i = 0; i < dots; ++i) {
    // Dividing by dots + 1 keeps the last dot visible. With 2 dots the fades are 0.67 and 0.33, so
    // the opacities are 0.33 and 0.17 and the widths 0.8 and 0.65 of the ball's.
    const float fade = 1.0f - static_cast<float>(i + 1) / static_cast<float>(dots + 1);
    const Color c{color.r, color.g, color.b, 0.5f * fade};
    trail._dots.push_back(&MarkSprite(ball, "TierTrail", SpriteRenderer::Shape::Circle,
                                      glm::vec2(2 * r * (0.5f + 0.45f * fade)), c, kTrailOrder));
  }
}

}  // namespace

Prefab BallTemplate(const Balance& balance, const IdleAssets& assets, int tier, bool drawn) {
  // The collider grows a little with the tier; the drawing more, so a glance tells tiers
  // apart. Only the collider counts in play.
  const float radius = balance.balls.radius * (1.0f + 0.04f * static_cast<float>(tier - 1));
  // With a base radius of 0.15, tier 5 collides at 0.15 * 1.16 = 0.174 and is drawn at 0.15 * 1.32
  // = 0.198.
  const float drawnRadius = balance.balls.radius * (1.0f + 0.08f * static_cast<float>(tier - 1));
  BallLook look{"Ball" + std::to_string(tier), balance.balls.speed, radius, TierColor(tier),
                10 + tier};
  return [&balance, &assets, look, tier, drawnRadius, drawn](Scene& scene) -> GameObject& {
    GameObject& o = MakeBall(scene, balance, assets, look);
    // Without drawing, the ball keeps the plain disc of its collider's size; what follows changes
    // only looks, so play is the same either way.
    if (!drawn) return o;
    o.GetComponent<SpriteRenderer>()->size = glm::vec2(2 * drawnRadius);
    AddTierMark(o, tier, drawnRadius, look.color);
    AddTrail(o, tier, drawnRadius, look.color, assets);
    return o;
  };
}

Prefab BonusBallTemplate(const Balance& balance, const IdleAssets& assets) {
  BallLook look{"BonusBall", balance.balls.bonusBallSpeed, balance.balls.bonusBallRadius,
                Color::FromBytes(255, 234, 167), 30};
  return [&balance, &assets, look](Scene& scene) -> GameObject& {
    GameObject& o = MakeBall(scene, balance, assets, look);
    // Replaces the "Ball" tag that MakeBall has set, so a search for that tag does not find bonus
    // balls.
    o.SetTag("BonusBall");
    return o;
  };
}

GameObject& MakeBlock(Scene& scene, const Balance& balance, const IdleAssets& assets,
                      Transform& parent, glm::vec2 local, const std::string& name, float armour) {
  GameObject& o = scene.CreateObject(name, &parent);
  o.SetTag("Block");
  o.SetLayer(kBlockLayer);
  o.transform().SetLocalPosition(glm::vec3(local, 0.0f));
  const glm::vec2 h = kBlockSize * 0.5f;
  o.AddComponent<PolygonCollider2D>(
      std::vector<glm::vec2>{{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}});
  auto& health = o.AddComponent<Health>();
  // Plating can raise the general armour but not lower it: with a general value of 2, a plate of 5
  // gives 5 and a plate of 1 still gives 2.
  health._armor = std::max(balance.health.blockArmor, armour);
  // Active from the start: the set gives it its maximum, which fills an active health only.
  health._active = true;
  o.AddComponent<DefaultEntity>()._entityType = assets.blockKind;
  auto& sprite = o.AddComponent<SpriteRenderer>();
  sprite.shape = SpriteRenderer::Shape::Rectangle;
  sprite.size = kBlockSize;
  sprite.color = Color::FromBytes(200, 214, 229);
  sprite.sortingOrder = 5;
  o.AddComponent<Transparent>()._minAlpha = balance.health.blockMinAlpha;
  // Tests the plate's own value, not the health's armour, so general armour from the balance adds
  // no rim.
  if (armour > 0) AddArmourPlate(scene, o, health);
  o.AddComponent<Area>().Link();
  return o;
}

Prefab SetTemplate(const Balance& balance, const IdleAssets& assets, const NamedLayout& layout,
                   SetType* type) {
  // The layout's family, armour and grid are read when the prefab runs, not when it is made. The
  // NamedLayout must therefore stay at its address: a vector that holds it must not grow
  // afterwards.
  return [&balance, &assets, &layout, type](Scene& scene) -> GameObject& {
    GameObject& root = scene.CreateObject("Set_" + layout.name);
    auto& set = root.AddComponent<Set>();
    set._setType = type;
    set._family = layout.family;
    set._stagePercent = assets.stagePercent;
    const Layout& grid = layout.layout;
    for (const LayoutCell& cell : grid.blocks) {
      // Cells are spaced by kCellSize while blocks are kBlockSize, which leaves gaps of 0.06
      // across and 0.08 down between neighbours.
      GameObject& block =
          MakeBlock(scene, balance, assets, root.transform(), CellCenter(grid, cell, kCellSize),
                    "Block_" + std::to_string(cell.row) + "_" + std::to_string(cell.column),
                    cell.armoured ? layout.armour : 0.0f);
      set._areas.emplace_back(block.GetComponent<Area>());
    }
    // Start points are bare child objects that only mark a place. The set keeps pointers to their
    // transforms, which stay valid only while these children exist.
    for (const LayoutCell& cell : grid.startPoints) {
      GameObject& point = scene.CreateObject(
          "Start_" + std::to_string(cell.row) + "_" + std::to_string(cell.column),
          &root.transform());
      point.transform().SetLocalPosition(glm::vec3(CellCenter(grid, cell, kCellSize), 0.0f));
      set._startPoints.push_back(&point.transform());
    }
    return root;
  };
}

}  // namespace brickfield
