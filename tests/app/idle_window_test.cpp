// The real idle game through the drawing path: in a window on a virtual display, in a
// screenshot after a minute of bot play, and every button caption at the size it is drawn.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "app/renderer.h"
#include "app/window.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "game/field_tap.h"
#include "game/play_field.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics_colliders.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/env.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// The game's stores go in a "data" subfolder, apart from the pictures some tests write beside it.
// A failed open is reported with EXPECT, because ASSERT can't be used in a function that returns a
// value; callers then assert the pointer.
std::unique_ptr<IdleSession> OpenGame(const TempDir& dir, std::uint64_t seed, bool bot) {
  RunOptions o;
  o.seed = seed;
  o.dataDir = (dir.path() / "data").string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = bot;
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(o, &error, &code);
  EXPECT_TRUE(game) << error;
  if (game) game->engine().log().SetVerbose(false);
  return game;
}

/// An interface object's rectangle in the pixels of an output of `w` × `h`, as the renderer
/// places it: x, y of the top left corner, then the size.
struct OutputRect {
  // In output pixels y grows downwards, so the centre lies at y plus half the height.
  float x, y, w, h;
  glm::vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

std::optional<OutputRect> RectInOutput(Scene& scene, const GameObject& object, int w, int h) {
  for (const Canvas::DrawnGraphic& dg : Canvas::DrawList(scene)) {
    if (&dg.graphic->gameObject() != &object) continue;
    const Viewport vp = Viewport::Fit(scene.input().screen().size(), w, h);
    const float sf = dg.canvas->effectiveScaleFactor();
    const glm::vec2 tl = vp.ToOutput(glm::vec2(dg.rect.x, dg.rect.yMax()) * sf);
    return OutputRect{tl.x, tl.y, dg.rect.width * sf * vp.scale, dg.rect.height * sf * vp.scale};
  }
  return std::nullopt;
}

// Presses through the event system without a pointer position. A missing object or event system
// gives false, so the caller's assertion fails and no null is dereferenced.
bool Press(Scene& scene, const std::string& name) {
  GameObject* o = scene.Find(name);
  auto* events = scene.FindObjectOfType<EventSystem>();
  return o && events && events->Press(*o);
}

using testing::EnvGuard;

// Only queues the event; it takes effect when the window loop next polls. Coordinates are cut to
// whole pixels, so 180.7 becomes 180.
void PushMouse(Uint32 type, glm::vec2 p) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<int>(p.x);
  e.button.y = static_cast<int>(p.y);
  SDL_PushEvent(&e);
}

