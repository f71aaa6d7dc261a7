#include "app/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/scene_look.h"
#include "app/sdl_audio.h"
#include "app/sdl_clipboard.h"
#include "app/sdl_input.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"

namespace brickfield {

namespace {

// Set from the signal handler, read once a frame: the only state a handler may touch.
volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

/// Routes Ctrl+C (and a polite kill, or the terminal closing) to the flag for as long as the
/// window runs, then puts the previous handlers back.
class InterruptGuard {
 public:
  InterruptGuard() {
    gInterrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    sigaction(SIGHUP, &action, &oldHup_);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGHUP, &oldHup_, nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldHup_ {};
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// An "accelerated" renderer on a GL that draws on the CPU (a virtual display, a machine
/// without a graphics driver) costs several times SDL's own software renderer, which
/// redraws only what changed.
bool RasterisesOnTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  const std::string name = info.name;
  if (name.rfind("opengl", 0) != 0) return false;
  // The renderer's context is current on this thread once it is made.
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
  if (!text) return false;
  const std::string gl = reinterpret_cast<const char*>(text);
  for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"})
    if (gl.find(cpu) != std::string::npos) return true;
  return false;
}

/// Whether GL in `window` could draw on a graphics card at all (at the end of the file: the
/// X headers define names that clash with ours).
bool MayDrawOnAGraphicsCard(SDL_Window* window);

bool Named(const char* variable) {
  const char* v = std::getenv(variable);
  return v && *v;
}

// Read when SDL's video starts, whoever starts it first.
void SetVideoHints() {
  // Ctrl+C is ours (a flag), and touches stay touches: no mouse made from them, no touches
  // made from the mouse, which is a finger already.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
}

constexpr Uint32 kVideo = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

/// Leaves SDL running while the caller still uses another part of it: only a full quit lets
/// SDL close its desktop-bus connection.
void QuitVideo() {
  SDL_QuitSubSystem(kVideo);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

/// Everything SDL made for one run of the window, released in reverse order.
struct WindowParts {
  ~WindowParts() {
    if (engine) engine->SetClipboard(nullptr);
    clipboard.reset();
    audio.reset();
    renderer.reset();
    if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
    if (window) SDL_DestroyWindow(window);
    if (video) QuitVideo();
  }
  bool video = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  std::unique_ptr<Renderer> renderer;
  /// The renderer's output keeps its pixels from one present to the next.
  bool keepsPixels = false;
  std::unique_ptr<SdlAudioDevice> audio;
  /// The engine given SDL's clipboard, which it must not keep past SDL's video.
  Engine* engine = nullptr;
  std::unique_ptr<SdlClipboard> clipboard;
};

}  // namespace

bool DisplayNamed() {
  return Named("DISPLAY") || Named("WAYLAND_DISPLAY") || Named("SDL_VIDEODRIVER");
}

std::unique_ptr<EarlyDisplay> EarlyDisplay::Open() {
  if (!DisplayNamed()) return nullptr;
  SetVideoHints();
  if (SDL_InitSubSystem(kVideo) != 0) return nullptr;
  return std::unique_ptr<EarlyDisplay>(new EarlyDisplay());
}

EarlyDisplay::~EarlyDisplay() { QuitVideo(); }

int KeyFromSdl(std::int32_t key) {
  switch (key) {
    case SDLK_BACKSPACE:
      return KeyBackspace;
    case SDLK_TAB:
      return KeyTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyReturn;
    case SDLK_ESCAPE:
      return KeyEscape;
    case SDLK_SPACE:
      return KeySpace;
    case SDLK_DELETE:
      return KeyDelete;
    case SDLK_UP:
      return KeyUp;
    case SDLK_DOWN:
      return KeyDown;
    case SDLK_LEFT:
      return KeyLeft;
    case SDLK_RIGHT:
      return KeyRight;
    case SDLK_LSHIFT:
      return KeyLeftShift;
    case SDLK_LCTRL:
      return KeyLeftControl;
    case SDLK_AC_BACK:
      return KeyBack;
    default:
      break;
  }
  // SDL's codes of printable keys are their (lower-case) characters already.
  if (key > 32 && key < 127) return key;
  return KeyNone;
}

namespace {

/// Opens the display, the window and its renderer, noting in `result.start` when each was
/// had by `elapsed`. False with the status and message set when any cannot be had.
bool OpenWindow(Engine& engine, const WindowOptions& options, glm::vec2 screen, WindowParts& parts,
                WindowResult& result, const std::function<double()>& elapsed) {
  SetVideoHints();
  if (SDL_InitSubSystem(kVideo) != 0) {
    result.status = WindowStatus::NoDisplay;
    result.message = std::string("cannot open the display: ") + SDL_GetError();
    return false;
  }
  parts.video = true;
  result.start.display = elapsed();

  int width = options.windowWidth, height = options.windowHeight;
  if (width <= 0 || height <= 0) {
    SDL_Rect usable{0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y)};
    SDL_GetDisplayUsableBounds(0, &usable);
    // Leave room for the title bar and the panels.
    const float fit = std::min({1.0f, 0.95f * static_cast<float>(usable.w) / screen.x,
                                0.9f * static_cast<float>(usable.h) / screen.y});
    width = std::max(1, static_cast<int>(screen.x * fit));
    height = std::max(1, static_cast<int>(screen.y * fit));
  }
  parts.window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                       height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!parts.window) {
    result.status = WindowStatus::NoDisplay;
    result.message = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(parts.window, 90, 160);
  result.start.window = elapsed();
  parts.clipboard = std::make_unique<SdlClipboard>();
  parts.engine = &engine;
  engine.SetClipboard(parts.clipboard.get());
  engine.input().screen().SetSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
  if (!options.softwareRenderer && MayDrawOnAGraphicsCard(parts.window))
    parts.sdlRenderer = SDL_CreateRenderer(parts.window, -1, SDL_RENDERER_ACCELERATED);
  if (parts.sdlRenderer && RasterisesOnTheCpu(parts.sdlRenderer)) {
    SDL_DestroyRenderer(parts.sdlRenderer);
    parts.sdlRenderer = nullptr;
  }
  if (!parts.sdlRenderer) {
    // Straight to the display: shown through a GL texture, each present would cost a
    // CPU-drawn GL several times the frame itself.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    parts.sdlRenderer = SDL_CreateRenderer(parts.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!parts.sdlRenderer) {
    result.status = WindowStatus::Failed;
    result.message = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  parts.renderer = std::make_unique<Renderer>(parts.sdlRenderer, engine.log(), options.renderer);
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(parts.sdlRenderer, &info) == 0 && info.name) {
    result.rendererName = info.name;
    parts.keepsPixels = result.rendererName == "software";
  }
  result.start.renderer = elapsed();
  return true;
}

// After the first frame is shown: finding and opening the sound device (a sound server's
// round trips, or probing the sound cards) is no part of what the player waits for.
void OpenSound(Engine& engine, const WindowOptions& options, WindowParts& parts) {
  if (!options.audio || !options.attachAudio) return;
  std::string why;
  parts.audio = SdlAudioDevice::Open(&why);
  if (parts.audio)
    options.attachAudio(parts.audio.get());
  else
    engine.log().Info("playing without sound: " + why);
}

/// What the pump found in SDL's queue.
struct Pumped {
  bool quit = false;
  /// Pointer, touch or keys: the frame is drawn whatever the scene looks like.
  bool input = false;
  /// The window's pixels may be new or lost.
  bool invalidated = false;
  /// Minimised (true), shown again (false), or unchanged.
  std::optional<bool> minimized;
};

/// Moves SDL's events into the engine's input.
class EventPump {
 public:
  EventPump(Input& input, SdlPointerMap& pointers) : input_(input), pointers_(pointers) {}

