/*
 * Builds one frame's draw list: bars around the screen, then the world seen by the main camera,
 * then the interface on top. Build sets the viewport and screen rectangle that the later steps
 * read. World items are sorted and drawn back to front, interface graphics in the order the
 * canvases give them, and both go through one ShapeBatch. Gathered triangles take the clip in
 * force when they are flushed, so the batch must be flushed before a clip changes. The polygon
 * vectors are shared members: each shape overwrites the one before, so a shape must be finished
 * before the next begins.
 */
#include "platform/draw_pass.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "platform/icons.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace brickfield {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

enum class ImageShape { Box, Circle, Rounded };

// Matches without regard to case; a name it does not know becomes a box.
ImageShape ShapeOf(std::string_view sprite) {
  std::string s(sprite);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  if (s == "circle" || s == "ellipse" || s == "knob") return ImageShape::Circle;
  if (s == "rounded" || s == "roundedrect" || s == "rounded_rect") return ImageShape::Rounded;
  return ImageShape::Box;
}

/// Column (0 left, 1 centre, 2 right) and row (0 upper, 1 middle, 2 lower) of an anchor.
std::pair<int, int> Placement(TextAnchor a) {
  // Relies on the anchors being numbered row by row: 5 gives column 2 and row 1, the right of the
  // middle row.
  const int i = static_cast<int>(a);
  return {i % 3, i / 3};
}

// Rounds the two corners and takes the difference, so rectangles sharing an edge still share it.
// From 10.4 to 20.6 becomes 10 to 21, a width of 11, where rounding the size alone would give 10.
PixelRect RoundedRect(glm::vec2 lo, glm::vec2 hi) {
  const int x0 = static_cast<int>(std::lround(lo.x)), y0 = static_cast<int>(std::lround(lo.y));
  return {x0, y0, static_cast<int>(std::lround(hi.x)) - x0,
          static_cast<int>(std::lround(hi.y)) - y0};
}

// An icon's parts, fitted into the largest square centred in the rectangle.
void FanIcon(ShapeBatch& batch, std::vector<glm::vec2>& poly, const Icon& icon, glm::vec2 tl,
             glm::vec2 br, Rgba8 c) {
  // In a 100x60 rectangle the square is 60 wide and starts 20 from the left; part coordinates of
  // 0..1 span it.
  const float side = std::min(br.x - tl.x, br.y - tl.y);
  const glm::vec2 origin = (tl + br) * 0.5f - glm::vec2(side * 0.5f);
  for (const std::vector<glm::vec2>& part : icon.parts) {
    poly.clear();
    for (const glm::vec2& p : part) poly.push_back(origin + p * side);
    batch.Fan(poly, c);
  }
}

}  // namespace

/// How world points reach the output, and what of the output the world may cover.
struct DrawPass::WorldView {
  // Borrowed pointers: a view is made for one DrawWorld call and must not outlive it.
  const Camera* cam;
  const Viewport* vp;
  bool ortho;
  // An orthographic view is affine: three points give the whole map.
  glm::vec2 o, ax, ay;
  PixelRect clip;

  glm::vec2 ToOutput(glm::vec3 w) const {
    // `ax` and `ay` are the output steps for one world unit. With o = (100, 200), ax = (10, 0) and
    // ay = (0, -10), the point (2, 3) lands at (120, 170).
    if (ortho) return o + ax * w.x + ay * w.y;
    return vp->ToOutput(glm::vec2(cam->WorldToScreenPoint(w)));
  }
  bool Visible(const std::vector<glm::vec2>& pts) const {
    // Compares bounding boxes, starting from an inverted one that the first point replaces. A
    // slanted shape may pass although only its box touches the clip; that costs a little drawing
    // but loses nothing.
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (const glm::vec2& p : pts) {
      // A broken transform must not reach the rasteriser.
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    return hi.x >= static_cast<float>(clip.x) && hi.y >= static_cast<float>(clip.y) &&
           lo.x <= static_cast<float>(clip.x + clip.w) &&
           lo.y <= static_cast<float>(clip.y + clip.h);
  }
};

void DrawPass::OpaqueFill(const PixelRect& rect, Color c) {
  // Opaque fills need no blending, and a software renderer is far faster without it.
  Rgba8 color = Rgba8::From(c);
  // A colour with transparency is stored solid here, since the fill replaces what lies under it.
  color.a = 255;
  list_.Fill({static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.w),
              static_cast<float>(rect.h)},
             color, false);
}

