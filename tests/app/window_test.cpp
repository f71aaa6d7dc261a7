#include "app/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/draw_scene.h"
#include "app/renderer.h"
#include "app/sdl_audio.h"
#include "platform/input.h"
#include "support/engine_fixture.h"
#include "support/env.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

// The desktop bus library and the software GL driver that SDL loads keep a few allocations
// to the end; those are theirs. SDL unloads them before the leak check runs, which would
// leave their frames without a name, so they are kept mapped and their leaks suppressed
// by library. Leaks with our own frames are still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libGLX_mesa.so\nleak:libGL.so\n";
}
namespace {
const bool kLibrariesKeptMapped = [] {
  for (const char* lib : {"libdbus-1.so.3", "libGL.so.1", "libGLX_mesa.so.0",
                          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  return true;
}();
}  // namespace
#endif

namespace brickfield {
namespace {

using testing::BuildDrawScene;
using testing::EngineTest;

using testing::EnvGuard;

TEST(KeyFromSdl, PrintableKeysAreTheirCharacterAndTheOthersAreNamed) {
  const std::pair<SDL_Keycode, int> cases[] = {
      {SDLK_a, 'a'},
      {SDLK_z, 'z'},
      {SDLK_0, '0'},
      {SDLK_SPACE, KeySpace},
      {SDLK_RETURN, KeyReturn},
      {SDLK_KP_ENTER, KeyReturn},
      {SDLK_ESCAPE, KeyEscape},
      {SDLK_BACKSPACE, KeyBackspace},
      {SDLK_TAB, KeyTab},
      {SDLK_DELETE, KeyDelete},
      {SDLK_UP, KeyUp},
      {SDLK_LEFT, KeyLeft},
      {SDLK_LSHIFT, KeyLeftShift},
      {SDLK_LCTRL, KeyLeftControl},
      {SDLK_AC_BACK, KeyBack},
      {SDLK_F5, KeyNone},
      {SDLK_RALT, KeyNone},
  };
  for (const auto& [sdl, mine] : cases) EXPECT_EQ(KeyFromSdl(sdl), mine) << SDL_GetKeyName(sdl);
}

class NoDisplayTest : public EngineTest {};

TEST_F(NoDisplayTest, WithoutADisplayTheWindowSaysSoAndTouchesNothing) {
  struct Case {
    const char* name;
    const char* display;
    const char* driver;
  };
  const Case cases[] = {
      {"nothing named", nullptr, nullptr},
      {"unknown video driver", nullptr, "no_such_driver"},
      {"display that is not there", ":98765", "x11"},
  };
  LoadScene(BuildDrawScene);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvGuard env;
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", c.driver);
    bool hooked = false;
    WindowOptions options;
    options.onQuit = [&] { hooked = true; };
    options.onFrame = [&](std::int64_t) { hooked = true; };
    const WindowResult r = RunWindow(engine, options);
    EXPECT_EQ(r.status, WindowStatus::NoDisplay);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(r.frames, 0);
    EXPECT_FALSE(hooked);
  }
  EXPECT_EQ(engine.time().frameCount(), 0);
  EXPECT_EQ(log().ErrorCount(), 0);
}

/// Runs the window on the display of the environment (a virtual one in CI), skipping when
/// there is none.
class WindowTest : public EngineTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
      GTEST_SKIP() << "no display: run under xvfb-run";
    env.Set("SDL_VIDEODRIVER", "x11");
    env.Set("SDL_AUDIODRIVER", "dummy");
    LoadScene(BuildDrawScene);
    options.windowWidth = 360;
    options.windowHeight = 640;
    options.maxFrames = 120;  // a stop for a test that goes wrong
  }

  /// Where an interface object's centre is in the 360 × 640 window.
  glm::vec2 WindowPoint(const std::string& name) {
    const Rect r = scene().Find(name)->GetComponent<RectTransform>()->worldRect();
    return Viewport::Fit(engine.input().screen().size(), 360, 640).ToOutput(r.center());
  }
  static void PushMouse(Uint32 type, glm::vec2 p) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = static_cast<int>(p.x);
      e.motion.y = static_cast<int>(p.y);
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = static_cast<int>(p.x);
      e.button.y = static_cast<int>(p.y);
    }
    SDL_PushEvent(&e);
  }
  static void PushFinger(Uint32 type, glm::vec2 p) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = 123456789;
    e.tfinger.x = p.x / 360.0f;
    e.tfinger.y = p.y / 640.0f;
    e.tfinger.pressure = 1.0f;
    SDL_PushEvent(&e);
  }
  static void PushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
  }
  static void PushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  }
  /// Runs the window; skips the test when no window can be opened on the display.
  void Start(WindowResult& r) {
    // A virtual X server resets when its last client leaves and refuses connections for a
    // moment, so the window of the test before may still be in the way.
    for (int attempt = 0; attempt < 20; ++attempt) {
      r = RunWindow(engine, options);
      if (r.status != WindowStatus::NoDisplay) return;
      SDL_Delay(100);
    }
    GTEST_SKIP() << r.message;
  }

  /// Counts the clicks of a button into clicks[name].
  void CountClicks(const std::string& name) {
    scene().Find(name)->GetComponent<Button>()->onClick.Add([this, name] { ++clicks[name]; });
  }

  std::map<std::string, int> clicks;
  EnvGuard env;
  WindowOptions options;
};

