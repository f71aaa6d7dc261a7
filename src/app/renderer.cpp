#include "app/renderer.h"

#include "app/draw_recorder.h"

#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <list>
#include <numbers>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::uint8_t Channel(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

SDL_Color ToSdl(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

/// Moves a colour most of the way to its own grey and darkens it a little: a control that
/// cannot be used should read as such even when its colour states say otherwise.
Color Greyed(Color c) {
  const float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  const Color grey{luma, luma, luma, c.a};
  Color out = Color::Lerp(c, grey, 0.75f) * 0.85f;
  out.a = c.a;
  return out;
}

/// A map with a bound on its entries; the least recently used goes first.
template <class V>
class LruCache {
 public:
  using Release = std::function<void(V&)>;
  LruCache(std::size_t capacity, Release release)
      : capacity_(std::max<std::size_t>(1, capacity)), release_(std::move(release)) {}
  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;
  ~LruCache() { Clear(); }

  V* Find(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    items_.splice(items_.begin(), items_, it->second);
    return &it->second->second;
  }
  V& Insert(const std::string& key, V value) {
    while (items_.size() >= capacity_) {
      auto& last = items_.back();
      if (release_) release_(last.second);
      index_.erase(last.first);
      items_.pop_back();
    }
    items_.emplace_front(key, std::move(value));
    index_[key] = items_.begin();
    return items_.front().second;
  }
  void Clear() {
    if (release_)
      for (auto& [key, value] : items_) release_(value);
    items_.clear();
    index_.clear();
  }
  std::size_t size() const { return items_.size(); }

 private:
  std::size_t capacity_;
  Release release_;
  std::list<std::pair<std::string, V>> items_;
  std::unordered_map<std::string, typename std::list<std::pair<std::string, V>>::iterator> index_;
};

/// Shapes in drawing order. Axis-aligned boxes go to SDL's rectangle fill, which the
/// software renderer does many times faster than triangles (opaque ones with no blending at
/// all); everything else is gathered into triangles for as few geometry calls as possible.
class Batch {
 public:
  Batch() = default;
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() { ReleaseDiscs(); }

  void Begin(SDL_Renderer* r, DrawRecorder* out) {
    if (r != r_) {
      ReleaseDiscs();
      SDL_RendererInfo info{};
      software_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    }
    r_ = r;
    out_ = out;
    ++frame_;
    for (auto it = panes_.begin(); it != panes_.end();) {
      if (it->second.lastFrame + 2 < frame_) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        paneArea_ -= it->second.area;
        it = panes_.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(paneCandidates_, [&](const auto& kv) { return kv.second + 1 < frame_; });
  }
  /// The software renderer draws into a surface that keeps its pixels between frames.
  bool software() const { return software_; }
  void ReleaseDiscs() {
    for (auto& [diameter, texture] : discs_)
      if (texture) SDL_DestroyTexture(texture);
    discs_.clear();
    for (auto& [key, pane] : panes_)
      if (pane.texture) SDL_DestroyTexture(pane.texture);
    panes_.clear();
    paneArea_ = 0;
    paneCandidates_.clear();
  }
  /// An axis-aligned ellipse in output pixels, from a cached disc texture: one copy instead
  /// of a triangle fan, which the software renderer sets up slowly. False when too large
  /// for the cache, for the caller to draw it as a fan.
  /// `fading` colours change from frame to frame: they tint one white disc instead of
  /// having their own, at a higher cost per pixel.
  bool Disc(glm::vec2 center, glm::vec2 radius, SDL_Color color, bool fading = false) {
    if (color.a == 0) return true;
    const float rx = std::abs(radius.x), ry = std::abs(radius.y);
    const int d = std::max(1, static_cast<int>(std::lround(2.0f * std::max(rx, ry))));
    SDL_Texture* t = DiscTexture(d, fading ? kWhite : color);
    if (!t) return false;
    Flush();
    const SDL_Color mods = fading ? color : kWhite;
    const std::uint64_t id = DiscId(d, fading ? kWhite : color);
    if (std::abs(rx - ry) < 0.5f) {
      // Whole pixels at the texture's own size: an unscaled copy.
      const float fd = static_cast<float>(d);
      const SDL_FRect dst{static_cast<float>(std::lround(center.x - 0.5f * fd)),
                          static_cast<float>(std::lround(center.y - 0.5f * fd)), fd, fd};
      out_->Copy(t, id, nullptr, dst, mods);
    } else {
      const SDL_FRect dst{center.x - rx, center.y - ry, 2.0f * rx, 2.0f * ry};
      out_->Copy(t, id, nullptr, dst, mods);
    }
    return true;
  }
  /// One quarter of a disc of radius `r` whole pixels into the square at `at`: `qx`, `qy`
  /// pick the quarter (0 left or top, 1 right or bottom).
  bool Quarter(glm::vec2 at, int r, int qx, int qy, SDL_Color color) {
    if (color.a == 0) return true;
    SDL_Texture* t = DiscTexture(2 * r, color);
    if (!t) return false;
    Flush();
    const SDL_Rect src{qx * r, qy * r, r, r};
    // On the same whole pixels as the boxes it meets (see Box).
    const SDL_FRect dst{static_cast<float>(std::lround(at.x)), static_cast<float>(std::lround(at.y)),
                        static_cast<float>(r), static_cast<float>(r)};
    out_->Copy(t, DiscId(2 * r, color), &src, dst);
    return true;
  }
  /// A convex polygon in output pixels.
  void Fan(const std::vector<glm::vec2>& points, SDL_Color color) {
    const int n = static_cast<int>(points.size());
    if (n < 3 || color.a == 0) return;
    if (n == 4 && IsBox(points)) {
      const glm::vec2 lo = glm::min(glm::min(points[0], points[1]), points[2]);
      const glm::vec2 hi = glm::max(glm::max(points[0], points[1]), points[2]);
      Box(lo, hi, color);
      return;
    }
    const int base = static_cast<int>(vertices_.size());
    for (const glm::vec2& p : points) vertices_.push_back({{p.x, p.y}, color, {0.0f, 0.0f}});
    for (int k = 1; k + 1 < n; ++k) {
      indices_.push_back(base);
      indices_.push_back(base + k);
      indices_.push_back(base + k + 1);
    }
  }
  void Box(glm::vec2 lo, glm::vec2 hi, SDL_Color color) {
    if (color.a == 0 || !(hi.x > lo.x && hi.y > lo.y)) return;
    Flush();
    // Each edge on its nearest pixel boundary, so that boxes sharing an edge meet exactly:
    // SDL cuts position and size apart, which leaves a gap or a doubled line between the
    // parts of a rounded box. A box thinner than a pixel still covers one.
    const float x0 = std::round(lo.x), y0 = std::round(lo.y);
    const float x1 = std::max(std::round(hi.x), x0 + 1.0f);
    const float y1 = std::max(std::round(hi.y), y0 + 1.0f);
    const SDL_FRect rect{x0, y0, x1 - x0, y1 - y0};
    if (Pane(rect, color)) return;
    out_->Fill(rect, color, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  }
  void Flush() {
    if (indices_.empty()) return;
    out_->Geometry(vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                   static_cast<int>(indices_.size()));
    vertices_.clear();
    indices_.clear();
  }

 private:
  static bool IsBox(const std::vector<glm::vec2>& p) {
    auto same = [](float a, float b) { return std::abs(a - b) < 1e-3f; };
    return (same(p[0].y, p[1].y) && same(p[1].x, p[2].x) && same(p[2].y, p[3].y) &&
            same(p[3].x, p[0].x)) ||
           (same(p[0].x, p[1].x) && same(p[1].y, p[2].y) && same(p[2].x, p[3].x) &&
            same(p[3].y, p[0].y));
  }

  static constexpr int kMaxDisc = 256;
  static constexpr int kMinPaneArea = 32 * 32;
  static constexpr int kMaxOpaquePaneWidth = 512;
  static constexpr std::size_t kMaxPanes = 512;
  static constexpr std::int64_t kMaxPaneArea = 4 << 20;

  /// A box that stays the same from frame to frame, as a copy of a texture of its own
  /// colour and size: the software renderer copies a plain texture faster than it fills
  /// short rows, and blends one about twice as fast as it blends a fill. A box is taken on
  /// the second frame running that asks for it, so fades and one-off frames make none.
  bool Pane(const SDL_FRect& rect, SDL_Color color) {
    // The software renderer cuts a float rectangle to whole pixels the same way.
    // A graphics card fills faster than it switches textures.
    if (!software_) return false;
    const int w = static_cast<int>(rect.w), h = static_cast<int>(rect.h);
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return false;
    // Its fill streams each row past the cache, which costs more than a copy on rows short
    // of the whole output; a translucent fill costs more per pixel than a copy at any size.
    if (color.a == 255 ? w >= kMaxOpaquePaneWidth : w * h < kMinPaneArea) return false;
    const std::uint64_t key =
        (static_cast<std::uint64_t>(w) << 48) | (static_cast<std::uint64_t>(h) << 32) |
        (static_cast<std::uint64_t>(color.r) << 24) | (static_cast<std::uint64_t>(color.g) << 16) |
        (static_cast<std::uint64_t>(color.b) << 8) | color.a;
    auto it = panes_.find(key);
    if (it == panes_.end()) {
      auto seen = paneCandidates_.find(key);
      const bool steady = seen != paneCandidates_.end() && seen->second + 1 == frame_;
      paneCandidates_[key] = frame_;
      const std::int64_t area = static_cast<std::int64_t>(w) * h;
      if (!steady || panes_.size() >= kMaxPanes || paneArea_ + area > kMaxPaneArea) return false;
      SDL_Texture* t =
          SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
      if (!t) return false;
      const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(area), Packed(color));
      SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
      SDL_SetTextureBlendMode(t, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      it = panes_.emplace(key, PaneTexture{t, frame_, area}).first;
      paneArea_ += area;
    }
    it->second.lastFrame = frame_;
    const SDL_FRect dst{static_cast<float>(static_cast<int>(rect.x)),
                        static_cast<float>(static_cast<int>(rect.y)), static_cast<float>(w),
                        static_cast<float>(h)};
    out_->Copy(it->second.texture, HashBytes(&key, sizeof key, kPaneSeed), nullptr, dst);
    return true;
  }

  static constexpr SDL_Color kWhite{255, 255, 255, 255};
  static constexpr std::size_t kMaxDiscs = 256;
  static constexpr std::uint64_t kDiscSeed = 0x6469736373ull;
  static constexpr std::uint64_t kPaneSeed = 0x70616e6573ull;

  static std::uint64_t DiscId(int d, SDL_Color color) {
    const std::uint64_t key = (static_cast<std::uint64_t>(d) << 32) | Packed(color);
    return HashBytes(&key, sizeof key, kDiscSeed);
  }

  static std::uint32_t Packed(SDL_Color c) {
    return (static_cast<std::uint32_t>(c.a) << 24) | (static_cast<std::uint32_t>(c.r) << 16) |
           (static_cast<std::uint32_t>(c.g) << 8) | c.b;
  }

  /// A disc of diameter `d` in its own colour: an untinted copy is the software renderer's
  /// fast path.
  SDL_Texture* DiscTexture(int d, SDL_Color color) {
    if (d < 1 || d > kMaxDisc) return nullptr;
    const std::uint64_t key = (static_cast<std::uint64_t>(d) << 32) | Packed(color);
    if (auto it = discs_.find(key); it != discs_.end()) return it->second;
    if (discs_.size() >= kMaxDiscs) {
      // Copies of this frame may still name them.
      for (auto& [k, texture] : discs_)
        if (texture) out_->Retire(texture);
      discs_.clear();
    }
    SDL_Texture*& t = discs_[key];
    t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, d, d);
    if (!t) return nullptr;
    // White with the covered fraction of each pixel as alpha (4 x 4 samples): smooth edges,
    // tinted at draw time.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(d) * d);
    const float radius = 0.5f * static_cast<float>(d);
    for (int y = 0; y < d; ++y)
      for (int x = 0; x < d; ++x) {
        int covered = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) {
            const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f;
            const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f;
            const float dx = px - radius, dy = py - radius;
            if (dx * dx + dy * dy <= radius * radius) ++covered;
          }
        const std::uint32_t a = static_cast<std::uint32_t>((covered * color.a + 8) / 16);
        pixels[static_cast<std::size_t>(y) * d + x] = (a << 24) | (Packed(color) & 0xFFFFFFu);
      }
    SDL_UpdateTexture(t, nullptr, pixels.data(), d * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
  }

  SDL_Renderer* r_ = nullptr;
  DrawRecorder* out_ = nullptr;
  struct PaneTexture {
    SDL_Texture* texture;
    std::int64_t lastFrame;
    std::int64_t area;
  };
  std::int64_t paneArea_ = 0;
  bool software_ = false;
  std::unordered_map<std::uint64_t, SDL_Texture*> discs_;
  std::unordered_map<std::uint64_t, PaneTexture> panes_;
  std::unordered_map<std::uint64_t, std::int64_t> paneCandidates_;
  std::int64_t frame_ = 0;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
};

/// Keeps the part of a convex polygon on the inner side of one axis-aligned line.
void ClipAxis(const std::vector<glm::vec2>& in, std::vector<glm::vec2>& out, int axis, float limit,
              bool keepBelow) {
  out.clear();
  const std::size_t n = in.size();
  auto inside = [&](glm::vec2 p) { return keepBelow ? p[axis] <= limit : p[axis] >= limit; };
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec2 a = in[i], b = in[(i + 1) % n];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) {
      const float t = (limit - a[axis]) / (b[axis] - a[axis]);
      out.push_back(a + (b - a) * t);
    }
  }
}

