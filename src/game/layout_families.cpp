/*
 * Compares each spawned set's family with a saved count of families met, and raises the count and
 * posts a notice when the family is new.
 */
#include "game/layout_families.h"

#include "game/achievements.h"
#include "game/sets.h"
#include "platform/scene.h"
#include "platform/stores.h"

namespace brickfield {

int LayoutFamilies::Seen() const { return scene().prefs().GetInt(kSeenKey); }

std::string LayoutFamilies::Announcement(int index) const {
  const Family& f = _families[static_cast<std::size_t>(index)];
  std::string line = f.name + " from stage " + std::to_string(f.unlockStage);
  if (f.armourTier > 0) line += ", armour: tier " + std::to_string(f.armourTier) + "+";
  return line;
}

void LayoutFamilies::Spawned(Set* set) {
  if (!set) return;
  current_ = set->_family;
  if (current_ < Seen()) return;
  // Meeting family 2 stores 3, so families 0 to 2 count as met even if some were skipped. Storing
  // comes first, so a missing toast does not bring the news back later.
  scene().prefs().SetInt(kSeenKey, current_ + 1);
  // The first family is the game itself, not news.
  if (current_ == 0 || current_ >= static_cast<int>(_families.size())) return;
  AchievementToast* toast = _toast ? _toast : scene().FindObjectOfType<AchievementToast>();
  if (toast) toast->Post(kCaption, Announcement(current_));
}

}  // namespace brickfield
