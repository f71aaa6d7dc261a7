#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/analytics.h"
#include "platform/object.h"

namespace brickfield {

class BoolData;
class Scene;

/// The milestone events, each logged once per installation under a flag of its own.
namespace analytics_events {
inline constexpr std::string_view kMerge1 = "merge_1";
inline constexpr std::string_view kMerge2 = "merge_2";
inline constexpr std::string_view kMerge3 = "merge_3";
inline constexpr std::string_view kMerge4 = "merge_4";
/// Logged for the first ball and, under another flag, for the first shop upgrade.
inline constexpr std::string_view kBuyFirstUpgrade = "buy_first_upgrade";
inline constexpr std::string_view kFirstPrestige = "first_prestige";
inline constexpr std::string_view kCompleteLevel1 = "complete_level_1";
inline constexpr std::string_view kCompleteLevel5 = "complete_level_5";
inline constexpr std::string_view kCompleteLevel10 = "complete_level_10";
inline constexpr std::string_view kCompleteLevel20 = "complete_level_20";
inline constexpr std::string_view kCompleteLevel50 = "complete_level_50";
inline constexpr std::string_view kCompleteLevel100 = "complete_level_100";

/// The merge event of a target tier: tiers 1 to 4 have one, others an empty name.
constexpr std::string_view MergeEvent(int tier) {
  constexpr std::array<std::string_view, 4> names{kMerge1, kMerge2, kMerge3, kMerge4};
  return tier >= 1 && tier <= 4 ? names[static_cast<std::size_t>(tier - 1)] : std::string_view{};
}

/// A stage end that is a milestone: the stage counter (from 0) before it advances.
struct StageMilestone {
  int stage;
  std::string_view event;
};
inline constexpr std::array<StageMilestone, 6> kStageMilestones{{
    {0, kCompleteLevel1},
    {4, kCompleteLevel5},
    {9, kCompleteLevel10},
    {19, kCompleteLevel20},
    {49, kCompleteLevel50},
    {99, kCompleteLevel100},
}};
}  // namespace analytics_events

/// Logs `eventName` to the scene's analytics only while `flag` is false, then sets the
/// flag (which stores it). Returns whether the event was logged.
bool LogEventOnce(const Scene& scene, BoolData& flag, std::string_view eventName);

/// Starts the analytics service on its first frame. Events are logged whether or not the
/// dependency check has completed.
class AnalyticsController : public Component {
 public:
  /// True once the service reported itself available.
  bool _init = false;
  /// The service, kept once it is available.
  AnalyticsSink* _analyticsApp = nullptr;

 protected:
  void Start() override;

 private:
  void OnDependencies(AnalyticsSink::Status status);
};

}  // namespace brickfield
