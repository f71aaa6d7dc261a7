/*
 * Turns boxes, discs and polygons into recorded drawing commands in output pixels. ShapeBatch
 * gathers polygons as triangles and hands them to the DrawList before it appends a fill or disc
 * copy, so the order of the list is the order of painting. Whoever writes to the list directly or
 * ends a frame must therefore flush the batch first. Commands carry offsets into the list's shared
 * vertex, index and text storage. The geometry functions work in vectors owned by the caller, so
 * their memory can be reused.
 */
#include "platform/draw_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brickfield {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Rgba8 kWhite{255, 255, 255, 255};

// Clamping before scaling keeps the result within a byte: 0.5 gives 127.5, which rounds to 128,
// and 1.2 gives 255.
std::uint8_t Channel(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Needs four points. The edges must alternate between level and upright, starting with either
// kind, to within a thousandth of a pixel.
bool IsBox(const std::vector<glm::vec2>& p) {
  auto same = [](float a, float b) { return std::abs(a - b) < 1e-3f; };
  return (same(p[0].y, p[1].y) && same(p[1].x, p[2].x) && same(p[2].y, p[3].y) &&
          same(p[3].x, p[0].x)) ||
         (same(p[0].x, p[1].x) && same(p[1].y, p[2].y) && same(p[2].x, p[3].x) &&
          same(p[3].y, p[0].y));
}

/// Keeps the part of a convex polygon on the inner side of one axis-aligned line.
void ClipAxis(const std::vector<glm::vec2>& in, std::vector<glm::vec2>& out, int axis, float limit,
              bool keepBelow) {
  // `in` is read after this, so the two vectors must not be the same one.
  out.clear();
  const std::size_t n = in.size();
  auto inside = [&](glm::vec2 p) { return keepBelow ? p[axis] <= limit : p[axis] >= limit; };
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec2 a = in[i], b = in[(i + 1) % n];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    // The edge crosses the line, so its ends differ on this axis and the division is defined. With
    // limit 10 and ends at 4 and 16, `t` is 0.5.
    if (ia != ib) {
      const float t = (limit - a[axis]) / (b[axis] - a[axis]);
      out.push_back(a + (b - a) * t);
    }
  }
}

}  // namespace

Viewport Viewport::Fit(glm::vec2 screen, int outputWidth, int outputHeight) {
  Viewport v;
  // Sizes below one are raised to one, which keeps the divisions below and in ToScreen away from
  // zero.
  v.screen = glm::max(screen, glm::vec2(1.0f));
  const float ow = static_cast<float>(std::max(1, outputWidth));
  const float oh = static_cast<float>(std::max(1, outputHeight));
  // The tighter direction decides. A 720x1280 screen in a 1920x1080 output gets min(2.667, 0.844),
  // so it is 607.5 pixels wide and starts at x = 656.
  v.scale = std::min(ow / v.screen.x, oh / v.screen.y);
  // Whole pixels for the bars, so the screen's edges do not shimmer while resizing.
  v.x = std::floor((ow - v.screen.x * v.scale) * 0.5f);
  v.y = std::floor((oh - v.screen.y * v.scale) * 0.5f);
  return v;
}

