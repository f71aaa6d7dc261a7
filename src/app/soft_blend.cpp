/*
 * Draws textures and solid rectangles straight into a software surface's pixels, with the results
 * SDL's software renderer would give. Matches runs Probe once per format to compare both ways of
 * drawing, and TargetOf wraps a surface for Copy and Fill. Copy clips the rectangle and hands each
 * row to BlendRow, or to TintedRow when there is a tint. Each row function has an SSE2 loop and a
 * scalar one that must agree to the bit, since the scalar loop finishes rows whose length is not a
 * multiple of four.
 */
#include "app/soft_blend.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brickfield {

namespace {

// SDL's blend of a texture with per-pixel alpha and no tint: each channel, the alpha one
// with 255 for the source, is (s * a >> 8) + (d * (255 - a) >> 8). Two channels at a time.
void BlendRow(const std::uint32_t* src, std::uint32_t* dst, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Four pixels at a time in 16-bit lanes; fully clear and fully opaque ones picked after.
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(255);
  // Replaces the source's alpha by 255 as a colour to blend, while the real alpha is still read
  // from the unchanged pixel as the weight.
  const __m128i alphaByte = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i opaque = _mm_set1_epi32(255);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i a32 = _mm_srli_epi32(s, 24);
    const __m128i clear = _mm_cmpeq_epi32(a32, zero);
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i s1 = _mm_or_si128(s, alphaByte);
    const __m128i sLo = _mm_unpacklo_epi8(s1, zero), sHi = _mm_unpackhi_epi8(s1, zero);
    const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    const __m128i rawLo = _mm_unpacklo_epi8(s, zero), rawHi = _mm_unpackhi_epi8(s, zero);
    // Each 64-bit half holds one pixel as blue, green, red, alpha; selector 0xFF copies its alpha
    // into all four lanes.
    const __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rawLo, 0xFF), 0xFF);
    const __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rawHi, 0xFF), 0xFF);
    // The largest product, 255 * 255 = 65025, fits an unsigned 16-bit lane, and the two weighted
    // halves together stay below 256.
    const __m128i lo =
        _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sLo, aLo), 8),
                      _mm_srli_epi16(_mm_mullo_epi16(dLo, _mm_sub_epi16(ones, aLo)), 8));
    const __m128i hi =
        _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sHi, aHi), 8),
                      _mm_srli_epi16(_mm_mullo_epi16(dHi, _mm_sub_epi16(ones, aHi)), 8));
    __m128i out = _mm_packus_epi16(lo, hi);
    const __m128i full = _mm_cmpeq_epi32(a32, opaque);
    // The formula would darken opaque pixels, as 255 * 255 >> 8 is 254, so the source is taken
    // whole where alpha is 255.
    out = _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, out));
    // Clear pixels keep the destination for the same reason: 200 * 255 >> 8 would turn 200 into
    // 199.
    out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t s = src[i];
    const std::uint32_t a = s >> 24;
    if (a == 0) continue;
    if (a == 255) {
      dst[i] = s;
      continue;
    }
    const std::uint32_t d = dst[i], na = 255 - a, s1 = s | 0xFF000000u;
    // Red and blue share one multiplication. Each product stays under 16 bits, so blue cannot
    // carry into red, and the mask drops the low bits that red shifts down. A source of 200 at
    // alpha 128 over 100 gives 100 + 49 = 149.
    const std::uint32_t rb =
        ((((s1 & 0xFF00FFu) * a) >> 8) & 0xFF00FFu) + ((((d & 0xFF00FFu) * na) >> 8) & 0xFF00FFu);
    const std::uint32_t ag = (((((s1 >> 8) & 0xFF00FFu) * a) >> 8) & 0xFF00FFu) +
                             (((((d >> 8) & 0xFF00FFu) * na) >> 8) & 0xFF00FFu);
    dst[i] = rb | (ag << 8);
  }
}

