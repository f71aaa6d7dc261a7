/*
 * Draws small scenes through a software SDL renderer into an in-memory surface, then checks pixel
 * colours, frame counters and text layouts. A typical test loads a scene, calls the fixture's Draw
 * and samples the returned surface, with WorldPixel and UiRect turning scene positions into output
 * pixels through the viewport of that last drawing. Draw creates the renderer on first use and
 * keeps it while the output size stays the same, so it has to come before those helpers, and
 * repeated calls exercise the caches. The screenshot tests go through SaveScreenshot instead, and
 * the text layout tests draw once just to get a renderer that they then ask for layouts directly.
 */
#include "app/renderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "app/draw_scene.h"
#include "platform/input.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::BuildDrawScene;
using testing::EngineTest;

// Lets a unique_ptr own an SDL surface, which has to be released by SDL rather than by delete.
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Reads one pixel in whatever format the surface has. Nothing checks x and y, so callers must stay
// inside the surface.
SDL_Color PixelAt(SDL_Surface* s, int x, int y) {
  // The pitch is the length of a row in bytes and may include padding, so the row offset cannot be
  // worked out from the width.
  const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
  std::uint32_t value = 0;
  // Copying bytes avoids a misaligned read and takes no more than the pixel's own size.
  std::memcpy(&value, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
  SDL_Color c{};
  SDL_GetRGBA(value, s->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}

// Sums the differences of red, green and blue on the 0 to 255 scale and ignores alpha. A float
// channel of 0.5 becomes 127.5 and rounds to 128. A limit of 6 is thus shared by the three
// channels, not granted to each.
int Distance(SDL_Color a, Color b) {
  auto ch = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
  return std::abs(a.r - ch(b.r)) + std::abs(a.g - ch(b.g)) + std::abs(a.b - ch(b.b));
}

// The weights add up to 1, so the result stays on the 0 to 255 scale.
float Luma(SDL_Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }
// The spread between the strongest and weakest channel: 0 for a grey, 160 for (200, 120, 40).
int Saturation(SDL_Color c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

// Owns the surface, the SDL renderer that draws into it and the Renderer under test. They depend
// on each other in that order, so they are built in it and torn down in reverse.
class RendererTest : public EngineTest {
 protected:
  /// Draws the scene at w × h through a renderer that lives as long as the test, so that
  /// its caches carry from one frame to the next.
  SDL_Surface* Draw(int w, int h, RendererOptions options = {}) {
    // The options are read only when the renderer is built. Passing different ones at an unchanged
    // size has no effect.
    if (!surface_ || surface_->w != w || surface_->h != h) {
      // The Renderer goes before the SDL renderer it was given, and that one before the surface it
      // draws into, so nothing is left pointing at freed memory.
      renderer_.reset();
      if (sdl_) SDL_DestroyRenderer(sdl_);
      surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
      sdl_ = SDL_CreateSoftwareRenderer(surface_.get());
      renderer_ = std::make_unique<Renderer>(sdl_, engine.log(), options);
    }
    renderer_->Draw(scene());
    // SDL may batch drawing commands; without the flush the pixels read next could still be those
    // from before the drawing.
    SDL_RenderFlush(sdl_);
    // The surface stays with the fixture. A later call at the same size overwrites its pixels, and
    // one at another size frees it.
    return surface_.get();
  }
  // Valid only after a first Draw, since the pointer is null until then.
  Renderer& renderer() { return *renderer_; }

  /// A world point's pixel in the last drawing, through the main camera.
  glm::ivec2 WorldPixel(glm::vec3 world) {
    // Goes from world to screen pixels and then to output pixels, so it follows the scale and bars
    // of the last output. The scene needs a main camera.
    const glm::vec3 s = Camera::main(scene())->WorldToScreenPoint(world);
    const glm::vec2 out = renderer_->viewport().ToOutput(glm::vec2(s));
    return {static_cast<int>(out.x), static_cast<int>(out.y)};
  }
  /// The output pixels of an interface object's rectangle in the last drawing.
  SDL_Rect UiRect(const std::string& name) {
    GameObject* o = scene().Find(name);
    const Rect r = o->GetComponent<RectTransform>()->worldRect();
    const Viewport& vp = renderer_->viewport();
    // Canvas y grows upwards and output y downwards, so the top left corner comes from yMax.
    const glm::vec2 tl = vp.ToOutput({r.x, r.yMax()});
    // Rounding the corner up and taking one off the rounded-down size keeps partly covered edge
    // pixels out. At scale 1, x = 101.3 and width 517.9 give columns 102 to 617, inside the true
    // right edge at 619.2.
    return {static_cast<int>(std::ceil(tl.x)), static_cast<int>(std::ceil(tl.y)),
            static_cast<int>(r.width * vp.scale) - 1, static_cast<int>(r.height * vp.scale) - 1};
  }
  // Calls the predicate once for each pixel in the rectangle, row by row, so it also serves as a
  // plain loop when the count is ignored. An empty rectangle gives 0.
  template <class F>
  int CountIn(SDL_Surface* s, SDL_Rect r, F&& pred) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) n += pred(PixelAt(s, x, y)) ? 1 : 0;
    return n;
  }

  ~RendererTest() override {
    // The raw SDL renderer needs an explicit release. The surface is a member and is freed after
    // this body, so it outlives both renderers here too.
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
  }

 private:
  SurfacePtr surface_;
  // Null until the first Draw, which is why the teardown code tests it.
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
};

// Only builds the path; nothing is created on disk.
std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) / name;
}

