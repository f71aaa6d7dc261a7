#pragma once

namespace brickfield {

class Engine;

/// One game on one engine (the idle game or the level mode) as a front end drives it: the
/// front end runs the engine's frames and calls back between them, so a session holds no
/// loop of its own and a window, a headless run or a browser's frame callback can drive it
/// alike. Sessions are opened the same way: `Open(options, &error, &exitCode)` gives the
/// session, or null with one line in `error` and the exit code to end with.
class Session {
 public:
  virtual ~Session() = default;

  virtual Engine& engine() = 0;
  /// Loads the session's scene: its first frame's start sequence runs at once.
  virtual void Start() = 0;
  /// After a frame the front end ran itself.
  virtual void AfterFrame() = 0;
  /// What a pause does (minimised, closing): saves what would be saved a moment later,
  /// then commits the stores.
  virtual void SaveForPause() = 0;
  /// The clean exit: unloads the scene and commits the stores. Idempotent.
  virtual void Stop() = 0;
  /// Error lines logged so far, the stores' own included.
  virtual int errors() const = 0;
};

}  // namespace brickfield