  Pumped Pump() {
    Pumped out;
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e, out);
    return out;
  }

 private:
  void Handle(const SDL_Event& e, Pumped& out) {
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
        if (MoveSdlInput(e, input_, pointers_)) out.input = true;
        break;
    }
  }

  Input& input_;
  SdlPointerMap& pointers_;
};

/// Game frames are whole fixed frames of game time, due by the wall clock: the same frames
/// as a headless run, however the loop is woken.
class FramePacer {
 public:
  FramePacer(double period, double now) : period_(period), origin_(now - period) {}

  double period() const { return period_; }
  /// Frames whose slot has begun and that have not run.
  std::int64_t Due(double now) {
    auto due = static_cast<std::int64_t>(std::floor((now - origin_) / period_)) - run_;
    // After a stall longer than this (a suspended machine, a debugger), the rest is lost
    // rather than played in one burst; the offline reward is for long absences.
    if (due > kMostBehind) {
      origin_ += static_cast<double>(due - kMostBehind) * period_;
      due = kMostBehind;
    }
    return std::max<std::int64_t>(0, due);
  }
  void Ran() { ++run_; }
  /// When the next frame that has not run is due.
  double NextDue() const { return origin_ + static_cast<double>(run_ + 1) * period_; }

 private:
  static constexpr std::int64_t kMostBehind = 5 * 60;