/// The part of a convex polygon inside a box.
void ClipToBox(std::vector<glm::vec2>& poly, glm::vec2 lo, glm::vec2 hi,
               std::vector<glm::vec2>& scratch) {
  ClipAxis(poly, scratch, 0, lo.x, false);
  ClipAxis(scratch, poly, 0, hi.x, true);
  ClipAxis(poly, scratch, 1, lo.y, false);
  ClipAxis(scratch, poly, 1, hi.y, true);
}

/// The part of polygon `poly` inside the convex polygon `clip` (either winding).
void ClipToConvex(std::vector<glm::vec2>& poly, const std::vector<glm::vec2>& clip,
                  std::vector<glm::vec2>& scratch) {
  const std::size_t m = clip.size();
  if (m < 3) {
    poly.clear();
    return;
  }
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
      if ((sp >= 0.0f) != (sq >= 0.0f)) scratch.push_back(p + (q - p) * (sp / (sp - sq)));
    }
    poly.swap(scratch);
  }
}

/// Points of an ellipse in the box, about `chord` pixels apart.
void Ellipse(std::vector<glm::vec2>& out, glm::vec2 center, glm::vec2 radius, float chord = 4.0f) {
  const float r = std::max(std::abs(radius.x), std::abs(radius.y));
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
    out = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    return;
  }
  const int steps = std::clamp(static_cast<int>(radius / 2.0f), 3, 12);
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

