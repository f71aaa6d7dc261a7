#include "platform/random.h"

namespace brickfield {

namespace {
__extension__ using Wide = unsigned __int128;
}  // namespace

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // Lemire's multiply-and-reject on the 64-bit draws, written out rather than left to
  // std::uniform_int_distribution, whose algorithm differs between standard libraries: the
  // same seed must play the same game on every target. It is the algorithm GCC's library
  // uses for this generator, so saves and seeds played before keep their draws.
  const std::uint64_t range =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  Wide product = static_cast<Wide>(gen_()) * range;
  auto low = static_cast<std::uint64_t>(product);
  if (low < range) {
    const std::uint64_t threshold = (0 - range) % range;
    while (low < threshold) {
      product = static_cast<Wide>(gen_()) * range;
      low = static_cast<std::uint64_t>(product);
    }
  }
  // Unsigned until the end: the offset from min may be past the int range.
  return static_cast<int>(static_cast<std::uint64_t>(min) +
                          static_cast<std::uint64_t>(product >> 64));
}

float Random::Range(float min, float maxInclusive) {
  if (maxInclusive <= min) return min;
  // 24 random bits give every float step of [0, 1] with both ends reachable.
  const auto bits = static_cast<std::uint32_t>(gen_() >> 40);
  const double t = static_cast<double>(bits) / static_cast<double>((1u << 24) - 1);
  return static_cast<float>(min + (static_cast<double>(maxInclusive) - min) * t);
}

}  // namespace brickfield