// The returned list belongs to the pass and is overwritten by the next Build, so submit it before
// then.
const DrawList& DrawPass::Build(Scene& scene, int width, int height, Color letterbox) {
  list_.Clear();
  stats_ = {};
  // Labels not drawn for a while are forgotten: their objects may be gone.
  if (++frame_ % 64 == 0)
    std::erase_if(texts_, [&](const auto& kv) { return kv.second.frame + 64 < frame_; });
  const glm::vec2 screen = scene.input().screen().size();
  viewport_ = Viewport::Fit(screen, width, height);
  const Viewport& vp = viewport_;
  // Screen y runs up, so the screen's top left is at y = screen.y.
  const glm::vec2 topLeft = vp.ToOutput({0.0f, screen.y});
  screenRect_ = {static_cast<int>(std::lround(topLeft.x)), static_cast<int>(std::lround(topLeft.y)),
                 static_cast<int>(std::lround(screen.x * vp.scale)),
                 static_cast<int>(std::lround(screen.y * vp.scale))};
  // Each full-output fill costs as much as the whole field: fill only what stays visible.
  if (screenRect_.x > 0 || screenRect_.y > 0 || screenRect_.x + screenRect_.w < width ||
      screenRect_.y + screenRect_.h < height)
    OpaqueFill({0, 0, width, height}, letterbox);
  // Set after the bars are filled, as they lie outside this clip.
  list_.SetClip(screenRect_);
  if (Camera* cam = Camera::main(scene))
    DrawWorld(scene, *cam);
  else
    OpaqueFill(screenRect_, Color::black);
  DrawInterface(scene);
  // Triangles still gathered would otherwise be missing from this frame and turn up in the next.
  batch_.Flush();
  return list_;
}

void DrawPass::DrawWorld(Scene& scene, Camera& cam) {
  const Viewport& vp = viewport_;
  const glm::vec2 screen = vp.screen;
  const Rect cr = cam.rect;
  // The camera rectangle is in fractions of the screen, so x = 0.5 on a 720-wide screen starts at
  // 360. Its upper edge becomes the smaller output y.
  const glm::vec2 c0 = vp.ToOutput({cr.x * screen.x, cr.yMax() * screen.y});
  const glm::vec2 c1 = vp.ToOutput({cr.xMax() * screen.x, cr.y * screen.y});
  const PixelRect camRect{static_cast<int>(std::lround(c0.x)), static_cast<int>(std::lround(c0.y)),
                          static_cast<int>(std::lround(c1.x - c0.x)),
                          static_cast<int>(std::lround(c1.y - c0.y))};
  WorldView view{&cam, &vp, cam.orthographic, {}, {}, {}, {}};
  // A camera rectangle off the screen sees nothing (and an empty clip would clip nothing).
  const bool seen = PixelRect::Intersect(camRect, screenRect_, view.clip);
  // Blackens the screen first when the camera leaves part of it uncovered.
  if (!seen || view.clip != screenRect_) OpaqueFill(screenRect_, Color::black);
  if (!seen) return;
  list_.SetClip(view.clip);
  OpaqueFill(view.clip, cam.backgroundColor);

  // Subtracting the mapped origin leaves pure directions, which ToOutput scales by the world
  // coordinates.
  view.o = vp.ToOutput(glm::vec2(cam.WorldToScreenPoint({0, 0, 0})));
  view.ax = vp.ToOutput(glm::vec2(cam.WorldToScreenPoint({1, 0, 0}))) - view.o;
  view.ay = vp.ToOutput(glm::vec2(cam.WorldToScreenPoint({0, 1, 0}))) - view.o;

  items_.clear();
  for (SpriteRenderer* s : scene.FindObjectsOfType<SpriteRenderer>())
    if (s->isActiveAndEnabled())
      items_.push_back({s->sortingLayer, s->sortingOrder, s->transform().position().z, s, nullptr});
  for (ParticleSystem* p : scene.FindObjectsOfType<ParticleSystem>())
    if (p->isActiveAndEnabled() && p->particleCount() > 0)
      items_.push_back({p->sortingLayer, p->sortingOrder, p->transform().position().z, nullptr, p});
  // Lower layers come first, then lower orders, then larger z, so smaller z is painted on top.
  // Full ties keep the order of insertion, sprites before particles, rather than swapping between
  // frames.
  std::stable_sort(items_.begin(), items_.end(), [](const WorldItem& a, const WorldItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.z > b.z;
  });
  for (const WorldItem& item : items_) {
    if (item.particles)
      DrawParticles(*item.particles, view);
    else
      DrawSprite(*item.sprite, view);
  }
  // Must happen while the camera's clip is still set; DrawInterface replaces it next.
  batch_.Flush();
}

