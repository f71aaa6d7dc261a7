#include "app/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/frame_loop.h"
#include "app/sdl_audio.h"
#include "app/sdl_clipboard.h"
#include "app/sdl_input.h"
#include "app/stop_signals.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"

namespace brickfield {

namespace {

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

}  // namespace

struct GameWindow::Impl {
  Impl(Engine& e, const WindowOptions& o)
      : engine(&e),
        options(o),
        rate(o.clockRate > 0.0 ? o.clockRate : 1.0),
        ticksPerSecond(static_cast<double>(SDL_GetPerformanceFrequency())),
        opened(Now()) {}

  /// The loop's clock, in seconds.
  double Now() const {
    return rate * static_cast<double>(SDL_GetPerformanceCounter()) / ticksPerSecond;
  }
  void Update() {
    const FrameLoopStats& s = loop->stats();
    result.frames = before.frames + s.frames;
    result.framesDrawn = before.framesDrawn + s.framesDrawn;
    result.framesPresented = before.framesPresented + s.framesPresented;
    result.updateCpuSeconds = before.updateCpuSeconds + s.updateCpuSeconds;
    result.drawCpuSeconds = before.drawCpuSeconds + s.drawCpuSeconds;
  }
  /// The frame loop on `engine`, for what is left of maxFrames.
  void StartLoop(Engine& e);
  /// Lays the game out for the window's shape: a window resized taller gets a taller screen.
  void FollowWindowShape();

  /// A pointer, not a reference: Swap hands the window to another engine.
  Engine* engine;
  WindowOptions options;
  double rate;
  double ticksPerSecond;
  double opened;
  WindowResult result;
  WindowParts parts;
  StopSignals signals;
  std::optional<FrameLoop> loop;
  /// What the loops before a Swap ran.
  FrameLoopStats before;
  /// The options' screen, and the one the game is laid out on now (as tall as the window).
  glm::vec2 reference{720.0f, 1280.0f};
  glm::vec2 screen{720.0f, 1280.0f};
  bool soundTried = false;
  bool closed = false;
};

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
  window->impl_ = std::make_unique<Impl>(engine, options);
  Impl& m = *window->impl_;
  auto elapsed = [&m] { return (m.Now() - m.opened) / m.rate; };
  if (!OpenWindow(engine, m.options, screen, m.parts, m.result, elapsed)) {
    m.closed = true;  // nothing ran: no quit hook, no commit
    return fail(std::move(m.result));
  }
  m.reference = m.screen = screen;
  m.StartLoop(engine);
  m.FollowWindowShape();
  return window;
}

void GameWindow::Impl::FollowWindowShape() {
  int w = 0, h = 0;
  if (!parts.sdlRenderer || SDL_GetRendererOutputSize(parts.sdlRenderer, &w, &h) != 0) return;
  const glm::ivec2 fit = PortraitScreenFor(glm::ivec2(reference), w, h);
  if (glm::vec2(fit) == screen) return;
  screen = glm::vec2(fit);
  engine->input().screen().SetSize(fit.x, fit.y);
  if (loop) loop->Invalidate();
}

void GameWindow::Impl::StartLoop(Engine& e) {
  auto elapsed = [this] { return (Now() - opened) / rate; };
  FrameLoopOptions o;
  o.framesPerSecond = options.framesPerSecond;
  o.screen = screen;
  o.maxFrames =
      options.maxFrames > 0 ? std::max<std::int64_t>(1, options.maxFrames - before.frames) : 0;
  o.stopRequested = [] { return StopSignals::Received() != 0; };
  o.onFrame = options.onFrame;
  o.onDrawn = [this, elapsed](std::int64_t) {
    if (before.framesDrawn + loop->stats().framesDrawn == 1) result.start.drawn = elapsed();
  };
  o.onPresent = [this, elapsed](std::int64_t frames) {
    if (before.framesPresented + loop->stats().framesPresented == 1)
      result.firstFrameSeconds = elapsed();
    if (options.onPresent) options.onPresent(before.frames + frames);
  };
  o.onMinimize = options.onMinimize;
  o.onRestore = options.onRestore;
  loop.emplace(e,
               FrameTarget{.window = parts.window,
                           .sdlRenderer = parts.sdlRenderer,
                           .renderer = parts.renderer.get(),
                           .keepsPixels = parts.keepsPixels},
               std::move(o), Now());
}

GameWindow::~GameWindow() { Close(); }

void GameWindow::Swap(Engine& engine, const WindowOptions& hooks) {
  Impl& m = *impl_;
  if (m.closed) return;
  m.Update();
  m.before = FrameLoopStats{.frames = m.result.frames,
                            .framesDrawn = m.result.framesDrawn,
                            .framesPresented = m.result.framesPresented,
                            .updateCpuSeconds = m.result.updateCpuSeconds,
                            .drawCpuSeconds = m.result.drawCpuSeconds};
  // The game left (saved and closed by the caller) gives back the sound and the clipboard.
  if (m.parts.audio && m.options.attachAudio) m.options.attachAudio(nullptr);
  m.engine->SetClipboard(nullptr);
  m.loop.reset();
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
  // The renderer logs to its engine's log and caches what that engine's scenes drew.
  m.parts.renderer =
      std::make_unique<Renderer>(m.parts.sdlRenderer, engine.log(), m.options.renderer);
  if (m.parts.audio && m.options.attachAudio) m.options.attachAudio(m.parts.audio.get());
  SDL_SetWindowTitle(m.parts.window, hooks.title.c_str());
  m.StartLoop(engine);
}

bool GameWindow::Step() {
  Impl& m = *impl_;
  if (m.closed) return false;
  m.FollowWindowShape();
  const bool go = m.loop->Step(m.Now());
  m.Update();
  if (!m.soundTried && (m.result.framesPresented > 0 || m.loop->minimized()) && go) {
    m.soundTried = true;
    OpenSound(*m.engine, m.options, m.parts);
  }
  return go;
}

void GameWindow::Wait() {
  Impl& m = *impl_;
  const double now = m.Now();
  const double left = (m.loop->WakeAt(now) - now) / m.rate;
  if (left <= 0.0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  if (m.loop->WakesForEvents(now)) {
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(left * 1e3)));
  } else {
    // A sleep to the microsecond: spinning out the last millisecond would cost more CPU than
    // drawing the frame.
    std::this_thread::sleep_for(std::chrono::duration<double>(left));
  }
  ++m.result.wakeups;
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
