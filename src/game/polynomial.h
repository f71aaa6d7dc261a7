#pragma once

#include <cmath>
#include <cstddef>
#include <span>

namespace brickfield {

/// c0 + c1 x + c2 x^2 + ..., summed from c0 upward in 32-bit floats with the float pow:
/// the exact figures of prices and damages depend on that order. An empty list is 0.
inline float Polynomial(std::span<const float> c, float x) {
  if (c.empty()) return 0.0f;
  float sum = c[0];
  for (std::size_t i = 1; i < c.size(); ++i) sum += c[i] * std::pow(x, static_cast<float>(i));
  return sum;
}

}  // namespace brickfield