TEST_F(RendererTest, ScreenshotShowsTheWorldWhereTheCameraPutsItAndTextInTheButton) {
  LoadScene(BuildDrawScene);
  RunFrames(2);
  const auto file = TempFile("brickfield_screenshot.png");
  // A picture left by an earlier run would otherwise satisfy the existence check below.
  std::filesystem::remove(file);
  std::string error;
  ASSERT_TRUE(SaveScreenshot(scene(), file, 360, 640, &error)) << error;
  ASSERT_TRUE(std::filesystem::exists(file));

  SurfacePtr png(IMG_Load(file.string().c_str()));
  ASSERT_NE(png, nullptr) << IMG_GetError();
  // Brings the decoded picture to one known 32-bit layout, whatever format the loader chose. The
  // result is a separate surface with its own owner.
  SurfacePtr img(SDL_ConvertSurfaceFormat(png.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  ASSERT_EQ(img->w, 360);
  ASSERT_EQ(img->h, 640);

  // Sampling every seventh pixel is enough to tell a real picture from a blank or nearly flat one.
  std::set<std::uint32_t> colours;
  for (int y = 0; y < img->h; y += 7)
    for (int x = 0; x < img->w; x += 7) {
      const SDL_Color c = PixelAt(img.get(), x, y);
      colours.insert(c.r << 16 | c.g << 8 | c.b);
    }
  EXPECT_GT(colours.size(), 10u);

  // Same screen and output shape as the screenshot: the camera's mapping, halved.
  Camera& cam = *Camera::main(scene());
  // Screen y grows upwards from the bottom and picture y downwards from the top, so y is flipped
  // as well as halved. The screen point (360, 640) lands on pixel (180, 320).
  auto pixel = [&](glm::vec3 world) {
    const glm::vec3 s = cam.WorldToScreenPoint(world);
    return PixelAt(img.get(), static_cast<int>(s.x * 0.5f), static_cast<int>(640 - s.y * 0.5f));
  };
  EXPECT_LE(Distance(pixel({0.6f, 0.3f, 0.0f}), testing::kBall), 6);  // clear of the sparks
  EXPECT_LE(Distance(pixel({-1.8f, 3.4f, 0.0f}), testing::kBrick), 6);
  EXPECT_LE(Distance(pixel({0.0f, 1.8f, 0.0f}), testing::kSky), 6);

  // The "level up" button spans canvas (40..240, 60..210): its caption is white on blue.
  int caption = 0, body = 0;
  // With the flip and the halving, the button covers rows 535 to 609 and columns 20 to 119.
  for (int y = (1280 - 210) / 2; y < (1280 - 60) / 2; ++y)
    for (int x = 40 / 2; x < 240 / 2; ++x) {
      const SDL_Color c = PixelAt(img.get(), x, y);
      if (c.r > 200 && c.g > 200 && c.b > 200) ++caption;
      if (Distance(c, testing::kButton) <= 6) ++body;
    }
  // Blended pixels at the letters' edges may count as neither caption nor body, so the limits are
  // loose: some white must show, and blue must outweigh it.
  EXPECT_GT(caption, 40);
  EXPECT_GT(body, caption);
}

TEST_F(RendererTest, ScreenshotErrorsSayWhyAndLeaveNoFileBehind) {
  LoadScene(BuildDrawScene);
  std::string error;
  EXPECT_FALSE(SaveScreenshot(scene(), TempFile("zero.png"), 0, 100, &error));
  EXPECT_NE(error.find("size"), std::string::npos) << error;

  const auto missing = TempFile("no_such_folder") / "shot.png";
  // Makes sure the folder is really absent, so that the save has to fail.
  std::filesystem::remove_all(missing.parent_path());
  // The message from the first failure must not be able to pass the next check.
  error.clear();
  EXPECT_FALSE(SaveScreenshot(scene(), missing, 100, 100, &error));
  EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
  // A failed save must not have created the folder on its way either.
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

// Overlapping squares in the middle of the view: which colour is on top.
TEST_F(RendererTest, SpritesDrawBySortingLayerThenOrderThenFartherFirst) {
  // Describes two squares, A in red and B in blue, and which one should cover the other. A smaller
  // z is nearer to the camera.
  struct Case {
    const char* name;
    int layerA, orderA;
    float zA;
    int layerB, orderB;
    float zB;
    bool aOnTop;
  };
  const Case cases[] = {
      {"higher order wins", 0, 5, 0.0f, 0, 1, 0.0f, true},
      {"lower order loses", 0, 0, 0.0f, 0, 1, 0.0f, false},
      {"layer beats order", 1, 0, 0.0f, 0, 9, 0.0f, true},
      {"nearer wins at equal order", 0, 0, -1.0f, 0, 0, 1.0f, true},
      {"farther loses at equal order", 0, 0, 2.0f, 0, 0, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadScene([&](Scene& s) {
      s.CreateObject("Cam").AddComponent<Camera>();
      auto add = [&](const char* name, Color color, int layer, int order, float z) {
        GameObject& o = s.CreateObject(name);
        // Both squares sit at x = y = 0 and differ in depth alone, so they overlap fully and one
        // sampled pixel decides the case.
        o.transform().SetPosition({0.0f, 0.0f, z});
        auto& r = o.AddComponent<SpriteRenderer>();
        r.size = {2.0f, 2.0f};
        r.color = color;
        r.sortingLayer = layer;
        r.sortingOrder = order;
      };
      add("A", Color::red, c.layerA, c.orderA, c.zA);
      add("B", Color::blue, c.layerB, c.orderB, c.zB);
    });
    SDL_Surface* out = Draw(180, 320);
    const SDL_Color mid = PixelAt(out, 90, 160);
    // Checking red and blue separately also fails a blend of the two, or a frame in which neither
    // square was drawn.
    EXPECT_EQ(mid.r > 200, c.aOnTop);
    EXPECT_EQ(mid.b > 200, !c.aOnTop);
  }
}

TEST_F(RendererTest, ShapesTilesAndAlphaLookAsAsked) {
  LoadScene([](Scene& s) {
    auto& cam = s.CreateObject("Cam").AddComponent<Camera>();
    cam.backgroundColor = Color::black;
    auto add = [&](glm::vec3 at, SpriteRenderer::Shape shape, Color color) -> SpriteRenderer& {
      GameObject& o = s.CreateObject("S");
      o.transform().SetPosition(at);
      auto& r = o.AddComponent<SpriteRenderer>();
      r.shape = shape;
      r.color = color;
      return r;
    };
    add({-1.5f, 3.0f, 0}, SpriteRenderer::Shape::Circle, Color::white).size = {2.0f, 2.0f};
    add({1.5f, 3.0f, 0}, SpriteRenderer::Shape::Rectangle, Color::white.WithAlpha(0.5f));
    add({0.0f, 0.0f, 0}, SpriteRenderer::Shape::Polygon, Color::green).points = {
        {-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}};
    auto& tiles = add({0.0f, -3.0f, 0}, SpriteRenderer::Shape::Rectangle, Color::white);
    tiles.drawMode = SpriteRenderer::DrawMode::Tiled;
    // An area 4 wide with tiles 1 wide runs from x = -2 to 2, with tile borders at -1, 0 and 1.
    tiles.size = {4.0f, 1.0f};
    tiles.tileSize = {1.0f, 1.0f};
  });
  SDL_Surface* out = Draw(360, 640);
  // A circle of radius 1 fills its middle, not the corners of its box.
  auto at = [&](float x, float y) {
    const glm::ivec2 p = WorldPixel({x, y, 0.0f});
    return PixelAt(out, p.x, p.y);
  };
  EXPECT_GT(at(-1.5f, 3.0f).r, 250);
  EXPECT_GT(at(-1.5f + 0.9f, 3.0f).r, 250);
  // This point is inside the box, as 0.85 is below 1, but about 1.20 from the centre and so
  // outside the circle.
  EXPECT_LT(at(-1.5f + 0.85f, 3.0f + 0.85f).r, 5);
  // Half white over black.
  EXPECT_NEAR(at(1.5f, 3.0f).r, 128, 3);
  // The triangle covers its lower-left half only.
  EXPECT_GT(at(-0.5f, -0.5f).g, 250);
  // The slanted edge is the line x + y = 0: (-0.5, -0.5) lies on the filled side and (0.5, 0.5)
  // beyond it.
  EXPECT_LT(at(0.5f, 0.5f).g, 5);
  // Four tiles with gaps between them, nothing beyond the area.
  EXPECT_GT(at(-1.5f, -3.0f).r, 250);
  // The border between the first and second tile, where the background has to show through.
  EXPECT_LT(at(-1.0f, -3.0f).r, 5);
  EXPECT_GT(at(1.5f, -3.0f).r, 250);
  // Just past the right end of the area at x = 2.
  EXPECT_LT(at(2.2f, -3.0f).r, 5);
}

TEST_F(RendererTest, ParticlesAreDrawnAndFadeWithTheirLife) {
  LoadScene([](Scene& s) {
    s.CreateObject("Cam").AddComponent<Camera>().backgroundColor = Color::black;
    auto& ps = s.CreateObject("P").AddComponent<ParticleSystem>();
    // With no automatic start, the single Emit below accounts for the one particle expected. Zero
    // speed keeps it at the origin, so the same pixel can be read in both drawings.
    ps.main.playOnAwake = false;
    ps.main.startSpeed = 0.0f;
    ps.main.startSize = 1.0f;
    ps.main.startLifetime = 2.0f;
  });
  auto& ps = *scene().FindObjectOfType<ParticleSystem>();
  ps.Emit(1);
  SDL_Surface* out = Draw(360, 640);
  const glm::ivec2 p = WorldPixel({0, 0, 0});
  EXPECT_GT(PixelAt(out, p.x, p.y).r, 250);
  EXPECT_EQ(renderer().lastFrame().particles, 1);
  // One second of a two-second life leaves half the strength: 255 over black falls to about 128.
  ps.Simulate(1.0f);
  out = Draw(360, 640);
  EXPECT_NEAR(PixelAt(out, p.x, p.y).r, 128, 4);
}

TEST_F(RendererTest, BrokenTransformsAndCamerasOffTheScreenDrawNothingOfThem) {
  LoadScene([](Scene& s) {
    s.CreateObject("Cam").AddComponent<Camera>().backgroundColor = Color::white;
    GameObject& bad = s.CreateObject("NaN");
    // A position that is not a number has no place on the screen; the sprite must be skipped
    // without taking the rest of the frame with it.
    bad.transform().SetPosition({std::nanf(""), 0.0f, 0.0f});
    bad.AddComponent<SpriteRenderer>().shape = SpriteRenderer::Shape::Circle;
    s.CreateObject("Good").AddComponent<SpriteRenderer>().color = Color::red;
    GameObject& c = s.CreateObject("Canvas");
    c.AddComponent<RectTransform>();
    c.AddComponent<Canvas>();
    testing::Box(s, "Huge", c.transform(), {0, 0, std::nanf(""), 100})
        .gameObject()
        .AddComponent<Image>();
  });
  Draw(360, 640);
  // Good is the one shape counted, and the image with the NaN width is missing from the graphics.
  EXPECT_EQ(renderer().lastFrame().shapes, 1);
  EXPECT_EQ(renderer().lastFrame().graphics, 0);

  // Off the screen, or gone: no world, not even its background.
  scene().FindObjectOfType<Camera>()->rect = {2.0f, 2.0f, 1.0f, 1.0f};
  // The camera's background is white, so a dark centre shows that its fill was skipped along with
  // the sprites.
  SDL_Surface* out = Draw(360, 640);
  EXPECT_EQ(renderer().lastFrame().shapes, 0);
  EXPECT_LT(PixelAt(out, 180, 320).r, 5);
  scene().FindObjectOfType<Camera>()->SetEnabled(false);
  out = Draw(360, 640);
  EXPECT_EQ(renderer().lastFrame().shapes, 0);
  EXPECT_LT(PixelAt(out, 180, 320).r, 5);
}

// Four images are filled to a quarter by different methods and origins and one to zero; points on
// either side of each fill edge are then sampled.
TEST_F(RendererTest, ImagesShowTheirFillAmount) {
  LoadScene([](Scene& s) {
    GameObject& c = s.CreateObject("Canvas");
    c.AddComponent<RectTransform>();
    c.AddComponent<Canvas>();
    auto add = [&](const char* name, Rect r, Image::FillMethod method, float amount, int origin) {
      Image& i = testing::Box(s, name, c.transform(), r).gameObject().AddComponent<Image>();
      i.type = Image::Type::Filled;
      i.fillMethod = method;
      i.fillOrigin = origin;
      i.SetFillAmount(amount);
    };
    add("H", {0, 1000, 400, 100}, Image::FillMethod::Horizontal, 0.25f, 0);
    add("HR", {0, 800, 400, 100}, Image::FillMethod::Horizontal, 0.25f, 1);
    add("V", {0, 400, 100, 400}, Image::FillMethod::Vertical, 0.25f, 0);
    add("R", {300, 300, 200, 200}, Image::FillMethod::Radial, 0.25f, 0);
    add("E", {0, 0, 200, 200}, Image::FillMethod::Horizontal, 0.0f, 0);
  });
  SDL_Surface* out = Draw(720, 1280);  // canvas pixels are output pixels here
  // Takes y in canvas terms, upwards from the bottom, so the points can be compared directly with
  // the rectangles above.
  auto white = [&](int x, int canvasY) { return PixelAt(out, x, 1280 - canvasY).r > 250; };
  // A quarter of 400 is 100: H fills x from 0 to 100, while HR, with origin 1, fills from the
  // right, 300 to 400.
  EXPECT_TRUE(white(50, 1050));
  EXPECT_FALSE(white(150, 1050));
  EXPECT_FALSE(white(50, 850));
  EXPECT_TRUE(white(350, 850));
  // V fills upwards from its lower edge, from y = 400 to 500.
  EXPECT_TRUE(white(50, 450));
  EXPECT_FALSE(white(50, 600));
  // A quarter clockwise from the top: the upper right quadrant.
  EXPECT_TRUE(white(450, 450));
  EXPECT_FALSE(white(350, 450));
  EXPECT_FALSE(white(450, 350));
  // The centre of E, where an amount of zero must leave nothing.
  EXPECT_FALSE(white(100, 100));
}

TEST_F(RendererTest, PressedButtonsAreDarkerAndDisabledOnesGreyed) {
  LoadScene(BuildDrawScene);
  // Calls the handler directly, without going through pointer input. No release follows, so the
  // button is still held when it is drawn.
  scene().Find("Buy")->GetComponent<Button>()->OnPointerDown(PointerEventData{});
  RunFrames(1);
  SDL_Surface* out = Draw(720, 1280);
  auto sample = [&](const char* name) {
    const SDL_Rect r = UiRect(name);
    // Twelve pixels in from the left and halfway down hits the button's body rather than its
    // letters.
    return PixelAt(out, r.x + 12, r.y + r.h / 2);  // left of the caption
  };
  const SDL_Color normal = sample("LevelUp");
  const SDL_Color pressed = sample("Buy");
  const SDL_Color disabled = sample("Merge");
  EXPECT_LE(Distance(normal, testing::kButton), 6);
  EXPECT_LT(Luma(pressed), Luma(normal) - 20);
  EXPECT_LT(Saturation(disabled), Saturation(normal) / 2);
  // The disabled caption is dimmer than a live one.
  auto brightest = [&](const char* name) {
    const SDL_Rect r = UiRect(name);
    float best = 0;
    // Used as a loop over the rectangle: the predicate records the maximum and returns false, and
    // the count is dropped.
    CountIn(out, r, [&](SDL_Color c) {
      best = std::max(best, Luma(c));
      return false;
    });
    return best;
  };
  EXPECT_GT(brightest("LevelUp"), 240);
  EXPECT_LT(brightest("Merge"), 200);
}

TEST_F(RendererTest, ButtonCaptionsAreCentredAndPlainTextKeepsItsAlignment) {
  LoadScene([](Scene& s) {
    GameObject& c = s.CreateObject("Canvas");
    c.AddComponent<RectTransform>();
    c.AddComponent<Canvas>();
    testing::MakeButton(s, "B", c.transform(), {100, 800, 500, 200}, "ok", 40);
    Text& t = testing::Box(s, "Label", c.transform(), {100, 400, 500, 200})
                  .gameObject()
                  .AddComponent<Text>();
    t.text = "ok";
    t.fontSize = 40;
    t.color = Color::white;
  });
  SDL_Surface* out = Draw(720, 1280);
  // Finds the average position of the bright pixels as a fraction of the rectangle, with (0, 0) at
  // the top left and 0.5 in the middle. Testing red as well as green leaves out the blue button
  // body.
  auto centre = [&](const char* name) {
    const SDL_Rect r = UiRect(name);
    double sumX = 0, sumY = 0;
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x)
        if (const SDL_Color c = PixelAt(out, x, y); c.r > 200 && c.g > 200) {
          sumX += x;
          sumY += y;
          ++n;
        }
    EXPECT_GT(n, 0) << name;
    // With no bright pixel the check above has already failed but the test goes on, so the divisor
    // is kept at 1 or more.
    return glm::vec2((sumX / std::max(1, n) - r.x) / r.w, (sumY / std::max(1, n) - r.y) / r.h);
  };
  const glm::vec2 button = centre("B");
  EXPECT_NEAR(button.x, 0.5f, 0.05f);
  EXPECT_NEAR(button.y, 0.5f, 0.08f);
  const glm::vec2 label = centre("Label");
  // The label sets no alignment, so its text should gather near the top left corner.
  EXPECT_LT(label.x, 0.15f);
  EXPECT_LT(label.y, 0.25f);
}

// Gives each test a scene with a single Text and a renderer ready to lay it out.
class TextLayoutTest : public RendererTest {
 protected:
  void SetUp() override {
    LoadScene([](Scene& s) { s.CreateObject("T").AddComponent<Text>(); });
    // The picture is not used; drawing is what creates the renderer. If the font is then missing,
    // the assertion stops the test before its body runs.
    Draw(72, 128);
    ASSERT_TRUE(renderer().hasFont());
  }
  Text& text() { return *scene().FindObjectOfType<Text>(); }
  // Needs at least one line, because the maximum of an empty list cannot be dereferenced.
  int Widest(const TextLayout& l) { return *std::max_element(l.widths.begin(), l.widths.end()); }
};

TEST_F(TextLayoutTest, AWideCaptionShrinksUntilEachLineFits) {
  Text& t = text();
  t.text = "level up \n1.235M";
  t.fontSize = 44;
  const glm::vec2 box{150, 130};
  const TextLayout l = renderer().LayOutText(t, box, 1.0f);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0], "level up");  // trailing blanks would pull it off centre
  EXPECT_LT(l.fontSize, 44);
  EXPECT_LE(Widest(l), 150);
  // The largest size that fits: one size up is too wide.
  const TextLayout roomier = renderer().LayOutText(t, {Widest(l) - 1.0f, box.y}, 1.0f);
  // This box is one pixel narrower than the widest line above, so the earlier size no longer fits
  // and a smaller one must be chosen.
  EXPECT_LT(roomier.fontSize, l.fontSize);

  const TextLayout fits = renderer().LayOutText(t, {2000, 2000}, 1.0f);
  // Without best fit, ample room does not enlarge the text beyond its own font size.
  EXPECT_EQ(fits.fontSize, 44);
}

TEST_F(TextLayoutTest, BestFitGrowsToTheBoxAndNeverPassesItsBounds) {
  struct Case {
    glm::vec2 box;
    int min, max;
    int expectAtLeast, expectAtMost;
  };
  const Case cases[] = {
      {{2000, 2000}, 10, 40, 40, 40},  // plenty of room: the maximum
      {{300, 60}, 10, 80, 20, 60},     // the height decides
      {{5, 5}, 12, 40, 12, 12},        // no room at all: the minimum
  };
  Text& t = text();
  t.text = "Offline reward";
  // Best fit replaces this size: the cases expect 40 with plenty of room and 12 with none.
  t.fontSize = 14;
  t.resizeTextForBestFit = true;
  for (const Case& c : cases) {
    t.resizeTextMinSize = c.min;
    t.resizeTextMaxSize = c.max;
    const TextLayout l = renderer().LayOutText(t, c.box, 1.0f);
    EXPECT_GE(l.fontSize, c.expectAtLeast);
    EXPECT_LE(l.fontSize, c.expectAtMost);
    // At the minimum size the text may still be larger than the box, so the fit is checked only
    // above it.
    if (l.fontSize > c.min) {
      EXPECT_LE(Widest(l), c.box.x);
      // The last line's height is left out: two lines of height 30 count as 30, and a single line
      // as 0.
      EXPECT_LE(l.lineHeight * static_cast<int>(l.lines.size() - 1), c.box.y);
    }
  }
}

TEST_F(TextLayoutTest, AtTheMinimumTextWrapsAtSpacesAndDropsLinesBelowTheBox) {
  Text& t = text();
  t.text = "collect the offline reward now";
  t.fontSize = 20;
  // With the minimum equal to the font size shrinking is ruled out, which leaves wrapping as the
  // way to fit the width.
  t.resizeTextMinSize = 20;
  const TextLayout wrapped = renderer().LayOutText(t, {150, 400}, 1.0f);
  EXPECT_EQ(wrapped.fontSize, 20);
  EXPECT_GT(wrapped.lines.size(), 2u);
  EXPECT_LE(Widest(wrapped), 150);

  // The same width but a height of 30 leaves room for the first line, and the rest are dropped.
  const TextLayout cut = renderer().LayOutText(t, {150, 30}, 1.0f);
  EXPECT_EQ(cut.lines.size(), 1u);

  t.horizontalOverflow = Text::HorizontalWrapMode::Overflow;
  t.verticalOverflow = Text::VerticalWrapMode::Overflow;
  // The box is the same as for the cut layout; with both overflow modes set, the text stays on one
  // line and runs past the width of 150.
  const TextLayout free = renderer().LayOutText(t, {150, 30}, 1.0f);
  EXPECT_EQ(free.lines.size(), 1u);
  EXPECT_GT(Widest(free), 150);
}

// The box is large enough to rule out shrinking, so the pixel size is font size times scale: 30 ×
// 0.5 = 15 and 30 × 2 = 60.
TEST_F(TextLayoutTest, PixelSizeFollowsTheScale) {
  Text& t = text();
  t.text = "x";
  t.fontSize = 30;
  EXPECT_EQ(renderer().LayOutText(t, {1000, 1000}, 0.5f).pixelSize, 15);
  EXPECT_EQ(renderer().LayOutText(t, {1000, 1000}, 2.0f).pixelSize, 60);
}

TEST_F(RendererTest, UnchangedLabelsAreNotRasterisedAgainAndTheCacheIsBounded) {
  LoadScene(BuildDrawScene);
  RunFrames(1);
  Draw(360, 640);
  const int first = renderer().lastFrame().textRasterised;
  EXPECT_GT(first, 0);
  Draw(360, 640);
  EXPECT_EQ(renderer().lastFrame().textRasterised, 0);
  // The lines are still drawn, as many as in the first frame, but from cached textures.
  EXPECT_EQ(renderer().lastFrame().textLines, first);

  Text& title = *scene().Find("Title")->GetComponent<Text>();
  title.color = Color::red;  // a tint, not a new texture
  Draw(360, 640);
  EXPECT_EQ(renderer().lastFrame().textRasterised, 0);
  title.text = "Stage 13";
  Draw(360, 640);
  // One changed label costs one new texture, while the other lines are still found in the cache.
  EXPECT_EQ(renderer().lastFrame().textRasterised, 1);
}

TEST_F(RendererTest, TheTextCacheKeepsToItsBound) {
  LoadScene([](Scene& s) {
    GameObject& c = s.CreateObject("Canvas");
    c.AddComponent<RectTransform>();
    c.AddComponent<Canvas>();
    Text& t =
        testing::Box(s, "T", c.transform(), {0, 0, 700, 100}).gameObject().AddComponent<Text>();
    t.fontSize = 30;
    t.color = Color::white;
  });
  Text& t = *scene().FindObjectOfType<Text>();
  RendererOptions small;
  // Far fewer entries than the 20 different texts below, from "money 0" to "money 703", so old
  // ones have to be evicted.
  small.textCacheEntries = 4;
  for (int i = 0; i < 20; ++i) {
    t.text = "money " + std::to_string(i * 37);
    SDL_Surface* out = Draw(360, 640, small);
    ASSERT_LE(renderer().textCacheSize(), 4u);
    EXPECT_EQ(renderer().lastFrame().textRasterised, 1);
    // Still drawn after evictions.
    int lit = 0;
    // At half scale the text box covers output rows 590 to 639; this scans its lower 40 rows near
    // the left edge.
    for (int y = 600; y < 640; ++y)
      for (int x = 0; x < 100; ++x) lit += PixelAt(out, x, y).r > 100 ? 1 : 0;
    EXPECT_GT(lit, 0);
  }
}

TEST_F(RendererTest, AWideOutputShowsTheWholeScreenCentredBetweenBars) {
  LoadScene([](Scene& s) {
    s.CreateObject("Cam").AddComponent<Camera>().backgroundColor = Color::white;
  });
  RendererOptions options;
  options.letterbox = Color::black;
  SDL_Surface* out = Draw(800, 640, options);
  const Viewport& vp = renderer().viewport();
  // The smaller ratio wins: 640 / 1280 = 0.5 against 800 / 720, about 1.11. The screen is then 360
  // wide, which leaves (800 - 360) / 2 = 220 on either side.
  EXPECT_FLOAT_EQ(vp.scale, 0.5f);
  EXPECT_FLOAT_EQ(vp.x, 220.0f);
  // The screen covers columns 220 to 579, so 100 and 700 fall in the black bars and 400 in the
  // white view.
  EXPECT_LT(PixelAt(out, 100, 320).r, 20);
  EXPECT_GT(PixelAt(out, 400, 320).r, 250);
  EXPECT_LT(PixelAt(out, 700, 320).r, 20);
  // Pointer mapping goes back to screen pixels, origin bottom left.
  const glm::vec2 p = vp.ToScreen({220.0f, 640.0f});
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.y, 0.0f, 1e-3f);
  // The two mappings must be inverses of each other, bars included.
  const glm::vec2 q = vp.ToScreen(vp.ToOutput({123.0f, 456.0f}));
  EXPECT_NEAR(q.x, 123.0f, 1e-3f);
  EXPECT_NEAR(q.y, 456.0f, 1e-3f);
}

