#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/run_options.h"
#include "app/session.h"

namespace brickfield {

class CommitTrace;
class Engine;
struct IdleContent;

/// The state of a run in one line: what the summary prints.
struct RunSummary {
  int stage = 0;
  float money = 0;
  float uncollected = 0;
  int crystals = 0;
  /// Sparks of this run, not yet cashed in.
  int sparks = 0;
  float prestigeFactor = 1;
  std::vector<int> ballsPerTier;
  /// The layout family of the set on the field, and how many families the player has met
  /// (both 0 without families in the content).
  int layoutFamily = 0;
  int layoutFamiliesSeen = 0;
  double simulatedSeconds = 0;
  double wallSeconds = 0;
  int errors = 0;
  /// StateHash() when asked for; empty otherwise.
  std::string hash;
  /// The seed the run played with: --seed S plays it again.
  std::uint64_t seed = 0;
  /// When the run reached each milestone and prestiged (MilestoneTimes::Json), in the JSON
  /// only; null when not tracked.
  nlohmann::json milestones;

  /// "stage 12  money 1.5K  ..."; numbers as the game writes them.
  std::string Line() const;
  std::string Json() const;
};

/// The idle game on one engine: content, stores, scene and the optional bot. The window
/// drives it frame by frame; without a window it runs at a fixed 60 frames a second of game
/// time as fast as the machine allows. Tests and benchmarks use it as the program does.
class IdleSession final : public Session {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  /// Opens the stores of the data folder and reads the content. On failure returns null
  /// with one line in `error` and the exit code the program ends with (2).
  static std::unique_ptr<IdleSession> Open(const RunOptions& options, std::string* error,
                                           int* exitCode);
  ~IdleSession() override;

  Engine& engine() override { return *engine_; }
  const IdleContent& content() const { return *content_; }
  /// Null unless the options asked for the bot.
  Bot* bot() { return bot_.get(); }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  /// Loads the idle scene: its first frame's start sequence runs at once.
  void Start() override;
  /// Runs whole frames of 1/60 s for `seconds` of game time; `afterFrame` runs after each.
  void Run(double seconds, const std::function<void()>& afterFrame = {});
  void Frame();
  /// After a frame run by someone else (the window): counts it.
  void AfterFrame() override { ++frames_; }
  RunSummary Summarize() const;
  /// What a pause does: saves what the timers would save a moment later, then commits.
  void SaveForPause() override;
  /// The clean exit: SaveForPause, then unloads the scene and commits.
  void Stop() override;
  int errors() const override;

  /// Paces Run: game time advances at most `factor` times as fast as wall time; 0 (the
  /// default) runs as fast as the machine allows.
  void SetRealtimeFactor(double factor) { realtimeFactor_ = factor; }
  /// Traces every commit of the stores to `file` (created anew; see CommitTrace): figures are
  /// the stored values of the stage, balls and level of each tier, money, uncollected money,
  /// crystals, sparks, shop purchases and enhancement levels, keyed as in the stores (null
  /// when absent), plus the live uncollected money; times are wall-clock nanoseconds since
  /// the epoch. Returns false with one line in `error`.
  bool TraceCommits(const std::filesystem::path& file, std::string* error);
  /// 16 hex digits: FNV-1a of both stores (Storage::Digest, without the wall-clock date of
  /// the last save) and
  /// of every ball's position and direction, tier by tier. Commits pending writes first.
  /// The same seed and the same starting stores give the same hash.
  std::string StateHash();

 private:
  IdleSession() = default;

  std::unique_ptr<IdleContent> content_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Bot> bot_;
  std::filesystem::path dataDir_;
  double wallSeconds_ = 0;
  std::int64_t frames_ = 0;
  bool stopped_ = false;
  double realtimeFactor_ = 0;
  std::uint64_t seed_ = 0;
  // After engine_: it reads the stores, so it goes first.
  std::unique_ptr<CommitTrace> trace_;
};

}  // namespace brickfield
