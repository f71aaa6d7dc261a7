/*
 * Builds the table of achievements in code, and derives the list of identifiers from that same
 * table so the two cannot differ in content or order. The number of tiers in the balance decides
 * how many tier entries there are.
 */
#include "content/idle_achievement_list.h"

#include <iterator>

#include "content/balance.h"

namespace brickfield {

namespace idle_achievements {

std::vector<Entry> Milestones(std::size_t tiers) {
  std::vector<Entry> s;
  s.push_back({"FirstBall", "Buy a ball", Rule::FirstBall});
  s.push_back({"FirstUpgrade", "Buy an upgrade", Rule::FirstUpgrade});
  // Starts at 2: four tiers give Tier2, Tier3 and Tier4, while 0 or 1 tiers give none.
  for (std::size_t t = 2; t <= tiers; ++t)
    s.push_back({"Tier" + std::to_string(t), "Reach tier " + std::to_string(t), Rule::Tier,
                 static_cast<double>(t)});
  // The entry's at holds the index into kStageMilestones, not the stage number: stage 20 gets 3.
  // Reordering that array therefore changes what the entries point to.
  for (std::size_t i = 0; i < std::size(kStageMilestones); ++i)
    s.push_back({"Stage" + std::to_string(kStageMilestones[i]),
                 "Clear stage " + std::to_string(kStageMilestones[i]), Rule::StageFlag,
                 static_cast<double>(i)});
  s.push_back({"Prestige1", "Prestige once", Rule::Prestiges, 1});
  s.push_back({"Prestige5", "Prestige 5 times", Rule::Prestiges, 5});
  s.push_back({"Earn1K", "Earn 1K in all", Rule::MoneyEarned, 1e3, "Earn ", " in all"});
  s.push_back({"Earn1M", "Earn 1M in all", Rule::MoneyEarned, 1e6, "Earn ", " in all"});
  s.push_back({"Earn1B", "Earn 1B in all", Rule::MoneyEarned, 1e9, "Earn ", " in all"});
  s.push_back({"Earn1T", "Earn 1T in all", Rule::MoneyEarned, 1e12, "Earn ", " in all"});
  s.push_back({"Blocks1K", "Break 1K blocks", Rule::Blocks, 1e3, "Break ", " blocks"});
  s.push_back({"Blocks100K", "Break 100K blocks", Rule::Blocks, 1e5, "Break ", " blocks"});
  return s;
}

}  // namespace idle_achievements

std::vector<std::string> IdleAchievementIds(const Balance& balance) {
  std::vector<std::string> ids;
  for (const idle_achievements::Entry& e : idle_achievements::Milestones(balance.tiers.size()))
    ids.push_back(e.id);
  return ids;
}

}  // namespace brickfield
