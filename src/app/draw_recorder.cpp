/*
 * Records a frame's fills, copies and triangles, works out which tiles of the output they change,
 * and replays only what those need. Fill, Copy and Geometry each build a Call and pass it to Add,
 * which drops what cannot be seen and seals the rest with a hash. Finish folds those hashes into
 * tiles, compares them with previous_, and sends calls to Issue, which blends straight into the
 * surface where it can and otherwise goes through SDL. The order is Begin, then DrawInto if wanted
 * (Begin switches it off), then the calls, then Finish.
 */
#include "app/draw_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brickfield {

namespace {

// Each step can be undone, so two different inputs never give the same output.
std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

/// Gathers values side by side and hashes them in one go: a hash per value cost more than
/// the rest of recording a call.
class Hasher {
 public:
  // The value's raw bytes enter the hash, so T must be trivially copyable and free of padding,
  // whose bytes could differ between equal values.
  template <class T>
  Hasher& Add(const T& value) {
    static_assert(sizeof value <= kRoom);
    if (size_ + sizeof value > kRoom) Spill();
    std::memcpy(bytes_ + size_, &value, sizeof value);
    size_ += sizeof value;
    return *this;
  }
  // Gathered values are hashed first, so the result keeps the order in which things were added.
  Hasher& AddBytes(const void* data, std::size_t size) {
    Spill();
    h_ = HashBytes(data, size, h_);
    return *this;
  }
  std::uint64_t value() {
    Spill();
    return h_;
  }

 private:
  // The largest fixed part of a call, a clipped copy with a source rectangle, takes 67 bytes, so
  // it is hashed in a single pass.
  static constexpr std::size_t kRoom = 96;
  void Spill() {
    if (size_ == 0) return;
    h_ = HashBytes(bytes_, size_, h_);
    size_ = 0;
  }
  std::uint64_t h_ = 0x243f6a8885a308d3ull;
  std::size_t size_ = 0;
  unsigned char bytes_[kRoom];
};

// False when the rectangles only touch or are apart, and out is then left as it was. The corners
// are computed before out is written, so callers may pass one rectangle as both input and output.
bool Intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return false;
  out = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

// Edges are half-open: {0,0,32,32} and {32,0,32,32} share an edge but do not overlap.
bool Overlaps(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// SDL cuts float rectangles and triangles to whole pixels by truncating or rounding; two
// pixels of margin cover either.
constexpr float kMargin = 2.0f;

}  // namespace

std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
  std::size_t i = 0;
  // Eight bytes at a time: geometry hashes a few kilobytes a frame.
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    // memcpy, because p + i need not be aligned for a 64-bit read.
    std::memcpy(&word, p + i, 8);
    h = (h ^ word) * 0x100000001b3ull;
    // Multiplying carries differences only towards the high bits; the shift brings them back down
    // before the next word.
    h ^= h >> 29;
  }
  for (; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  // Mixing in the size separates inputs that differ only in length. With size 0 no data is read
  // and the result depends on the seed alone.
  return Mix(h ^ size);
}

// Frees what was retired after the last Finish. Destroying an SDL renderer frees its textures too,
// so the recorder must go first if any are still waiting.
DrawRecorder::~DrawRecorder() {
  for (SDL_Texture* t : retired_) SDL_DestroyTexture(t);
}

void DrawRecorder::Retire(SDL_Texture* texture, std::shared_ptr<const CpuPixels> pixels) {
  if (texture) retired_.push_back(texture);
  if (pixels) retiredPixels_.push_back(std::move(pixels));
}

void DrawRecorder::DrawInto(SDL_Surface* surface) {
  // Every test must hold, or the whole frame goes through SDL. The size must equal the one given
  // to Begin, since Issue cuts direct drawing to width_ and height_.
  hasDirect_ = surface && surface->w == width_ && surface->h == height_ && !SDL_MUSTLOCK(surface) &&
               SoftBlend::Matches(surface->format->format) && SoftBlend::TargetOf(surface, direct_);
}

// Leaves previous_ alone: the last frame's tile hashes are what Finish compares this frame with.
void DrawRecorder::Begin(SDL_Renderer* r, int width, int height) {
  r_ = r;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  hasClip_ = false;
  hasDirect_ = false;
  calls_.clear();
  vertices_.clear();
  indices_.clear();
  stats_ = {};
}

