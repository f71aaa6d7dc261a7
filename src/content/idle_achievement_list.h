#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brickfield {

struct Balance;

/// The idle game's achievements as data: what the balance's rewards, the saved ranges and the
/// achievements page all name, without the page's interface.
namespace idle_achievements {

/// What an achievement counts.
enum class Rule { FirstBall, FirstUpgrade, Tier, StageFlag, Prestiges, MoneyEarned, Blocks };

struct Entry {
  std::string id;
  std::string title;
  Rule rule;
  double at = 0;
  /// For a title that names an amount: the words around it.
  std::string before, after;
};

/// The stage milestones the game logs, as the stage numbers a player reads.
inline constexpr int kStageMilestones[] = {1, 5, 10, 20, 50, 100};

/// Every achievement, in the page's order, for a game with `tiers` ball tiers.
std::vector<Entry> Milestones(std::size_t tiers);

}  // namespace idle_achievements

/// The achievements' identifiers, in the order of their page; "Achievement" + id keys each
/// one's flag.
std::vector<std::string> IdleAchievementIds(const Balance& balance);

}  // namespace brickfield