void DrawPass::DrawParticles(const ParticleSystem& particles, const WorldView& view) {
  for (const Particle& p : particles.particles()) {
    Color c = p.color;
    // Fades with age: a quarter of the lifetime left gives a quarter of the alpha. A particle
    // without a lifetime keeps its colour and avoids a division by zero.
    if (p.startLifetime > 0.0f)
      c.a *= std::clamp(p.remainingLifetime / p.startLifetime, 0.0f, 1.0f);
    const glm::vec2 center = view.ToOutput(p.position);
    // The radius is measured by mapping a point half a size to the right. It is at least one
    // pixel, so distant particles do not vanish.
    const glm::vec2 edge = view.ToOutput(p.position + glm::vec3(p.size * 0.5f, 0.0f, 0.0f));
    const float radius = std::max(1.0f, glm::length(edge - center));
    // Two opposite corners are all the bounds test needs.
    poly_ = {center - glm::vec2(radius), center + glm::vec2(radius)};
    if (!view.Visible(poly_)) continue;
    ++stats_.particles;
    // Passed as fading because the alpha changes with age; a disc image for each alpha would be
    // costly. Only discs too large for an image go on to the fan.
    if (batch_.Disc(center, glm::vec2(radius), Rgba8::From(c), true)) continue;
    Ellipse(poly_, center, glm::vec2(radius), 6.0f);
    batch_.Fan(poly_, Rgba8::From(c));
  }
}

void DrawPass::DrawSprite(const SpriteRenderer& s, const WorldView& view) {
  // Tested after conversion to bytes, so an alpha too small to show, such as 0.001, is skipped as
  // well.
  if (Rgba8::From(s.color).a == 0) return;
  const glm::mat4 world = s.transform().localToWorldMatrix();
  const bool polygon = s.shape == SpriteRenderer::Shape::Polygon;
  const glm::vec2 tile = s.tileSize;
  // Positive sizes are required, as a zero tile would divide by zero below and keep the loops from
  // advancing.
  const bool tiled = s.drawMode == SpriteRenderer::DrawMode::Tiled && !polygon && tile.x > 0.0f &&
                     tile.y > 0.0f && s.size.x > 0.0f && s.size.y > 0.0f;
  // A 10x4 area with 3x2 tiles counts 4 * 2 = 8. Above 4096 the sprite is drawn as one plain
  // shape, which bounds the work; a double keeps huge counts from overflowing an integer.
  const double tiles = tiled ? std::ceil(s.size.x / tile.x) * std::ceil(s.size.y / tile.y) : 0;
  if (!tiled || tiles > 4096.0) {
    DrawShape(s, view, world, glm::vec2(0.0f), s.size, nullptr, nullptr);
    return;
  }
  // Tiles repeat from the lower left corner; the last row and column are cut to the area.
  // Rectangles keep a thin gap so that the tiling shows.
  const glm::vec2 lo = -s.size * 0.5f, hi = s.size * 0.5f;
  // Taken off each side of a tile, so neighbours are twice this apart: a 1x2 tile has a gap of
  // 0.04 and stands 0.08 from the next.
  const float gap =
      s.shape == SpriteRenderer::Shape::Rectangle ? 0.04f * std::min(tile.x, tile.y) : 0.0f;
  // The small margin keeps rounding in the repeated additions from starting an extra sliver of a
  // tile at the far edge.
  for (float y = lo.y; y < hi.y - 1e-6f; y += tile.y)
    for (float x = lo.x; x < hi.x - 1e-6f; x += tile.x)
      DrawShape(s, view, world, glm::vec2(x, y) + tile * 0.5f, tile - glm::vec2(2.0f * gap), &lo,
                &hi);
}