void DrawRecorder::SetClip(const SDL_Rect* clip) {
  hasClip_ = clip != nullptr;
  if (clip) clip_ = *clip;
}

void DrawRecorder::Add(Call call, float x0, float y0, float x1, float y1) {
  call.hasClip = hasClip_;
  call.clip = clip_;
  // Written as a negation because a comparison with NaN is false; reversed extents are dropped as
  // well.
  if (!(x0 <= x1 && y0 <= y1)) return;  // NaN too
  // The limits keep the casts to int defined, and the widest extent, 2e9, still fits. With the
  // margin, a span from 10.4 to 20.6 becomes x = 8, w = 15.
  const float lo = -1e9f, hi = 1e9f;
  const SDL_Rect extent{static_cast<int>(std::floor(std::clamp(x0 - kMargin, lo, hi))),
                        static_cast<int>(std::floor(std::clamp(y0 - kMargin, lo, hi))),
                        static_cast<int>(std::ceil(std::clamp(x1 + kMargin, lo, hi)) -
                                         std::floor(std::clamp(x0 - kMargin, lo, hi))),
                        static_cast<int>(std::ceil(std::clamp(y1 + kMargin, lo, hi)) -
                                         std::floor(std::clamp(y0 - kMargin, lo, hi)))};
  SDL_Rect area{0, 0, width_, height_};
  if (call.hasClip && !Intersect(area, call.clip, area)) return;
  // Nothing it draws can be seen: it changes no pixel, so it is not a call at all.
  if (!Intersect(extent, area, call.bounds)) return;
  // The hash covers what decides the pixels. The texture's address and the call's place in the
  // vertex and index pools stay out, so an unchanged call hashes alike in the next frame.
  Hasher h;
  h.Add(call.kind).Add(call.blend).Add(call.color).Add(call.hasClip);
  if (call.hasClip) h.Add(call.clip);
  switch (call.kind) {
    case Kind::Fill:
      h.Add(call.dst);
      break;
    case Kind::Copy:
      // call.hash holds the content id here.
      h.Add(call.hash).Add(call.hasSrc).Add(call.dst);
      if (call.hasSrc) h.Add(call.src);
      break;
    case Kind::Geometry:
      // Indices count from the call's own first vertex, so earlier geometry growing or shrinking
      // does not alter this hash.
      h.AddBytes(vertices_.data() + call.firstVertex,
                 static_cast<std::size_t>(call.vertexCount) * sizeof(SDL_Vertex));
      h.AddBytes(indices_.data() + call.firstIndex,
                 static_cast<std::size_t>(call.indexCount) * sizeof(int));
      break;
  }
  // Replaces a copy's content id with the hash of the whole call, which is what Finish reads.
  call.hash = h.value();
  calls_.push_back(call);
}

void DrawRecorder::Fill(const SDL_FRect& rect, SDL_Color color, SDL_BlendMode blend) {
  // Only a blended fill vanishes at alpha 0; without blending it still overwrites the pixels.
  if (color.a == 0 && blend == SDL_BLENDMODE_BLEND) return;
  Call c{};
  c.kind = Kind::Fill;
  c.blend = blend;
  c.color = color;
  c.dst = rect;
  // A fill thinner than a pixel still counts as one pixel wide, the same minimum Covers uses.
  Add(c, rect.x, rect.y, rect.x + std::max(rect.w, 1.0f), rect.y + std::max(rect.h, 1.0f));
}

