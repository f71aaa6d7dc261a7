#pragma once

#include <cstddef>

#include "platform/saved_ranges.h"

namespace brickfield {

struct Balance;

/// The kind and range of every key the idle game saves. The bounds come from the balance
/// where it has them (a tier's most balls, an enhancement's top level) and are otherwise far
/// beyond any play, low enough that the game's arithmetic on them cannot overflow.
SavedRanges IdleSavedRanges(const Balance& balance, std::size_t bonusLayouts);

}  // namespace brickfield