// One shape, in local units, centred on `center` with size `size`, cut to the box.
void DrawPass::DrawShape(const SpriteRenderer& s, const WorldView& view, const glm::mat4& world,
                         glm::vec2 center, glm::vec2 size, const glm::vec2* boxLo,
                         const glm::vec2* boxHi) {
  const Rgba8 color = Rgba8::From(s.color);
  // Flipping happens while mapping, after any cut to the box, so the cut works on unflipped local
  // coordinates.
  const glm::vec2 flip(s.flipX ? -1.0f : 1.0f, s.flipY ? -1.0f : 1.0f);
  auto map = [&](glm::vec2 local) {
    return view.ToOutput(glm::vec3(world * glm::vec4(local * flip, 0.0f, 1.0f)));
  };
  std::vector<glm::vec2>& poly = poly_;
  poly.clear();
  switch (s.shape) {
    case SpriteRenderer::Shape::Rectangle: {
      const glm::vec2 h = size * 0.5f;
      poly = {center - h, center + glm::vec2(h.x, -h.y), center + h, center + glm::vec2(-h.x, h.y)};
      break;
    }
    case SpriteRenderer::Shape::Circle: {
      // A tile's circle may have to be cut to the area, which a disc copy cannot do, so tiles take
      // the polygon path.
      if (!boxLo) {
        // Unrotated and unsheared, it is an axis-aligned ellipse: a disc copy.
        const glm::vec2 c0 = map(center);
        const glm::vec2 ex = map(center + glm::vec2(size.x * 0.5f, 0.0f)) - c0;
        const glm::vec2 ey = map(center + glm::vec2(0.0f, size.y * 0.5f)) - c0;
        if (std::abs(ex.y) < 1e-3f && std::abs(ey.x) < 1e-3f) {
          const glm::vec2 rad(std::abs(ex.x), std::abs(ey.y));
          poly = {c0 - rad, c0 + rad};
          if (!view.Visible(poly)) return;
          // Half a pixel is the least radius, so a tiny circle still covers about one pixel. A
          // refusal means it is too large for a disc image.
          if (batch_.Disc(c0, glm::max(rad, glm::vec2(0.5f)), color)) {
            ++stats_.shapes;
            return;
          }
          // Removes the two bounds corners, which would otherwise become part of the outline.
          poly.clear();
        }
      }
      // The sum of both mapped half axes, so half of it is the mean radius in output pixels. A
      // radius of 20 gives 32 points.
      const float px = glm::length(map(center + glm::vec2(size.x * 0.5f, 0.0f)) - map(center)) +
                       glm::length(map(center + glm::vec2(0.0f, size.y * 0.5f)) - map(center));
      const float r = std::max(0.5f, px * 0.5f);
      const int n = std::clamp(static_cast<int>(std::ceil(2.0f * kPi * r / 4.0f)), 12, 128);
      for (int i = 0; i < n; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        poly.push_back(center + glm::vec2(std::cos(a), std::sin(a)) * size * 0.5f);
      }
      break;
    }
    case SpriteRenderer::Shape::Polygon:
      if (s.points.size() < 3) return;
      for (const glm::vec2& p : s.points) poly.push_back(center + p);
      break;
  }
  // Cut before mapping, while the box is still axis-aligned; a rotated sprite's box would not be
  // afterwards.
  if (boxLo) ClipToBox(poly, *boxLo, *boxHi, scratch_);
  // Also catches a tile that the cut left with no area.
  if (poly.size() < 3) return;
  for (glm::vec2& p : poly) p = map(p);
  if (!view.Visible(poly)) return;
  batch_.Fan(poly, color);
  ++stats_.shapes;
}