  double period_;
  double origin_;
  std::int64_t run_ = 0;
};

/// How often a minimised window wakes to play the frames it owes: a handful of wake-ups a
/// second at most, and stores still commit on their interval to within this.
constexpr double kMinimizedBatchSeconds = 1.0;
/// A screen that has stood still this long is looked at again only every few frames: a
/// change that starts by itself shows at most that much later (input wakes the loop at once).
constexpr double kStillRestAfterSeconds = 0.5;
constexpr int kStillRestFrames = 4;
/// A still screen is recorded again this often anyway: a change to what is drawn that the
/// look does not cover shows late, not never.
constexpr double kStillRedrawSeconds = 1.0;

}  // namespace

struct GameWindow::Impl {
  Impl(Engine& e, const WindowOptions& o, glm::vec2 screen)
      : engine(&e),
        options(o),
        rate(o.clockRate > 0.0 ? o.clockRate : 1.0),
        ticksPerSecond(static_cast<double>(SDL_GetPerformanceFrequency())),
        opened(Now()),
        screen(screen) {}

  /// The loop's clock, in seconds.
  double Now() const {
    return rate * static_cast<double>(SDL_GetPerformanceCounter()) / ticksPerSecond;
  }
  bool Stopping() const {
    return quit || gInterrupted || (options.maxFrames > 0 && result.frames >= options.maxFrames);
  }
  void Play();
  void Draw();
  void Minimize(bool on);

  /// A pointer, not a reference: Swap hands the window to another engine.
  Engine* engine;
  WindowOptions options;
  double rate;
  double ticksPerSecond;
  double opened;
  glm::vec2 screen;
  WindowResult result;
  WindowParts parts;
  InterruptGuard interrupts;
  std::optional<SdlPointerMap> pointers;
  std::optional<EventPump> pump;
  std::optional<FramePacer> pacer;
  SceneLook look;
  bool minimized = false;
  bool soundTried = false;
  bool mustDraw = true;
  /// The last frame drawn changed pixels.
  bool drawing = false;
  bool quit = false;
  bool closed = false;
  double lastBatch = 0;
  double lastDrawn = 0;
  double lastChange = 0;
};

// Runs the frames owed, one fixed frame each; an event waiting ends the batch so that it is
// read before the next frame, as it would be between two frames shown.
void GameWindow::Impl::Play() {
  const auto frameTime = static_cast<float>(pacer->period());
  for (std::int64_t due = pacer->Due(Now()); due > 0 && !Stopping(); --due) {
    const double cpuStart = ThreadCpuSeconds();
    engine->Frame(frameTime);
    pacer->Ran();
    ++result.frames;
    result.updateCpuSeconds += ThreadCpuSeconds() - cpuStart;
    if (options.onFrame) options.onFrame(result.frames);
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) break;
    // The first frame is shown as soon as it is ready; the rest owed follow at once.
    if (result.framesPresented == 0 && !minimized) break;
  }
}

