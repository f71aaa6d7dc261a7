#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/renderer.h"

namespace brickfield {

class Engine;
class SdlAudioDevice;
class SdlClipboard;

/// The page's shell around the FrameLoop: the canvas and its renderer, the sound and the
/// clipboard. The page calls Step from its animation frame with the page's clock; the loop
/// plays the fixed frames due by it, draws only what changed and rests on a still screen,
/// as the desktop window does. Nothing here blocks: while the loop rests, the page stops
/// asking for animation frames and a timer, any input, a resize or Wake asks again.
class WebLoop {
 public:
  struct Options {
    /// SDL's software renderer instead of WebGL.
    bool softwareRenderer = false;
    int screenWidth = 720;
    int screenHeight = 1280;
    /// After every game frame, with the number of frames run so far.
    std::function<void(std::int64_t frames)> onFrame;
  };

  /// Costs in milliseconds of the page's clock (performance.now) over the last animation
  /// frames that played a game frame: the engine's frames and their drawing, and the same
  /// with the present.
  struct Costs {
    double lastMs = 0;
    double meanMs = 0;
    double p95Ms = 0;
    double meanWithPresentMs = 0;
    double p95WithPresentMs = 0;
    int samples = 0;
  };

  /// Null with one line in `error` when the canvas cannot be drawn on.
  static std::unique_ptr<WebLoop> Open(Engine& engine, const Options& options, std::string* error);
  ~WebLoop();
  WebLoop(const WebLoop&) = delete;
  WebLoop& operator=(const WebLoop&) = delete;

  /// One animation frame, at the page's clock (performance.now, in milliseconds).
  void Step(double nowMs);
  /// The page came back: the first frame after it runs with a normal step, not the time
  /// the page was away, and draws the whole output.
  void Resume();
  /// Opens the sound on first use; the page calls it after a gesture, which the browser
  /// asks for before audio may start.
  void StartAudio();
  /// Animation frames again now if the loop was resting: the page changed the game from
  /// outside it (a file chosen, a paste answered).
  void Wake();
  /// The page's size changed, which clears the canvas.
  void PageResized();

  Costs costs() const;
  std::string rendererName() const { return rendererName_; }
  const FrameLoopStats& stats() const { return loop_->stats(); }
  /// Animation frames that had no work: the loop was resting.
  std::int64_t restingSteps() const { return restingSteps_; }
  /// Times the page stopped asking for animation frames, and whether it has now.
  std::int64_t sleeps() const { return sleeps_; }
  bool asleep() const { return asleep_; }
  /// A canvas point (output pixels, origin top left) of a screen point.
  glm::vec2 ToOutput(glm::vec2 screenPoint) const;
  glm::ivec2 outputSize() const;

 private:
  WebLoop(Engine& engine, const Options& options);
  /// Shows what the software renderer drew again, or the whole frame.
  void PresentChanged();
  /// No animation frames until the loop's next wake-up, or input before it.
  void Sleep(double nowMs);
  static int WakeOnEvent(void* self, SDL_Event* event);
  static void WakeOnTimer(void* self);

  Engine& engine_;
  Options options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<SdlAudioDevice> audio_;
  std::unique_ptr<SdlClipboard> clipboard_;
  bool audioTried_ = false;
  std::string rendererName_;
  std::optional<FrameLoop> loop_;
  double drawnAt_ = 0;
  std::int64_t restingSteps_ = 0;
  std::int64_t sleeps_ = 0;
  bool asleep_ = false;
  long timer_ = 0;
  std::vector<double> cost_, costWithPresent_;
  std::size_t next_ = 0;
};

}  // namespace brickfield
