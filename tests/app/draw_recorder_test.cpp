// Drawing only what changed: the joined tiles, the content ids, and frames drawn in part
// against the same frames drawn whole, for a test scene in motion and for the real game.

#include "app/draw_recorder.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/draw_scene.h"
#include "app/idle_session.h"
#include "app/level_session.h"
#include "app/renderer.h"
#include "content/idle_scene.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/files.h"

namespace brickfield {
namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

/// A software renderer on its own surface.
struct Target {
  Target(int w, int h)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)),
        sdl(SDL_CreateSoftwareRenderer(surface.get())) {}
  std::vector<std::uint32_t> Pixels() const {
    const auto* px = static_cast<const std::uint32_t*>(surface->pixels);
    return {px, px + static_cast<std::size_t>(surface->h) * (surface->pitch / 4)};
  }
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface;
  std::unique_ptr<SDL_Renderer, RendererDeleter> sdl;
};

struct Difference {
  int pixels = 0;
  int worst = 0;
};

Difference Compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  Difference d;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++d.pixels;
    for (int shift = 0; shift < 32; shift += 8)
      d.worst = std::max(d.worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                           static_cast<int>((b[i] >> shift) & 0xFF)));
  }
  return d;
}

/// Draws the engine's scene frame after frame through three renderers: two drawing only what
/// changed, one of them blending on the CPU straight into its surface, and one told to draw
/// everything each time through SDL alone. `step` moves the scene between frames. Returns
/// the frames drawn in part; fails on the first frame whose pixels differ.
int DrawBothWays(Engine& engine, int w, int h, int frames, const std::function<void(int)>& step) {
  Target part(w, h), direct(w, h), whole(w, h);
  Renderer partly(part.sdl.get(), engine.log());
  Renderer directly(direct.sdl.get(), engine.log());
  directly.DrawsOn(direct.surface.get());
  Renderer wholly(whole.sdl.get(), engine.log());
  int partial = 0;
  for (int frame = 0; frame < frames; ++frame) {
    step(frame);
    // A step may have loaded the scene anew.
    Scene& scene = *engine.scene();
    partly.Draw(scene);
    SDL_RenderFlush(part.sdl.get());
    directly.Draw(scene);
    SDL_RenderFlush(direct.sdl.get());
    wholly.Invalidate();
    wholly.Draw(scene);
    SDL_RenderFlush(whole.sdl.get());
    EXPECT_TRUE(wholly.lastFrame().wholeFrame);
    if (!partly.lastFrame().wholeFrame) ++partial;
    const std::vector<std::uint32_t> reference = whole.Pixels();
    Difference d = Compare(part.Pixels(), reference);
    EXPECT_EQ(d.pixels, 0) << "frame " << frame << ": worst channel difference " << d.worst << ", "
                           << partly.lastFrame().redrawnRects << " rectangles redrawn";
    const Difference e = Compare(direct.Pixels(), reference);
    EXPECT_EQ(e.pixels, 0) << "frame " << frame << ", blended on the CPU: worst channel difference "
                           << e.worst << ", " << directly.lastFrame().redrawnRects
                           << " rectangles redrawn";
    if (d.pixels || e.pixels) break;
  }
  return partial;
}

