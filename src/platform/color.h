/*
 * Plain float arithmetic on RGBA values, usable at compile time. Every operator treats alpha like
 * the other three channels and leaves the result unclamped, so sums and products can leave 0..1
 * until a later conversion clamps them. The named colours are declared inside the struct and
 * defined after it, where the type is complete.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace brickfield {

/// An RGBA colour with float channels, nominally 0..1. Channels are not clamped when stored,
/// so arithmetic may overshoot; drawing clamps.
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  static const Color white;
  static const Color black;
  static const Color clear;
  static const Color red;
  static const Color green;
  static const Color blue;
  static const Color yellow;
  static const Color cyan;
  static const Color magenta;
  static const Color gray;
  static const Color grey;

  /// From 8-bit channels (0..255).
  static constexpr Color FromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                   std::uint8_t a = 255) {
    // The float divisor keeps the ends exact: 255 gives 1.0 and 0 gives 0.0, while 51 gives 0.2.
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  /// Linear blend with `t` clamped to 0..1.
  static constexpr Color Lerp(Color from, Color to, float t) {
    // Without the clamp a `t` of 1.5 would run past `to`; here it gives the same as 1.
    t = std::clamp(t, 0.0f, 1.0f);
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
  }
  constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }

  friend constexpr Color operator*(Color x, Color y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
  }
  // Scales alpha too, so halving opaque white gives half-transparent grey; use WithAlpha to change
  // opacity alone.
  friend constexpr Color operator*(Color x, float s) {
    return {x.r * s, x.g * s, x.b * s, x.a * s};
  }
  friend constexpr Color operator+(Color x, Color y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
  }
  friend constexpr Color operator-(Color x, Color y) {
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
  }
  // Compares floats exactly, so colours that went through different arithmetic may differ.
  friend constexpr bool operator==(Color, Color) = default;
};

// `inline` lets many sources include these definitions without clashing at link time.
inline constexpr Color Color::white{1, 1, 1, 1};
inline constexpr Color Color::black{0, 0, 0, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};
inline constexpr Color Color::red{1, 0, 0, 1};
inline constexpr Color Color::green{0, 1, 0, 1};
inline constexpr Color Color::blue{0, 0, 1, 1};
inline constexpr Color Color::yellow{1, 0.92f, 0.016f, 1};
inline constexpr Color Color::cyan{0, 1, 1, 1};
inline constexpr Color Color::magenta{1, 0, 1, 1};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1};

}  // namespace brickfield