// SDL's tinted blend: the source modulated by the tint, premultiplied, then over the
// destination, every step divided by 255 and truncated. A target without alpha is written
// with none.
template <bool kAlpha>
void TintedRow(const std::uint32_t* src, std::uint32_t* dst, int n, SDL_Color m) {
  int i = 0;
#if defined(__SSE2__)
  // Two pixels per register in 16-bit lanes. Premultiplying by an opaque alpha changes
  // nothing, and x / 255 == (x + 1 + (x >> 8)) >> 8 for every product of two bytes.
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi16(255);
  const __m128i tint = _mm_setr_epi16(m.b, m.g, m.r, m.a, m.b, m.g, m.r, m.a);
  // The alpha lane is multiplied by 255: it stays the tinted alpha.
  const __m128i alphaLane = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
  const __m128i colourLanes = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
  // For a target without alpha this clears the top byte of each pixel, as the scalar loop does.
  const __m128i keep = _mm_set1_epi32(kAlpha ? -1 : 0x00FFFFFF);
  auto div255 = [&](__m128i x) {
    // Checks at the edges: 254 gives 255 >> 8 = 0, 255 gives 256 >> 8 = 1, and 65025 gives 65280
    // >> 8 = 255, with no sum leaving 16 bits.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
  };
  auto blend = [&](__m128i s, __m128i d) {
    const __m128i t = div255(_mm_mullo_epi16(s, tint));
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0xFF), 0xFF);
    // The colour lanes are multiplied by the tinted alpha and the alpha lane by 255, so an alpha
    // of 128 makes the factors 128, 128, 128, 255.
    const __m128i by = _mm_or_si128(_mm_and_si128(a, colourLanes), alphaLane);
    const __m128i p = div255(_mm_mullo_epi16(t, by));
    // A premultiplied channel is at most a and the destination's share at most 255 - a, so the sum
    // cannot pass 255.
    return _mm_add_epi16(p, div255(_mm_mullo_epi16(_mm_sub_epi16(full, a), d)));
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_and_si128(_mm_packus_epi16(lo, hi), keep));
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t s = src[i];
    std::uint32_t sA = (s >> 24) * m.a / 255u;
    const std::uint32_t d = dst[i];
    if (sA == 0) {
      // The colour stays as it was, but the unused byte must still be zeroed to match the vector
      // loop.
      if constexpr (!kAlpha) dst[i] = d & 0xFFFFFFu;
      continue;
    }
    std::uint32_t sR = ((s >> 16) & 0xFFu) * m.r / 255u;
    std::uint32_t sG = ((s >> 8) & 0xFFu) * m.g / 255u;
    std::uint32_t sB = (s & 0xFFu) * m.b / 255u;
    const std::uint32_t na = 255u - sA;
    if (sA < 255u) {
      sR = sR * sA / 255u;
      sG = sG * sA / 255u;
      sB = sB * sA / 255u;
    }
    // With a tinted alpha of 64, a red of 200 premultiplies to 50; over a red of 100 the
    // destination adds 191 * 100 / 255 = 74, giving 124. Joining the divisions would round
    // differently.
    const std::uint32_t dR = sR + na * ((d >> 16) & 0xFFu) / 255u;
    const std::uint32_t dG = sG + na * ((d >> 8) & 0xFFu) / 255u;
    const std::uint32_t dB = sB + na * (d & 0xFFu) / 255u;
    std::uint32_t out = (dR << 16) | (dG << 8) | dB;
    if constexpr (kAlpha) out |= (sA + na * (d >> 24) / 255u) << 24;
    dst[i] = out;
  }
}

// SDL_HasIntersectionF against the output, which SDL_RenderCopyF asks first.
bool MeetsOutput(const SDL_FRect& r, int w, int h) {
  if (r.w <= 0.0f || r.h <= 0.0f) return false;
  float lo = std::max(r.x, 0.0f), hi = std::min(r.x + r.w, static_cast<float>(w));
  // A rectangle that only touches an edge of the output does not meet it.
  if (hi <= lo) return false;
  lo = std::max(r.y, 0.0f);
  hi = std::min(r.y + r.h, static_cast<float>(h));
  return hi > lo;
}