void DrawPass::DrawInterface(Scene& scene) {
  // The world may have left a narrower camera clip in force.
  list_.SetClip(screenRect_);
  Canvas::DrawList(scene, graphics_);
  const Viewport& vp = viewport_;
  for (const Canvas::DrawnGraphic& dg : graphics_) {
    const float sf = dg.canvas->effectiveScaleFactor();
    // Output pixels per canvas unit: a canvas factor of 1.5 in a viewport scaled by 0.5 gives
    // 0.75.
    const float k = sf * vp.scale;
    const glm::vec2 tl = vp.ToOutput(glm::vec2(dg.rect.x, dg.rect.yMax()) * sf);
    const glm::vec2 br = tl + glm::vec2(dg.rect.width, dg.rect.height) * k;
    // Written so that a rectangle with NaN in it is skipped too.
    if (!(br.x >= 0 && br.y >= 0 && tl.x <= static_cast<float>(screenRect_.x + screenRect_.w) &&
          tl.y <= static_cast<float>(screenRect_.y + screenRect_.h)))
      continue;
    switch (dg.graphic->graphicType()) {
      case GraphicType::Image:
        DrawImage(dg, tl, br, k);
        break;
      case GraphicType::Text:
        DrawText(dg, tl, br, k);
        break;
      case GraphicType::Other:
        break;
    }
  }
}

void DrawPass::DrawImage(const Canvas::DrawnGraphic& dg, glm::vec2 tl, glm::vec2 br, float k) {
  const auto& image = static_cast<const Image&>(*dg.graphic);
  const Rgba8 c = Rgba8::From(dg.DrawColor());
  if (c.a == 0) return;
  ++stats_.graphics;
  std::vector<glm::vec2>& poly = poly_;
  // Icons are looked up before shape names and are drawn whole, whatever the image's fill
  // settings.
  if (const Icon* icon = FindIcon(image.sprite)) {
    FanIcon(batch_, poly, *icon, tl, br, c);
    return;
  }
  const ImageShape shape = ShapeOf(image.sprite);
  const bool filled = image.type == Image::Type::Filled;
  const glm::vec2 size = br - tl;
  // 22 percent of the shorter side, at most 18 canvas units. With k = 1, 200x50 gets a radius of
  // 11, and 200x100 gets 18 instead of 22.
  const float radius = std::min(0.22f * std::min(size.x, size.y), 18.0f * k);
  switch (shape) {
    case ImageShape::Box:
      poly = {tl, {br.x, tl.y}, br, {tl.x, br.y}};
      break;
    case ImageShape::Circle:
      // A partly filled circle needs its outline for cutting, so it skips the disc copy.
      if (!filled && batch_.Disc((tl + br) * 0.5f, size * 0.5f, c)) return;
      Ellipse(poly, (tl + br) * 0.5f, size * 0.5f);
      break;
    case ImageShape::Rounded:
      if (!filled) {
        // `poly` only lends its storage here, for corners too large for disc images.
        RoundedBoxInParts(batch_, tl, br, radius, c, poly);
        return;
      }
      RoundedBox(poly, tl, br, radius);
      break;
  }
  if (!filled) {
    batch_.Fan(poly, c);
    return;
  }
  if (image.fillAmount() <= 0.0f) return;
  FillImage(image, shape == ImageShape::Rounded, tl, br, radius, c);
}

