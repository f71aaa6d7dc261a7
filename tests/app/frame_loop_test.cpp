// The frame loop every front end drives, on a surface and a fake clock: the game it plays
// by an irregular clock is the headless game, and a still screen rests.

#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "app/renderer.h"
#include "game/settings.h"
#include "platform/engine.h"
#include "platform/local_clock.h"
#include "support/files.h"
#include "support/level_driver.h"

namespace brickfield {
namespace {

// The offline reward counts minutes of the local clock; a fixed one keeps them out.
constexpr LocalDateTime kNoon{2026, 6, 1, 12, 0};

/// A small software output for the loop to draw on, as a page's canvas or a window would.
class Target {
 public:
  explicit Target(Engine& engine, int width = 90, int height = 160)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)),
        sdl_(surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr) {
    if (!sdl_) return;
    renderer_ = std::make_unique<Renderer>(sdl_, engine.log());
    renderer_->DrawsOn(surface_);
  }
  ~Target() {
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool ok() const { return renderer_ != nullptr; }
  FrameTarget frame() {
    return {.sdlRenderer = sdl_, .renderer = renderer_.get(), .keepsPixels = true};
  }

 private:
  SDL_Surface* surface_;
  SDL_Renderer* sdl_;
  std::unique_ptr<Renderer> renderer_;
};

RunOptions IdleOptions(const testing::TempDir& dir, bool drawn) {
  RunOptions o;
  o.seed = 7;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = true;
  o.idle.effects = drawn;
  return o;
}

std::unique_ptr<IdleSession> OpenIdle(const RunOptions& o) {
  std::string error;
  auto game = IdleSession::Open(o, &error, nullptr);
  EXPECT_TRUE(game) << error;
  if (!game) return nullptr;
  game->engine().log().SetVerbose(false);
  game->engine().clock().Set(kNoon);
  game->Start();
  return game;
}

// A browser's animation frames: mostly a 60 Hz display's, some of a 144 Hz one, some late,
// a few long stalls, as a page's clock gives them; the same every run.
double NextGap(int i) {
  switch (i % 11) {
    case 3:
      return 1.0 / 144;
    case 5:
      return 0.031;
    case 8:
      return i % 7 == 0 ? 0.4 : 0.0169;
    default:
      return 1.0 / 60 + 0.0007 * std::sin(i);
  }
}

TEST(FrameLoop, AnIrregularClockPlaysTheHeadlessGame) {
  constexpr double kSeconds = 40;
  testing::TempDir headlessDir("loop_headless"), loopDir("loop_paced");
  auto headless = OpenIdle(IdleOptions(headlessDir, false));
  ASSERT_TRUE(headless);
  headless->Run(kSeconds);
  const std::string want = headless->StateHash();

  // Drawn as the page draws it: with the effects the headless run leaves out.
  auto game = OpenIdle(IdleOptions(loopDir, true));
  ASSERT_TRUE(game);
  Target target(game->engine());
  ASSERT_TRUE(target.ok()) << SDL_GetError();
  IdleSession& session = *game;
  FrameLoopOptions options;
  options.maxFrames = static_cast<std::int64_t>(std::llround(kSeconds * 60));
  options.beforeFrame = [&session] {
    if (Scene* scene = session.engine().scene()) session.bot()->Step(*scene);
  };
  options.onFrame = [&session](std::int64_t) { session.AfterFrame(); };
  double now = 1000.0;
  FrameLoop loop(game->engine(), target.frame(), options, now);
  int steps = 0;
  while (loop.Step(now) && steps < 1000000) now += NextGap(steps++);
  EXPECT_EQ(loop.stats().frames, options.maxFrames);
  EXPECT_GT(loop.stats().framesDrawn, 0);
  // Frames played late still run one by one, as whole fixed frames.
  EXPECT_NEAR(game->engine().time().time(), kSeconds, 1e-3);
  EXPECT_EQ(game->StateHash(), want);
}

// Slots of a power of two: the clocks below add up exactly.
FrameLoopOptions Exact() {
  FrameLoopOptions o;
  o.framesPerSecond = 64;
  return o;
}

// The level mode's menu stands still: game time goes on, but the loop wakes only every few
// slots, a quarter of a second apart once it has stood still for seconds, and what it wakes
// for is not drawn again but once a second.
TEST(FrameLoop, AStillScreenRests) {
  RunOptions o = testing::HeadlessLevelOptions(false);
  std::string error;
  auto session = LevelSession::Open(o, &error);
  ASSERT_TRUE(session) << error;
  session->engine().log().SetVerbose(false);
  session->Start();
  Target target(session->engine());
  ASSERT_TRUE(target.ok()) << SDL_GetError();
  double now = 50.0;
  FrameLoop loop(session->engine(), target.frame(), Exact(), now);
  constexpr double kSlot = 1.0 / 64;
  // The menu settles in its first seconds.
  for (int i = 0; i < 128; ++i, now += kSlot) ASSERT_TRUE(loop.Step(now));
  const FrameLoopStats settled = loop.stats();
  int worked = 0;
  constexpr int kSlots = 640;
  for (int i = 0; i < kSlots; ++i, now += kSlot) {
    const std::int64_t before = loop.stats().frames;
    ASSERT_TRUE(loop.Step(now));
    worked += loop.stats().frames > before ? 1 : 0;
    EXPECT_GE(loop.WakeAt(now), now) << "a wake-up in the past would spin";
  }
  const FrameLoopStats rested = loop.stats();
  // Every slot's frame ran, in batches of four and then of fifteen.
  EXPECT_NEAR(static_cast<double>(rested.frames - settled.frames), kSlots, 15);
  EXPECT_LE(worked, kSlots / 4 + 1);
  EXPECT_TRUE(loop.WakesForEvents(now));
  int longRested = 0;
  for (int i = 0; i < 150; ++i, now += kSlot) {
    const std::int64_t before = loop.stats().frames;
    ASSERT_TRUE(loop.Step(now));
    longRested += loop.stats().frames > before ? 1 : 0;
  }
  EXPECT_LE(longRested, 150 / 15 + 1);
  // Ten seconds still: recorded again once a second, and nothing changed to show.
  EXPECT_LE(rested.framesDrawn - settled.framesDrawn, 11);
  EXPECT_EQ(loop.stats().framesPresented, settled.framesPresented);

  // Time away (a page hidden) is not played back in a burst: one frame, drawn whole.
  loop.Resume(now + 30.0);
  const std::int64_t away = loop.stats().frames;
  ASSERT_TRUE(loop.Step(now + 30.0));
  EXPECT_EQ(loop.stats().frames, away + 1);
  EXPECT_EQ(loop.stats().framesPresented, rested.framesPresented + 1);
}

// What a loop drew over one second of slots, and the game frames it ran.
struct Second {
  std::int64_t frames = 0;
  std::int64_t drawn = 0;
};

Second PlayASecond(FrameLoop& loop, double& now) {
  const FrameLoopStats before = loop.stats();
  for (int i = 0; i < 64; ++i, now += 1.0 / 64) EXPECT_TRUE(loop.Step(now));
  return {loop.stats().frames - before.frames, loop.stats().framesDrawn - before.framesDrawn};
}

void MoveTheMouse() {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 10;
  e.motion.y = 20;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Ten seconds without input, a moving game is drawn every other slot, unless the battery
// saver is off; the next input draws every slot again. Only the drawing thins: the game's
// frames are the same ones whatever the setting.
TEST(FrameLoop, WithoutInputTheDrawingHalvesUnlessTheSettingKeepsEveryFrame) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  struct Case {
    const char* name;
    std::optional<int> saver;
    bool thins;
  };
  const Case cases[] = {{"never set", std::nullopt, true}, {"on", 1, true}, {"off", 0, false}};
  std::string hash;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir("loop_thinned");
    auto game = OpenIdle(IdleOptions(dir, true));
    ASSERT_TRUE(game);
    if (c.saver) game->engine().prefs().SetInt(kBatterySaverKey, *c.saver);
    Target target(game->engine());
    ASSERT_TRUE(target.ok()) << SDL_GetError();
    IdleSession& session = *game;
    FrameLoopOptions options = Exact();
    options.beforeFrame = [&session] {
      if (Scene* scene = session.engine().scene()) session.bot()->Step(*scene);
    };
    options.onFrame = [&session](std::int64_t) { session.AfterFrame(); };
    double now = 1000.0;
    FrameLoop loop(game->engine(), target.frame(), options, now);
    // A second of input-free play at the start, and the eleventh.
    const Second early = PlayASecond(loop, now);
    for (int s = 1; s < 10; ++s) PlayASecond(loop, now);
    EXPECT_EQ(loop.DrawingThinned(now), c.thins);
    EXPECT_EQ(loop.WakesForEvents(now), c.thins) << "a thinned wait ends at the next input";
    const Second late = PlayASecond(loop, now);
    MoveTheMouse();
    const Second touched = PlayASecond(loop, now);

    for (const Second& s : {early, late, touched}) EXPECT_NEAR(s.frames, 64, 1);
    EXPECT_GE(early.drawn, 56) << "the game moves: every slot is drawn";
    if (c.thins) {
      EXPECT_NEAR(late.drawn, 32, 1);
    } else {
      EXPECT_GE(late.drawn, 56);
    }
    EXPECT_GE(touched.drawn, 56) << "input draws every slot again";
    EXPECT_FALSE(loop.DrawingThinned(now));
    // The hash covers the stores: the setting itself is the one difference allowed.
    game->engine().prefs().SetInt(kBatterySaverKey, 1);
    if (hash.empty()) hash = game->StateHash();
    EXPECT_EQ(game->StateHash(), hash) << "the drawing changed the game";
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Frames owed after a stall are played, up to five minutes of them; the rest is lost.
TEST(FrameLoop, AStallIsPlayedBackUpToFiveMinutes) {
  RunOptions o = testing::HeadlessLevelOptions(false);
  std::string error;
  auto session = LevelSession::Open(o, &error);
  ASSERT_TRUE(session) << error;
  session->engine().log().SetVerbose(false);
  session->Start();
  Target target(session->engine());
  ASSERT_TRUE(target.ok());
  FrameLoop loop(session->engine(), target.frame(), Exact(), 0.0);
  ASSERT_TRUE(loop.Step(0.0));
  ASSERT_EQ(loop.stats().frames, 1);
  // Once the first frame is shown, the frames owed follow in one turn.
  ASSERT_TRUE(loop.Step(0.5));
  EXPECT_EQ(loop.stats().frames, 33);
  ASSERT_TRUE(loop.Step(3600.0));
  EXPECT_EQ(loop.stats().frames, 33 + 5 * 60);
  ASSERT_TRUE(loop.Step(3600.0 + 4.0 / 64));
  EXPECT_EQ(loop.stats().frames, 33 + 5 * 60 + 4);
}

TEST(FrameLoop, MaxFramesAndAStopRequestEndIt) {
  RunOptions o = testing::HeadlessLevelOptions(false);
  std::string error;
  auto session = LevelSession::Open(o, &error);
  ASSERT_TRUE(session) << error;
  session->engine().log().SetVerbose(false);
  session->Start();
  Target target(session->engine());
  ASSERT_TRUE(target.ok());
  bool stop = false;
  FrameLoopOptions options = Exact();
  options.maxFrames = 10;
  options.stopRequested = [&stop] { return stop; };
  FrameLoop loop(session->engine(), target.frame(), options, 0.0);
  double now = 0;
  int turns = 0;
  while (loop.Step(now) && turns++ < 100) now += 1.0 / 64;
  EXPECT_EQ(loop.stats().frames, 10);

  FrameLoop stopped(session->engine(), target.frame(), options, 0.0);
  ASSERT_TRUE(stopped.Step(0.0));
  stop = true;
  EXPECT_FALSE(stopped.Step(1.0 / 64));
  EXPECT_EQ(stopped.stats().frames, 1);
}

}  // namespace
}  // namespace brickfield