/// Every case the renderer hands over, through SDL and through Copy, on scratch pixels.
bool Probe(std::uint32_t format) {
  constexpr int kW = 64, kH = 24, kTw = 40, kTh = 20;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
  SDL_Renderer* sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  SDL_Texture* texture =
      sdl ? SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kTw, kTh)
          : nullptr;
  // A failed setup or a surface that needs locking leaves this false, which skips the drawing
  // loops and reports no match.
  bool same = texture != nullptr && SDL_MUSTLOCK(surface) == 0;
  // The seed is fixed, so each run tests the same pixels.
  std::uint32_t seed = 0x9E3779B9u;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  CpuPixels pixels{kTw, kTh, std::vector<std::uint32_t>(static_cast<std::size_t>(kTw) * kTh)};
  for (std::size_t i = 0; i < pixels.argb.size(); ++i) {
    // Every alpha, the two ends more often, as in discs and glyphs; white as in glyphs.
    const std::uint32_t a = i % 5 == 0 ? 0u : i % 5 == 1 ? 255u : (i * 7) % 256;
    pixels.argb[i] = (a << 24) | (i % 3 == 0 ? 0xFFFFFFu : next() & 0xFFFFFFu);
  }
  if (same) {
    SDL_UpdateTexture(texture, nullptr, pixels.argb.data(), kTw * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  const SDL_Color mods[] = {
      {255, 255, 255, 255}, {255, 255, 255, 128}, {40, 200, 90, 255}, {13, 250, 77, 199}};
  // The places cross all four edges of the output, and the fractional origins test truncation
  // towards zero: -5.5 becomes -5.
  const SDL_FRect places[] = {{3.0f, 2.0f, kTw, kTh},
                              {-5.5f, 7.75f, kTw, kTh},
                              {30.25f, -3.5f, kTw, kTh},
                              {50.9f, 10.1f, 20.0f, 10.0f}};
  const SDL_Rect part{5, 3, 20, 10};
  const SDL_Rect clip{10, 4, 30, 12};
  std::vector<std::uint32_t> mine(static_cast<std::size_t>(kW) * kH);
  SoftTarget target;
  const SDL_Rect whole{0, 0, kW, kH};
  // Compared row by row because the surface's stride may be wider than kW. The unused byte counts
  // as well.
  auto sameAsSdl = [&] {
    for (int y = 0; y < kH; ++y)
      if (std::memcmp(target.pixels + static_cast<std::size_t>(y) * target.stride,
                      mine.data() + static_cast<std::size_t>(y) * kW, kW * 4) != 0)
        return false;
    return true;
  };
  // Both buffers start with the same noise, so a difference afterwards can only come from the
  // drawing.
  auto scramble = [&] {
    SoftBlend::TargetOf(surface, target);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // What earlier blends may have left in a target's unused byte, too.
        const std::uint32_t v = next();
        target.pixels[static_cast<std::size_t>(y) * target.stride + x] = v;
        mine[static_cast<std::size_t>(y) * kW + x] = v;
      }
  };
  // The height of 0.5 tests that a fill covers at least one row.
  const SDL_FRect boxes[] = {
      {2.0f, 3.0f, 20.0f, 9.0f}, {-3.5f, 5.25f, 13.75f, 0.5f}, {40.5f, -2.5f, 30.0f, 40.0f}};
  const SDL_Color fills[] = {{12, 200, 99, 255}, {250, 1, 128, 0}};
  for (const SDL_FRect& box : boxes)
    for (const SDL_Color& c : fills)
      for (int clipped = 0; clipped < 2 && same; ++clipped) {
        scramble();
        SDL_RenderSetClipRect(sdl, clipped ? &clip : nullptr);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(sdl, &box);
        // SDL may queue drawing commands; the pixels are there to compare only after a flush.
        SDL_RenderFlush(sdl);
        SoftBlend::Fill({mine.data(), kW, kW, kH, target.alpha}, clipped ? clip : whole, box, c);
        same = sameAsSdl();
      }
  for (const SDL_Color& m : mods)
    for (const SDL_FRect& place : places)
      for (int clipped = 0; clipped < 2 && same; ++clipped) {
        scramble();
        // Only the last place is narrower than the texture, so it copies `part`, which has the
        // same 20 by 10 size and needs no scaling.
        const bool sub = place.w < kTw;
        SDL_RenderSetClipRect(sdl, clipped ? &clip : nullptr);
        SDL_SetTextureColorMod(texture, m.r, m.g, m.b);
        SDL_SetTextureAlphaMod(texture, m.a);
        SDL_RenderCopyF(sdl, texture, sub ? &part : nullptr, &place);
        SDL_RenderFlush(sdl);
        SoftTarget own{mine.data(), kW, kW, kH, target.alpha};
        same =
            SoftBlend::Copy(own, clipped ? clip : whole, pixels, sub ? &part : nullptr, place, m) &&
            sameAsSdl();
      }
  if (texture) SDL_DestroyTexture(texture);
  if (sdl) SDL_DestroyRenderer(sdl);
  if (surface) SDL_FreeSurface(surface);
  return same;
}

}  // namespace

