#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace brickfield {

/// A texture's pixels kept on the CPU as well: ARGB8888, rows without padding.
struct CpuPixels {
  int w = 0;
  int h = 0;
  std::vector<std::uint32_t> argb;
};

/// 32-bit pixels of a software renderer's output, drawn into directly.
struct SoftTarget {
  std::uint32_t* pixels = nullptr;
  /// Pixels from one row to the next.
  int stride = 0;
  int w = 0;
  int h = 0;
  /// ARGB8888 (true) or RGB888 (false).
  bool alpha = false;
};

/// Blended copies done on the CPU with the same integer arithmetic and the same rounding of
/// rectangles as SDL's software renderer, so the pixels are the same to the bit. SDL's own
/// tinted blend costs about ten times as much per pixel, and each of its copies has a fixed
/// cost of its own. Only used where `Matches` has checked the arithmetic against the SDL
/// in use.
class SoftBlend {
 public:
  /// Whether SDL's software renderer blends copies onto a surface of `format` exactly as
  /// `Copy` does (checked once per format, on a small sample of every case).
  static bool Matches(std::uint32_t format);
  /// The target of a surface whose format `Matches` may accept, or none.
  static bool TargetOf(SDL_Surface* surface, SoftTarget& out);

  /// What SDL_RenderCopyF of a texture holding `src` does with blending on, tinted by `mods`,
  /// under `clip` (already within the target). False when SDL would scale the copy or take
  /// it from outside the texture: the caller leaves those to SDL.
  static bool Copy(const SoftTarget& target, const SDL_Rect& clip, const CpuPixels& src,
                   const SDL_Rect* srcRect, const SDL_FRect& dst, SDL_Color mods);
  /// What SDL_RenderFillRectF without blending does, under `clip`. SDL's own fill writes
  /// past the cache, so the blends that follow on the same pixels wait for memory.
  static void Fill(const SoftTarget& target, const SDL_Rect& clip, const SDL_FRect& rect,
                   SDL_Color color);
};

}  // namespace brickfield