// A filled image's shape is in poly_.
void DrawPass::FillImage(const Image& image, bool rounded, glm::vec2 tl, glm::vec2 br, float radius,
                         Rgba8 c) {
  const float f = image.fillAmount();
  const glm::vec2 size = br - tl;
  switch (image.fillMethod) {
    case Image::FillMethod::Horizontal: {
      // Origin 1 fills from the right, other values from the left. Between 100 and 300, a fill of
      // 0.25 covers 250..300 or 100..150.
      const float w = size.x * f;
      const glm::vec2 lo = image.fillOrigin == 1 ? glm::vec2(br.x - w, tl.y) : tl;
      const glm::vec2 hi = image.fillOrigin == 1 ? br : glm::vec2(tl.x + w, br.y);
      if (rounded) return FillRounded(tl, br, radius, c, lo, hi);
      ClipToBox(poly_, lo, hi, scratch_);
      batch_.Fan(poly_, c);
      break;
    }
    case Image::FillMethod::Vertical: {
      const float h = size.y * f;  // output y runs down: the bottom is br.y
      // Origin 1 fills down from the top, other values up from the bottom.
      const glm::vec2 lo = image.fillOrigin == 1 ? tl : glm::vec2(tl.x, br.y - h);
      const glm::vec2 hi = image.fillOrigin == 1 ? glm::vec2(br.x, tl.y + h) : br;
      if (rounded) return FillRounded(tl, br, radius, c, lo, hi);
      ClipToBox(poly_, lo, hi, scratch_);
      batch_.Fan(poly_, c);
      break;
    }
    case Image::FillMethod::Radial: {
      // Slices of at most 10 degrees, each a convex wedge cut by the shape.
      clip_ = poly_;
      const glm::vec2 center = (tl + br) * 0.5f;
      // The full diagonal is twice the distance to a corner, so the straight outer edge of a
      // narrow wedge stays outside the shape and does not trim it.
      const float reach = glm::length(size);
      // Origins 0..3: top, right, bottom, left. Screen angles: y runs down.
      const float start = -kPi * 0.5f + static_cast<float>(image.fillOrigin % 4) * kPi * 0.5f;
      // With y running down, growing angles turn clockwise on the screen.
      const float dir = image.fillClockwise ? 1.0f : -1.0f;
      const float sweep = 2.0f * kPi * f;
      // A fill of 0.3 sweeps 108 degrees, which makes 11 slices of just under 10 degrees.
      const int slices = std::max(1, static_cast<int>(std::ceil(sweep / (kPi / 18.0f))));
      for (int i = 0; i < slices; ++i) {
        // Computed from the index rather than summed up, so one slice ends at exactly the angle
        // where the next begins.
        const float a0 = start + dir * sweep * static_cast<float>(i) / slices;
        const float a1 = start + dir * sweep * static_cast<float>(i + 1) / slices;
        // Overwrites the outline in `poly_`, which is why the slices are cut against the copy in
        // `clip_`.
        poly_ = {center, center + glm::vec2(std::cos(a0), std::sin(a0)) * reach,
                 center + glm::vec2(std::cos(a1), std::sin(a1)) * reach};
        ClipToConvex(poly_, clip_, scratch_);
        batch_.Fan(poly_, c);
      }
      break;
    }
  }
}

// A rounded box filled along an axis: its parts under a clip to the filled part, as boxes
// and quarter discs are far cheaper than a fan on a software renderer.
void DrawPass::FillRounded(glm::vec2 tl, glm::vec2 br, float radius, Rgba8 c, glm::vec2 lo,
                           glm::vec2 hi) {
  PixelRect cut;
  // With no overlap there is nothing to draw, and an empty clip must not reach the list.
  if (!PixelRect::Intersect(RoundedRect(lo, hi), screenRect_, cut)) return;
  // Earlier shapes must go out under the old clip, or this one would cut them.
  batch_.Flush();
  list_.SetClip(cut);
  RoundedBoxInParts(batch_, tl, br, radius, c, scratch_);
  // Corners drawn as fans are still in the batch; they must be handed over before the full clip
  // returns.
  batch_.Flush();
  list_.SetClip(screenRect_);
}

// Covers the inputs of the line layout. Colour and alignment are left out because DrawText applies
// them afterwards, so changing them needs no new layout.
bool DrawPass::TextMemo::Same(const Text& t, glm::vec2 box, float k) const {
  return text == t.text && fontSize == t.fontSize && minSize == t.resizeTextMinSize &&
         maxSize == t.resizeTextMaxSize && bestFit == t.resizeTextForBestFit &&
         style == t.fontStyle && horizontal == t.horizontalOverflow &&
         vertical == t.verticalOverflow && lineSpacing == t.lineSpacing && this->box == box &&
         this->k == k;
}

