#pragma once

#include "platform/saved_ranges.h"

namespace brickfield {

struct LevelBalance;

/// The kind and range of every key the level mode saves: its counters, each world's state,
/// furthest level and ratings, each ship's lock and module levels. The bounds come from the
/// level balance (how many worlds, levels, ships and module levels there are).
SavedRanges LevelSavedRanges(const LevelBalance& balance);

}  // namespace brickfield