TEST_F(WindowTest, AMouseClickOnAButtonRunsItsClickAndTheWindowClosesCleanly) {
  CountClicks("Buy");
  CountClicks("LevelUp");
  const glm::vec2 at = WindowPoint("Buy");
  bool quitHook = false;
  options.onQuit = [&] { quitHook = true; };
  options.onFrame = [&](std::int64_t frame) {
    if (frame == 3) {
      PushMouse(SDL_MOUSEMOTION, at);
      PushMouse(SDL_MOUSEBUTTONDOWN, at);
    }
    if (frame == 5) PushMouse(SDL_MOUSEBUTTONUP, at);
    if (frame == 8) PushQuit();
  };
  WindowResult r;
  Start(r);
  if (IsSkipped()) return;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  EXPECT_EQ(r.frames, 8);
  // The sparks move: frames are drawn, one drawing for frames that fell due together.
  EXPECT_GT(r.framesDrawn, 0);
  EXPECT_LE(r.framesDrawn, r.frames);
  // The press landed on the button, not on its neighbour: window pixels map to the screen.
  EXPECT_EQ(clicks["Buy"], 1);
  EXPECT_EQ(clicks["LevelUp"], 0);
  EXPECT_TRUE(quitHook);
  EXPECT_EQ(engine.time().frameCount(), 8);
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(WindowTest, TheSoftwareWindowDrawnInPartShowsWhatAWholeDrawingShows) {
  // The software window draws only what changed since the last frame: that holds only if
  // its surface keeps the pixels from one present to the next. Beside it, a renderer on a
  // surface of the window's size and format draws every frame whole, so that both take the
  // same paths (cached boxes blend a little differently from fills).
  options.softwareRenderer = true;
  Transform& ball = scene().Find("Ball")->transform();
  Transform& wedge = scene().Find("Wedge")->transform();
  ParticleSystem& sparks = *scene().Find("Sparks")->GetComponent<ParticleSystem>();
  SDL_Surface* whole = nullptr;
  SDL_Renderer* wholeSdl = nullptr;
  std::unique_ptr<Renderer> wholly;
  int compared = 0, differing = 0;
  options.onPresent = [&](std::int64_t) {
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 64 && !window; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id); w && options.title == SDL_GetWindowTitle(w))
        window = w;
    SDL_Surface* shown = window ? SDL_GetWindowSurface(window) : nullptr;
    ASSERT_TRUE(shown) << SDL_GetError();
    if (!whole) {
      whole = SDL_CreateRGBSurfaceWithFormat(0, shown->w, shown->h, 32, shown->format->format);
      wholeSdl = SDL_CreateSoftwareRenderer(whole);
      wholly = std::make_unique<Renderer>(wholeSdl, engine.log());
    }
    wholly->Invalidate();
    wholly->Draw(scene());
    SDL_RenderFlush(wholeSdl);
    for (int y = 0; y < shown->h; ++y) {
      const auto* a =
          reinterpret_cast<const Uint32*>(static_cast<Uint8*>(shown->pixels) + y * shown->pitch);
      const auto* b =
          reinterpret_cast<const Uint32*>(static_cast<Uint8*>(whole->pixels) + y * whole->pitch);
      for (int x = 0; x < shown->w; ++x) differing += (a[x] & 0xFFFFFFu) != (b[x] & 0xFFFFFFu);
    }
    ++compared;
  };
  options.onFrame = [&](std::int64_t frame) {
    const float f = static_cast<float>(frame);
    // The wedge turns for half a second and the ball moves a little longer; then the sparks
    // go out and the screen stands still.
    if (frame <= 30) wedge.SetEulerAngles({0.0f, 0.0f, 15.0f + 5.0f * f});
    if (frame == 40) sparks.Stop(true);
    if (frame <= 40) ball.SetPosition({0.6f + 0.04f * f, 0.5f - 0.03f * f, 0.0f});
    if (frame == 90) PushQuit();
  };
  WindowResult r;
  Start(r);
  wholly.reset();
  if (wholeSdl) SDL_DestroyRenderer(wholeSdl);
  if (whole) SDL_FreeSurface(whole);
  if (IsSkipped()) return;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  EXPECT_EQ(r.rendererName, "software");
  EXPECT_EQ(r.frames, 90);
  // Each frame shown was compared. After frame 40 nothing moves, so the last 50 frames are
  // not drawn, except while the look settles or when the window system asks for its pixels
  // again (late on a loaded machine).
  EXPECT_EQ(compared, r.framesPresented);
  EXPECT_GE(compared, 10);
  EXPECT_LT(r.framesDrawn, r.frames - 25);
  EXPECT_EQ(differing, 0);
  EXPECT_GT(r.drawCpuSeconds, 0.0);
  EXPECT_GT(r.updateCpuSeconds, 0.0);
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(WindowTest, ATouchIsAFingerThatPressesButtons) {
  CountClicks("LevelUp");
  const glm::vec2 at = WindowPoint("LevelUp");
  std::vector<int> fingers;
  options.onFrame = [&](std::int64_t frame) {
    for (const Touch& t : engine.input().touches()) fingers.push_back(t.fingerId);
    if (frame == 2) PushFinger(SDL_FINGERDOWN, at);
    if (frame == 4) PushFinger(SDL_FINGERUP, at);
    if (frame == 6) PushQuit();
  };
  WindowResult r;
  Start(r);
  if (IsSkipped()) return;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  EXPECT_EQ(clicks["LevelUp"], 1);
  // Real fingers are numbered from 1; 0 is the mouse.
  ASSERT_FALSE(fingers.empty());
  for (int f : fingers) EXPECT_EQ(f, 1);
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(WindowTest, ADisabledButtonTakesNoClick) {
  CountClicks("Merge");
  const glm::vec2 at = WindowPoint("Merge");
  options.onFrame = [&](std::int64_t frame) {
    if (frame == 2) PushMouse(SDL_MOUSEBUTTONDOWN, at);
    if (frame == 3) PushMouse(SDL_MOUSEBUTTONUP, at);
    if (frame == 5) PushQuit();
  };
  WindowResult r;
  Start(r);
  if (IsSkipped()) return;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  EXPECT_EQ(clicks["Merge"], 0);
}

TEST_F(WindowTest, CtrlCQuitsCleanlyCommitsTheStoresAndGivesTheHandlerBack) {
  engine.storage().SetCommitInterval(std::chrono::hours(1));
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  bool quitHook = false;
  options.onQuit = [&] {
    quitHook = true;
    EXPECT_TRUE(engine.storage().HasPending());  // the hook runs before the commit
  };
  options.onFrame = [&](std::int64_t frame) {
    engine.prefs().SetInt("frames", static_cast<int>(frame));
    if (frame == 4) std::raise(SIGINT);
  };
  WindowResult r;
  Start(r);
  if (IsSkipped()) return;
  EXPECT_EQ(r.status, WindowStatus::Closed);
  EXPECT_EQ(r.frames, 4);
  EXPECT_TRUE(quitHook);
  EXPECT_FALSE(engine.storage().HasPending());
  EXPECT_EQ(engine.prefs().GetInt("frames"), 4);
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(WindowTest, MinimisedItKeepsRunningDrawsNothingAndCommits) {
  engine.storage().SetCommitInterval(std::chrono::hours(1));
  int minimised = 0, restored = 0;
  bool pendingAfterMinimise = true;
  options.onMinimize = [&] { ++minimised; };
  options.onRestore = [&] { ++restored; };
  Transform& ball = scene().Find("Ball")->transform();
  std::vector<std::int64_t> shownAfter;
  options.onPresent = [&](std::int64_t frame) { shownAfter.push_back(frame); };
  options.onFrame = [&](std::int64_t frame) {
    // Moving, so that every frame shown has something to draw.
    ball.SetPosition({0.6f + 0.04f * static_cast<float>(frame), 0.5f, 0.0f});
    if (frame == 4) {
      engine.prefs().SetInt("before", 1);
      PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    }
    if (frame == 5) pendingAfterMinimise = engine.storage().HasPending();
    if (frame == 8) PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    if (frame == 10) PushQuit();
  };
  WindowResult r;
  Start(r);
  if (IsSkipped()) return;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  EXPECT_EQ(minimised, 1);
  EXPECT_EQ(restored, 1);
  EXPECT_FALSE(pendingAfterMinimise);
  EXPECT_EQ(r.frames, 10);
  // Frames 5 to 8 ran minimised; the frames owed since are drawn once restored.
  ASSERT_FALSE(shownAfter.empty());
  EXPECT_EQ(shownAfter.front(), 1);
  for (std::int64_t frame : shownAfter) EXPECT_TRUE(frame <= 4 || frame >= 9) << frame;
  EXPECT_GE(shownAfter.back(), 9);
}

TEST_F(WindowTest, ClipsPlayThroughTheAttachedSdlDevice) {
  const auto file = std::filesystem::path(::testing::TempDir()) / "brickfield_audio.raw";
  std::filesystem::remove(file);
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILE", file.c_str());
  AudioClip tone{"tone", 44100, {}};
  for (int i = 0; i < 4410; ++i) tone.samples.push_back(0.5f * std::sin(i * 0.2f));
  std::vector<AudioDevice*> attached;
  options.attachAudio = [&](AudioDevice* d) { attached.push_back(d); };
  options.onFrame = [&](std::int64_t frame) {
    if (frame == 2 && !attached.empty() && attached.back()) attached.back()->Play(tone, 1.0f);
    if (frame == 30) PushQuit();
  };
  WindowResult r;
  Start(r);
  if (IsSkipped()) return;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  ASSERT_EQ(attached.size(), 2u);
  ASSERT_NE(attached[0], nullptr);
  EXPECT_EQ(attached[1], nullptr);  // detached before it closed

  std::ifstream in(file, std::ios::binary);
  std::vector<float> written;
  float sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) written.push_back(sample);
  float loudest = 0;
  for (float s : written) loudest = std::max(loudest, std::abs(s));
  EXPECT_NEAR(loudest, 0.5f, 0.01f);
}

TEST_F(WindowTest, TheSoundOpensOnceTheFirstFrameIsShownAndTheStartIsTimedInSteps) {
  std::int64_t presented = 0, framesRun = 0;
  struct Attached {
    AudioDevice* device;
    std::int64_t presented, frames;
  };
  std::vector<Attached> attached;
  options.attachAudio = [&](AudioDevice* d) { attached.push_back({d, presented, framesRun}); };
  options.onPresent = [&](std::int64_t) { ++presented; };
  options.onFrame = [&](std::int64_t frame) {
    framesRun = frame;
    if (frame == 10) PushQuit();
  };
  WindowResult r;
  Start(r);
  if (IsSkipped()) return;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  ASSERT_EQ(attached.size(), 2u);
  ASSERT_NE(attached[0].device, nullptr);
  // Shown first, and the first frame alone: the second is played with the sound on.
  EXPECT_EQ(attached[0].presented, 1);
  EXPECT_EQ(attached[0].frames, 1);
  EXPECT_EQ(attached[1].device, nullptr);

  const WindowResult::StartSteps& at = r.start;
  EXPECT_GT(at.display, 0.0);
  EXPECT_LE(at.display, at.window);
  EXPECT_LE(at.window, at.renderer);
  EXPECT_LE(at.renderer, at.drawn);
  EXPECT_LE(at.drawn, r.firstFrameSeconds);
}

TEST_F(WindowTest, AWindowOpenedWhileTheDisplayIsHeldLeavesSdlToTheHolder) {
  std::unique_ptr<EarlyDisplay> display;
  // The server of the test before may still be resetting.
  for (int attempt = 0; attempt < 20 && !display; ++attempt) {
    display = EarlyDisplay::Open();
    if (!display) SDL_Delay(100);
  }
  if (!display) GTEST_SKIP() << "the display cannot be opened";
  options.onFrame = [&](std::int64_t frame) {
    if (frame == 3) PushQuit();
  };
  WindowResult r;
  Start(r);
  if (IsSkipped()) return;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  EXPECT_EQ(r.frames, 3);
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the window's close took the display away";
  display.reset();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST_F(WindowTest, SwappedToAnotherEngineTheWindowPlaysThatOneWithItsOwnHooks) {
  Engine other;
  other.RegisterScene("Other", BuildDrawScene);
  other.LoadScene("Other");
  int oldHooks = 0, newHooks = 0;
  options.onFrame = [&](std::int64_t) { ++oldHooks; };
  WindowResult failure;
  std::unique_ptr<GameWindow> window;
  for (int attempt = 0; attempt < 20 && !window; ++attempt) {
    window = GameWindow::Open(engine, options, &failure);
    if (!window) SDL_Delay(100);
  }
  if (!window) GTEST_SKIP() << failure.message;
  while (engine.time().frameCount() < 5 && window->Step()) window->Wait();
  const int ownFrames = engine.time().frameCount();
  ASSERT_EQ(oldHooks, ownFrames);

  WindowOptions hooks;
  hooks.title = "Other";
  hooks.onFrame = [&](std::int64_t) { ++newHooks; };
  window->Swap(other, hooks);
  EXPECT_EQ(other.input().screen().size(), engine.input().screen().size());
  while (other.time().frameCount() < 5 && window->Step()) window->Wait();
  // Only the new engine plays, and only its hooks hear of it; the pacing went on.
  EXPECT_EQ(engine.time().frameCount(), ownFrames);
  EXPECT_EQ(oldHooks, ownFrames);
  EXPECT_EQ(newHooks, other.time().frameCount());
  // Input goes to the new engine's scene: a click on its button is its click.
  int clicked = 0;
  other.scene()->Find("Buy")->GetComponent<Button>()->onClick.Add([&] { ++clicked; });
  const Rect r = other.scene()->Find("Buy")->GetComponent<RectTransform>()->worldRect();
  const glm::vec2 at = Viewport::Fit(other.input().screen().size(), 360, 640).ToOutput(r.center());
  PushMouse(SDL_MOUSEMOTION, at);
  PushMouse(SDL_MOUSEBUTTONDOWN, at);
  for (int i = 0; i < 3 && window->Step(); ++i) window->Wait();
  PushMouse(SDL_MOUSEBUTTONUP, at);
  for (int i = 0; i < 3 && window->Step(); ++i) window->Wait();
  EXPECT_EQ(clicked, 1);
  const WindowResult result = window->Close();
  EXPECT_EQ(result.status, WindowStatus::Closed);
  EXPECT_EQ(result.frames, ownFrames + other.time().frameCount());
  EXPECT_EQ(log().ErrorCount(), 0);
  EXPECT_EQ(other.log().ErrorCount(), 0);
}

}  // namespace
}  // namespace brickfield
