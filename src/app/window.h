#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/renderer.h"

namespace brickfield {

class AudioDevice;
class Engine;

/// How the window front end runs. Every hook is optional.
struct WindowOptions {
  std::string title = "Brickfield";
  /// The screen the game lays out for (the engine's Screen is set to it); the window shows
  /// it scaled to fit, centred, whatever the window's size.
  int screenWidth = 720;
  int screenHeight = 1280;
  /// The window's first size; 0 takes the largest size of the screen's shape that fits
  /// the display.
  int windowWidth = 0;
  int windowHeight = 0;
  /// Game frames a second: each frame is 1 / framesPerSecond seconds of game time, and the
  /// frames are due by the wall clock, minimised or not.
  int framesPerSecond = 60;
  /// The loop's clock runs this many times as fast as the wall clock: frames fall due, and
  /// the minimised loop wakes, that much sooner. For tests; 1 is real time.
  double clockRate = 1.0;
  /// Stops after this many frames; 0 runs until the window closes.
  std::int64_t maxFrames = 0;
  /// Skips the accelerated renderer. It is skipped anyway when its GL draws on the CPU.
  bool softwareRenderer = false;
  bool audio = true;
  RendererOptions renderer;

  /// Given the SDL audio device once it is open (it opens once the first frame is shown, or
  /// minimised before that), and null before it closes: wire it to the engine's audio device
  /// here. Without it nothing is heard.
  std::function<void(AudioDevice*)> attachAudio;
  /// The window was minimised; the stores are committed right after.
  std::function<void()> onMinimize;
  std::function<void()> onRestore;
  /// The window is closing (closed, Ctrl+C or maxFrames); the stores are committed right
  /// after.
  std::function<void()> onQuit;
  /// After every game frame and before it is drawn, with the number of frames run so far.
  /// Frames owed (minimised, or after a stall) run back to back and are drawn once.
  std::function<void(std::int64_t frames)> onFrame;
  /// After a frame is drawn and shown, with the number of frames run so far.
  std::function<void(std::int64_t frames)> onPresent;
};

enum class WindowStatus {
  /// Ran until closed.
  Closed,
  /// No display to open a window on: the caller may run headless instead.
  NoDisplay,
  /// A display, but the window or its renderer could not be made.
  Failed,
};

struct WindowResult {
  WindowStatus status = WindowStatus::Closed;
  /// Why, when not Closed: one line for the user.
  std::string message;
  /// Game frames run, each of 1 / framesPerSecond seconds of game time.
  std::int64_t frames = 0;
  /// Frames recorded and drawn: none while minimised, none while the screen stands still.
  std::int64_t framesDrawn = 0;
  /// Drawn frames shown; a frame that redrew nothing on a surface that keeps its pixels is
  /// not.
  std::int64_t framesPresented = 0;
  /// Times the loop woke from waiting for the next frame or event.
  std::int64_t wakeups = 0;
  /// From the call to the first frame shown.
  double firstFrameSeconds = 0.0;
  /// Where the start went, each from the call: the display open (SDL's video), the window
  /// made, its renderer chosen and made, and the first frame drawn but not yet shown. The
  /// sound opens after the first frame is shown.
  struct StartSteps {
    double display = 0.0;
    double window = 0.0;
    double renderer = 0.0;
    double drawn = 0.0;
  } start;
  /// CPU time of this thread in the engine's frames and in drawing them: the frame cost
  /// without the wait for the display or for the next frame slot.
  double updateCpuSeconds = 0.0;
  double drawCpuSeconds = 0.0;
  /// The SDL renderer that drew ("software", "opengl", ...).
  std::string rendererName;
};

/// SDL's video held open from before the window, which then finds the display open. Opened
/// before the process starts any thread (the stores start one), the start is several
/// milliseconds faster: libX11 reads its compose table a character at a time, and each read
/// takes a lock once a process has threads.
class EarlyDisplay {
 public:
  /// Null without a display or when SDL's video cannot start; the window then says why.
  static std::unique_ptr<EarlyDisplay> Open();
  ~EarlyDisplay();
  EarlyDisplay(const EarlyDisplay&) = delete;
  EarlyDisplay& operator=(const EarlyDisplay&) = delete;

 private:
  EarlyDisplay() = default;
};

/// Whether a window could be shown at all: a display named in the environment (DISPLAY or
/// WAYLAND_DISPLAY), or a video driver forced with SDL_VIDEODRIVER.
bool DisplayNamed();

/// Runs the engine's active scene in a resizable window until it is closed, Ctrl+C is
/// pressed in the terminal (or SIGTERM or SIGHUP arrives), or maxFrames have run: the
/// FrameLoop driven by the wall clock, sleeping until its next wake-up (see FrameLoop for
/// what is played, drawn and shown when). On the way out the quit hook runs and the stores
/// are committed.
///
/// Load the scene before calling (with the engine's Screen already at the options' screen
/// size, which is the default 720 × 1280); the window does not own the engine. Without a
/// display it returns NoDisplay at once, having touched nothing: run headless instead.
/// @warning Call from the main thread; SDL's video subsystem is started and stopped here.
WindowResult RunWindow(Engine& engine, const WindowOptions& options = {});

/// The desktop's shell around the FrameLoop, in steps: a window and its renderer, the stop
/// signals, and the sleep between turns. RunWindow is Open, then Step and Wait until Step
/// says to stop, then Close.
class GameWindow {
 public:
  /// Opens the window as RunWindow does; null with the status and message in `failure`.
  static std::unique_ptr<GameWindow> Open(Engine& engine, const WindowOptions& options,
                                          WindowResult* failure);
  /// Closes if still open.
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  /// One turn of the frame loop at the wall clock's now. False once the window should close
  /// (closed, Ctrl+C, maxFrames).
  bool Step();
  /// Sleeps until the next Step has work: the next frame's slot, a few slots on a still
  /// screen, the next batch when minimised; an event ends the wait early in the last two.
  void Wait();
  /// Runs the quit hook, commits the stores and detaches the sound; what ran so far.
  WindowResult Close();
  /// Hands the open window to another engine (another game of the program) between two
  /// steps. The caller saves and closes the game left first (its hooks are not called again);
  /// the new engine gets the sound, the clipboard, the screen size, and its own hooks and
  /// title from `hooks`. The frame pacing and the counts go on.
  void Swap(Engine& engine, const WindowOptions& hooks);

 private:
  struct Impl;
  GameWindow() = default;
  std::unique_ptr<Impl> impl_;
};

/// Maps an SDL key code to the engine's key code (printable keys are their character);
/// KeyNone for keys the game does not know.
int KeyFromSdl(std::int32_t sdlKey);

}  // namespace brickfield