TEST_F(RendererTest, RoundedPanelsShowNoSeamsAtAnyScale) {
  // A rounded box is drawn in parts (three boxes, four quarter discs): at a scale that puts
  // their edges between pixels, the parts must still meet without a gap or an overlap,
  // which would show as a line through a translucent panel.
  LoadScene([](Scene& s) {
    s.CreateObject("Cam").AddComponent<Camera>().backgroundColor = Color::black;
    GameObject& canvasObject = s.CreateObject("Canvas");
    canvasObject.AddComponent<RectTransform>();
    canvasObject.AddComponent<Canvas>();
    Image& solid =
        testing::Box(s, "Solid", canvasObject.transform(), {101.3f, 600.7f, 517.9f, 90.6f})
            .gameObject()
            .AddComponent<Image>();
    solid.sprite = "rounded";
    solid.color = Color::FromBytes(200, 120, 40);
    Image& glass =
        testing::Box(s, "Glass", canvasObject.transform(), {80.6f, 300.2f, 560.5f, 120.9f})
            .gameObject()
            .AddComponent<Image>();
    glass.sprite = "rounded";
    // An alpha of 150 lets the black show through, so parts that overlapped would be blended twice
    // and stand out.
    glass.color = Color::FromBytes(90, 110, 200, 150);
  });
  // These sizes give mostly fractional scales: 800 × 1400, for example, takes 1400 / 1280, about
  // 1.094. Each change of size also makes Draw build a new renderer.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{
           {720, 1280}, {800, 1400}, {655, 1164}, {1001, 1780}, {397, 706}}) {
    SDL_Surface* out = Draw(w, h);
    for (const char* name : {"Solid", "Glass"}) {
      const SDL_Rect r = UiRect(name);
      // Through the middle, across and down, a few pixels in from the rounded corners' ends.
      const SDL_Color mid = PixelAt(out, r.x + r.w / 2, r.y + r.h / 2);
      auto differs = [&](int x, int y) {
        const SDL_Color c = PixelAt(out, x, y);
        // The comparison is exact because a panel has one flat colour; even a difference of one
        // step counts as a seam.
        return c.r != mid.r || c.g != mid.g || c.b != mid.b;
      };
      int seams = 0;
      // The row crosses the upright joints and the column below crosses the level ones. Leaving
      // out two pixels at either end avoids the panel's own border.
      for (int x = r.x + 2; x < r.x + r.w - 2; ++x) seams += differs(x, r.y + r.h / 2);
      for (int y = r.y + 2; y < r.y + r.h - 2; ++y) seams += differs(r.x + r.w / 2, y);
      // Just inside the edges, between the corners: the side strips against the middle.
      for (int y = r.y + r.h / 3; y < r.y + 2 * r.h / 3; ++y)
        for (int x : {r.x + 2, r.x + r.w - 3}) seams += differs(x, y);
      EXPECT_EQ(seams, 0) << name << " at " << w << "x" << h;
    }
  }
}

TEST_F(RendererTest, AMissingFontIsOneErrorAndTheRestIsStillDrawn) {
  LoadScene(BuildDrawScene);
  RendererOptions options;
  options.fontPath = TempFile("no_such_font.ttf").string();
  SDL_Surface* out = Draw(360, 640, options);
  // The second frame uses the same renderer, so a count of one error shows that the failure is not
  // reported again for each frame.
  Draw(360, 640, options);
  EXPECT_EQ(log().ErrorCount(), 1);
  EXPECT_TRUE(log().ContainsError("no_such_font.ttf"));
  EXPECT_EQ(renderer().lastFrame().textLines, 0);
  EXPECT_GT(renderer().lastFrame().shapes, 10);
  const glm::ivec2 p = WorldPixel({0.6f, 0.5f, 0.0f});
  // The surface from the first call is still valid, as the size did not change, and now holds the
  // second frame.
  EXPECT_LE(Distance(PixelAt(out, p.x, p.y), testing::kBall), 6);
}

}  // namespace
}  // namespace brickfield
