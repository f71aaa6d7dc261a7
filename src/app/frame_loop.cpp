#include "app/frame_loop.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "app/renderer.h"
#include "game/settings.h"
#include "platform/engine.h"
#include "platform/input.h"

namespace brickfield {

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

bool EventWaiting() { return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE; }

/// After a stall longer than this many frames (a suspended machine, a debugger), the rest is
/// lost rather than played in one burst; the offline reward is for long absences.
constexpr std::int64_t kMostBehind = 5 * 60;
/// How often a minimised loop wakes to play the frames it owes: a handful of wake-ups a
/// second at most, and stores still commit on their interval to within this.
constexpr double kMinimizedBatchSeconds = 1.0;
/// A screen that has stood still this long is looked at again only every few frames: a
/// change that starts by itself shows at most that much later (input wakes the loop at once).
constexpr double kStillRestAfterSeconds = 0.5;
constexpr int kStillRestFrames = 4;
/// Still for longer (a menu nobody looks at), a quarter of a second between looks.
constexpr double kStillLongRestAfterSeconds = 3.0;
constexpr int kStillLongRestFrames = 15;
/// A still screen is recorded again this often anyway: a change to what is drawn that the
/// look does not cover shows late, not never.
constexpr double kStillRedrawSeconds = 1.0;
/// Nobody has touched the game this long: it is drawn every other slot, which halves the
/// drawing's battery cost while the player only watches. The game's frames run as before.
constexpr double kThinAfterSeconds = 10.0;
constexpr int kThinFrames = 2;

}  // namespace

/// What the pump found in SDL's queue.
struct FrameLoop::Pumped {
  bool quit = false;
  /// Pointer, touch or keys: the frame is drawn whatever the scene looks like.
  bool input = false;
  /// The output's pixels may be new or lost.
  bool invalidated = false;
  /// Minimised (true), shown again (false), or unchanged.
  std::optional<bool> minimized;
};

FrameLoop::FrameLoop(Engine& engine, FrameTarget target, FrameLoopOptions options, double now)
    : engine_(engine),
      target_(std::move(target)),
      options_(std::move(options)),
      pointers_(target_.window, target_.sdlRenderer, options_.screen),
      period_(1.0 / std::max(1, options_.framesPerSecond)),
      origin_(now - period_),
      lastBatch_(now),
      lastDrawn_(now),
      lastChange_(now),
      lastInput_(now) {}

bool FrameLoop::stopping() const {
  return quit_ || (options_.maxFrames > 0 && stats_.frames >= options_.maxFrames) ||
         (options_.stopRequested && options_.stopRequested());
}

FrameLoop::Pumped FrameLoop::Pump() {
  Pumped out;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        out.quit = true;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            out.quit = true;
            break;
          // Not HIDDEN: X11 sends a HIDDEN between two SHOWNs while the window maps.
          case SDL_WINDOWEVENT_MINIMIZED:
            out.minimized = true;
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
            out.minimized = false;
            out.invalidated = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.invalidated = true;
            break;
          default:
            break;
        }
        break;
      default:
        if (MoveSdlInput(e, engine_.input(), pointers_)) out.input = true;
        break;
    }
  }
  return out;
}

std::int64_t FrameLoop::Due(double now) {
  auto due = static_cast<std::int64_t>(std::floor((now - origin_) / period_)) - run_;
  if (due > kMostBehind) {
    origin_ += static_cast<double>(due - kMostBehind) * period_;
    due = kMostBehind;
  }
  return std::max<std::int64_t>(0, due);
}

void FrameLoop::Minimize(bool on, double now) {
  if (on == minimized_) return;
  minimized_ = on;
  if (on) {
    lastBatch_ = now;
    if (options_.onMinimize) options_.onMinimize();
    engine_.CommitStores();
  } else if (options_.onRestore) {
    options_.onRestore();
  }
}

// Runs the frames owed, one fixed frame each; an event waiting ends the batch so that it is
// read before the next frame, as it would be between two frames shown.
void FrameLoop::Play(double now) {
  const auto frameTime = static_cast<float>(period_);
  for (std::int64_t due = Due(now); due > 0 && !stopping(); --due) {
    const double cpuStart = ThreadCpuSeconds();
    if (options_.beforeFrame) options_.beforeFrame();
    engine_.Frame(frameTime);
    ++run_;
    ++stats_.frames;
    stats_.updateCpuSeconds += ThreadCpuSeconds() - cpuStart;
    if (options_.onFrame) options_.onFrame(stats_.frames);
    if (EventWaiting()) break;
    // The first frame is shown as soon as it is ready; the rest owed follow at once.
    if (stats_.framesPresented == 0 && !minimized_) break;
  }
}

