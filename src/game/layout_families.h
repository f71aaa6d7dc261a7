#pragma once

#include <string>
#include <vector>

#include "platform/object.h"

namespace brickfield {

class AchievementToast;
class Set;

/// Remembers how far into the layout families a player has come and announces each family
/// the first time one of its layouts is played. The content places it only when it has
/// families, so a game without them saves nothing more.
class LayoutFamilies : public Component {
 public:
  /// Pref: the number of families met (families open in order: the highest met + 1).
  static constexpr const char* kSeenKey = "LayoutFamiliesSeen";
  static constexpr const char* kCaption = "New layouts";

  struct Family {
    std::string name;
    int unlockStage = 0;
    /// The tier whose balls break its plated blocks; 0 when it has none.
    int armourTier = 0;
  };
  std::vector<Family> _families;
  /// Where the news is shown; the screen's banner when left empty.
  AchievementToast* _toast = nullptr;

  /// A listener of the spawner's onSpawnSet.
  void Spawned(Set* set);
  int Seen() const;
  /// The family of the set last spawned; -1 before the first.
  int Current() const { return current_; }
  /// The banner's line for family `index`.
  std::string Announcement(int index) const;

 private:
  int current_ = -1;
};

}  // namespace brickfield
