#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/object.h"

namespace brickfield {

class Arrows;
class IdleSession;
struct PacingTable;

/// One moment of a run as the balance report draws it.
struct BalanceSample {
  /// Simulated seconds since the run began.
  double time = 0;
  int stage = 0;
  /// Spendable money.
  float money = 0;
  /// Sparks of the current run, and every spark ever gained.
  int sparks = 0;
  int allSparks = 0;
  /// Balls of each tier (tier 1 first), averaged over the frames since the previous sample:
  /// the bot buys and merges every few seconds, and single frames would only show noise.
  std::vector<float> ballsPerTier;
};

/// What a run did over simulated time, and when it reached the moments designers pace.
struct BalanceTimeline {
  std::string title;
  /// Simulated seconds the run lasted; the time axis spans them.
  double seconds = 0;
  std::vector<BalanceSample> samples;
  /// Simulated seconds of the first merge, of reaching stage 10 and of the first prestige;
  /// negative when the run did not reach it.
  double firstMergeAt = -1;
  double stage10At = -1;
  double firstPrestigeAt = -1;
  /// The save had already reached it when the run began (its time is then 0).
  bool mergedBefore = false;
  bool stage10Before = false;
  bool prestigedBefore = false;
  /// Every prestige of the run.
  std::vector<double> prestiges;
};

/// Samples a headless game for the report: call Observe after every frame. Milestones are
/// checked every frame, the figures sampled at an interval that gives the chart about
/// `resolution` points over `expectedSeconds`.
class BalanceRecorder {
 public:
  explicit BalanceRecorder(IdleSession& game, double expectedSeconds = 3600, int resolution = 1500);
  void Observe();
  const BalanceTimeline& timeline() const { return timeline_; }

 private:
  void Sample(double now);

  IdleSession& game_;
  /// Made again by every scene load (a prestige).
  Ref<Arrows> arrows_;
  std::vector<double> ballSums_;
  int framesSummed_ = 0;
  BalanceTimeline timeline_;
  double interval_;
  double nextSample_ = 0;
  std::int64_t frames_ = 0;
  float lastPrestigeFactor_ = 0;
};

/// Draws the timeline as four panels over simulated time, one above the other: the stage,
/// the money on a log scale, the balls stacked by tier and the sparks, each with labelled
/// axes, and dashed marks across them at the first merge, stage 10 and the first prestige
/// (later prestiges in a lighter dash).
/// Software rendering on a surface, text in DejaVu Sans; the PNG appears whole or not at
/// all. Returns false with a reason in `error`.
bool SaveBalanceReport(const BalanceTimeline& timeline, const std::filesystem::path& file,
                       std::string* error = nullptr, int width = 1400, int height = 1600);

/// Draws the pacing table as a timeline: a row per milestone with its 10-90 % band and median
/// over the runs' time, how many runs reached it, and below, the new milestones per hour.
/// As SaveBalanceReport: whole or not at all, false with a reason in `error`.
bool SavePacingChart(const PacingTable& table, const std::filesystem::path& file,
                     std::string* error = nullptr, int width = 1400);

/// Chart helpers, public for their tests.
namespace report_axes {
/// A step of 1, 2 or 5 times a power of ten that splits `range` into at most `maxTicks`.
double NiceStep(double range, int maxTicks);
/// The base-10 exponent the money axis plots: log10 of money, 0 for money below 1 and for
/// money that is not a finite number.
double MoneyExponent(float money);
/// "1", "10", "100", "1K" ... "100Qn", then "1E+21": the money axis's label for 10^power.
std::string PowerOfTenLabel(int power);
/// The time axis's unit for a run of `seconds`: minutes up to two hours, hours beyond.
struct TimeUnit {
  double seconds;
  const char* name;
};
TimeUnit TimeUnitFor(double seconds);
}  // namespace report_axes

}  // namespace brickfield
