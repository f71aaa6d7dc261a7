#include "platform/random.h"

namespace brickfield {

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int> d(min, maxExclusive - 1);
  return d(gen_);
}

float Random::Range(float min, float maxInclusive) {
  if (maxInclusive <= min) return min;
  // 24 random bits give every float step of [0, 1] with both ends reachable.
  const auto bits = static_cast<std::uint32_t>(gen_() >> 40);
  const double t = static_cast<double>(bits) / static_cast<double>((1u << 24) - 1);
  return static_cast<float>(min + (static_cast<double>(maxInclusive) - min) * t);
}

}  // namespace brickfield