TEST(DrawRecorderTiles, MarkedTilesJoinIntoFewRectangles) {
  struct Case {
    const char* name;
    int columns, rows;
    std::vector<std::uint8_t> marked;
    std::vector<SDL_Rect> rects;
  };
  const std::vector<Case> cases = {
      {"none", 3, 2, {0, 0, 0, 0, 0, 0}, {}},
      {"all", 3, 2, {1, 1, 1, 1, 1, 1}, {{0, 0, 3, 2}}},
      {"a run", 4, 1, {0, 1, 1, 0}, {{1, 0, 2, 1}}},
      {"two runs on a row", 5, 1, {1, 0, 0, 1, 1}, {{0, 0, 1, 1}, {3, 0, 2, 1}}},
      {"a column", 3, 3, {0, 1, 0, 0, 1, 0, 0, 1, 0}, {{1, 0, 1, 3}}},
      {"spans that differ do not join", 3, 2, {1, 1, 0, 1, 1, 1}, {{0, 0, 2, 1}, {0, 1, 3, 1}}},
      {"a gap row ends a rectangle", 1, 3, {1, 0, 1}, {{0, 0, 1, 1}, {0, 2, 1, 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<SDL_Rect> got = DrawRecorder::JoinTiles(c.marked, c.columns, c.rows);
    ASSERT_EQ(got.size(), c.rects.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(SDL_RectEquals(&got[i], &c.rects[i]))
          << c.name << " #" << i << ": " << got[i].x << "," << got[i].y << " " << got[i].w << "x"
          << got[i].h;
  }
}

class DrawRecorderTest : public ::testing::Test {
 protected:
  static std::uint32_t At(const Target& t, int x, int y) {
    return static_cast<const std::uint32_t*>(t.surface->pixels)[y * (t.surface->pitch / 4) + x];
  }
  static void Paint(SDL_Texture* texture, std::uint32_t argb) {
    std::vector<std::uint32_t> px(16 * 16, argb);
    SDL_UpdateTexture(texture, nullptr, px.data(), 16 * 4);
  }
};

TEST_F(DrawRecorderTest, AnUnchangedFrameDrawsNothingAndAMovedBoxOnlyItsTiles) {
  Target t(256, 256);
  DrawRecorder rec;
  auto frame = [&](float x, bool keepsPixels = true) {
    rec.Begin(t.sdl.get(), 256, 256);
    rec.Fill({0, 0, 256, 256}, {10, 10, 10, 255}, SDL_BLENDMODE_NONE);
    rec.Fill({x, 40, 20, 20}, {200, 50, 50, 255}, SDL_BLENDMODE_NONE);
    rec.Finish(keepsPixels);
    SDL_RenderFlush(t.sdl.get());
  };
  frame(40);
  EXPECT_TRUE(rec.stats().full);
  EXPECT_TRUE(rec.redrawn().empty());
  frame(40);
  EXPECT_EQ(rec.stats().pixels, 0);
  EXPECT_EQ(rec.stats().issued, 0);
  frame(140);
  EXPECT_FALSE(rec.stats().full);
  // The old place and the new, each within a few tiles of 32 pixels.
  EXPECT_GT(rec.stats().pixels, 0);
  EXPECT_LE(rec.stats().pixels, 2 * 2 * DrawRecorder::kTile * 2 * DrawRecorder::kTile);
  EXPECT_EQ(At(t, 45, 45), 0xFF0A0A0Au);  // the old place shows the background again
  EXPECT_EQ(At(t, 145, 45), 0xFFC83232u);
  // What a present that sends only the changes sends: both places, and nothing more.
  std::int64_t area = 0;
  bool oldPlace = false, newPlace = false;
  for (const SDL_Rect& r : rec.redrawn()) {
    area += static_cast<std::int64_t>(r.w) * r.h;
    const SDL_Point a{45, 45}, b{145, 45};
    oldPlace = oldPlace || SDL_PointInRect(&a, &r);
    newPlace = newPlace || SDL_PointInRect(&b, &r);
  }
  EXPECT_TRUE(oldPlace && newPlace);
  EXPECT_EQ(area, rec.stats().pixels);
  rec.Invalidate();
  frame(140);
  EXPECT_TRUE(rec.stats().full);
  // A target that keeps nothing (a GL back buffer) is drawn whole, and so is the next
  // frame on a target that keeps its pixels: there is nothing to compare with.
  frame(140, false);
  EXPECT_TRUE(rec.stats().full);
  EXPECT_EQ(rec.stats().issued, 2);
  frame(140);
  EXPECT_TRUE(rec.stats().full);
}

TEST_F(DrawRecorderTest, ATextureWithNewContentAtTheSameAddressIsDrawnAgain) {
  // A freed texture's address can come back for another: only the content id tells them apart.
  Target t(64, 64);
  SDL_Texture* tex =
      SDL_CreateTexture(t.sdl.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 16, 16);
  ASSERT_TRUE(tex);
  DrawRecorder rec;
  auto frame = [&](std::uint64_t content) {
    rec.Begin(t.sdl.get(), 64, 64);
    rec.Fill({0, 0, 64, 64}, {0, 0, 0, 255}, SDL_BLENDMODE_NONE);
    rec.Copy(tex, content, nullptr, {8, 8, 16, 16});
    rec.Finish(true);
    SDL_RenderFlush(t.sdl.get());
  };
  Paint(tex, 0xFF00FF00u);
  frame(1);
  EXPECT_EQ(At(t, 10, 10), 0xFF00FF00u);
  Paint(tex, 0xFF0000FFu);
  frame(1);  // same id: taken as the same picture, so nothing is drawn
  EXPECT_EQ(rec.stats().issued, 0);
  frame(2);
  EXPECT_EQ(At(t, 10, 10), 0xFF0000FFu);
  SDL_DestroyTexture(tex);
}

TEST_F(DrawRecorderTest, ATextureRetiredDuringTheFrameIsStillDrawnThenFreed) {
  // A cache may evict a texture that an earlier call of the same frame copies.
  Target t(64, 64);
  SDL_Texture* tex =
      SDL_CreateTexture(t.sdl.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 16, 16);
  ASSERT_TRUE(tex);
  Paint(tex, 0xFF00FF00u);
  DrawRecorder rec;
  rec.Begin(t.sdl.get(), 64, 64);
  rec.Fill({0, 0, 64, 64}, {0, 0, 0, 255}, SDL_BLENDMODE_NONE);
  rec.Copy(tex, 1, nullptr, {8, 8, 16, 16});
  rec.Retire(tex);  // freed by Finish, after the copy (the sanitizer build sees a late use)
  rec.Finish(true);
  SDL_RenderFlush(t.sdl.get());
  EXPECT_EQ(At(t, 10, 10), 0xFF00FF00u);
}

TEST_F(DrawRecorderTest, OrderMattersEvenWithTheSameCalls) {
  Target t(64, 64);
  DrawRecorder rec;
  auto frame = [&](bool redOnTop) {
    rec.Begin(t.sdl.get(), 64, 64);
    const SDL_FRect box{10, 10, 20, 20};
    const SDL_Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    rec.Fill(box, redOnTop ? blue : red, SDL_BLENDMODE_NONE);
    rec.Fill(box, redOnTop ? red : blue, SDL_BLENDMODE_NONE);
    rec.Finish(true);
    SDL_RenderFlush(t.sdl.get());
  };
  frame(false);
  EXPECT_EQ(At(t, 15, 15), 0xFF0000FFu);
  frame(true);
  EXPECT_EQ(At(t, 15, 15), 0xFFFF0000u);
}

class DrawnInPartTest : public testing::EngineTest {};

TEST_F(DrawnInPartTest, AMovingSceneDrawnInPartMatchesItDrawnWhole) {
  LoadScene(testing::BuildDrawScene);
  Scene& s = scene();
  Transform& wedge = s.Find("Wedge")->transform();
  Transform& ball = s.Find("Ball")->transform();
  Image& bar = *s.Find("Bar")->GetComponent<Image>();
  Image& ring = *s.Find("Timer")->GetComponent<Image>();
  Text& title = *s.Find("Title")->GetComponent<Text>();
  RectTransform& timer = *s.Find("Timer")->GetComponent<RectTransform>();
  const int partial = DrawBothWays(engine, 720, 1280, 40, [&](int frame) {
    const float f = static_cast<float>(frame);
    RunFrames(1);                                                  // the sparks move and fade
    wedge.SetEulerAngles({0.0f, 0.0f, 15.0f + 7.0f * f});          // triangles, rotated
    ball.SetPosition({0.6f + 0.05f * f, 0.5f - 0.03f * f, 0.0f});  // a disc copy
    bar.SetFillAmount(0.02f * f);
    ring.SetFillAmount(1.0f - 0.02f * f);
    // A circle image of unequal sides is a scaled copy.
    timer.sizeDelta = {70.0f + static_cast<float>(frame % 5), 70.0f};
    if (frame % 10 == 0) title.text = "Stage " + std::to_string(12 + frame / 10);
  });
  EXPECT_GT(partial, 30);
}

TEST(DrawnInPart, TheRealGameDrawnInPartMatchesItDrawnWhole) {
  testing::TempDir dir("drawn_in_part");
  RunOptions o;
  // The hit effects too: tinted, fading text over moving balls.
  o.idle.effects = true;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(o, &error, &code);
  ASSERT_TRUE(game) << error;
  game->engine().log().SetVerbose(false);
  PrefStore& prefs = game->engine().prefs();
  for (int tier = 1; tier <= 8; ++tier) {
    prefs.SetInt(idle_names::TierObject(tier) + "count", 6);
    prefs.SetInt(idle_names::TierObject(tier) + "allCount", 6);
  }
  game->Start();
  game->Run(3);
  int page = 0;
  const int partial = DrawBothWays(game->engine(), 720, 1280, 150, [&](int frame) {
    game->Frame();
    // Every page in turn, each for a while.
    if (frame % 40 == 39) {
      Scene& scene = *game->engine().scene();
      page = (page + 1) % static_cast<int>(std::size(idle_names::kTabButtons));
      GameObject* tab = scene.Find(idle_names::kTabButtons[page]);
      ASSERT_TRUE(tab);
      scene.FindObjectOfType<EventSystem>()->Press(*tab);
    }
  });
  EXPECT_GT(partial, 100);
  EXPECT_EQ(game->Summarize().errors, 0);
}

TEST(DrawnInPart, TheLevelModeDrawnInPartMatchesItDrawnWhole) {
  // The pilot flies through the menu, a level (a turning ship, turrets, bullets, sparks)
  // and its result screen.
  RunOptions o;
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.headless = true;
  o.bot = true;
  o.levels.inMemory = true;
  std::string error;
  auto session = LevelSession::Open(o, &error);
  ASSERT_TRUE(session) << error;
  session->engine().log().SetVerbose(false);
  session->Start();
  // Half size: the same drawing at a quarter of the pixels. While the camera follows the
  // ship everything moves, so most of the flight is drawn whole.
  const int partial =
      DrawBothWays(session->engine(), 360, 640, 900, [&](int) { session->Frame(); });
  EXPECT_GT(partial, 100);
  EXPECT_GE(session->results().size(), 1u) << "the pilot did not finish a level";
  EXPECT_EQ(session->Summarize().errors, 0);
}

}  // namespace
}  // namespace brickfield