// Draws the frame unless nothing on the screen would change; presents unless nothing did.
void GameWindow::Impl::Draw() {
  const double cpuStart = ThreadCpuSeconds();
  Scene* scene = engine->scene();
  int ow = 1, oh = 1;
  SDL_GetRendererOutputSize(parts.sdlRenderer, &ow, &oh);
  // While the frames drawn keep changing pixels the look would only say so again: it is taken
  // once a frame drawn on a surface that keeps its pixels changed none.
  const bool changed = !scene || drawing || look.Changed(*scene, {ow, oh});
  const bool still = !changed && !mustDraw;
  if (still && Now() - lastDrawn < kStillRedrawSeconds) {
    result.drawCpuSeconds += ThreadCpuSeconds() - cpuStart;
    return;
  }
  mustDraw = false;
  lastDrawn = Now();
  if (!still) lastChange = lastDrawn;
  bool present = true;
  if (scene) {
    parts.renderer->Draw(*scene);
    // SDL queues the calls: running them is part of drawing, showing them is not.
    SDL_RenderFlush(parts.sdlRenderer);
    const Renderer::FrameStats& drawn = parts.renderer->lastFrame();
    // A surface that keeps its pixels already shows a frame that redrew nothing.
    present = !parts.keepsPixels || drawn.wholeFrame || drawn.redrawnPixels > 0;
    drawing = parts.keepsPixels && present;
    if (drawing) look.Forget();
  } else {
    SDL_SetRenderDrawColor(parts.sdlRenderer, 0, 0, 0, 255);
    SDL_RenderClear(parts.sdlRenderer);
    parts.renderer->Invalidate();
  }
  ++result.framesDrawn;
  result.drawCpuSeconds += ThreadCpuSeconds() - cpuStart;
  if (result.framesDrawn == 1) result.start.drawn = (Now() - opened) / rate;
  if (!present) return;
  SDL_RenderPresent(parts.sdlRenderer);
  ++result.framesPresented;
  if (result.framesPresented == 1) result.firstFrameSeconds = (Now() - opened) / rate;
  if (options.onPresent) options.onPresent(result.frames);
}

void GameWindow::Impl::Minimize(bool on) {
  if (on == minimized) return;
  minimized = on;
  if (on) {
    lastBatch = Now();
    if (options.onMinimize) options.onMinimize();
    engine->CommitStores();
  } else if (options.onRestore) {
    options.onRestore();
  }
}

std::unique_ptr<GameWindow> GameWindow::Open(Engine& engine, const WindowOptions& options,
                                             WindowResult* failure) {
  auto fail = [&](WindowResult r) -> std::unique_ptr<GameWindow> {
    if (failure) *failure = std::move(r);
    return nullptr;
  };
  if (!DisplayNamed()) {
    WindowResult r;
    r.status = WindowStatus::NoDisplay;
    r.message = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return fail(std::move(r));
  }
  const glm::vec2 screen(static_cast<float>(std::max(1, options.screenWidth)),
                         static_cast<float>(std::max(1, options.screenHeight)));
  std::unique_ptr<GameWindow> window(new GameWindow());
  window->impl_ = std::make_unique<Impl>(engine, options, screen);
  Impl& m = *window->impl_;
  if (!OpenWindow(engine, m.options, screen, m.parts, m.result,
                  [&m] { return (m.Now() - m.opened) / m.rate; })) {
    m.closed = true;  // nothing ran: no quit hook, no commit
    return fail(std::move(m.result));
  }
  m.pointers.emplace(m.parts.window, m.parts.sdlRenderer, screen);
  m.pump.emplace(engine.input(), *m.pointers);
  m.pacer.emplace(1.0 / std::max(1, options.framesPerSecond), m.Now());
  m.lastBatch = m.lastDrawn = m.lastChange = m.Now();
  return window;
}

GameWindow::~GameWindow() { Close(); }

bool GameWindow::Step() {
  Impl& m = *impl_;
  if (m.closed) return false;
  const Pumped events = m.pump->Pump();
  m.quit = m.quit || events.quit;
  if (events.minimized) m.Minimize(*events.minimized);
  if (events.invalidated) {
    m.parts.renderer->Invalidate();
    m.look.Forget();
  }
  m.mustDraw = m.mustDraw || events.input || events.invalidated;
  if (m.Stopping()) return false;

  const std::int64_t before = m.result.frames;
  if (!m.minimized || m.Now() - m.lastBatch >= kMinimizedBatchSeconds) {
    if (m.minimized) m.lastBatch = m.Now();
    m.Play();
  }
  if (!m.minimized && m.result.frames > before) m.Draw();
  if (!m.soundTried && (m.result.framesPresented > 0 || m.minimized) && !m.Stopping()) {
    m.soundTried = true;
    OpenSound(*m.engine, m.options, m.parts);
  }
  return !m.Stopping();
}