Rgba8 Rgba8::From(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

bool PixelRect::Intersect(const PixelRect& a, const PixelRect& b, PixelRect& out) {
  if (a.empty() || b.empty()) {
    out.w = out.h = 0;
    return false;
  }
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rectangles that only touch get a width or height of 0, and separate ones a negative one; both
  // count as empty.
  out = {x0, y0, x1 - x0, y1 - y0};
  return !out.empty();
}

// ---- DrawList

void DrawList::Clear() {
  // The vectors keep their capacity, so a frame of similar size need not allocate again.
  commands_.clear();
  vertices_.clear();
  indices_.clear();
  text_.clear();
}

void DrawList::SetClip(const PixelRect& clip) {
  DrawCommand c;
  c.kind = DrawCommand::Kind::Clip;
  c.rect = clip;
  commands_.push_back(c);
}

void DrawList::Fill(const FloatRect& rect, Rgba8 color, bool blend, bool shape) {
  DrawCommand c;
  c.kind = DrawCommand::Kind::Fill;
  c.blend = blend;
  c.shape = shape;
  c.color = color;
  c.dst = rect;
  commands_.push_back(c);
}

void DrawList::CopyDisc(int diameter, Rgba8 discColor, const PixelRect* src, const FloatRect& dst,
                        Rgba8 tint) {
  DrawCommand c;
  c.kind = DrawCommand::Kind::Copy;
  c.image = DrawImage::Disc;
  c.size = diameter;
  c.imageColor = discColor;
  c.color = tint;
  c.hasSrc = src != nullptr;
  if (src) c.rect = *src;
  c.dst = dst;
  commands_.push_back(c);
}

void DrawList::CopyText(std::string_view line, int pixelSize, int style, const FloatRect& dst,
                        Rgba8 tint) {
  DrawCommand c;
  c.kind = DrawCommand::Kind::Copy;
  c.image = DrawImage::TextLine;
  c.size = pixelSize;
  c.style = style;
  c.color = tint;
  c.dst = dst;
  // The offset is taken before the text is appended. After "ab", the line "cde" gets first 2 and
  // count 3, counted in bytes.
  c.first = static_cast<std::uint32_t>(text_.size());
  c.count = static_cast<std::uint32_t>(line.size());
  text_ += line;
  commands_.push_back(c);
}

void DrawList::Triangles(const std::vector<DrawVertex>& vertices, const std::vector<int>& indices) {
  DrawCommand c;
  c.kind = DrawCommand::Kind::Triangles;
  // Both offsets must be read before the inserts below move the ends of the arrays.
  c.first = static_cast<std::uint32_t>(vertices_.size());
  c.count = static_cast<std::uint32_t>(vertices.size());
  c.firstIndex = static_cast<std::uint32_t>(indices_.size());
  c.indexCount = static_cast<std::uint32_t>(indices.size());
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
  // Indices stay relative to the call's own vertices.
  indices_.insert(indices_.end(), indices.begin(), indices.end());
  commands_.push_back(c);
}

// ---- ShapeBatch

bool ShapeBatch::Disc(glm::vec2 center, glm::vec2 radius, Rgba8 color, bool fading) {
  // An invisible disc counts as drawn, so the caller does not fall back to a fan.
  if (color.a == 0) return true;
  const float rx = std::abs(radius.x), ry = std::abs(radius.y);
  // The longer radius sets the image size, so an ellipse is shrunk along its short side rather
  // than enlarged: radii 10 and 6 copy a 20-pixel disc into 20x12.
  const int d = std::max(1, static_cast<int>(std::lround(2.0f * std::max(rx, ry))));
  // Refused before the flush, so the caller can add its fan to the triangles already gathered.
  if (d > DrawList::kMaxDisc) return false;
  Flush();
  // A white image tinted by the copy stays the same image while the colour changes; a steady
  // colour goes into the image itself.
  const Rgba8 disc = fading ? kWhite : color;
  const Rgba8 tint = fading ? color : kWhite;
  if (std::abs(rx - ry) < 0.5f) {
    // Whole pixels at the image's own size: an unscaled copy.
    const float fd = static_cast<float>(d);
    out_.CopyDisc(d, disc, nullptr,
                  {static_cast<float>(std::lround(center.x - 0.5f * fd)),
                   static_cast<float>(std::lround(center.y - 0.5f * fd)), fd, fd},
                  tint);
  } else {
    out_.CopyDisc(d, disc, nullptr, {center.x - rx, center.y - ry, 2.0f * rx, 2.0f * ry}, tint);
  }
  return true;
}

bool ShapeBatch::Quarter(glm::vec2 at, int r, int qx, int qy, Rgba8 color) {
  if (color.a == 0) return true;
  // The whole disc has to fit the limit, so `r` may be at most 128.
  if (2 * r < 1 || 2 * r > DrawList::kMaxDisc) return false;
  Flush();
  // With r = 8, qx = 1 and qy = 0 this is the 8x8 square at (8, 0) of a 16-pixel disc: its upper
  // right quarter.
  const PixelRect src{qx * r, qy * r, r, r};
  // On the same whole pixels as the boxes it meets (see Box).
  out_.CopyDisc(2 * r, color, &src,
                {static_cast<float>(std::lround(at.x)), static_cast<float>(std::lround(at.y)),
                 static_cast<float>(r), static_cast<float>(r)},
                kWhite);
  return true;
}

void ShapeBatch::Fan(const std::vector<glm::vec2>& points, Rgba8 color) {
  const int n = static_cast<int>(points.size());
  if (n < 3 || color.a == 0) return;
  if (n == 4 && IsBox(points)) {
    // Three corners are enough, as they include both ends of a diagonal.
    const glm::vec2 lo = glm::min(glm::min(points[0], points[1]), points[2]);
    const glm::vec2 hi = glm::max(glm::max(points[0], points[1]), points[2]);
    Box(lo, hi, color);
    return;
  }
  const int base = static_cast<int>(vertices_.size());
  for (const glm::vec2& p : points) vertices_.push_back({p, color});
  // Every triangle shares the first point, which covers the polygon only if it is convex. Five
  // points give (0,1,2), (0,2,3) and (0,3,4).
  for (int k = 1; k + 1 < n; ++k) {
    indices_.push_back(base);
    indices_.push_back(base + k);
    indices_.push_back(base + k + 1);
  }
}

void ShapeBatch::Box(glm::vec2 lo, glm::vec2 hi, Rgba8 color) {
  // The negated test also rejects NaN corners, for which any comparison is false.
  if (color.a == 0 || !(hi.x > lo.x && hi.y > lo.y)) return;
  Flush();
  // Each edge on its nearest pixel boundary, so that boxes sharing an edge meet exactly:
  // a rasteriser cuts position and size apart, which leaves a gap or a doubled line
  // between the parts of a rounded box. A box thinner than a pixel still covers one.
  const float x0 = std::round(lo.x), y0 = std::round(lo.y);
  const float x1 = std::max(std::round(hi.x), x0 + 1.0f);
  const float y1 = std::max(std::round(hi.y), y0 + 1.0f);
  out_.Fill({x0, y0, x1 - x0, y1 - y0}, color, color.a != 255, true);
}

// Everything gathered since the last flush becomes one command. Indices restart at zero
// afterwards, matching the list's rule that they are relative to their own call.
void ShapeBatch::Flush() {
  if (indices_.empty()) return;
  out_.Triangles(vertices_, indices_);
  vertices_.clear();
  indices_.clear();
}

// ---- Geometry

void ClipToBox(std::vector<glm::vec2>& poly, glm::vec2 lo, glm::vec2 hi,
               std::vector<glm::vec2>& scratch) {
  // Each pass reads one vector and writes the other; the even number of passes leaves the result
  // in `poly`.
  ClipAxis(poly, scratch, 0, lo.x, false);
  ClipAxis(scratch, poly, 0, hi.x, true);
  ClipAxis(poly, scratch, 1, lo.y, false);
  ClipAxis(scratch, poly, 1, hi.y, true);
}

void ClipToConvex(std::vector<glm::vec2>& poly, const std::vector<glm::vec2>& clip,
                  std::vector<glm::vec2>& scratch) {
  const std::size_t m = clip.size();
  if (m < 3) {
    poly.clear();
    return;
  }
  // Twice the signed area. Its sign tells the winding and makes `side` positive inside the clip
  // polygon either way round.
  float area = 0.0f;
  for (std::size_t i = 0; i < m; ++i) {
    const glm::vec2 a = clip[i], b = clip[(i + 1) % m];
    area += a.x * b.y - b.x * a.y;
  }
  const float sign = area >= 0.0f ? 1.0f : -1.0f;
  for (std::size_t i = 0; i < m && !poly.empty(); ++i) {
    const glm::vec2 a = clip[i], b = clip[(i + 1) % m];
    auto side = [&](glm::vec2 p) {
      return sign * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x));
    };
    scratch.clear();
    const std::size_t n = poly.size();
    for (std::size_t k = 0; k < n; ++k) {
      const glm::vec2 p = poly[k], q = poly[(k + 1) % n];
      const float sp = side(p), sq = side(q);
      if (sp >= 0.0f) scratch.push_back(p);
      // The two distances lie on different sides of zero, so the divisor is not zero. With sp = 3
      // and sq = -1 the cut is 0.75 of the way to `q`.
      if ((sp >= 0.0f) != (sq >= 0.0f)) scratch.push_back(p + (q - p) * (sp / (sp - sq)));
    }
    poly.swap(scratch);
  }
}

