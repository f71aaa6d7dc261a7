#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "content/idle_templates.h"

namespace brickfield {

struct Balance;

/// A group of layouts that opens together once the stage count reaches its unlock stage,
/// so that a player deep in a run still meets fields they have not seen.
struct LayoutFamily {
  std::string name;
  int unlockStage = 0;
  /// 0: its layouts have no armoured blocks. Otherwise the tier whose level-1 ball is the
  /// weakest that breaks them.
  int armourTier = 0;
  /// The threshold of its armoured blocks: that ball's damage before any factor.
  float armour = 0;
};

/// Reads `file` (assets/layouts/families.json) and gives every layout its family, its unlock
/// stage and its blocks' armour. Without the file there are no families: every layout is
/// open from stage 0 and unarmoured. Throws ContentError with one line naming the file,
/// the field and the problem: a family out of unlock order, a layout named twice, in no
/// family or not on disk, armoured blocks in a family without an armour tier.
std::vector<LayoutFamily> ReadLayoutFamilies(const std::filesystem::path& file,
                                             const Balance& balance,
                                             std::vector<NamedLayout>& normal,
                                             std::vector<NamedLayout>& bonus);

}  // namespace brickfield
