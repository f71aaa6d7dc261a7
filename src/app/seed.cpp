#include "app/seed.h"

#include <chrono>
#include <random>

namespace brickfield {

std::uint64_t ResolveSeed(std::optional<std::uint64_t> asked) {
  if (asked) return *asked;
  // The clock as well: a random_device may be a fixed sequence where no entropy is offered.
  std::random_device device;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                 std::chrono::system_clock::now().time_since_epoch().count());
  std::seed_seq mix{device(), device(), static_cast<std::uint32_t>(now),
                    static_cast<std::uint32_t>(now >> 32)};
  std::uint32_t out[1];
  mix.generate(out, out + 1);
  // Short enough to type again; never 0, which reads as "not set" to a person.
  return out[0] == 0 ? 1 : out[0];
}

}  // namespace brickfield
