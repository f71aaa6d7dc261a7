#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/pilot.h"
#include "app/run_options.h"
#include "app/session.h"

namespace brickfield {

class Engine;
class Level;
class Scene;
struct LevelContent;

/// One level's outcome as the result screen showed it.
struct LevelResult {
  int world = 0;
  int level = 0;
  bool won = false;
  float time = 0;
  int damage = 0;
  int stars = 0;
  int reward = 0;
  /// The loss message on the result screen.
  std::string message;

  /// "world 1 level 1: won, time 42 s, damage 3 %, stars 4, reward 25" or
  /// "world 1 level 2: lost: ship destroyed".
  std::string Line() const;
};

/// The level mode's state in one line: what the run prints last.
struct LevelSummary {
  int money = 0;
  int stars = 0;
  int allStars = 0;
  /// Per world: open or not, highest open level, levels.
  struct World {
    bool open = false;
    int maxLevel = 1;
    int levels = 0;
    std::vector<int> stars;
  };
  std::vector<World> worlds;
  std::string ship;
  int played = 0;
  int won = 0;
  double simulatedSeconds = 0;
  int errors = 0;
  /// The seed the run played with: --seed S plays it again.
  std::uint64_t seed = 0;

  std::string Line() const;
};

/// The level mode on one engine: content, stores, scene, optional pilot, and a watch on the
/// result screen. The program, the window and the tests run it the same way.
class LevelSession final : public Session {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  /// Reads the content and opens the stores. On failure returns null with one line in
  /// `error` and the exit code the program ends with (2).
  static std::unique_ptr<LevelSession> Open(const RunOptions& options, std::string* error,
                                            int* exitCode = nullptr);
  ~LevelSession() override;

  Engine& engine() override { return *engine_; }
  Scene& scene();
  const LevelContent& content() const { return *content_; }
  Pilot* pilot() { return pilot_.get(); }
  const std::vector<LevelResult>& results() const { return results_; }
  /// Results whose screen has been left again (so a win has been paid).
  int finished() const { return finished_; }

  void Start() override;
  /// One frame of 1/60 s: the pilot acts, the frame runs, the result screen is read.
  void Frame();
  /// After a frame run by someone else (the window): the pilot and the watch.
  void AfterFrame() override;
  LevelSummary Summarize() const;
  /// Commits the stores.
  void SaveForPause() override;
  /// The clean exit: unloads the scene and commits the stores.
  void Stop() override;
  int errors() const override;

  /// Called with every result line as it appears.
  std::function<void(const LevelResult&)> onResult;

 private:
  LevelSession() = default;
  void Watch();

  std::unique_ptr<LevelContent> content_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Pilot> pilot_;
  std::vector<LevelResult> results_;
  std::string lastState_;
  int finished_ = 0;
  std::int64_t frames_ = 0;
  bool stopped_ = false;
  std::uint64_t seed_ = 0;
};

}  // namespace brickfield