TEST(IdleWindow, AClickOnTheCollectButtonInTheWindowCollectsTheMoney) {
  // An empty DISPLAY counts as none, the same as an unset one.
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
    GTEST_SKIP() << "no display: run under xvfb-run";
  EnvGuard env;
  // SDL reads the driver choice when it initialises its subsystems, so these must be set before
  // RunWindow.
  env.Set("SDL_VIDEODRIVER", "x11");
  env.Set("SDL_AUDIODRIVER", "dummy");
  TempDir dir("idle_window_click");
  // Without the bot nobody else presses the button, so a collection can only come from the click.
  auto game = OpenGame(dir, 11, false);
  ASSERT_TRUE(game);
  game->Start();
  const IdleAssets& a = game->content().assets;
  Scene* scene = game->engine().scene();
  ASSERT_TRUE(scene);
  GameObject* collect = scene->Find(idle_names::kCollect);
  ASSERT_TRUE(collect);
  auto* button = collect->GetComponent<Button>();
  ASSERT_TRUE(button);
  // Runs after the game's own listener: what the click left behind.
  std::optional<float> uncollectedAfterClick, moneyAfterClick;
  // The optionals stay empty unless the listener runs, which tells a click that never arrived from
  // one that left 0.
  button->onClick.Add([&] {
    uncollectedAfterClick = a.uncollectedMoney->Count();
    moneyAfterClick = a.money->Count();
  });

  constexpr int kW = 360, kH = 640;
  WindowOptions options;
  options.windowWidth = kW;
  options.windowHeight = kH;
  options.audio = false;
  options.framesPerSecond = 120;
  // At 120 frames a second this is 3600 frames, or 30 s.
  options.maxFrames = 120 * 30;  // a stop for a test that goes wrong
  float moneyBefore = 0, uncollectedBefore = 0;
  std::int64_t pressedAt = -1;
  // The callback plays a small script by frame number: press once there is money, release two
  // frames later, quit three frames after that. The gap lets the loop handle the press before the
  // release arrives.
  options.onFrame = [&](std::int64_t frame) {
    if (pressedAt < 0 && a.uncollectedMoney->Count() > 0) {
      const auto rect = RectInOutput(*game->engine().scene(), *collect, kW, kH);
      // The button isn't drawn yet. pressedAt stays -1, so the next frame tries again.
      if (!rect) return;
      moneyBefore = a.money->Count();
      uncollectedBefore = a.uncollectedMoney->Count();
      PushMouse(SDL_MOUSEBUTTONDOWN, rect->center());
      pressedAt = frame;
    }
    if (pressedAt >= 0 && frame == pressedAt + 2) {
      const auto rect = RectInOutput(*game->engine().scene(), *collect, kW, kH);
      // The position is worked out again in case the button moved while held. If it is no longer
      // drawn, the button is released in the corner, so the mouse doesn't stay down.
      PushMouse(SDL_MOUSEBUTTONUP, rect ? rect->center() : glm::vec2(0.0f));
    }
    if (pressedAt >= 0 && frame == pressedAt + 5) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  };
  WindowResult r;
  // A virtual X server resets when its last client leaves and refuses connections for a
  // moment, so the window of the test before may still be in the way.
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Up to 20 tries with a 100 ms pause, so about two seconds before the test gives up and is
    // skipped. Any status other than NoDisplay ends the loop.
    r = RunWindow(game->engine(), options);
    if (r.status != WindowStatus::NoDisplay) break;
    SDL_Delay(100);
  }
  if (r.status == WindowStatus::NoDisplay) GTEST_SKIP() << r.message;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  ASSERT_GE(pressedAt, 0) << "no money to collect in " << r.frames << " frames";
  // Equality shows that the quit event ended the run, and not the frame limit.
  EXPECT_EQ(r.frames, pressedAt + 5) << "the quit event did not close the window";
  ASSERT_TRUE(uncollectedAfterClick) << "the click did not reach the collect button";
  EXPECT_EQ(*uncollectedAfterClick, 0.0f);
  EXPECT_GT(*moneyAfterClick, moneyBefore);
  // A lower bound, because more money may come in between the press and the release. The factor
  // 0.999 leaves room for float rounding: with 50 in hand and 200 uncollected, at least 249.8 must
  // be there.
  EXPECT_GE(*moneyAfterClick, moneyBefore + uncollectedBefore * 0.999f);
  EXPECT_EQ(game->Summarize().errors, 0) << "an error line was logged";
  game->Stop();
}

TEST(IdleWindow, AMinimisedMinutePlaysAMinuteOfFramesAndEarnsWhatTheyEarnShown) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
    GTEST_SKIP() << "no display: run under xvfb-run";
  EnvGuard env;
  env.Set("SDL_VIDEODRIVER", "x11");
  env.Set("SDL_AUDIODRIVER", "dummy");
  // One frame that is shown and then 3600 minimised ones, a full minute at 60 frames a second.
  constexpr std::int64_t kFrames = 60 * 60 + 1;
  // The same game shown throughout, played frame by frame without a window.
  TempDir shownDir("idle_window_shown");
  // Seed and bot setting must match those of the windowed game below; the exact comparisons at the
  // end depend on it.
  auto shown = OpenGame(shownDir, 21, false);
  ASSERT_TRUE(shown);
  shown->Start();
  for (std::int64_t i = 0; i < kFrames; ++i) shown->Frame();

  TempDir dir("idle_window_minimised");
  auto game = OpenGame(dir, 21, false);
  ASSERT_TRUE(game);
  game->Start();
  WindowOptions options;
  options.windowWidth = 360;
  options.windowHeight = 640;
  options.audio = false;
  // A minute of the loop's clock in six seconds; game frames stay 1/60 s each.
  options.clockRate = 10.0;
  options.maxFrames = kFrames;
  int minimised = 0;
  std::int64_t lastShown = 0;
  options.onMinimize = [&] { ++minimised; };
  options.onPresent = [&](std::int64_t frame) { lastShown = frame; };
  options.onFrame = [&](std::int64_t frame) {
    // The minimise event is put in the queue by hand, so the test doesn't depend on a window
    // manager. It is sent on the first frame, after which no further frame may be presented.
    if (frame == 1) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_MINIMIZED;
      SDL_PushEvent(&e);
    }
  };
  WindowResult r;
  for (int attempt = 0; attempt < 20; ++attempt) {
    r = RunWindow(game->engine(), options);
    if (r.status != WindowStatus::NoDisplay) break;
    SDL_Delay(100);
  }
  if (r.status == WindowStatus::NoDisplay) GTEST_SKIP() << r.message;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  EXPECT_EQ(minimised, 1);
  EXPECT_EQ(r.frames, kFrames);
  EXPECT_EQ(lastShown, 1) << "a frame was drawn while minimised";
  // About a batch a second (window events wake it too), not a wake-up a frame.
  EXPECT_LT(r.wakeups, 120);
  // 3601 / 60 is about 60.017 s of game time. The faster loop clock must not change it.
  EXPECT_NEAR(game->engine().time().time(), kFrames / 60.0, 1e-3);
  const RunSummary a = game->Summarize(), b = shown->Summarize();
  EXPECT_GT(b.money + b.uncollected, 0.0f) << "the minute earned nothing: nothing to compare";
  // Compared without tolerance: batched frames must do the same arithmetic in the same order as
  // single ones. The state hash extends this beyond the three figures.
  EXPECT_EQ(a.money, b.money);
  EXPECT_EQ(a.uncollected, b.uncollected);
  EXPECT_EQ(a.stage, b.stage);
  EXPECT_EQ(game->StateHash(), shown->StateHash());
  EXPECT_EQ(a.errors, 0);
}

