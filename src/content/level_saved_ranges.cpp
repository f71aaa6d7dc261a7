#include "content/level_saved_ranges.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "content/level_assets.h"

namespace brickfield {

namespace {

// A level is rated one to five stars.
constexpr double kMaxStarsPerLevel = 5;
// Money only grows by a level's reward, which stops at the int's top.
constexpr double kMaxMoney = std::numeric_limits<int>::max();

}  // namespace

SavedRanges LevelSavedRanges(const LevelBalance& balance) {
  SavedRanges r;
  std::size_t levels = 0, longest = 0;
  for (const WorldBalance& w : balance.worlds) {
    levels += w.levels.size();
    longest = std::max(longest, w.levels.size());
  }
  const double allStars = kMaxStarsPerLevel * static_cast<double>(levels);
  r.AddPref(level_keys::kMoney, SavedRange::Int(0, kMaxMoney));
  r.AddPref(level_keys::kStars, SavedRange::Int(0, allStars));
  r.AddPref(level_keys::kAllStars, SavedRange::Int(0, allStars));
  r.AddPref(level_keys::kCurWorld, SavedRange::Int(1, std::max<double>(1, balance.worlds.size())));
  r.AddPref(level_keys::kCurLevel, SavedRange::Int(1, std::max<double>(1, longest)));
  r.AddPref(level_keys::kCurShip,
            SavedRange::Int(0, std::max<double>(0, balance.ships.size() - 1.0)));

  std::vector<std::string> ratings;
  for (std::size_t i = 0; i < balance.worlds.size(); ++i) {
    const std::string world = level_keys::World(static_cast<int>(i) + 1);
    const std::size_t count = balance.worlds[i].levels.size();
    r.AddSave(world + "state", SavedRange::Flag());
    r.AddSave(world + "maxLvl", SavedRange::Int(1, std::max<double>(1, count)));
    r.AddSave(world + "stars", SavedRange::IntList(count, 0, kMaxStarsPerLevel));
    ratings.push_back(world + "stars");
  }
  // Stars are earned only as a level's rating improves, so those earned are the sum of the
  // ratings and those left to spend are fewer: above it, the next rating would carry either
  // past its range.
  r.AddSumBound(level_keys::kStars, ratings);
  r.AddSumBound(level_keys::kAllStars, ratings);

  // A module's level indexes its price and value tables.
  const double lastModuleLevel = std::max<double>(0, balance.modulePrices.size() - 1.0);
  for (const ShipBalance& ship : balance.ships) {
    r.AddPref(level_keys::ShipUnlocked(ship.name), SavedRange::Flag());
    for (int m = 0; m < kModuleCount; ++m)
      r.AddSave(level_keys::Module(ship.name, m), SavedRange::Int(0, lastModuleLevel));
  }
  return r;
}

}  // namespace brickfield
