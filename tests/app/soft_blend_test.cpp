// Blending on the CPU against SDL's software renderer doing the same: every bit of every
// pixel, over random copies, tints, clips and fills, on both surface formats it takes.

#include "app/soft_blend.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace brickfield {
namespace {

// Each round gives an SDL surface and a plain array the same random pixels, draws one fill or copy
// into both, SDL into the surface and SoftBlend into the array, and then compares them. The
// parameter is the surface's pixel format, and a format that SoftBlend::Matches turns down is
// skipped. One generator with a fixed seed makes every choice, so an added or moved draw changes
// all the rounds after it. A separate test covers the requests SoftBlend must refuse.
class SoftBlendTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SoftBlendTest, CopiesAndFillsMatchSdlToTheBit) {
  const std::uint32_t format = GetParam();
  if (!SoftBlend::Matches(format)) {
    // Another SDL (the browser's port, say) may blend otherwise, and the renderer then leaves
    // it to SDL. The desktop build's SDL must match: a change of arithmetic shows here
    // rather than as a slower window.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    SDL_version v;
    SDL_GetVersion(&v);
    EXPECT_FALSE(v.major == 2 && v.minor == 26)
        << "SDL " << int(v.major) << "." << int(v.minor) << " blends "
        << SDL_GetPixelFormatName(format) << " otherwise than SoftBlend";
#endif
    GTEST_SKIP() << "this SDL blends " << SDL_GetPixelFormatName(format) << " otherwise";
  }
  constexpr int kW = 96, kH = 64;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  ASSERT_TRUE(sdl);
  std::mt19937 rng(11);
  // Gives 0 to n - 1, so n must be at least 1.
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto real = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  SoftTarget target;
  ASSERT_TRUE(SoftBlend::TargetOf(surface, target));
  // Packed at kW pixels a row, while the surface's rows are target.stride apart: the two are
  // indexed differently throughout.
  std::vector<std::uint32_t> mine(static_cast<std::size_t>(kW) * kH);
  int copies = 0;
  for (int round = 0; round < 300; ++round) {
    // A glyph-like or disc-like texture of a random size.
    CpuPixels px;
    px.w = 1 + below(40);
    px.h = 1 + below(30);
    px.argb.resize(static_cast<std::size_t>(px.w) * px.h);
    for (std::uint32_t& p : px.argb) {
      const int kind = below(4);
      // A quarter of the pixels are clear, a quarter opaque and the rest of random alpha, so both
      // ends of the range turn up in nearly every texture.
      const std::uint32_t a = kind == 0 ? 0u : kind == 1 ? 255u : rng() & 0xFFu;
      p = (a << 24) | (below(2) ? 0xFFFFFFu : rng() & 0xFFFFFFu);
    }
    SDL_Texture* texture =
        SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, px.w, px.h);
    ASSERT_TRUE(texture);
    SDL_UpdateTexture(texture, nullptr, px.argb.data(), px.w * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // A new backdrop each round keeps one round's result out of the next. The top byte is random
    // too, even in the format without alpha, and is compared like the others.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t v = rng();
        target.pixels[static_cast<std::size_t>(y) * target.stride + x] = v;
        mine[static_cast<std::size_t>(y) * kW + x] = v;
      }
    const SDL_Rect whole{0, 0, kW, kH};
    // Never empty and never past the surface: x is at most 47 and the width at most 48, which ends
    // at 95 of 96.
    const SDL_Rect clip{below(kW / 2), below(kH / 2), 1 + below(kW / 2), 1 + below(kH / 2)};
    const bool clipped = below(2) == 1;
    SDL_RenderSetClipRect(sdl, clipped ? &clip : nullptr);
    const SoftTarget own{mine.data(), kW, kW, kH, target.alpha};
    // Of 300 rounds, 100 fill, 100 copy untinted and 100 copy tinted.
    if (round % 3 == 0) {
      // Fractional and partly off the surface at times, so rounding and cropping have to agree as
      // well.
      const SDL_FRect box{real(-20, kW), real(-20, kH), real(0, 60), real(0, 40)};
      const SDL_Color c{static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
                        static_cast<Uint8>(rng()), static_cast<Uint8>(rng())};
      SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(sdl, c.r, c.g, c.b, c.a);
      SDL_RenderFillRectF(sdl, &box);
      SoftBlend::Fill(own, clipped ? clip : whole, box, c);
    } else {
      // Untinted (discs), or tinted and faded (text).
      const bool tinted = round % 3 == 2;
      const SDL_Color m = tinted ? SDL_Color{static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
                                             static_cast<Uint8>(rng()), static_cast<Uint8>(rng())}
                                 : SDL_Color{255, 255, 255, 255};
      // Stays within the texture: with a width of 10 and x = 7, the part is 1 to 3 wide and ends
      // at 10 at the latest.
      SDL_Rect part{below(px.w), below(px.h), 0, 0};
      part.w = 1 + below(px.w - part.x);
      part.h = 1 + below(px.h - part.y);
      const bool sub = below(2) == 1;
      const int w = sub ? part.w : px.w, h = sub ? part.h : px.h;
      // The size is that of the source, since Copy refuses to scale; only the position is
      // fractional. It may lie wholly off the surface, and Copy must still return true.
      const SDL_FRect dst{real(-30, kW), real(-30, kH), static_cast<float>(w),
                          static_cast<float>(h)};
      SDL_SetTextureColorMod(texture, m.r, m.g, m.b);
      SDL_SetTextureAlphaMod(texture, m.a);
      SDL_RenderCopyF(sdl, texture, sub ? &part : nullptr, &dst);
      ASSERT_TRUE(SoftBlend::Copy(own, clipped ? clip : whole, px, sub ? &part : nullptr, dst, m));
      ++copies;
    }
    // SDL may hold its drawing in a queue. Without the flush the surface could still show the bare
    // backdrop when it is read below.
    SDL_RenderFlush(sdl);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(target.pixels[static_cast<std::size_t>(y) * target.stride + x],
                  mine[static_cast<std::size_t>(y) * kW + x])
            << "round " << round << " at " << x << "," << y;
    SDL_DestroyTexture(texture);
  }
  // 200 are expected; the check guards against a change to the rounds that leaves copies hardly
  // tested.
  EXPECT_GT(copies, 150);
  // The renderer draws into the surface, so it goes first.
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoftBlendTest,
                         ::testing::Values(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888),
                         [](const auto& info) {
                           return info.param == SDL_PIXELFORMAT_ARGB8888 ? std::string("Argb")
                                                                         : std::string("Rgb");
                         });

TEST(SoftBlend, ScaledCopiesAndOtherFormatsAreLeftToSdl) {
  CpuPixels px{4, 4, std::vector<std::uint32_t>(16, 0x80FFFFFFu)};
  std::vector<std::uint32_t> out(64, 0);
  const SoftTarget t{out.data(), 8, 8, 8, true};
  const SDL_Rect all{0, 0, 8, 8};
  EXPECT_FALSE(SoftBlend::Copy(t, all, px, nullptr, {0, 0, 8, 8}, {255, 255, 255, 255}));
  // Runs from 2 to 6 in a texture 4 wide. The destination is 4 by 4 as well, so scaling cannot be
  // the reason for the refusal.
  const SDL_Rect outside{2, 2, 4, 4};
  EXPECT_FALSE(SoftBlend::Copy(t, all, px, &outside, {0, 0, 4, 4}, {255, 255, 255, 255}));
  // A refusal has to leave the target untouched, or SDL's drawing of the same copy would land on
  // pixels already blended.
  EXPECT_EQ(out, std::vector<std::uint32_t>(64, 0));
  EXPECT_FALSE(SoftBlend::Matches(SDL_PIXELFORMAT_RGB565));
}

}  // namespace
}  // namespace brickfield
