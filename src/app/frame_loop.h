#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <optional>

#include "app/scene_look.h"
#include "app/sdl_input.h"

namespace brickfield {

class Engine;
class Renderer;

/// What the loop draws on and shows: the renderer, the SDL renderer under it, and the
/// window its pointer positions are relative to (null when there is none, as in tests).
struct FrameTarget {
  SDL_Window* window = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  Renderer* renderer = nullptr;
  /// The output keeps its pixels from one present to the next (SDL's software renderer).
  bool keepsPixels = false;
  /// Shows the frame drawn, in place of SDL_RenderPresent: an output that can take only the
  /// rectangles drawn again (a page's canvas).
  std::function<void()> present;
};

/// How the loop runs. Every hook is optional.
struct FrameLoopOptions {
  /// Game frames a second: each frame is 1 / framesPerSecond seconds of game time, and the
  /// frames are due by the clock that Step is given.
  int framesPerSecond = 60;
  /// The screen the game lays out for, in screen pixels.
  glm::vec2 screen{720.0f, 1280.0f};
  /// Stops after this many frames; 0 runs until a quit event or stopRequested.
  std::int64_t maxFrames = 0;
  /// Asked before every frame: true ends the loop (a signal, the page closing).
  std::function<bool()> stopRequested;
  /// Before every game frame (a player that acts before the frame, as the headless bot does).
  std::function<void()> beforeFrame;
  /// After every game frame and before it is drawn, with the number of frames run so far.
  /// Frames owed (minimised, or after a stall) run back to back and are drawn once.
  std::function<void(std::int64_t frames)> onFrame;
  /// After a frame is drawn and before it is shown, with the number of frames run so far.
  std::function<void(std::int64_t frames)> onDrawn;
  /// After a frame is drawn and shown, with the number of frames run so far.
  std::function<void(std::int64_t frames)> onPresent;
  /// Minimised; the stores are committed right after.
  std::function<void()> onMinimize;
  std::function<void()> onRestore;
};

/// What the loop has done so far.
struct FrameLoopStats {
  /// Game frames run, each of 1 / framesPerSecond seconds of game time.
  std::int64_t frames = 0;
  /// Frames recorded and drawn: none while minimised, none while the screen stands still.
  std::int64_t framesDrawn = 0;
  /// Drawn frames shown; a frame that redrew nothing on an output that keeps its pixels is
  /// not.
  std::int64_t framesPresented = 0;
  /// CPU time of this thread in the engine's frames and in drawing them (the look included).
  double updateCpuSeconds = 0.0;
  double drawCpuSeconds = 0.0;
};

/// The frame loop of every front end: SDL's events into the engine's input, the fixed game
/// frames due by the clock, the look gate, drawing and presenting. A front end is a shell
/// around it: it makes the target (a window, a page's canvas), calls Step with its clock,
/// and sleeps or yields until WakeAt. However the shell is woken, the game plays the same
/// whole frames of 1 / framesPerSecond as a headless run, so every front end plays the game
/// the determinism hash covers.
///
/// Events: the mouse is pointer and finger 0 at once, touches are fingers 1 and up, in
/// screen pixels with the origin bottom left; a quit or close event ends the loop. A frame is
/// drawn only when input arrived, the output's pixels were lost, or the scene looks
/// different (SceneLook); it is presented only when something was drawn again. A screen
/// that has stood still rests: it is looked at only every few frames. After ten seconds
/// without input it is drawn every other frame, unless the battery saver setting is off
/// (BatterySaverOn); the next input draws every frame again. Minimised, nothing is
/// drawn and the frames owed play in one batch a second: game time goes on exactly as when
/// shown.
class FrameLoop {
 public:
  /// The loop starts at `now` (seconds of the shell's clock) with one frame due. The engine
  /// and the target must outlive it.
  FrameLoop(Engine& engine, FrameTarget target, FrameLoopOptions options, double now);
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  /// One turn at `now`: the events, the frames due, and the drawing if anything changed.
  /// Before WakeAt with no event waiting it does nothing at all. False once the loop should
  /// end (a quit event, stopRequested, maxFrames).
  bool Step(double now);
  /// When the next Step has work: the next frame's slot, a few slots later on a still
  /// screen, the next batch when minimised.
  double WakeAt(double now) const;
  /// Whether the wait until WakeAt should end at once for an event (a still screen or
  /// minimised); otherwise it is a frame's slot, too short to watch for them.
  bool WakesForEvents(double now) const;
  /// Drawn every other frame: nobody has touched the game for a while, and it still moves.
  bool DrawingThinned(double now) const;
  /// The shell was away (a page hidden): the loop goes on at `now` with one frame due, not
  /// with the frames of the time away, and draws the whole output.
  void Resume(double now);
  /// The output's pixels were lost: the next frame is drawn whole.
  void Invalidate();

  bool stopping() const;
  bool minimized() const { return minimized_; }
  double period() const { return period_; }
  const FrameLoopStats& stats() const { return stats_; }

 private:
  struct Pumped;
  Pumped Pump();
  void Minimize(bool on, double now);
  void Play(double now);
  void Draw(double now);
  bool Resting(double now) const;
  bool Thinned(double now) const;
  std::int64_t Due(double now);
  double NextDue() const { return origin_ + static_cast<double>(run_ + 1) * period_; }

  Engine& engine_;
  FrameTarget target_;
  FrameLoopOptions options_;
  SdlPointerMap pointers_;
  SceneLook look_;
  FrameLoopStats stats_;
  double period_;
  // The pacing: frame n (from 0) is due at origin_ + (n + 1) * period_.
  double origin_;
  std::int64_t run_ = 0;
  bool minimized_ = false;
  bool mustDraw_ = true;
  /// The last frame drawn changed pixels.
  bool drawing_ = false;
  bool quit_ = false;
  double lastBatch_;
  double lastDrawn_;
  double lastChange_;
  double lastInput_;
};

}  // namespace brickfield