// Draws the frame unless nothing on the screen would change; presents unless nothing did.
void FrameLoop::Draw(double now) {
  const double cpuStart = ThreadCpuSeconds();
  Scene* scene = engine_.scene();
  int ow = 1, oh = 1;
  SDL_GetRendererOutputSize(target_.sdlRenderer, &ow, &oh);
  // While the frames drawn keep changing pixels the look would only say so again: it is taken
  // once a frame drawn on an output that keeps its pixels changed none.
  const bool changed = !scene || drawing_ || look_.Changed(*scene, {ow, oh});
  const bool still = !changed && !mustDraw_;
  if (still && now - lastDrawn_ < kStillRedrawSeconds) {
    stats_.drawCpuSeconds += ThreadCpuSeconds() - cpuStart;
    return;
  }
  mustDraw_ = false;
  lastDrawn_ = now;
  if (!still) lastChange_ = now;
  bool present = true;
  if (scene) {
    target_.renderer->Draw(*scene);
    // SDL queues the calls: running them is part of drawing, showing them is not.
    SDL_RenderFlush(target_.sdlRenderer);
    const Renderer::FrameStats& drawn = target_.renderer->lastFrame();
    // An output that keeps its pixels already shows a frame that redrew nothing.
    present = !target_.keepsPixels || drawn.wholeFrame || drawn.redrawnPixels > 0;
    drawing_ = target_.keepsPixels && present;
    if (drawing_) look_.Forget();
  } else {
    SDL_SetRenderDrawColor(target_.sdlRenderer, 0, 0, 0, 255);
    SDL_RenderClear(target_.sdlRenderer);
    target_.renderer->Invalidate();
  }
  ++stats_.framesDrawn;
  stats_.drawCpuSeconds += ThreadCpuSeconds() - cpuStart;
  if (options_.onDrawn) options_.onDrawn(stats_.frames);
  if (!present) return;
  if (target_.present)
    target_.present();
  else
    SDL_RenderPresent(target_.sdlRenderer);
  ++stats_.framesPresented;
  if (options_.onPresent) options_.onPresent(stats_.frames);
}

bool FrameLoop::Resting(double now) const {
  return !minimized_ && now - lastChange_ >= kStillRestAfterSeconds;
}

bool FrameLoop::Thinned(double now) const {
  return !minimized_ && now - lastInput_ >= kThinAfterSeconds && BatterySaverOn(engine_.prefs());
}

double FrameLoop::WakeAt(double now) const {
  if (minimized_) return lastBatch_ + kMinimizedBatchSeconds;
  int slots = 1;
  if (Thinned(now)) slots = kThinFrames;
  if (Resting(now)) slots = kStillRestFrames;
  if (Resting(now) && now - lastChange_ >= kStillLongRestAfterSeconds) slots = kStillLongRestFrames;
  return NextDue() + static_cast<double>(slots - 1) * period_;
}

bool FrameLoop::WakesForEvents(double now) const {
  return minimized_ || Resting(now) || Thinned(now);
}

bool FrameLoop::DrawingThinned(double now) const { return Thinned(now) && !Resting(now); }

bool FrameLoop::Step(double now) {
  if (now < WakeAt(now) && !EventWaiting() && !mustDraw_) return !stopping();
  const Pumped events = Pump();
  quit_ = quit_ || events.quit;
  if (events.minimized) Minimize(*events.minimized, now);
  if (events.invalidated) Invalidate();
  mustDraw_ = mustDraw_ || events.input || events.invalidated;
  if (events.input) lastInput_ = now;
  if (stopping()) return false;

  const std::int64_t before = stats_.frames;
  if (!minimized_ || now - lastBatch_ >= kMinimizedBatchSeconds) {
    if (minimized_) lastBatch_ = now;
    Play(now);
  }
  if (!minimized_ && stats_.frames > before) Draw(now);
  return !stopping();
}

void FrameLoop::Resume(double now) {
  origin_ = now - static_cast<double>(run_ + 1) * period_;
  lastChange_ = lastDrawn_ = lastBatch_ = lastInput_ = now;
  Invalidate();
}

void FrameLoop::Invalidate() {
  target_.renderer->Invalidate();
  look_.Forget();
  mustDraw_ = true;
}

}  // namespace brickfield
