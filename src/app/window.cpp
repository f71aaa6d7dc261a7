#include "app/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/sdl_audio.h"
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

bool Named(const char* variable) {
  const char* v = std::getenv(variable);
  return v && *v;
}

int MouseButton(std::uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

/// Everything SDL made for one run of the window, released in reverse order.
struct WindowParts {
  ~WindowParts() {
    renderer.reset();
    if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
    if (window) SDL_DestroyWindow(window);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // Only a full quit lets SDL close its desktop-bus connection; leave SDL running when
    // the caller still uses another part of it.
    if (video && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  bool video = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  std::unique_ptr<Renderer> renderer;
};

/// Turns window positions into screen pixels and SDL fingers into small finger ids.
class PointerMap {
 public:
  PointerMap(SDL_Window* window, SDL_Renderer* renderer, glm::vec2 screen)
      : window_(window), renderer_(renderer), screen_(screen) {}

  /// A position in window coordinates (SDL's mouse units).
  glm::vec2 FromWindow(float x, float y) const {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // High-density displays have more output pixels than window units.
    const float sx = static_cast<float>(ow) / static_cast<float>(std::max(1, ww));
    const float sy = static_cast<float>(oh) / static_cast<float>(std::max(1, wh));
    return Viewport::Fit(screen_, ow, oh).ToScreen({x * sx, y * sy});
  }
  /// A touch position, in fractions of the window.
  glm::vec2 FromTouch(float fx, float fy) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    return FromWindow(fx * static_cast<float>(ww), fy * static_cast<float>(wh));
  }
  /// Finger 0 is the mouse; real fingers take the lowest free id from 1.
  int Finger(SDL_FingerID id, bool create) {
    if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
    if (!create) return -1;
    int next = 1;
    for (bool taken = true; taken; ++next) {
      taken = false;
      for (const auto& [sdl, mine] : fingers_)
        if (mine == next) taken = true;
      if (!taken) break;
    }
    fingers_[id] = next;
    return next;
  }
  void Release(SDL_FingerID id) { fingers_.erase(id); }

 private:
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  glm::vec2 screen_;
  std::map<SDL_FingerID, int> fingers_;
};

}  // namespace

bool DisplayNamed() {
  return Named("DISPLAY") || Named("WAYLAND_DISPLAY") || Named("SDL_VIDEODRIVER");
}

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
    default:
      break;
  }
  // SDL's codes of printable keys are their (lower-case) characters already.
  if (key > 32 && key < 127) return key;
  return KeyNone;
}

