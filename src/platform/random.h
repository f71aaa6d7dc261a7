#pragma once

#include <cstdint>
#include <random>

namespace brickfield {

/// The engine's one seeded generator: every random choice of a run draws from it,
/// so a seed fixes the whole run.
class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
  void Seed(std::uint64_t seed) { gen_.seed(seed); }

  /// Uniform in [min, maxExclusive); returns min when the range is empty.
  int Range(int min, int maxExclusive);
  /// Uniform in [min, maxInclusive].
  float Range(float min, float maxInclusive);
  /// Uniform in [0, 1].
  float Value() { return Range(0.0f, 1.0f); }

  std::mt19937_64& generator() { return gen_; }

 private:
  std::mt19937_64 gen_;
};

}  // namespace brickfield