// The blend field stays zero: Issue sets no blend mode for a copy and leaves the texture's own in
// force. A texture without alpha modulation left, mods.a of 0, records nothing.
void DrawRecorder::Copy(SDL_Texture* texture, std::uint64_t content, const SDL_Rect* src,
                        const SDL_FRect& dst, SDL_Color mods, const CpuPixels* pixels) {
  if (!texture || mods.a == 0) return;
  Call c{};
  c.kind = Kind::Copy;
  c.texture = texture;
  c.pixels = pixels;
  c.color = mods;
  c.hasSrc = src != nullptr;
  if (src) c.src = *src;
  c.dst = dst;
  c.hash = content;
  Add(c, dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
}

void DrawRecorder::Geometry(const SDL_Vertex* vertices, int vertexCount, const int* indices,
                            int indexCount) {
  if (vertexCount < 3 || indexCount < 3) return;
  Call c{};
  c.kind = Kind::Geometry;
  c.blend = SDL_BLENDMODE_BLEND;
  c.firstVertex = static_cast<int>(vertices_.size());
  c.vertexCount = vertexCount;
  c.firstIndex = static_cast<int>(indices_.size());
  c.indexCount = indexCount;
  // The box spans all vertices given, whether or not an index uses them, so it can be larger than
  // what is drawn.
  float x0 = vertices[0].position.x, y0 = vertices[0].position.y, x1 = x0, y1 = y0;
  for (int i = 0; i < vertexCount; ++i) {
    x0 = std::min(x0, vertices[i].position.x);
    y0 = std::min(y0, vertices[i].position.y);
    x1 = std::max(x1, vertices[i].position.x);
    y1 = std::max(y1, vertices[i].position.y);
  }
  // The pools are filled before Add runs, because Add hashes the geometry from them.
  vertices_.insert(vertices_.end(), vertices, vertices + vertexCount);
  indices_.insert(indices_.end(), indices, indices + indexCount);
  const std::size_t before = calls_.size();
  Add(c, x0, y0, x1, y1);
  // Add recorded nothing, so its vertices and indices are taken off the pools again.
  if (calls_.size() == before) {
    vertices_.resize(static_cast<std::size_t>(c.firstVertex));
    indices_.resize(static_cast<std::size_t>(c.firstIndex));
  }
}

void DrawRecorder::SetSdlClip(const SDL_Rect* clip) {
  if (!clip) {
    if (sdlHasClip_) SDL_RenderSetClipRect(r_, nullptr);
    sdlHasClip_ = false;
    return;
  }
  if (sdlHasClip_ && SDL_RectEquals(clip, &sdlClip_)) return;
  SDL_RenderSetClipRect(r_, clip);
  sdlHasClip_ = true;
  sdlClip_ = *clip;
}

// Only unblended fills qualify; a blended one is refused even at alpha 255. The first test also
// turns away NaN and positions too large to cast. A fill at x 0.9 with width 32.5 counts as pixels
// 0 to 31.
bool DrawRecorder::Covers(const Call& call, const SDL_Rect& area) {
  if (call.kind != Kind::Fill || call.blend != SDL_BLENDMODE_NONE) return false;
  // The pixels SDL fills: the rectangle cut to whole pixels as its software renderer does,
  // under the call's clip.
  const SDL_FRect& f = call.dst;
  if (!(std::abs(f.x) < 1e8f && std::abs(f.y) < 1e8f && f.w < 1e8f && f.h < 1e8f)) return false;
  SDL_Rect filled{static_cast<int>(f.x), static_cast<int>(f.y), std::max(static_cast<int>(f.w), 1),
                  std::max(static_cast<int>(f.h), 1)};
  if (call.hasClip && !Intersect(filled, call.clip, filled)) return false;
  return filled.x <= area.x && filled.y <= area.y && filled.x + filled.w >= area.x + area.w &&
         filled.y + filled.h >= area.y + area.h;
}

// within is the rectangle being redrawn, or null when the whole frame is drawn. A call whose clips
// leave nothing returns without being counted as issued.
void DrawRecorder::Issue(const Call& call, const SDL_Rect* within) {
  SDL_Rect clip{};
  const bool opaqueFill = call.kind == Kind::Fill && call.blend == SDL_BLENDMODE_NONE;
  if (hasDirect_ && (opaqueFill || (call.kind == Kind::Copy && call.pixels))) {
    // The clip SDL would cut it to: the call's, the redrawn rectangle's, the output's.
    SDL_Rect cut{0, 0, width_, height_};
    if (call.hasClip && !Intersect(cut, call.clip, cut)) return;
    if (within && !Intersect(cut, *within, cut)) return;
    // Calls SDL still holds queued were recorded earlier; unless flushed now, they would land on
    // top of what is drawn directly.
    if (sdlPending_) SDL_RenderFlush(r_);
    sdlPending_ = false;
    if (opaqueFill) {
      SoftBlend::Fill(direct_, cut, call.dst, call.color);
      ++stats_.issued;
      return;
    }
    // When SoftBlend declines the copy, the same call falls through to SDL below.
    if (SoftBlend::Copy(direct_, cut, *call.pixels, call.hasSrc ? &call.src : nullptr, call.dst,
                        call.color)) {
      ++stats_.issued;
      return;
    }
  }
  sdlPending_ = true;
  if (call.hasClip && within) {
    if (!Intersect(call.clip, *within, clip)) return;
    SetSdlClip(&clip);
  } else if (call.hasClip) {
    SetSdlClip(&call.clip);
  } else {
    SetSdlClip(within);
  }
  ++stats_.issued;
  switch (call.kind) {
    case Kind::Fill:
      SDL_SetRenderDrawBlendMode(r_, call.blend);
      SDL_SetRenderDrawColor(r_, call.color.r, call.color.g, call.color.b, call.color.a);
      SDL_RenderFillRectF(r_, &call.dst);
      break;
    case Kind::Copy:
      // The modulation stays on the texture between copies, so it is set for each one.
      SDL_SetTextureColorMod(call.texture, call.color.r, call.color.g, call.color.b);
      SDL_SetTextureAlphaMod(call.texture, call.color.a);
      SDL_RenderCopyF(r_, call.texture, call.hasSrc ? &call.src : nullptr, &call.dst);
      break;
    case Kind::Geometry:
      // Untextured geometry takes the blend mode current when it is queued.
      SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
      SDL_RenderGeometry(r_, nullptr, vertices_.data() + call.firstVertex, call.vertexCount,
                         indices_.data() + call.firstIndex, call.indexCount);
      break;
  }
}

std::vector<SDL_Rect> DrawRecorder::JoinTiles(const std::vector<std::uint8_t>& marked, int columns,
                                              int rows) {
  std::vector<SDL_Rect> out;
  // Indices into out, not pointers, since out may reallocate: open lists the rectangles that reach
  // the previous row, next those that reach this one.
  std::vector<std::size_t> open, next;
  for (int y = 0; y < rows; ++y) {
    next.clear();
    for (int x = 0; x < columns;) {
      if (!marked[static_cast<std::size_t>(y) * columns + x]) {
        ++x;
        continue;
      }
      const int x0 = x;
      while (x < columns && marked[static_cast<std::size_t>(y) * columns + x]) ++x;
      // Only a run with the same start and width extends a rectangle. Rows 110 and 110 join into
      // {0,0,2,2}; rows 110 and 111 give {0,0,2,1} and {0,1,3,1}.
      auto same = std::find_if(open.begin(), open.end(),
                               [&](std::size_t i) { return out[i].x == x0 && out[i].w == x - x0; });
      if (same != open.end()) {
        ++out[*same].h;
        next.push_back(*same);
      } else {
        out.push_back({x0, y, x - x0, 1});
        next.push_back(out.size() - 1);
      }
    }
    // A rectangle this row did not extend drops out, so it cannot grow across a gap.
    open.swap(next);
  }
  return out;
}

void DrawRecorder::Finish(bool keepsPixels) {
  stats_.calls = static_cast<int>(calls_.size());
  // Rounded up, so a partial tile at the edge counts: a width of 100 gives 4 columns, the last 4
  // pixels wide.
  const int columns = (width_ + kTile - 1) / kTile, rows = (height_ + kTile - 1) / kTile;
  current_.assign(keepsPixels ? static_cast<std::size_t>(columns) * rows : 0,
                  0x9e3779b97f4a7c15ull);
  // A target that keeps nothing is drawn whole every time: no tiles to hash.
  if (keepsPixels)
    for (const Call& c : calls_) {
      // Bounds were cut to the output in Add, so these indices stay inside the grid. The last tile
      // is inclusive: x 0 with w 32 touches tile 0 alone.
      const int tx0 = c.bounds.x / kTile, tx1 = (c.bounds.x + c.bounds.w - 1) / kTile;
      const int ty0 = c.bounds.y / kTile, ty1 = (c.bounds.y + c.bounds.h - 1) / kTile;
      for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
          std::uint64_t& t = current_[static_cast<std::size_t>(ty) * columns + tx];
          // Mixing after each addition makes the order count: swapping two overlapping calls
          // changes the tile.
          t = Mix(t + c.hash);
        }
    }

  // The pixel size is compared as well as the tile count, because widths 97 and 100 both make 4
  // columns. After Invalidate previous_ is empty, which forces a whole frame.
  const bool comparable = keepsPixels && previous_.size() == current_.size() &&
                          previousWidth_ == width_ && previousHeight_ == height_;
  std::vector<SDL_Rect> rects;
  bool full = !comparable;
  if (comparable) {
    changed_.resize(current_.size());
    for (std::size_t i = 0; i < current_.size(); ++i) changed_[i] = current_[i] != previous_[i];
    rects = JoinTiles(changed_, columns, rows);
    std::int64_t area = 0;
    for (SDL_Rect& t : rects) {
      t = {t.x * kTile, t.y * kTile, t.w * kTile, t.h * kTile};
      // Tiles at the right and bottom edges are trimmed to the output.
      t.w = std::min(t.w, width_ - t.x);
      t.h = std::min(t.h, height_ - t.y);
      area += static_cast<std::int64_t>(t.w) * t.h;
    }
    // Past about half the output, clipped passes cost more than one whole one.
    if (2 * area > static_cast<std::int64_t>(width_) * height_) full = true;
  }

  sdlHasClip_ = true;  // unknown: the first setting goes through
  SetSdlClip(nullptr);
  redrawn_.clear();
  if (!full) redrawn_ = rects;
  if (full) {
    stats_.full = true;
    stats_.rects = 1;
    stats_.pixels = static_cast<std::int64_t>(width_) * height_;
    for (const Call& c : calls_) Issue(c, nullptr);
  } else {
    stats_.rects = static_cast<int>(rects.size());
    // The calls on each row of tiles, in order: a rectangle looks only at those of its rows.
    rowCalls_.resize(static_cast<std::size_t>(rows));
    for (std::vector<int>& row : rowCalls_) row.clear();
    for (std::size_t i = 0; i < calls_.size(); ++i) {
      const SDL_Rect& b = calls_[i].bounds;
      for (int ty = b.y / kTile, last = (b.y + b.h - 1) / kTile; ty <= last; ++ty)
        rowCalls_[static_cast<std::size_t>(ty)].push_back(static_cast<int>(i));
    }
    for (const SDL_Rect& d : rects) {
      stats_.pixels += static_cast<std::int64_t>(d.w) * d.h;
      const int r0 = d.y / kTile, r1 = (d.y + d.h - 1) / kTile;
      const std::vector<int>* order = &rowCalls_[static_cast<std::size_t>(r0)];
      // A call spanning several rows stands in several lists. Sorting the indices and removing
      // repeats restores the recorded order with each call once; a single row's list is already in
      // that order.
      if (r1 > r0) {
        merged_.clear();
        for (int r = r0; r <= r1; ++r)
          merged_.insert(merged_.end(), rowCalls_[static_cast<std::size_t>(r)].begin(),
                         rowCalls_[static_cast<std::size_t>(r)].end());
        std::sort(merged_.begin(), merged_.end());
        merged_.erase(std::unique(merged_.begin(), merged_.end()), merged_.end());
        order = &merged_;
      }
      // An opaque fill over the whole rectangle hides everything drawn there before it.
      std::size_t first = 0;
      // Searches from the back for the last such fill and starts at it, so the fill itself is
      // still issued. With none found, replay starts at the first call.
      for (std::size_t k = order->size(); k-- > 0;)
        if (Covers(calls_[static_cast<std::size_t>((*order)[k])], d)) {
          first = k;
          break;
        }
      for (std::size_t k = first; k < order->size(); ++k) {
        const Call& c = calls_[static_cast<std::size_t>((*order)[k])];
        // The row lists also hold calls elsewhere along the row, which this test skips.
        if (Overlaps(c.bounds, d)) Issue(c, &d);
      }
    }
  }
  SetSdlClip(nullptr);
  // calls_ keeps naming these textures until the next Begin clears it, so Finish must not run
  // twice for one frame.
  for (SDL_Texture* t : retired_) SDL_DestroyTexture(t);
  retired_.clear();
  retiredPixels_.clear();

  if (keepsPixels) {
    previous_.swap(current_);
    previousWidth_ = width_;
    previousHeight_ = height_;
  } else {
    // With no hashes kept, the next frame that keeps its pixels is drawn whole.
    previous_.clear();
  }
}

}  // namespace brickfield
