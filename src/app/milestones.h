#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace brickfield {

class IdleSession;

/// What the milestones are read from: the game's state at one simulated second.
struct PacingState {
  int stage = 0;
  /// Balls of each tier, tier 1 first.
  std::vector<int> ballsPerTier;
  std::int64_t merges = 0;
  std::int64_t prestiges = 0;
  int crystals = 0;
  /// Crystals held plus those spent on enhancements: what a player who saved would hold.
  float crystalsEarned = 0;
  /// Levels of every enhancement bought with crystals, and of the offline one alone.
  int enhancementLevels = 0;
  int offlineLevel = 0;
  /// Price of the cheapest enhancement not yet at its last level; 0 when every one is.
  float cheapestEnhancement = 0;
  /// Layout families met (0 when the content has none) and achievements earned.
  int layoutFamiliesSeen = 0;
  int achievementsEarned = 0;
  /// The helpers prestiges unlock.
  bool autoCollectUnlocked = false;
  bool autoMergeUnlocked = false;
  bool autoBuyUnlocked = false;

  /// Reads it from the session's assets and scene.
  static PacingState Read(IdleSession& game);
};

/// A moment designers pace: reached once its predicate first holds.
struct Milestone {
  std::string name;
  std::function<bool(const PacingState&)> reached;
};

/// The milestones, in the order of the table; a new unlock is one more line here.
const std::vector<Milestone>& PacingMilestones();

/// When one game reached each milestone and when it prestiged.
struct MilestoneTimes {
  std::uint64_t seed = 0;
  double seconds = 0;
  /// Simulated seconds, one per PacingMilestones() entry (by name); absent: not reached.
  std::vector<std::pair<std::string, std::optional<double>>> times;
  std::vector<double> prestiges;

  std::optional<double> At(const std::string& name) const;
  /// {"seed":..,"seconds":..,"milestones":{"first merge":180,"tier 8":null,..},"prestiges":[..]}
  nlohmann::json Json() const;
  /// The inverse of Json; false with the reason when a field is missing or malformed.
  static bool FromJson(const nlohmann::json& j, MilestoneTimes* out, std::string* why);
};

/// Polls a game once every simulated second (Observe after every frame) and notes when
/// each milestone first holds. Reading only: the game plays as it would without it.
class MilestoneTracker {
 public:
  explicit MilestoneTracker(IdleSession& game);
  void Observe();
  const MilestoneTimes& times() const { return times_; }

 private:
  void Poll(double now);

  IdleSession& game_;
  MilestoneTimes times_;
  std::int64_t frames_ = 0;
  std::int64_t lastPrestiges_ = 0;
};

}  // namespace brickfield