WindowResult RunWindow(Engine& engine, const WindowOptions& options) {
  WindowResult result;
  if (!DisplayNamed()) {
    result.status = WindowStatus::NoDisplay;
    result.message = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return result;
  }
  const glm::vec2 screen(static_cast<float>(std::max(1, options.screenWidth)),
                         static_cast<float>(std::max(1, options.screenHeight)));

  // Ctrl+C is ours (a flag), and touches stay touches: no mouse made from them, no touches
  // made from the mouse, which is a finger already.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

  WindowParts parts;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    result.status = WindowStatus::NoDisplay;
    result.message = std::string("cannot open the display: ") + SDL_GetError();
    return result;
  }
  parts.video = true;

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
    return result;
  }
  SDL_SetWindowMinimumSize(parts.window, 90, 160);
  Input& input = engine.input();
  input.screen().SetSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
  if (!options.softwareRenderer)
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
    return result;
  }
  parts.renderer = std::make_unique<Renderer>(parts.sdlRenderer, engine.log(), options.renderer);
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(parts.sdlRenderer, &info) == 0 && info.name)
    result.rendererName = info.name;

  std::unique_ptr<SdlAudioDevice> audio;
  if (options.audio && options.attachAudio) {
    std::string why;
    audio = SdlAudioDevice::Open(&why);
    if (audio)
      options.attachAudio(audio.get());
    else
      engine.log().Info("playing without sound: " + why);
  }

  InterruptGuard interrupts;
  PointerMap pointers(parts.window, parts.sdlRenderer, screen);
  const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
  const double period = 1.0 / std::max(1, options.framesPerSecond);
  auto now = [&] { return static_cast<double>(SDL_GetPerformanceCounter()) / ticksPerSecond; };
  double frameStart = now() - period;
  double nextFrame = now();
  bool minimized = false;
  bool quit = false;

  auto minimize = [&](bool on) {
    if (on == minimized) return;
    minimized = on;
    if (on) {
      if (options.onMinimize) options.onMinimize();
      engine.CommitStores();
    } else if (options.onRestore) {
      options.onRestore();
    }
  };

  while (!quit) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          quit = true;
          break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
              quit = true;
              break;
            // Not HIDDEN: X11 sends a HIDDEN between two SHOWNs while the window maps.
            case SDL_WINDOWEVENT_MINIMIZED:
              minimize(true);
              break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_MAXIMIZED:
              minimize(false);
              parts.renderer->Invalidate();
              break;
            // The window's pixels may be new or lost: the next frame is drawn whole.
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
              parts.renderer->Invalidate();
              break;
            default:
              break;
          }
          break;
        case SDL_MOUSEMOTION: {
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          const glm::vec2 p =
              pointers.FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
          input.SetMousePosition(p);
          if (e.motion.state & SDL_BUTTON_LMASK) input.TouchMove(0, p);
          break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          if (e.button.which == SDL_TOUCH_MOUSEID) break;
          const int button = MouseButton(e.button.button);
          if (button < 0) break;
          const glm::vec2 p =
              pointers.FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
          input.SetMousePosition(p);
          const bool down = e.type == SDL_MOUSEBUTTONDOWN;
          if (down)
            input.PressMouse(button);
          else
            input.ReleaseMouse(button);
          if (button == 0) {
            if (down)
              input.TouchBegin(0, p);
            else
              input.TouchEnd(0, p);
          }
          break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
          if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
          const glm::vec2 p = pointers.FromTouch(e.tfinger.x, e.tfinger.y);
          const int finger = pointers.Finger(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
          if (finger < 0) break;
          if (e.type == SDL_FINGERDOWN) {
            input.TouchBegin(finger, p);
          } else if (e.type == SDL_FINGERMOTION) {
            input.TouchMove(finger, p);
          } else {
            input.TouchEnd(finger, p);
            pointers.Release(e.tfinger.fingerId);
          }
          break;
        }
        case SDL_KEYDOWN: {
          const int key = KeyFromSdl(e.key.keysym.sym);
          if (key != KeyNone) input.PressKey(key);
          // Text fields read these two from the typed text.
          if (key == KeyBackspace) input.TypeText("\b");
          if (key == KeyReturn) input.TypeText("\n");
          break;
        }
        case SDL_KEYUP: {
          const int key = KeyFromSdl(e.key.keysym.sym);
          if (key != KeyNone) input.ReleaseKey(key);
          break;
        }
        case SDL_TEXTINPUT:
          input.TypeText(e.text.text);
          break;
        default:
          break;
      }
    }
    if (gInterrupted) quit = true;
    if (quit) break;

    const double start = now();
    const float dt = static_cast<float>(start - frameStart);
    frameStart = start;
    const double cpuStart = ThreadCpuSeconds();
    engine.Frame(dt);
    ++result.frames;
    const double cpuUpdated = ThreadCpuSeconds();
    result.updateCpuSeconds += cpuUpdated - cpuStart;

    if (!minimized) {
      if (Scene* scene = engine.scene()) {
        parts.renderer->Draw(*scene);
        // SDL queues the calls: running them is part of drawing, showing them is not.
        SDL_RenderFlush(parts.sdlRenderer);
        result.drawCpuSeconds += ThreadCpuSeconds() - cpuUpdated;
      } else {
        const SDL_Color bars = {0, 0, 0, 255};
        SDL_SetRenderDrawColor(parts.sdlRenderer, bars.r, bars.g, bars.b, bars.a);
        SDL_RenderClear(parts.sdlRenderer);
        parts.renderer->Invalidate();
      }
      SDL_RenderPresent(parts.sdlRenderer);
      ++result.framesDrawn;
    }
    if (options.onFrame) options.onFrame(result.frames);
    if (options.maxFrames > 0 && result.frames >= options.maxFrames) break;

    // Wait for the next frame slot; after a long stall start afresh rather than rush.
    nextFrame += period;
    const double left = nextFrame - now();
    if (left > 0.0) {
      // A sleep to the microsecond: spinning out the last millisecond would cost more CPU
      // than drawing the frame.
      std::this_thread::sleep_for(std::chrono::duration<double>(left));
    } else if (left < -period) {
      nextFrame = now();
    }
  }

  if (options.onQuit) options.onQuit();
  engine.CommitStores();
  if (audio) {
    options.attachAudio(nullptr);
    audio.reset();
  }
  result.status = WindowStatus::Closed;
  return result;
}

}  // namespace brickfield
