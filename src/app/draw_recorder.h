#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/soft_blend.h"

namespace brickfield {

/// The drawing calls of one frame, gathered and then handed to SDL at the end, so that on a
/// target that keeps its pixels (the software renderer's surface) only the parts of the
/// output whose calls differ from the last frame's are drawn again.
///
/// The output is cut into square tiles; each tile keeps a hash of the calls that touch it,
/// in order (what is drawn, where, how, and under which clip). A tile whose hash is the same
/// as last frame's already shows the right pixels. The changed tiles are joined into
/// rectangles and every call that touches one is replayed clipped to it, which gives the
/// same pixels as drawing the whole frame: fills, copies and triangles are cut at the clip
/// without moving the pixels they cover.
///
/// Textures are named by a content id rather than their address: a texture freed and another
/// made at the same address must not pass for the old one. Textures used by a frame must
/// live until Finish.
/// @warning Not thread-safe; use it on the thread that owns the SDL_Renderer.
class DrawRecorder {
 public:
  static constexpr int kTile = 32;

  DrawRecorder() = default;
  DrawRecorder(const DrawRecorder&) = delete;
  DrawRecorder& operator=(const DrawRecorder&) = delete;
  ~DrawRecorder();

  struct Stats {
    /// Calls gathered this frame.
    int calls = 0;
    /// Calls handed to SDL (a call that touches two redrawn rectangles counts twice).
    int issued = 0;
    /// Rectangles of the output drawn again.
    int rects = 0;
    /// Pixels of the output drawn again.
    std::int64_t pixels = 0;
    bool full = false;
  };

  /// Starts a frame on `r`, whose output is `width` × `height` pixels.
  void Begin(SDL_Renderer* r, int width, int height);
  /// The surface a software `r` draws on, when its blends may be done here (SoftBlend):
  /// copies that carry their pixels are then blended straight into it.
  void DrawInto(SDL_Surface* surface);
  /// The clip of the calls that follow; null clips to the output.
  void SetClip(const SDL_Rect* clip);
  void Fill(const SDL_FRect& rect, SDL_Color color, SDL_BlendMode blend);
  /// A copy of `texture` (all of it when `src` is null), tinted by `mods` (colour and alpha
  /// modulation). `content` names what the texture shows. `pixels`, when given, are the
  /// texture's own (it blends): they must live until Finish.
  void Copy(SDL_Texture* texture, std::uint64_t content, const SDL_Rect* src, const SDL_FRect& dst,
            SDL_Color mods = {255, 255, 255, 255}, const CpuPixels* pixels = nullptr);
  /// Untextured triangles, blended.
  void Geometry(const SDL_Vertex* vertices, int vertexCount, const int* indices, int indexCount);

  /// Destroys a texture, and frees its pixels, once the frame's calls no longer name them:
  /// at the end of Finish.
  void Retire(SDL_Texture* texture, std::shared_ptr<const CpuPixels> pixels = nullptr);
  /// Draws the frame: everything when `keepsPixels` is false or the output is new, else only
  /// what changed since the last frame drawn with `keepsPixels`. Then frees what was retired.
  void Finish(bool keepsPixels);
  /// The next frame is drawn whole (the target's pixels were lost or changed elsewhere).
  void Invalidate() { previous_.clear(); }
  const Stats& stats() const { return stats_; }
  /// The output's rectangles the last Finish drew again; empty when it drew the whole output
  /// (stats().full) or nothing.
  const std::vector<SDL_Rect>& redrawn() const { return redrawn_; }

  /// Joins the marked tiles of a `columns` × `rows` grid into few rectangles of tiles:
  /// runs along each row, merged with the run of the same span on the row above.
  static std::vector<SDL_Rect> JoinTiles(const std::vector<std::uint8_t>& marked, int columns,
                                         int rows);

 private:
  enum class Kind : std::uint8_t { Fill, Copy, Geometry };
  struct Call {
    Kind kind;
    SDL_BlendMode blend;
    SDL_Color color;
    bool hasSrc;
    bool hasClip;
    SDL_Texture* texture;
    const CpuPixels* pixels;
    SDL_Rect src;
    SDL_FRect dst;
    SDL_Rect clip;
    SDL_Rect bounds;
    int firstVertex, vertexCount, firstIndex, indexCount;
    std::uint64_t hash;
  };

  void Add(Call call, float x0, float y0, float x1, float y1);
  void Issue(const Call& call, const SDL_Rect* within);
  /// Whether the call leaves no pixel of `area` as it was, whatever was there.
  static bool Covers(const Call& call, const SDL_Rect& area);
  void SetSdlClip(const SDL_Rect* clip);

  SDL_Renderer* r_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool hasClip_ = false;
  SDL_Rect clip_{};
  std::vector<Call> calls_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<std::uint64_t> current_;
  std::vector<std::uint64_t> previous_;
  std::vector<std::uint8_t> changed_;
  std::vector<SDL_Rect> redrawn_;
  std::vector<std::vector<int>> rowCalls_;
  std::vector<int> merged_;
  std::vector<SDL_Texture*> retired_;
  std::vector<std::shared_ptr<const CpuPixels>> retiredPixels_;
  SoftTarget direct_;
  bool hasDirect_ = false;
  // SDL may hold calls queued: they go before anything drawn here.
  bool sdlPending_ = false;
  int previousWidth_ = 0;
  int previousHeight_ = 0;
  // What SDL's clip is set to, to skip repeated settings.
  bool sdlHasClip_ = false;
  SDL_Rect sdlClip_{};
  Stats stats_;
};

/// A 64-bit hash of bytes (FNV-1a then a final mix), for content ids.
std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t seed = 0);

}  // namespace brickfield
