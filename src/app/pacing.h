#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/milestones.h"

namespace brickfield {

/// The designer's pacing run: many seeded bot games, their milestones summed up.
struct PacingOptions {
  /// Games in all, seeds seedBase .. seedBase + games - 1.
  int games = 0;
  double seconds = 36000;
  std::uint64_t seedBase = 1;
  /// Games played at once; 0: one per core.
  int jobs = 0;
  /// --shard i/n: only the i-th share of the seeds (0 <= i < n), written as JSON lines.
  int shard = 0;
  int shards = 0;
  /// Where the JSON lines go (standard output when empty).
  std::string out;
  /// The picture of the table, when set.
  std::string png;
  /// --pacing-merge: the table from these JSON-lines files instead of playing.
  std::vector<std::string> mergeFiles;
  std::filesystem::path assetsDir;
  std::vector<std::string> balanceOverrides;
};

/// The percentiles of one milestone over the runs.
struct PacingRow {
  std::string name;
  int reached = 0;
  int runs = 0;
  /// Absent when that share of the runs did not reach it.
  std::optional<double> p10, median, p90;
};

/// New milestones per hour of the runs.
struct PacingHour {
  double median = 0;
  int fewest = 0;
  /// Runs in which nothing new happened that hour.
  int runsWithNone = 0;
};

struct PacingTable {
  std::string title;
  double seconds = 0;
  int runs = 0;
  /// One per milestone, in the table's order, then "prestige gap": each run's median time
  /// between its prestiges after the first.
  std::vector<PacingRow> rows;
  std::vector<PacingHour> hours;

  std::string Text() const;
};

namespace pacing {
/// The p-th quantile (0..1) of the values, interpolated between neighbours; a value absent
/// counts as later than every time, and a quantile that falls on or beside one is absent.
std::optional<double> Percentile(const std::vector<std::optional<double>>& values, double p);
/// The seeds of shard `shard` of `shards` (every seed in exactly one shard, round robin).
std::vector<std::uint64_t> ShardSeeds(std::uint64_t base, int games, int shard, int shards);
/// "i/n" with 0 <= i < n; false when it is not.
bool ParseShard(const std::string& text, int* shard, int* shards);
/// The table from the games' milestone times.
PacingTable MakeTable(const std::vector<MilestoneTimes>& games);
/// Reads JSON-lines files of games; false with one line in `why`.
bool ReadGames(const std::vector<std::string>& files, std::vector<MilestoneTimes>* games,
               std::string* why);
}  // namespace pacing

/// Plays the options' games (each its own process of this program, in a fresh data folder,
/// so a game plays exactly as the same seed alone), or merges shard files, and prints the
/// table, or the JSON lines of a shard. Returns 0, 1 when a game failed or an output could not
/// be written, 2 when it could not start.
int RunPacing(const PacingOptions& options, std::FILE* out);

}  // namespace brickfield