bool SoftBlend::TargetOf(SDL_Surface* surface, SoftTarget& out) {
  // The stride is counted in whole pixels, so the pitch must be a multiple of four bytes. On
  // failure `out` is left as it was.
  if (!surface || !surface->pixels || !surface->format || surface->pitch % 4 != 0) return false;
  const std::uint32_t f = surface->format->format;
  if (f != SDL_PIXELFORMAT_ARGB8888 && f != SDL_PIXELFORMAT_RGB888) return false;
  // The target borrows the surface's pixels and must not be used after the surface is freed.
  out = {static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4, surface->w, surface->h,
         f == SDL_PIXELFORMAT_ARGB8888};
  return true;
}

bool SoftBlend::Matches(std::uint32_t format) {
  if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return false;
  static std::mutex mutex;
  // 0 unknown, 1 matches, 2 does not.
  static int known[2] = {0, 0};
  // Held through the probe, so a second thread waits for the answer instead of probing too.
  const std::scoped_lock lock(mutex);
  int& k = known[format == SDL_PIXELFORMAT_ARGB8888 ? 0 : 1];
  if (k == 0) k = Probe(format) ? 1 : 2;
  return k == 1;
}

bool SoftBlend::Copy(const SoftTarget& target, const SDL_Rect& clip, const CpuPixels& src,
                     const SDL_Rect* srcRect, const SDL_FRect& dst, SDL_Color mods) {
  const SDL_Rect s = srcRect ? *srcRect : SDL_Rect{0, 0, src.w, src.h};
  if (s.w <= 0 || s.h <= 0 || s.x < 0 || s.y < 0 || s.x + s.w > src.w || s.y + s.h > src.h)
    return false;
  // The software renderer cuts the float rectangle to whole pixels by truncation.
  const int dx = static_cast<int>(dst.x), dy = static_cast<int>(dst.y);
  // Sizes are compared after truncation: a width of 20.9 still counts as an unscaled copy of 20
  // pixels.
  if (static_cast<int>(dst.w) != s.w || static_cast<int>(dst.h) != s.h) return false;
  // True means nothing is left for SDL to do, even when no pixel is drawn.
  if (!MeetsOutput(dst, target.w, target.h)) return true;
  const int x0 = std::max(dx, clip.x), y0 = std::max(dy, clip.y);
  const int x1 = std::min(dx + s.w, clip.x + clip.w), y1 = std::min(dy + s.h, clip.y + clip.h);
  if (x1 <= x0 || y1 <= y0) return true;
  const int w = x1 - x0;
  // The AND is 255 only when all four are 255. The choice affects the result as well as the speed,
  // because BlendRow shifts by 8 where TintedRow divides by 255.
  const bool tinted = (mods.r & mods.g & mods.b & mods.a) != 255;
  for (int y = y0; y < y1; ++y) {
    // Skips the source pixels that were clipped away: with dx = -5 and x0 = 0, reading starts five
    // columns into the source rectangle.
    const std::uint32_t* from =
        src.argb.data() + static_cast<std::size_t>(s.y + y - dy) * src.w + (s.x + x0 - dx);
    std::uint32_t* to = target.pixels + static_cast<std::size_t>(y) * target.stride + x0;
    if (!tinted)
      BlendRow(from, to, w);
    else if (target.alpha)
      TintedRow<true>(from, to, w, mods);
    else
      TintedRow<false>(from, to, w, mods);
  }
  return true;
}

void SoftBlend::Fill(const SoftTarget& target, const SDL_Rect& clip, const SDL_FRect& rect,
                     SDL_Color c) {
  // As the software renderer queues a fill: truncated, at least a pixel each way.
  const int x = static_cast<int>(rect.x), y = static_cast<int>(rect.y);
  // A box at -3.5, 5.25 sized 13.75 by 0.5 becomes x = -3, y = 5, 13 wide and 1 high; clipped at 0
  // it fills columns 0 to 9 of row 5.
  const int w = std::max(static_cast<int>(rect.w), 1), h = std::max(static_cast<int>(rect.h), 1);
  const int x0 = std::max(x, clip.x), y0 = std::max(y, clip.y);
  const int x1 = std::min(x + w, clip.x + clip.w), y1 = std::min(y + h, clip.y + clip.h);
  if (x1 <= x0 || y1 <= y0) return;
  const std::uint32_t rgb =
      (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
  // The alpha is stored, not used as a weight, so a fill with alpha 0 still replaces the colour.
  const std::uint32_t value = target.alpha ? rgb | (static_cast<std::uint32_t>(c.a) << 24) : rgb;
  for (int row = y0; row < y1; ++row)
    std::fill_n(target.pixels + static_cast<std::size_t>(row) * target.stride + x0, x1 - x0, value);
}

}  // namespace brickfield