/// A rounded box as three boxes and four quarter discs: the boxes take the cheap fill.
void RoundedBoxInParts(Batch& batch, glm::vec2 lo, glm::vec2 hi, float radius, SDL_Color c,
                       std::vector<glm::vec2>& scratch) {
  radius = std::floor(std::min({radius, (hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f}));
  if (radius < 1.0f) {
    batch.Box(lo, hi, c);
    return;
  }
  batch.Box({lo.x + radius, lo.y}, {hi.x - radius, hi.y}, c);
  batch.Box({lo.x, lo.y + radius}, {lo.x + radius, hi.y - radius}, c);
  batch.Box({hi.x - radius, lo.y + radius}, {hi.x, hi.y - radius}, c);
  const int ri = static_cast<int>(radius);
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

/// Appends the bytes of each value: a cache key that needs no formatting.
template <class... T>
void AppendRaw(std::string& key, const T&... values) {
  (key.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
}

enum class ImageShape { Box, Circle, Rounded };

ImageShape ShapeOf(std::string_view sprite) {
  std::string s(sprite);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  if (s == "circle" || s == "ellipse" || s == "knob") return ImageShape::Circle;
  if (s == "rounded" || s == "roundedrect" || s == "rounded_rect") return ImageShape::Rounded;
  return ImageShape::Box;
}

int StyleOf(Text::FontStyle s) {
  switch (s) {
    case Text::FontStyle::Bold:
      return TTF_STYLE_BOLD;
    case Text::FontStyle::Italic:
      return TTF_STYLE_ITALIC;
    case Text::FontStyle::BoldAndItalic:
      return TTF_STYLE_BOLD | TTF_STYLE_ITALIC;
    case Text::FontStyle::Normal:
      break;
  }
  return TTF_STYLE_NORMAL;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? end : end - start));
    // Trailing blanks would pull centred and right-aligned lines off their place.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    out.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

/// Column (0 left, 1 centre, 2 right) and row (0 upper, 1 middle, 2 lower) of an anchor.
std::pair<int, int> Placement(TextAnchor a) {
  const int i = static_cast<int>(a);
  return {i % 3, i / 3};
}

/// A sprite or a particle system, with what the draw order sorts by.
struct WorldItem {
  int layer;
  int order;
  float z;
  SpriteRenderer* sprite;
  ParticleSystem* particles;
};

}  // namespace

Viewport Viewport::Fit(glm::vec2 screen, int outputWidth, int outputHeight) {
  Viewport v;
  v.screen = glm::max(screen, glm::vec2(1.0f));
  const float ow = static_cast<float>(std::max(1, outputWidth));
  const float oh = static_cast<float>(std::max(1, outputHeight));
  v.scale = std::min(ow / v.screen.x, oh / v.screen.y);
  // Whole pixels for the bars, so the screen's edges do not shimmer while resizing.
  v.x = std::floor((ow - v.screen.x * v.scale) * 0.5f);
  v.y = std::floor((oh - v.screen.y * v.scale) * 0.5f);
  return v;
}

struct Renderer::Impl {
  struct Line {
    SDL_Texture* texture = nullptr;
    /// What it shows, for the recorder.
    std::uint64_t id = 0;
    int width = 0;
    int height = 0;
  };

  Impl(SDL_Renderer* target, Log& log, RendererOptions opts)
      : r(target),
        log(log),
        options(std::move(opts)),
        fonts(48, [](TTF_Font*& f) { TTF_CloseFont(f); }),
        // Copies of this frame may still name an evicted line.
        lines(options.textCacheEntries, [this](Line& l) { out.Retire(l.texture); }),
        layouts(1024, nullptr) {
    ttf = TTF_Init() == 0;
  }
  ~Impl() {
    lines.Clear();
    fonts.Clear();
    if (ttf) TTF_Quit();
  }

  bool EnsureFont() {
    if (fontTried) return fontOk;
    fontTried = true;
    if (!ttf) {
      log.Error(std::string("text is not drawn: the font engine did not start: ") + TTF_GetError());
      return false;
    }
    std::ifstream in(options.fontPath, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    fontData.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    in.seekg(0);
    if (!fontData.empty() && !in.read(fontData.data(), size)) fontData.clear();
    if (fontData.empty()) {
      log.Error("text is not drawn: cannot read the font " + options.fontPath);
      return false;
    }
    fontOk = Font(16, TTF_STYLE_NORMAL) != nullptr;
    if (!fontOk) log.Error("text is not drawn: cannot load the font " + options.fontPath);
    return fontOk;
  }

  TTF_Font* Font(int px, int style) {
    std::string key;
    AppendRaw(key, px, style);
    if (TTF_Font** f = fonts.Find(key)) return *f;
    SDL_RWops* rw = SDL_RWFromConstMem(fontData.data(), static_cast<int>(fontData.size()));
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    if (!f) return nullptr;
    TTF_SetFontStyle(f, style);
    return fonts.Insert(key, f);
  }

  static int Width(TTF_Font* font, const std::string& text) {
    int w = 0, h = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
  }

  const Line* Rasterise(const std::string& text, int px, int style, FrameStats& stats) {
    std::string key;
    key.reserve(2 * sizeof(int) + text.size());
    AppendRaw(key, px, style);
    key += text;
    if (const Line* l = lines.Find(key)) return l;
    TTF_Font* font = Font(px, style);
    if (!font) return nullptr;
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    Line line{SDL_CreateTextureFromSurface(r, s), HashBytes(key.data(), key.size(), kLineSeed),
              s->w, s->h};
    SDL_FreeSurface(s);
    if (!line.texture) return nullptr;
    SDL_SetTextureBlendMode(line.texture, SDL_BLENDMODE_BLEND);
    ++stats.textRasterised;
    return &lines.Insert(key, line);
  }

  /// The layout, from the cache; valid until the next call.
  const TextLayout& LayOut(const Text& t, glm::vec2 box, float k);

  static constexpr std::uint64_t kLineSeed = 0x6c696e6573ull;

  SDL_Renderer* r;
  Log& log;
  RendererOptions options;
  bool ttf = false;
  bool fontTried = false;
  bool fontOk = false;
  std::vector<char> fontData;
  LruCache<TTF_Font*> fonts;
  LruCache<Line> lines;
  LruCache<TextLayout> layouts;
  DrawRecorder out;
  Batch batch;
  std::vector<glm::vec2> poly, clip, scratch;
  std::vector<WorldItem> items;
};

const TextLayout& Renderer::Impl::LayOut(const Text& t, glm::vec2 box, float k) {
  static const TextLayout kNone;
  if (t.text.empty() || !EnsureFont()) return kNone;
  const int style = StyleOf(t.fontStyle);
  const bool fitWidth = t.horizontalOverflow == Text::HorizontalWrapMode::Wrap;
  const bool fitHeight = t.verticalOverflow == Text::VerticalWrapMode::Truncate;
  int hi = 0, lo = 0;
  if (t.resizeTextForBestFit) {
    hi = std::max(1, t.resizeTextMaxSize);
    lo = std::clamp(t.resizeTextMinSize, 1, hi);
  } else {
    hi = std::max(1, t.fontSize);
    lo = std::clamp(std::min(t.resizeTextMinSize, hi), 1, hi);
  }
  const int boxW = static_cast<int>(std::floor(box.x + 0.5f));
  const int boxH = static_cast<int>(std::floor(box.y + 0.5f));
  // Raw bytes: formatting numbers into the key cost more than the look-up.
  std::string key;
  key.reserve(64 + t.text.size());
  AppendRaw(key, lo, hi, style, fitWidth, fitHeight, boxW, boxH, k, t.lineSpacing);
  key += t.text;
  if (const TextLayout* cached = layouts.Find(key)) return *cached;

  const std::vector<std::string> raw = SplitLines(t.text);
  auto at = [&](int size, TextLayout& out) {
    out.fontSize = size;
    out.pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * k)));
    TTF_Font* font = Font(out.pixelSize, style);
    if (!font) return false;
    out.lineHeight =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(TTF_FontLineSkip(font)) *
                                                 std::max(0.0f, t.lineSpacing))));
    out.lines = raw;
    out.widths.clear();
    int widest = 0;
    for (const std::string& l : out.lines) {
      out.widths.push_back(Width(font, l));
      widest = std::max(widest, out.widths.back());
    }
    const int height =
        out.lineHeight * (static_cast<int>(out.lines.size()) - 1) + TTF_FontHeight(font);
    out.fits = widest <= boxW && height <= boxH;
    return (!fitWidth || widest <= boxW) && (!fitHeight || height <= boxH);
  };

  TextLayout best;
  if (!at(hi, best)) {
    // The largest size that fits, searched between the bounds (widths grow with the size).
    int good = -1;
    int a = lo, b = hi - 1;
    TextLayout probe;
    while (a <= b) {
      const int mid = a + (b - a) / 2;
      if (at(mid, probe)) {
        good = mid;
        best = probe;
        a = mid + 1;
      } else {
        b = mid - 1;
      }
    }
    if (good < 0) {
      at(lo, best);
      best.fits = false;
      TTF_Font* font = Font(best.pixelSize, style);
      if (font && fitWidth) {
        std::vector<std::string> wrapped;
        for (const std::string& line : best.lines) {
          if (Width(font, line) <= boxW) {
            wrapped.push_back(line);
            continue;
          }
          std::string current;
          std::size_t pos = 0;
          while (pos <= line.size()) {
            std::size_t space = line.find(' ', pos);
            if (space == std::string::npos) space = line.size();
            const std::string word = line.substr(pos, space - pos);
            const std::string joined = current.empty() ? word : current + ' ' + word;
            if (!current.empty() && Width(font, joined) > boxW) {
              wrapped.push_back(current);
              current = word;
            } else {
              current = joined;
            }
            pos = space + 1;
          }
          wrapped.push_back(current);
        }
        best.lines = std::move(wrapped);
      }
      if (font && fitHeight) {
        const int fontHeight = TTF_FontHeight(font);
        std::size_t keep = 1;
        while (keep < best.lines.size() &&
               best.lineHeight * static_cast<int>(keep) + fontHeight <= boxH)
          ++keep;
        best.lines.resize(std::min(keep, best.lines.size()));
      }
      best.widths.clear();
      for (const std::string& l : best.lines) best.widths.push_back(font ? Width(font, l) : 0);
    }
  }
  return layouts.Insert(key, best);
}

