#include "web/web_loop.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <numeric>

#include "app/sdl_audio.h"
#include "app/sdl_clipboard.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"

namespace brickfield {

namespace {

constexpr std::size_t kCostWindow = 600;

// Takes its own copy because nth_element reorders the values, and the caller's ring must keep its
// order. With 600 samples k is 570, so 570 values are no larger than the result.
double Percentile95(std::vector<double> v) {
  if (v.empty()) return 0;
  const std::size_t k = (v.size() * 95) / 100;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[std::min(k, v.size() - 1)];
}

/// A wait shorter than this many slots is left to the animation frames: a timer that short
/// would be late as often as not.
constexpr double kSleepAfterSlots = 1.5;

// SDL sets the canvas's size again at every resize of the page, which clears it, and says so
// only when the size changed: the loop must draw the whole output again either way.
EM_BOOL OnPageResize(int, const EmscriptenUiEvent*, void* self) {
  static_cast<WebLoop*>(self)->PageResized();
  return EM_FALSE;
}

}  // namespace

WebLoop::WebLoop(Engine& engine, const Options& options) : engine_(engine), options_(options) {}

std::unique_ptr<WebLoop> WebLoop::Open(Engine& engine, const Options& options, std::string* error) {
  std::unique_ptr<WebLoop> loop(new WebLoop(engine, options));
  // Touches stay touches and the mouse is finger 0, as in the desktop window.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Keys go to the game only while the canvas has the focus, so the page's own controls
  // keep theirs.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = std::string("cannot start the canvas: ") + SDL_GetError();
    return nullptr;
  }
  // The canvas follows its box on the page; WebGL draws at the device's pixels, the
  // software renderer at the page's, which costs a quarter of the work on a phone.
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (!options.softwareRenderer) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  loop->window_ = SDL_CreateWindow("Brickfield", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   options.screenWidth / 2, options.screenHeight / 2, flags);
  if (!loop->window_) {
    *error = std::string("cannot use the canvas: ") + SDL_GetError();
    return nullptr;
  }
  if (!options.softwareRenderer)
    loop->sdlRenderer_ = SDL_CreateRenderer(loop->window_, -1, SDL_RENDERER_ACCELERATED);
  if (!loop->sdlRenderer_)
    loop->sdlRenderer_ = SDL_CreateRenderer(loop->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!loop->sdlRenderer_) {
    *error = std::string("cannot draw on the canvas: ") + SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(loop->sdlRenderer_, &info) == 0 && info.name)
    loop->rendererName_ = info.name;
  loop->renderer_ = std::make_unique<Renderer>(loop->sdlRenderer_, engine.log());
  engine.input().screen().SetSize(options.screenWidth, options.screenHeight);
  loop->clipboard_ = std::make_unique<SdlClipboard>();
  engine.SetClipboard(loop->clipboard_.get());
  WebLoop* self = loop.get();
  FrameLoopOptions frames;
  frames.screen =
      glm::vec2(static_cast<float>(options.screenWidth), static_cast<float>(options.screenHeight));
  frames.onFrame = options.onFrame;
  frames.onDrawn = [self](std::int64_t) { self->drawnAt_ = emscripten_get_now(); };
  const bool software = loop->rendererName_ == "software";
  FrameTarget target{.window = loop->window_,
                     .sdlRenderer = loop->sdlRenderer_,
                     .renderer = loop->renderer_.get(),
                     .keepsPixels = software};
  if (software) target.present = [self] { self->PresentChanged(); };
  loop->loop_.emplace(engine, std::move(target), std::move(frames), emscripten_get_now() / 1000.0);
  // After SDL's own handler, which the window registered.
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_FALSE, &OnPageResize);
  // SDL's page handlers push every pointer, touch and key event: each wakes a resting loop.
  SDL_AddEventWatch(&WebLoop::WakeOnEvent, self);
  return loop;
}

WebLoop::~WebLoop() {
  // Takes SDL's handler away as well, as destroying its window does anyway.
  if (loop_) {
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    SDL_DelEventWatch(&WebLoop::WakeOnEvent, this);
  }
  // The page's main loop outlives this one: a later game needs its animation frames.
  Wake();
  loop_.reset();
  if (clipboard_) engine_.SetClipboard(nullptr);
  clipboard_.reset();
  if (audio_) engine_.SetAudioDevice(nullptr);
  audio_.reset();
  renderer_.reset();
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  if (window_) SDL_DestroyWindow(window_);
}

void WebLoop::StartAudio() {
  if (audioTried_) return;
  // Set before the attempt, so a failed open is logged once and not retried on later gestures.
  audioTried_ = true;
  std::string why;
  audio_ = SdlAudioDevice::Open(&why);
  if (audio_)
    engine_.SetAudioDevice(audio_.get());
  else
    engine_.log().Info("playing without sound: " + why);
}

glm::ivec2 WebLoop::outputSize() const {
  int w = 1, h = 1;
  SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
  return {w, h};
}