struct Pixels {
  // Takes ownership of the loaded surface and frees it once converted. After a failed load or
  // conversion s is null, and it must be checked before at() is called. The object frees s itself,
  // so it must not be copied.
  explicit Pixels(SDL_Surface* loaded)
      : s(loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr) {
    if (loaded) SDL_FreeSurface(loaded);
  }
  ~Pixels() {
    if (s) SDL_FreeSurface(s);
  }
  std::uint32_t at(int x, int y) const {
    // The pitch is in bytes and may include padding, so dividing by 4 gives the row length in
    // pixels. The mask drops alpha and leaves only the colour for comparison.
    return static_cast<const std::uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFFu;
  }
  SDL_Surface* s;
};

TEST(IdleScreenshot, AMinuteOfBotPlayShowsTheFieldAndTheTierCaptions) {
  TempDir dir("idle_window_shot");
  auto game = OpenGame(dir, 7, true);
  ASSERT_TRUE(game);
  game->Start();
  game->Run(60);
  Scene& scene = *game->engine().scene();
  const std::string firstTier = idle_names::TierAdd(1);
  // The bot may have left another page open. The tab is pressed only when the first tier's button
  // can't be found.
  if (!scene.Find(firstTier)) {
    ASSERT_TRUE(Press(scene, idle_names::kTabButtons[idle_names::kBallsTab]));
  }
  GameObject* tier = scene.Find(firstTier);
  ASSERT_TRUE(tier) << "the balls page is not shown";

  const fs::path shot = dir.path() / "shot.png";
  std::string error;
  ASSERT_TRUE(SaveScreenshot(scene, shot, 720, 1280, &error)) << error;
  ASSERT_TRUE(fs::exists(shot));
  IMG_Init(IMG_INIT_PNG);
  Pixels png(IMG_Load(shot.c_str()));
  ASSERT_TRUE(png.s) << IMG_GetError();
  EXPECT_EQ(png.s->w, 720);
  EXPECT_EQ(png.s->h, 1280);
  std::set<std::uint32_t> colours;
  // A step of 7 gives 103 by 183 samples, enough to tell a drawn scene from a plain fill without
  // reading every pixel.
  for (int y = 0; y < png.s->h; y += 7)
    for (int x = 0; x < png.s->w; x += 7) colours.insert(png.at(x, y));
  EXPECT_GT(colours.size(), 8u) << "the picture is (nearly) uniform";

  // The caption's pixels: what changes inside the button when its text is blanked.
  const auto rect = RectInOutput(scene, *tier, 720, 1280);
  ASSERT_TRUE(rect);
  // Keeps each caption's wording beside its pointer, so it can be put back after the second
  // picture. No frame runs between the two pictures, so the game state is the same in both and a
  // difference comes from the captions.
  std::vector<std::pair<Text*, std::string>> captions;
  for (Text* t : tier->GetComponentsInChildren<Text>()) captions.emplace_back(t, t->text);
  ASSERT_FALSE(captions.empty()) << firstTier << " has no caption";
  bool anyText = false;
  for (auto& [t, text] : captions) {
    anyText = anyText || !text.empty();
    t->text.clear();
  }
  ASSERT_TRUE(anyText) << firstTier << "'s caption is empty";
  const fs::path blank = dir.path() / "blank.png";
  ASSERT_TRUE(SaveScreenshot(scene, blank, 720, 1280, &error)) << error;
  for (auto& [t, text] : captions) t->text = text;
  Pixels without(IMG_Load(blank.c_str()));
  ASSERT_TRUE(without.s);
  int textPixels = 0;
  // Scans only the button's rectangle, and the bounds test skips any part of it that lies outside
  // the picture.
  for (int y = static_cast<int>(rect->y); y < static_cast<int>(rect->y + rect->h); ++y)
    for (int x = static_cast<int>(rect->x); x < static_cast<int>(rect->x + rect->w); ++x)
      if (x >= 0 && y >= 0 && x < 720 && y < 1280 && png.at(x, y) != without.at(x, y)) ++textPixels;
  EXPECT_GT(textPixels, 30) << "no caption drawn inside " << firstTier;
  EXPECT_EQ(game->Summarize().errors, 0);
  game->Stop();
}