Renderer::Renderer(SDL_Renderer* target, Log& log, RendererOptions options)
    : impl_(std::make_unique<Impl>(target, log, std::move(options))) {}

Renderer::~Renderer() = default;

std::size_t Renderer::textCacheSize() const { return impl_->lines.size(); }

bool Renderer::hasFont() const { return impl_->EnsureFont(); }

TextLayout Renderer::LayOutText(const Text& text, glm::vec2 box, float pixelsPerUnit) {
  return impl_->LayOut(text, box, pixelsPerUnit);
}

Viewport Renderer::FitOutput(glm::vec2 screen) const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(impl_->r, &w, &h);
  return Viewport::Fit(screen, w, h);
}

void Renderer::Draw(Scene& scene) {
  Impl& m = *impl_;
  SDL_Renderer* r = m.r;
  stats_ = {};
  const Screen& screen = scene.input().screen();
  viewport_ = FitOutput(screen.size());
  const Viewport& vp = viewport_;

  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(r, &outW, &outH);
  m.out.Begin(r, outW, outH);
  m.batch.Begin(r, &m.out);
  const glm::vec2 topLeft = vp.ToOutput({0.0f, screen.size().y});
  const SDL_Rect screenRect{static_cast<int>(std::lround(topLeft.x)),
                            static_cast<int>(std::lround(topLeft.y)),
                            static_cast<int>(std::lround(screen.size().x * vp.scale)),
                            static_cast<int>(std::lround(screen.size().y * vp.scale))};
  auto fill = [&](const SDL_Rect& rect, SDL_Color c) {
    // Opaque fills need no blending, and the software renderer is far faster without it.
    m.out.Fill({static_cast<float>(rect.x), static_cast<float>(rect.y),
                static_cast<float>(rect.w), static_cast<float>(rect.h)},
               {c.r, c.g, c.b, 255}, SDL_BLENDMODE_NONE);
  };
  // Each full-output fill costs as much as the whole field: fill only what stays visible.
  if (screenRect.x > 0 || screenRect.y > 0 || screenRect.x + screenRect.w < outW ||
      screenRect.y + screenRect.h < outH)
    fill({0, 0, outW, outH}, ToSdl(m.options.letterbox));
  m.out.SetClip(&screenRect);
  Camera* cam = Camera::main(scene);
  auto blackScreen = [&] { fill(screenRect, {0, 0, 0, 255}); };
  if (!cam) blackScreen();

  // ---- The world through the main camera.
  if (cam) {
    const Rect cr = cam->rect;
    const glm::vec2 c0 = vp.ToOutput({cr.x * screen.size().x, cr.yMax() * screen.size().y});
    const glm::vec2 c1 = vp.ToOutput({cr.xMax() * screen.size().x, cr.y * screen.size().y});
    const SDL_Rect camRect{static_cast<int>(std::lround(c0.x)), static_cast<int>(std::lround(c0.y)),
                           static_cast<int>(std::lround(c1.x - c0.x)),
                           static_cast<int>(std::lround(c1.y - c0.y))};
    SDL_Rect worldClip{};
    // A camera rectangle off the screen sees nothing (and an empty clip would clip nothing).
    const bool seen = SDL_IntersectRect(&camRect, &screenRect, &worldClip);
    if (!seen || !SDL_RectEquals(&worldClip, &screenRect)) blackScreen();
    if (seen) {
      m.out.SetClip(&worldClip);
      fill(worldClip, ToSdl(cam->backgroundColor));
    }

    // An orthographic view is affine: three points give the whole map.
    const bool ortho = cam->orthographic;
    const glm::vec2 o = vp.ToOutput(glm::vec2(cam->WorldToScreenPoint({0, 0, 0})));
    const glm::vec2 ax = vp.ToOutput(glm::vec2(cam->WorldToScreenPoint({1, 0, 0}))) - o;
    const glm::vec2 ay = vp.ToOutput(glm::vec2(cam->WorldToScreenPoint({0, 1, 0}))) - o;
    auto toOutput = [&](glm::vec3 w) {
      if (ortho) return o + ax * w.x + ay * w.y;
      return vp.ToOutput(glm::vec2(cam->WorldToScreenPoint(w)));
    };
    const float outW = static_cast<float>(worldClip.x + worldClip.w);
    const float outH = static_cast<float>(worldClip.y + worldClip.h);
    auto visible = [&](const std::vector<glm::vec2>& pts) {
      glm::vec2 lo(1e30f), hi(-1e30f);
      for (const glm::vec2& p : pts) {
        // A broken transform must not reach the rasteriser.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
      return hi.x >= static_cast<float>(worldClip.x) && hi.y >= static_cast<float>(worldClip.y) &&
             lo.x <= outW && lo.y <= outH;
    };

    m.items.clear();
    if (seen)
      for (SpriteRenderer* s : scene.FindObjectsOfType<SpriteRenderer>())
        if (s->isActiveAndEnabled())
          m.items.push_back(
              {s->sortingLayer, s->sortingOrder, s->transform().position().z, s, nullptr});
    if (seen)
      for (ParticleSystem* p : scene.FindObjectsOfType<ParticleSystem>())
        if (p->isActiveAndEnabled() && p->particleCount() > 0)
          m.items.push_back(
              {p->sortingLayer, p->sortingOrder, p->transform().position().z, nullptr, p});
    std::stable_sort(m.items.begin(), m.items.end(), [](const WorldItem& a, const WorldItem& b) {
      if (a.layer != b.layer) return a.layer < b.layer;
      if (a.order != b.order) return a.order < b.order;
      return a.z > b.z;
    });

    std::vector<glm::vec2>& poly = m.poly;
    for (const WorldItem& item : m.items) {
      if (item.particles) {
        for (const Particle& p : item.particles->particles()) {
          Color c = p.color;
          if (p.startLifetime > 0.0f)
            c.a *= std::clamp(p.remainingLifetime / p.startLifetime, 0.0f, 1.0f);
          const glm::vec2 center = toOutput(p.position);
          const glm::vec2 edge = toOutput(p.position + glm::vec3(p.size * 0.5f, 0.0f, 0.0f));
          const float radius = std::max(1.0f, glm::length(edge - center));
          poly = {center - glm::vec2(radius), center + glm::vec2(radius)};
          if (!visible(poly)) continue;
          ++stats_.particles;
          if (m.batch.Disc(center, glm::vec2(radius), ToSdl(c), true)) continue;
          Ellipse(poly, center, glm::vec2(radius), 6.0f);
          m.batch.Fan(poly, ToSdl(c));
        }
        continue;
      }
      SpriteRenderer& s = *item.sprite;
      const SDL_Color color = ToSdl(s.color);
      if (color.a == 0) continue;
      const glm::mat4 world = s.transform().localToWorldMatrix();
      const glm::vec2 flip(s.flipX ? -1.0f : 1.0f, s.flipY ? -1.0f : 1.0f);
      auto map = [&](glm::vec2 local) {
        return toOutput(glm::vec3(world * glm::vec4(local * flip, 0.0f, 1.0f)));
      };
      // One shape, in local units, centred on `center` with size `size`, cut to the box.
      auto emit = [&](glm::vec2 center, glm::vec2 size, const glm::vec2* boxLo,
                      const glm::vec2* boxHi) {
        poly.clear();
        switch (s.shape) {
          case SpriteRenderer::Shape::Rectangle: {
            const glm::vec2 h = size * 0.5f;
            poly = {center - h, center + glm::vec2(h.x, -h.y), center + h,
                    center + glm::vec2(-h.x, h.y)};
            break;
          }
          case SpriteRenderer::Shape::Circle: {
            if (!boxLo) {
              // Unrotated and unsheared, it is an axis-aligned ellipse: a disc copy.
              const glm::vec2 c0 = map(center);
              const glm::vec2 ex = map(center + glm::vec2(size.x * 0.5f, 0.0f)) - c0;
              const glm::vec2 ey = map(center + glm::vec2(0.0f, size.y * 0.5f)) - c0;
              if (std::abs(ex.y) < 1e-3f && std::abs(ey.x) < 1e-3f) {
                const glm::vec2 rad(std::abs(ex.x), std::abs(ey.y));
                poly = {c0 - rad, c0 + rad};
                if (!visible(poly)) return;
                if (m.batch.Disc(c0, glm::max(rad, glm::vec2(0.5f)), color)) {
                  ++stats_.shapes;
                  return;
                }
                poly.clear();
              }
            }
            const float px =
                glm::length(map(center + glm::vec2(size.x * 0.5f, 0.0f)) - map(center)) +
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
        if (boxLo) ClipToBox(poly, *boxLo, *boxHi, m.scratch);
        if (poly.size() < 3) return;
        for (glm::vec2& p : poly) p = map(p);
        if (!visible(poly)) return;
        m.batch.Fan(poly, color);
        ++stats_.shapes;
      };

      const bool polygon = s.shape == SpriteRenderer::Shape::Polygon;
      const glm::vec2 tile = s.tileSize;
      const bool tiled = s.drawMode == SpriteRenderer::DrawMode::Tiled && !polygon &&
                         tile.x > 0.0f && tile.y > 0.0f && s.size.x > 0.0f && s.size.y > 0.0f;
      const double tiles = tiled ? std::ceil(s.size.x / tile.x) * std::ceil(s.size.y / tile.y) : 0;
      if (!tiled || tiles > 4096.0) {
        emit(glm::vec2(0.0f), s.size, nullptr, nullptr);
        continue;
      }
      // Tiles repeat from the lower left corner; the last row and column are cut to the area.
      // Rectangles keep a thin gap so that the tiling shows.
      const glm::vec2 lo = -s.size * 0.5f, hi = s.size * 0.5f;
      const float gap =
          s.shape == SpriteRenderer::Shape::Rectangle ? 0.04f * std::min(tile.x, tile.y) : 0.0f;
      for (float y = lo.y; y < hi.y - 1e-6f; y += tile.y)
        for (float x = lo.x; x < hi.x - 1e-6f; x += tile.x)
          emit(glm::vec2(x, y) + tile * 0.5f, tile - glm::vec2(2.0f * gap), &lo, &hi);
    }
    m.batch.Flush();
  }

  // ---- The interface on top.
  m.out.SetClip(&screenRect);
  for (const Canvas::DrawnGraphic& dg : Canvas::DrawList(scene)) {
    const float sf = dg.canvas->effectiveScaleFactor();
    const float k = sf * vp.scale;
    const glm::vec2 tl = vp.ToOutput(glm::vec2(dg.rect.x, dg.rect.yMax()) * sf);
    const glm::vec2 br = tl + glm::vec2(dg.rect.width, dg.rect.height) * k;
    // Written so that a rectangle with NaN in it is skipped too.
    if (!(br.x >= 0 && br.y >= 0 && tl.x <= static_cast<float>(screenRect.x + screenRect.w) &&
          tl.y <= static_cast<float>(screenRect.y + screenRect.h)))
      continue;
    const bool disabled = dg.controlDisabled;
    Color color = dg.graphic->DrawColorWith(dg.groupAlpha);
    if (disabled) color = Greyed(color);

    if (dg.graphic->graphicType() == GraphicType::Image) {
      auto* image = static_cast<Image*>(dg.graphic);
      const SDL_Color c = ToSdl(color);
      if (c.a == 0) continue;
      ++stats_.graphics;
      std::vector<glm::vec2>& poly = m.poly;
      const ImageShape shape = ShapeOf(image->sprite);
      const glm::vec2 size = br - tl;
      const float radius = std::min(0.22f * std::min(size.x, size.y), 18.0f * k);
      switch (shape) {
        case ImageShape::Box:
          poly = {tl, {br.x, tl.y}, br, {tl.x, br.y}};
          break;
        case ImageShape::Circle:
          if (image->type != Image::Type::Filled && m.batch.Disc((tl + br) * 0.5f, size * 0.5f, c))
            continue;
          Ellipse(poly, (tl + br) * 0.5f, size * 0.5f);
          break;
        case ImageShape::Rounded: {
          if (image->type != Image::Type::Filled) {
            RoundedBoxInParts(m.batch, tl, br, radius, c, poly);
            continue;
          }
          RoundedBox(poly, tl, br, radius);
          break;
        }
      }
      if (image->type != Image::Type::Filled) {
        m.batch.Fan(poly, c);
        continue;
      }
      const float f = image->fillAmount();
      if (f <= 0.0f) continue;
      // A rounded box filled along an axis: its parts under a clip to the filled part, as
      // boxes and quarter discs are far cheaper than a fan on the software renderer.
      auto fillRounded = [&](glm::vec2 lo, glm::vec2 hi) {
        const int x0 = static_cast<int>(std::lround(lo.x)), y0 = static_cast<int>(std::lround(lo.y));
        const SDL_Rect part{x0, y0, static_cast<int>(std::lround(hi.x)) - x0,
                            static_cast<int>(std::lround(hi.y)) - y0};
        SDL_Rect cut{};
        if (!SDL_IntersectRect(&part, &screenRect, &cut)) return;
        m.batch.Flush();
        m.out.SetClip(&cut);
        RoundedBoxInParts(m.batch, tl, br, radius, c, m.scratch);
        m.batch.Flush();
        m.out.SetClip(&screenRect);
      };
      switch (image->fillMethod) {
        case Image::FillMethod::Horizontal: {
          const float w = size.x * f;
          const glm::vec2 lo = image->fillOrigin == 1 ? glm::vec2(br.x - w, tl.y) : tl;
          const glm::vec2 hi = image->fillOrigin == 1 ? br : glm::vec2(tl.x + w, br.y);
          if (shape == ImageShape::Rounded) {
            fillRounded(lo, hi);
            break;
          }
          ClipToBox(poly, lo, hi, m.scratch);
          m.batch.Fan(poly, c);
          break;
        }
        case Image::FillMethod::Vertical: {
          const float h = size.y * f;  // output y runs down: the bottom is br.y
          const glm::vec2 lo = image->fillOrigin == 1 ? tl : glm::vec2(tl.x, br.y - h);
          const glm::vec2 hi = image->fillOrigin == 1 ? glm::vec2(br.x, tl.y + h) : br;
          if (shape == ImageShape::Rounded) {
            fillRounded(lo, hi);
            break;
          }
          ClipToBox(poly, lo, hi, m.scratch);
          m.batch.Fan(poly, c);
          break;
        }
        case Image::FillMethod::Radial: {
          // Slices of at most 10 degrees, each a convex wedge cut by the shape.
          m.clip = poly;
          const glm::vec2 center = (tl + br) * 0.5f;
          const float reach = glm::length(size);
          // Origins 0..3: top, right, bottom, left. Screen angles: y runs down.
          const float start = -kPi * 0.5f + static_cast<float>(image->fillOrigin % 4) * kPi * 0.5f;
          const float dir = image->fillClockwise ? 1.0f : -1.0f;
          const float sweep = 2.0f * kPi * f;
          const int slices = std::max(1, static_cast<int>(std::ceil(sweep / (kPi / 18.0f))));
          for (int i = 0; i < slices; ++i) {
            const float a0 = start + dir * sweep * static_cast<float>(i) / slices;
            const float a1 = start + dir * sweep * static_cast<float>(i + 1) / slices;
            poly = {center, center + glm::vec2(std::cos(a0), std::sin(a0)) * reach,
                    center + glm::vec2(std::cos(a1), std::sin(a1)) * reach};
            ClipToConvex(poly, m.clip, m.scratch);
            m.batch.Fan(poly, c);
          }
          break;
        }
      }
      continue;
    }

    if (dg.graphic->graphicType() != GraphicType::Text) continue;
    auto* text = static_cast<Text*>(dg.graphic);
    if (text->text.empty()) continue;
    if (disabled) color.a *= 0.6f;
    const SDL_Color c = ToSdl(color);
    if (c.a == 0) continue;
    ++stats_.graphics;
    const TextLayout& layout = m.LayOut(*text, br - tl, k);
    if (layout.lines.empty()) continue;
    TextAnchor anchor = text->alignment;
    const Transform* parent = text->transform().parent();
    // A caption: a button on the text's own object or its parent.
    const GameObject* owner = dg.control ? &dg.control->gameObject() : nullptr;
    if (anchor == TextAnchor::UpperLeft && owner &&
        (owner == &text->gameObject() || (parent && owner == &parent->gameObject())) &&
        dynamic_cast<const Button*>(dg.control))
      anchor = TextAnchor::MiddleCenter;
    const auto [column, row] = Placement(anchor);
    TTF_Font* font = m.Font(layout.pixelSize, StyleOf(text->fontStyle));
    if (!font) continue;
    const int fontHeight = TTF_FontHeight(font);
    const float blockHeight = static_cast<float>(
        layout.lineHeight * (static_cast<int>(layout.lines.size()) - 1) + fontHeight);
    const float top = row == 0   ? tl.y
                      : row == 1 ? tl.y + (br.y - tl.y - blockHeight) * 0.5f
                                 : br.y - blockHeight;
    // Glyph textures are drawn in order with the shapes, so shapes gathered so far go first.
    m.batch.Flush();
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
      if (layout.lines[i].empty()) continue;
      const Impl::Line* line =
          m.Rasterise(layout.lines[i], layout.pixelSize, StyleOf(text->fontStyle), stats_);
      if (!line) continue;
      const float w = static_cast<float>(line->width);
      const float left = column == 0   ? tl.x
                         : column == 1 ? tl.x + (br.x - tl.x - w) * 0.5f
                                       : br.x - w;
      const SDL_FRect dst{
          static_cast<float>(std::lround(left)),
          static_cast<float>(std::lround(top) + layout.lineHeight * static_cast<int>(i)),
          static_cast<float>(line->width), static_cast<float>(line->height)};
      m.out.Copy(line->texture, line->id, nullptr, dst, c);
      ++stats_.textLines;
    }
  }
  m.batch.Flush();
  m.out.Finish(m.batch.software());
  const DrawRecorder::Stats& drawn = m.out.stats();
  stats_.batches = drawn.issued;
  stats_.redrawnPixels = drawn.pixels;
  stats_.redrawnRects = drawn.rects;
  stats_.wholeFrame = drawn.full;
}

void Renderer::Invalidate() { impl_->out.Invalidate(); }

bool RenderSceneToSurface(Scene& scene, SDL_Surface* surface, std::string* error,
                          const RendererOptions& options) {
  if (!surface) {
    if (error) *error = "no surface to draw on";
    return false;
  }
  SDL_Renderer* sr = SDL_CreateSoftwareRenderer(surface);
  if (!sr) {
    if (error) *error = std::string("cannot make a software renderer: ") + SDL_GetError();
    return false;
  }
  {
    Renderer renderer(sr, scene.log(), options);
    renderer.Draw(scene);
    SDL_RenderFlush(sr);
  }
  SDL_DestroyRenderer(sr);
  return true;
}

bool SaveScreenshot(Scene& scene, const std::filesystem::path& file, int width, int height,
                    std::string* error, const RendererOptions& options) {
  auto fail = [&](std::string why) {
    if (error) *error = "cannot write the screenshot " + file.string() + ": " + std::move(why);
    return false;
  };
  constexpr int kMaxSide = 16384;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return fail("the size " + std::to_string(width) + "x" + std::to_string(height) +
                " is not between 1 and " + std::to_string(kMaxSide));
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return fail(SDL_GetError());
  std::string drawError;
  if (!RenderSceneToSurface(scene, surface, &drawError, options)) {
    SDL_FreeSurface(surface);
    return fail(drawError);
  }
  IMG_Init(IMG_INIT_PNG);
  std::filesystem::path partial = file;
  partial += ".partial";
  const bool saved = IMG_SavePNG(surface, partial.string().c_str()) == 0;
  std::string saveError = saved ? "" : IMG_GetError();
  SDL_FreeSurface(surface);
  std::error_code ec;
  if (!saved) {
    std::filesystem::remove(partial, ec);
    return fail(saveError);
  }
  std::filesystem::rename(partial, file, ec);
  if (ec) {
    const std::string why = ec.message();
    std::filesystem::remove(partial, ec);
    return fail(why);
  }
  return true;
}

}  // namespace brickfield