glm::vec2 WebLoop::ToOutput(glm::vec2 screenPoint) const {
  const glm::ivec2 size = outputSize();
  // The screen the game is laid out on now, which follows the page's shape.
  return Viewport::Fit(engine_.input().screen().size(), size.x, size.y).ToOutput(screenPoint);
}

void WebLoop::Resume() {
  loop_->Resume(emscripten_get_now() / 1000.0);
  Wake();
}

// SDL's port copies the whole surface to the canvas at every present; a frame that drew a few
// rectangles again sends only those, into the image SDL's own present keeps.
void WebLoop::PresentChanged() {
  const std::vector<SDL_Rect>& rects = renderer_->redrawnRects();
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  bool sent = false;
  if (!rects.empty() && surface && surface->pitch == surface->w * 4) {
    sent = EM_ASM_INT(
        {
          var sdl = Module['SDL2'];
          if (!sdl || !sdl.image || sdl.ctxCanvas != Module['canvas'] || sdl.w != $0 ||
              sdl.h != $1 || sdl.imageCtx != sdl.ctx || sdl.data32Data != sdl.image.data)
            return 0;
          // No commas outside brackets: the macro would take them as its own.
          var w = $0;
          var pixels = $2 >> 2;
          var list = $3 >> 2;
          var data32 = sdl.data32;
          var data8 = sdl.data8;
          for (var k = 0; k < $4; ++k) {
            var x = HEAP32[list + 4 * k];
            var y = HEAP32[list + 4 * k + 1];
            var rw = HEAP32[list + 4 * k + 2];
            var rh = HEAP32[list + 4 * k + 3];
            for (var row = y; row < y + rh; ++row) {
              var at = row * w + x;
              data32.set(HEAP32.subarray(pixels + at, pixels + at + rw), at);
              for (var i = 4 * at + 3, end = 4 * (at + rw); i < end; i += 4) data8[i] = 0xff;
            }
            sdl.ctx.putImageData(sdl.image, 0, 0, x, y, rw, rh);
          }
          return 1;
        },
        surface->w, surface->h, surface->pixels, rects.data(), static_cast<int>(rects.size()));
  }
  if (!sent) SDL_RenderPresent(sdlRenderer_);
}

void WebLoop::PageResized() {
  loop_->Invalidate();
  Wake();
}

void WebLoop::Sleep(double nowMs) {
  const double now = nowMs / 1000.0;
  if (!loop_->WakesForEvents(now) || loop_->stopping()) return;
  const double waitMs = (loop_->WakeAt(now) - now) * 1000.0;
  if (waitMs < kSleepAfterSlots * loop_->period() * 1000.0) return;
  emscripten_pause_main_loop();
  asleep_ = true;
  ++sleeps_;
  timer_ = emscripten_set_timeout(&WebLoop::WakeOnTimer, waitMs, this);
}

void WebLoop::Wake() {
  if (!asleep_) return;
  asleep_ = false;
  emscripten_clear_timeout(timer_);
  emscripten_resume_main_loop();
}

int WebLoop::WakeOnEvent(void* self, SDL_Event*) {
  static_cast<WebLoop*>(self)->Wake();
  return 0;
}

void WebLoop::WakeOnTimer(void* self) {
  auto* loop = static_cast<WebLoop*>(self);
  loop->timer_ = 0;
  loop->Wake();
}

void WebLoop::Step(double nowMs) {
  const std::int64_t before = loop_->stats().frames;
  drawnAt_ = 0;
  loop_->Step(nowMs / 1000.0);
  Sleep(nowMs);
  if (loop_->stats().frames == before) {
    ++restingSteps_;
    return;
  }
  const double presented = emscripten_get_now();
  const double drawn = drawnAt_ > 0 ? drawnAt_ : presented;
  if (cost_.size() < kCostWindow) {
    cost_.push_back(drawn - nowMs);
    costWithPresent_.push_back(presented - nowMs);
  } else {
    cost_[next_] = drawn - nowMs;
    costWithPresent_[next_] = presented - nowMs;
    next_ = (next_ + 1) % kCostWindow;
  }
}

WebLoop::Costs WebLoop::costs() const {
  Costs c;
  c.samples = static_cast<int>(cost_.size());
  if (cost_.empty()) return c;
  // Once full, the newest sample sits just before next_: 1 gives (1 + 599) % 600 = 0, and 0 wraps
  // to 599.
  const std::size_t last =
      cost_.size() < kCostWindow ? cost_.size() - 1 : (next_ + kCostWindow - 1) % kCostWindow;
  c.lastMs = cost_[last];
  const double n = static_cast<double>(cost_.size());
  c.meanMs = std::accumulate(cost_.begin(), cost_.end(), 0.0) / n;
  c.meanWithPresentMs = std::accumulate(costWithPresent_.begin(), costWithPresent_.end(), 0.0) / n;
  c.p95Ms = Percentile95(cost_);
  c.p95WithPresentMs = Percentile95(costWithPresent_);
  return c;
}

}  // namespace brickfield