TEST(IdleLegibility, EveryButtonCaptionOnEveryPageFitsItsButtonUncut) {
  TempDir dir("idle_window_captions");
  auto game = OpenGame(dir, 3, false);
  ASSERT_TRUE(game);
  game->Start();
  game->Run(1);
  Scene& scene = *game->engine().scene();
  // A software renderer on a plain surface needs no window, so this test also runs without a
  // display.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_TRUE(surface);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  ASSERT_TRUE(sdl);
  {
    // The inner scope destroys the Renderer before the SDL renderer it draws with. Textures belong
    // to the SDL renderer, so the order matters.
    Renderer renderer(sdl, scene.log());
    ASSERT_TRUE(renderer.hasFont());
    const Viewport vp = renderer.FitOutput(scene.input().screen().size());
    std::set<std::string> checked;
    for (const char* tab : idle_names::kTabButtons) {
      SCOPED_TRACE(tab);
      ASSERT_TRUE(Press(scene, tab));
      // One frame lets the pressed tab take effect before the draw list is read.
      game->Frame();
      int captions = 0;
      for (const Canvas::DrawnGraphic& dg : Canvas::DrawList(scene)) {
        auto* text = dynamic_cast<Text*>(dg.graphic);
        if (!text || text->text.empty()) continue;
        // Looks up through the parents, so a caption nested deeper inside a button counts too.
        // Text outside any button is passed over.
        const Button* button = text->GetComponentInParent<Button>();
        if (!button) continue;
        const GameObject* owner = &button->gameObject();
        ++captions;
        checked.insert(owner->name());
        // Output pixels per canvas unit. With a canvas factor of 1.5 and a viewport scale of 0.5
        // it is 0.75, so a caption box 200 wide has 150 pixels to fit in.
        const float k = dg.canvas->effectiveScaleFactor() * vp.scale;
        const glm::vec2 box(dg.rect.width * k, dg.rect.height * k);
        const TextLayout layout = renderer.LayOutText(*text, box, k);
        // Best-fit text may shrink to its minimum size. Other text keeps its own size, which may
        // lie below that minimum: with font size 8 and minimum 10 the limit is 8.
        const int smallest = text->resizeTextForBestFit
                                 ? text->resizeTextMinSize
                                 : std::min(text->resizeTextMinSize, text->fontSize);
        EXPECT_TRUE(layout.fits) << owner->name() << ": \"" << text->text << "\" does not fit "
                                 << box.x << "x" << box.y << " at size " << layout.fontSize;
        EXPECT_GE(layout.fontSize, std::max(1, smallest)) << owner->name();
      }
      EXPECT_GT(captions, 0) << "no button captions on this page";
    }
    // Two known buttons must be among those checked, so the loop can't pass by missing the main
    // captions.
    EXPECT_TRUE(checked.count(idle_names::kCollect));
    EXPECT_TRUE(checked.count(idle_names::TierAdd(1)));
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
  EXPECT_EQ(game->Summarize().errors, 0);
}

TEST(IdleDrawing, LaterFramesFromCachedShapesMatchTheFirstFrame) {
  TempDir dir("idle_window_cached");
  auto game = OpenGame(dir, 5, false);
  ASSERT_TRUE(game);
  game->Start();
  game->Run(2);
  Scene& scene = *game->engine().scene();
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_TRUE(surface);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  ASSERT_TRUE(sdl);
  std::vector<std::uint32_t> first;
  int differing = 0, worst = 0;
  {
    Renderer renderer(sdl, scene.log());
    // The scene stands still: the first frame fills, the later ones copy cached textures.
    // Each is drawn whole: drawn in part, a still frame would draw nothing.
    for (int frame = 0; frame < 3; ++frame) {
      // Marks the whole output for redrawing; without it the second and third passes would leave
      // the first picture in place and compare it with itself.
      renderer.Invalidate();
      renderer.Draw(scene);
      // SDL batches drawing commands, so the surface's pixels are only up to date after the flush.
      SDL_RenderFlush(sdl);
      const auto* px = static_cast<const std::uint32_t*>(surface->pixels);
      if (frame == 0) {
        first.assign(px, px + surface->h * (surface->pitch / 4));
        continue;
      }
      for (std::size_t i = 0; i < first.size(); ++i) {
        int diff = 0;
        // Shifts 0, 8 and 16 compare the three colour bytes and leave out alpha. The largest
        // difference counts: 0x80 against 0x83 is 3 and passes, against 0x84 it is 4 and counts as
        // differing.
        for (int shift = 0; shift < 24; shift += 8)
          diff = std::max(diff, std::abs(static_cast<int>((first[i] >> shift) & 0xFF) -
                                         static_cast<int>((px[i] >> shift) & 0xFF)));
        worst = std::max(worst, diff);
        // Blending rounds a little differently on the two paths.
        if (diff > 3) ++differing;
      }
    }
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
  EXPECT_EQ(differing, 0) << "worst channel difference " << worst;
}

TEST(IdleWindow, AClickOnABlockInTheWindowHitsIt) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
    GTEST_SKIP() << "no display: run under xvfb-run";
  EnvGuard env;
  env.Set("SDL_VIDEODRIVER", "x11");
  env.Set("SDL_AUDIODRIVER", "dummy");
  TempDir dir("idle_window_tap");
  auto game = OpenGame(dir, 11, false);
  ASSERT_TRUE(game);
  game->Start();
  constexpr int kW = 360, kH = 640;
  WindowOptions options;
  options.windowWidth = kW;
  options.windowHeight = kH;
  options.audio = false;
  options.framesPerSecond = 120;
  options.maxFrames = 120 * 30;  // a stop for a test that goes wrong
  FieldTap* tap = nullptr;
  std::int64_t pressedAt = -1;
  options.onFrame = [&](std::int64_t frame) {
    Scene& scene = *game->engine().scene();
    // Leaves the first nine frames alone, so the field can settle before a block is picked.
    if (frame < 10) return;
    if (pressedAt < 0) {
      tap = scene.FindObjectOfType<FieldTap>();
      for (Area* area : scene.FindObjectsOfType<Area>()) {
        // A block whose collider is missing or disabled can't be hit, so the search goes on to the
        // next one.
        if (!area->_collider || !area->_collider->enabled()) continue;
        // The block's world position becomes screen pixels through the camera, then window pixels
        // through the viewport, the reverse of the path a real click takes.
        const glm::vec3 p = Camera::main(scene)->WorldToScreenPoint(area->transform().position());
        const Viewport vp = Viewport::Fit(scene.input().screen().size(), kW, kH);
        const glm::vec2 at = vp.ToOutput({p.x, p.y});
        // Press and release are queued together, so the whole tap may be handled within one frame.
        PushMouse(SDL_MOUSEBUTTONDOWN, at);
        PushMouse(SDL_MOUSEBUTTONUP, at);
        pressedAt = frame;
        // Stops after one block. Together with pressedAt this sends a single click, which is why
        // exactly one hit is expected at the end.
        break;
      }
    }
    // Five frames give the loop time to handle the click and count the hit before it closes.
    if (pressedAt >= 0 && frame == pressedAt + 5) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  };
  WindowResult r;
  for (int attempt = 0; attempt < 20; ++attempt) {
    r = RunWindow(game->engine(), options);
    if (r.status != WindowStatus::NoDisplay) break;
    SDL_Delay(100);
  }
  if (r.status == WindowStatus::NoDisplay) GTEST_SKIP() << r.message;
  ASSERT_EQ(r.status, WindowStatus::Closed) << r.message;
  ASSERT_GE(pressedAt, 0) << "no block in the field";
  // The pointer was found inside the window loop, but the scene belongs to the game, which is
  // still open, so the hit count can be read after the window has closed.
  ASSERT_TRUE(tap);
  EXPECT_EQ(tap->_hits, 1);
  game->Stop();
}

}  // namespace
}  // namespace brickfield