void GameWindow::Wait() {
  Impl& m = *impl_;
  // Until the next frame is due; on a still screen until a few are, and minimised until the
  // next batch, waking at once for an event in both.
  const bool resting = !m.minimized && m.Now() - m.lastChange >= kStillRestAfterSeconds;
  double wake = m.pacer->NextDue();
  if (m.minimized) wake = m.lastBatch + kMinimizedBatchSeconds;
  if (resting) wake += static_cast<double>(kStillRestFrames - 1) * m.pacer->period();
  const double left = (wake - m.Now()) / m.rate;
  if (left <= 0.0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  if (m.minimized || resting) {
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(left * 1e3)));
  } else {
    // A sleep to the microsecond: spinning out the last millisecond would cost more CPU than
    // drawing the frame.
    std::this_thread::sleep_for(std::chrono::duration<double>(left));
  }
  ++m.result.wakeups;
}

void GameWindow::Swap(Engine& engine, const WindowOptions& hooks) {
  Impl& m = *impl_;
  if (m.closed) return;
  // The game left (saved and closed by the caller) gives back the sound and the clipboard.
  if (m.parts.audio && m.options.attachAudio) m.options.attachAudio(nullptr);
  m.engine->SetClipboard(nullptr);
  m.engine = &engine;
  m.parts.engine = &engine;
  m.options.attachAudio = hooks.attachAudio;
  m.options.onMinimize = hooks.onMinimize;
  m.options.onRestore = hooks.onRestore;
  m.options.onQuit = hooks.onQuit;
  m.options.onFrame = hooks.onFrame;
  m.options.onPresent = hooks.onPresent;
  engine.SetClipboard(m.parts.clipboard.get());
  engine.input().screen().SetSize(static_cast<int>(m.screen.x), static_cast<int>(m.screen.y));
  m.pump.emplace(engine.input(), *m.pointers);
  // The renderer logs to its engine's log and caches what that engine's scenes drew.
  m.parts.renderer =
      std::make_unique<Renderer>(m.parts.sdlRenderer, engine.log(), m.options.renderer);
  if (m.parts.audio && m.options.attachAudio) m.options.attachAudio(m.parts.audio.get());
  SDL_SetWindowTitle(m.parts.window, hooks.title.c_str());
  m.look.Forget();
  m.mustDraw = true;
}

WindowResult GameWindow::Close() {
  Impl& m = *impl_;
  if (!m.closed) {
    m.closed = true;
    if (m.options.onQuit) m.options.onQuit();
    m.engine->CommitStores();
    if (m.parts.audio) {
      m.options.attachAudio(nullptr);
      m.parts.audio.reset();
    }
    m.result.status = WindowStatus::Closed;
  }
  return m.result;
}

WindowResult RunWindow(Engine& engine, const WindowOptions& options) {
  WindowResult failure;
  auto window = GameWindow::Open(engine, options, &failure);
  if (!window) return failure;
  while (window->Step()) window->Wait();
  return window->Close();
}

}  // namespace brickfield

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#endif

namespace brickfield {
namespace {

// On X, GL draws on a graphics card only through a direct rendering extension: DRI2 or DRI3
// for Mesa's drivers, NVIDIA's own for its driver. A display with none (a virtual one) runs
// GL on the CPU, and finding that out by making an accelerated renderer costs more than the
// rest of the start together.
bool MayDrawOnAGraphicsCard(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(__linux__) && !defined(__EMSCRIPTEN__)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  // SDL has the library loaded already; asked through it, the program needs no link to it.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return true;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
  bool direct = query == nullptr;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (query && query(info.info.x11.display, extension, &opcode, &event, &error)) direct = true;
  }
  dlclose(x11);
  return direct;
#else
  (void)window;
  return true;
#endif
}

}  // namespace
}  // namespace brickfield
