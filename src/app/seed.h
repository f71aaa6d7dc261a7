#pragma once

#include <cstdint>
#include <optional>

namespace brickfield {

/// The seed a run plays with: the one asked for (--seed), else a fresh one drawn from the
/// system's entropy, so that two launches do not play the same game. The run reports it, so
/// any game can be played again with --seed.
std::uint64_t ResolveSeed(std::optional<std::uint64_t> asked);

}  // namespace brickfield