void Ellipse(std::vector<glm::vec2>& out, glm::vec2 center, glm::vec2 radius, float chord) {
  const float r = std::max(std::abs(radius.x), std::abs(radius.y));
  // A radius of 20 with a chord of 4 gives 125.7 / 4, so 32 points. The limits keep small ellipses
  // round and large ones affordable.
  const int n = std::clamp(static_cast<int>(std::ceil(2.0f * kPi * r / chord)), 12, 128);
  out.clear();
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
    out.push_back(center + glm::vec2(std::cos(a) * radius.x, std::sin(a) * radius.y));
  }
}

void RoundedBox(std::vector<glm::vec2>& out, glm::vec2 lo, glm::vec2 hi, float radius) {
  out.clear();
  radius = std::min({radius, (hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f});
  if (radius <= 0.5f) {
    // Corners in ring order, which Fan recognises as a box and turns into a fill.
    out = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    return;
  }
  const int steps = std::clamp(static_cast<int>(radius / 2.0f), 3, 12);
  // Top right, bottom right, bottom left, top left with y down, matching arcs that start at -90
  // degrees and advance by 90. The straight sides arise between one arc's last point and the next
  // arc's first.
  const glm::vec2 centers[4] = {{hi.x - radius, lo.y + radius},
                                {hi.x - radius, hi.y - radius},
                                {lo.x + radius, hi.y - radius},
                                {lo.x + radius, lo.y + radius}};
  for (int c = 0; c < 4; ++c) {
    const float start = -kPi * 0.5f + static_cast<float>(c) * kPi * 0.5f;
    for (int i = 0; i <= steps; ++i) {
      const float a = start + kPi * 0.5f * static_cast<float>(i) / static_cast<float>(steps);
      out.push_back(centers[c] + glm::vec2(std::cos(a), std::sin(a)) * radius);
    }
  }
}

void RoundedBoxInParts(ShapeBatch& batch, glm::vec2 lo, glm::vec2 hi, float radius, Rgba8 c,
                       std::vector<glm::vec2>& scratch) {
  // Rounded down because Quarter takes whole pixels; the boxes use the same radius so that the
  // parts meet.
  radius = std::floor(std::min({radius, (hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f}));
  if (radius < 1.0f) {
    batch.Box(lo, hi, c);
    return;
  }
  // A full-height middle and two side strips that do not overlap, since a translucent colour would
  // show darker where it was blended twice. Strips without height are dropped by Box.
  batch.Box({lo.x + radius, lo.y}, {hi.x - radius, hi.y}, c);
  batch.Box({lo.x, lo.y + radius}, {lo.x + radius, hi.y - radius}, c);
  batch.Box({hi.x - radius, lo.y + radius}, {hi.x, hi.y - radius}, c);
  const int ri = static_cast<int>(radius);
  // Whether Quarter accepts depends only on the radius and colour, which all four share. So either
  // all corners are drawn here or none is, and the fans below cannot double one.
  if (batch.Quarter(lo, ri, 0, 0, c) && batch.Quarter({hi.x - radius, lo.y}, ri, 1, 0, c) &&
      batch.Quarter({hi.x - radius, hi.y - radius}, ri, 1, 1, c) &&
      batch.Quarter({lo.x, hi.y - radius}, ri, 0, 1, c))
    return;
  const int steps = std::clamp(static_cast<int>(radius / 2.0f), 3, 12);
  // Output y runs down: the top left corner's arc runs from pointing left to pointing up.
  const std::pair<glm::vec2, float> corners[4] = {{{lo.x + radius, lo.y + radius}, kPi},
                                                  {{hi.x - radius, lo.y + radius}, 1.5f * kPi},
                                                  {{hi.x - radius, hi.y - radius}, 0.0f},
                                                  {{lo.x + radius, hi.y - radius}, 0.5f * kPi}};
  for (const auto& [center, start] : corners) {
    scratch.clear();
    scratch.push_back(center);
    for (int i = 0; i <= steps; ++i) {
      const float a = start + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(steps);
      scratch.push_back(center + glm::vec2(std::cos(a), std::sin(a)) * radius);
    }
    batch.Fan(scratch, c);
  }
}

}  // namespace brickfield
