#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/session.h"
#include "platform/number_text.h"

namespace brickfield {

class Engine;
struct IdleContent;

/// The command line's choices for a run without a window.
struct HeadlessOptions {
  /// Seconds of game time, at a fixed 60 frames a second.
  double seconds = 60;
  std::uint64_t seed = 1;
  /// --data-dir; unset falls back as ResolveDataDir says.
  std::optional<std::string> dataDir;
  /// Where balance.json and layouts/ live.
  std::filesystem::path assetsDir;
  bool json = false;
  bool bot = false;
  /// Written from the last frame when set (the same drawing as the window).
  std::string screenshot;
  int screenshotWidth = 720;
  int screenshotHeight = 1280;
  /// Buttons pressed by name after the run, a quarter second of game time apart, so a
  /// screenshot can show any page.
  std::vector<std::string> press;
  /// Game time runs at most this many times as fast as wall time; 0 runs unpaced.
  double realtimeFactor = 0;
  /// When set, every commit of the stores is traced to this file (IdleSession::TraceCommits).
  std::string traceCommits;
  /// The summary carries IdleSession::StateHash().
  bool hash = false;
  /// When set, the balance report of the run is drawn to this PNG.
  std::string report;
  /// The number symbols of the game's current-culture texts (TakeDeviceLocale).
  Culture culture;
  /// The run is drawn (a window, a page): the drawing-only effects are built. A screenshot
  /// asks for them too.
  bool effects = false;
};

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
  double simulatedSeconds = 0;
  double wallSeconds = 0;
  int errors = 0;
  /// StateHash() when asked for; empty otherwise.
  std::string hash;
  /// The seed the run played with: --seed S plays it again.
  std::uint64_t seed = 0;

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
  static std::unique_ptr<IdleSession> Open(const HeadlessOptions& options, std::string* error,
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
  /// Appends JSON lines to `file` (created anew): the stores' figures as opened ("loaded"),
  /// the wall-clock moment frames begin ("run"), and for every commit of the stores, before
  /// it reaches the file, the figures it commits ("commit", numbered from 1); a commit that
  /// fails is followed by a "rollback" line with its number. Figures are the stored values
  /// of the stage, balls and level of each tier, money, uncollected money, crystals, sparks,
  /// shop purchases and enhancement levels, keyed as in the stores (null when absent), plus
  /// the live uncollected money; times are wall-clock nanoseconds since the epoch. Each line
  /// goes straight to the file, unbuffered, so it survives a kill of the process the moment
  /// it is written. Returns false with one line in `error`.
  bool TraceCommits(const std::filesystem::path& file, std::string* error);
  /// 16 hex digits: FNV-1a of both stores (except the wall-clock date of the last save) and
  /// of every ball's position and direction, tier by tier. Commits pending writes first.
  /// The same seed and the same starting stores give the same hash.
  std::string StateHash();

 private:
  class CommitTrace;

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

/// Takes the device's locale for the process, once at start, and returns its number symbols
/// for the game's current-culture texts. The program's own summaries, files and parsing keep
/// the "C" number form.
Culture TakeDeviceLocale();

/// The program's headless mode: runs, prints the summary (a line, or JSON) to `out`, and
/// returns the exit code: 0, 1 when an error line was logged, 2 when it could not start.
int RunHeadless(const HeadlessOptions& options, std::FILE* out);

}  // namespace brickfield