const DrawPass::TextMemo& DrawPass::TextLinesOf(const Text& text, glm::vec2 box, float k) {
  // Keyed by the label's address. A new label at an old address is compared by its contents, so it
  // does not inherit the earlier lines unless they match.
  TextMemo& m = texts_[&text];
  m.frame = frame_;
  if (m.valid && m.Same(text, box, k)) return m;
  // Set before the layout is attempted, so a result without lines is remembered too and not tried
  // again until an input changes.
  m.valid = true;
  m.text = text.text;
  m.fontSize = text.fontSize;
  m.minSize = text.resizeTextMinSize;
  m.maxSize = text.resizeTextMaxSize;
  m.bestFit = text.resizeTextForBestFit;
  m.style = text.fontStyle;
  m.horizontal = text.horizontalOverflow;
  m.vertical = text.verticalOverflow;
  m.lineSpacing = text.lineSpacing;
  m.box = box;
  m.k = k;
  const TextLayout& layout = text_.LayOut(text, box, k);
  FontMetrics& metrics = text_.metrics();
  FontMetrics::Face face;
  // Emptied before the early return, so a failed layout shows no lines rather than the previous
  // ones.
  m.lines.clear();
  m.sizes.clear();
  if (layout.lines.empty() || !metrics.FaceAt(layout.pixelSize, text.fontStyle, face)) return m;
  m.pixelSize = layout.pixelSize;
  m.lineHeight = layout.lineHeight;
  m.faceHeight = face.height;
  m.lines = layout.lines;
  // Keeps one size for each line, zero for blank ones, so that both vectors share an index.
  for (const std::string& line : m.lines)
    m.sizes.push_back(line.empty() ? glm::ivec2(0)
                                   : metrics.LineSize(line, layout.pixelSize, text.fontStyle));
  return m;
}

void DrawPass::DrawText(const Canvas::DrawnGraphic& dg, glm::vec2 tl, glm::vec2 br, float k) {
  const auto& text = static_cast<const Text&>(*dg.graphic);
  if (text.text.empty()) return;
  const Rgba8 c = Rgba8::From(dg.DrawColor());
  if (c.a == 0) return;
  ++stats_.graphics;
  const TextMemo& layout = TextLinesOf(text, br - tl, k);
  if (layout.lines.empty()) return;
  const auto [column, row] = Placement(dg.TextAlignment());
  // The last line counts with the face's height, not the line step. Three lines with a step of 20
  // and a face of 24 take 64 pixels.
  const float blockHeight = static_cast<float>(
      layout.lineHeight * (static_cast<int>(layout.lines.size()) - 1) + layout.faceHeight);
  // A block taller than its box overflows by the anchor: upper runs out below, lower above, and
  // middle equally at both ends.
  const float top = row == 0   ? tl.y
                    : row == 1 ? tl.y + (br.y - tl.y - blockHeight) * 0.5f
                               : br.y - blockHeight;
  // Lines are drawn in order with the shapes, so shapes gathered so far go first.
  batch_.Flush();
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const std::string& line = layout.lines[i];
    // Skipped without closing the gap, because the position below comes from the index.
    if (line.empty()) continue;
    const glm::ivec2 lineSize = layout.sizes[i];
    if (lineSize.x <= 0 || lineSize.y <= 0) continue;
    const float w = static_cast<float>(lineSize.x);
    // Each line is aligned by its own width, so centred lines of different lengths share a centre.
    const float left = column == 0   ? tl.x
                       : column == 1 ? tl.x + (br.x - tl.x - w) * 0.5f
                                     : br.x - w;
    // The top is rounded once and whole line steps are added, which keeps the spacing even;
    // rounding each line separately could vary it by a pixel.
    const FloatRect dst{
        static_cast<float>(std::lround(left)),
        static_cast<float>(std::lround(top) + layout.lineHeight * static_cast<int>(i)),
        static_cast<float>(lineSize.x), static_cast<float>(lineSize.y)};
    list_.CopyText(line, layout.pixelSize, static_cast<int>(text.fontStyle), dst, c);
    ++stats_.textLines;
  }
}

}  // namespace brickfield
