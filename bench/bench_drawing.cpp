// Drawing cost of a full field: the window's drawing path on SDL's software renderer (no
// display, so no wait for one), the same through a window's renderers when a display is
// there, the real idle game's frame alone and in the window front end, and the screenshot
// path; and the draw pass alone, without SDL. Figures only; nothing is judged.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "app/renderer.h"
#include "app/window.h"
#include "bench/idle_bench.h"
#include "content/idle_scene.h"
#include "game/balls.h"
#include "platform/draw_pass.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/stores.h"
#include "platform/ui.h"

namespace brickfield {
namespace {

RectTransform& Box(Scene& s, const std::string& name, Transform& parent, Rect r) {
  RectTransform& rt = s.CreateObject(name, &parent).AddComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = {0.0f, 0.0f};
  rt.pivot = {0.0f, 0.0f};
  rt.anchoredPosition = {r.x, r.y};
  rt.sizeDelta = {r.width, r.height};
  return rt;
}

Text& AddText(GameObject& o, const std::string& text, int size) {
  Text& t = o.AddComponent<Text>();
  t.text = text;
  t.fontSize = size;
  t.color = Color::white;
  return t;
}

/// 100 balls, 100 blocks, and a canvas of 30 graphics: a title, a money label, a bar,
/// a panel, and 8 buttons with captions (one disabled) plus their icons.
void BuildField(Scene& s) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.transform().SetPosition({0, 0, -10});
  cam.AddComponent<Camera>().orthographicSize = 5.0f;
  for (int i = 0; i < 100; ++i) {
    GameObject& block = s.CreateObject("Block");
    block.transform().SetPosition({-2.5f + 0.55f * (i % 10), 4.2f - 0.3f * (i / 10), 0});
    auto& r = block.AddComponent<SpriteRenderer>();
    r.size = {0.5f, 0.25f};
    r.color = Color::FromBytes(200, 80 + i, 60);
  }
  for (int i = 0; i < 100; ++i) {
    GameObject& ball = s.CreateObject("Ball");
    ball.transform().SetPosition({-2.6f + 0.052f * i, -1.0f + 0.03f * (i % 37), 0});
    auto& r = ball.AddComponent<SpriteRenderer>();
    r.shape = SpriteRenderer::Shape::Circle;
    r.size = {0.16f, 0.16f};
    r.color = Color::FromBytes(250, 220, 90);
    r.sortingOrder = 1;
  }

  GameObject& canvasObject = s.CreateObject("Canvas");
  canvasObject.AddComponent<RectTransform>();
  canvasObject.AddComponent<Canvas>();
  Transform& canvas = canvasObject.transform();
  AddText(Box(s, "Title", canvas, {40, 1180, 640, 80}).gameObject(), "Stage 12", 48).alignment =
      TextAnchor::MiddleCenter;
  AddText(Box(s, "Money", canvas, {40, 1110, 640, 60}).gameObject(), "1.235M", 40);
  Box(s, "Panel", canvas, {0, 0, 720, 420}).gameObject().AddComponent<Image>().color =
      Color::FromBytes(18, 22, 34, 235);
  Image& bar = Box(s, "Bar", canvas, {40, 370, 640, 30}).gameObject().AddComponent<Image>();
  bar.type = Image::Type::Filled;
  bar.SetFillAmount(0.6f);
  for (int i = 0; i < 8; ++i) {
    const float x = 40.0f + 165.0f * static_cast<float>(i % 4);
    const float y = 40.0f + 165.0f * static_cast<float>(i / 4);
    RectTransform& b = Box(s, "Button", canvas, {x, y, 150, 150});
    Image& image = b.gameObject().AddComponent<Image>();
    image.sprite = "rounded";
    image.color = Color::FromBytes(40, 120, 220);
    b.gameObject().AddComponent<Button>().interactable = i != 7;
    Image& icon =
        Box(s, "Icon", b.transform(), {55, 100, 40, 40}).gameObject().AddComponent<Image>();
    icon.sprite = "circle";
    RectTransform& caption = Box(s, "Caption", b.transform(), {6, 6, 138, 90});
    AddText(caption.gameObject(), "level up \n" + std::to_string(100 + i * 37) + "K", 30);
  }
}

struct Field {
  Field() {
    engine.RegisterScene("Field", BuildField);
    engine.LoadScene("Field");
    engine.RunFrames(1);
  }
  Engine engine;
};

/// Moves every ball a frame's distance at 6 units a second, bouncing inside the field.
void MoveBalls(Scene& s, int frame) {
  int i = 0;
  for (SpriteRenderer* r : s.FindObjectsOfType<SpriteRenderer>()) {
    if (r->shape != SpriteRenderer::Shape::Circle) continue;
    const float phase = 0.1f * static_cast<float>(frame) + 0.7f * static_cast<float>(i++);
    // A triangle wave keeps each ball inside the field's width and height.
    auto wave = [](float t) { return std::abs(t - 2.0f * std::floor(0.5f * t + 0.5f)); };
    r->transform().SetPosition(
        {-2.6f + 5.2f * wave(phase / 5.2f), -4.0f + 7.0f * wave(phase / 7.7f), 0.0f});
  }
}

void ReportRedraw(benchmark::State& state, std::int64_t pixels, int wholeFrames, int w, int h) {
  state.counters["redrawn_share"] =
      benchmark::Counter(static_cast<double>(pixels) / (static_cast<double>(w) * h),
                         benchmark::Counter::kAvgIterations);
  state.counters["whole_frames"] =
      benchmark::Counter(wholeFrames, benchmark::Counter::kAvgIterations);
}

/// The window's drawing path: one Renderer kept across frames, on a software renderer, with
/// the balls moving every frame (untimed) as they do in play.
void BM_DrawFrame(benchmark::State& state) {
  Field field;
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool changingLabel = state.range(2) != 0;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  Scene& scene = *field.engine.scene();
  Text& money = *scene.Find("Money")->GetComponent<Text>();
  int rasterised = 0;
  std::int64_t pixels = 0;
  int wholeFrames = 0;
  {
    Renderer renderer(sdl, field.engine.log());
    renderer.Draw(scene);  // the labels' first rasterising is the screenshot case below
    int frame = 0;
    for (auto _ : state) {
      state.PauseTiming();
      MoveBalls(scene, ++frame);
      if (changingLabel) money.text = std::to_string(1000000 + frame);
      state.ResumeTiming();
      renderer.Draw(scene);
      SDL_RenderFlush(sdl);
      rasterised += renderer.lastFrame().textRasterised;
      pixels += renderer.lastFrame().redrawnPixels;
      wholeFrames += renderer.lastFrame().wholeFrame;
    }
    ReportRedraw(state, pixels, wholeFrames, w, h);
    state.counters["shapes"] = renderer.lastFrame().shapes;
    state.counters["graphics"] = renderer.lastFrame().graphics;
    state.counters["batches"] = renderer.lastFrame().batches;
  }
  state.counters["lines_rasterised_per_frame"] =
      benchmark::Counter(rasterised, benchmark::Counter::kAvgIterations);
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_DrawFrame)
    ->ArgNames({"w", "h", "changing_label"})
    ->Args({720, 1280, 0})
    ->Args({720, 1280, 1})
    ->Args({360, 640, 0})
    ->Unit(benchmark::kMillisecond);

/// The same frame through a window's renderer on the display of the environment (under
/// xvfb-run, say): 0 asks for an accelerated renderer, 1 for the window's software one.
/// The present is not timed: it is the wait for the display.
void BM_DrawFrameInWindow(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Field field;
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 720, 1280, SDL_WINDOW_HIDDEN);
  SDL_Renderer* sdl =
      window ? SDL_CreateRenderer(window, -1,
                                  state.range(0) ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED)
             : nullptr;
  if (!sdl) {
    state.SkipWithError(SDL_GetError());
  } else {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdl, &info);
    state.SetLabel(info.name ? info.name : "?");
    Renderer renderer(sdl, field.engine.log());
    Scene& scene = *field.engine.scene();
    renderer.Draw(scene);
    int frame = 0;
    for (auto _ : state) {
      state.PauseTiming();
      MoveBalls(scene, ++frame);
      state.ResumeTiming();
      renderer.Draw(scene);
      SDL_RenderFlush(sdl);
      state.PauseTiming();
      SDL_RenderPresent(sdl);
      state.ResumeTiming();
    }
  }
  if (sdl) SDL_DestroyRenderer(sdl);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_DrawFrameInWindow)
    ->ArgNames({"software"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

/// The real idle game in fresh stores under `dir`, set for a full field (8 tiers of 12
/// balls) and played for `seconds` so that the balls are spread out, with the hit effects
/// or without. Null after skipping the benchmark with the reason.
std::unique_ptr<IdleSession> OpenFullField(benchmark::State& state,
                                           const std::filesystem::path& dir, double seconds,
                                           bool effects = false) {
  auto game = bench::OpenIdleGame(state, dir, 12, effects);
  if (!game) return nullptr;
  game->Run(seconds);
  return game;
}

/// The real idle game's frame on the software renderer at 720 x 1280 at a full field, with
/// a frame of play (untimed) before each drawing: drawn in part (0) as in the window, or
/// whole (1) as after a resize or on a new output.
void DrawIdleGame(benchmark::State& state, std::uint32_t format) {
  const bool whole = state.range(0) != 0;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brickfield_bench_drawing_idle";
  auto game = OpenFullField(state, dir, 5, state.range(1) != 0);
  if (!game) return;
  Scene& scene = *game->engine().scene();
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, format);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  {
    Renderer renderer(sdl, game->engine().log());
    renderer.DrawsOn(surface);
    renderer.Draw(scene);
    std::int64_t pixels = 0;
    int wholeFrames = 0;
    for (auto _ : state) {
      state.PauseTiming();
      game->Frame();
      if (whole) renderer.Invalidate();
      state.ResumeTiming();
      renderer.Draw(scene);
      SDL_RenderFlush(sdl);
      pixels += renderer.lastFrame().redrawnPixels;
      wholeFrames += renderer.lastFrame().wholeFrame;
    }
    ReportRedraw(state, pixels, wholeFrames, 720, 1280);
    state.counters["shapes"] = renderer.lastFrame().shapes;
    state.counters["graphics"] = renderer.lastFrame().graphics;
    state.counters["batches"] = renderer.lastFrame().batches;
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
  game.reset();
  std::filesystem::remove_all(dir);
}
void BM_DrawIdleGame(benchmark::State& state) { DrawIdleGame(state, SDL_PIXELFORMAT_ARGB8888); }
BENCHMARK(BM_DrawIdleGame)
    ->ArgNames({"whole", "effects"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

/// The same on a surface of the format a window on a 24-bit X display has (no alpha), which
/// the software renderer draws into in the window.
void BM_DrawIdleGameWindowFormat(benchmark::State& state) {
  DrawIdleGame(state, SDL_PIXELFORMAT_RGB888);
}
BENCHMARK(BM_DrawIdleGameWindowFormat)
    ->ArgNames({"whole", "effects"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

/// A font that measures without a font engine, for timing the pass alone.
class FixedFont : public FontMetrics {
 public:
  bool Available() override { return true; }
  bool FaceAt(int px, Text::FontStyle, Face& out) override {
    out = {px, px + px / 6};
    return true;
  }
  glm::ivec2 LineSize(std::string_view line, int px, Text::FontStyle) override {
    return {static_cast<int>(line.size()) * px / 2, px};
  }
};

/// The draw pass alone on the real idle game at a full field: the scene turned into a draw
/// list at 720 x 1280, with nothing submitted. The rest of BM_DrawIdleGame is SDL's.
void BM_DrawPassIdleGame(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brickfield_bench_drawing_pass";
  auto game = OpenFullField(state, dir, 5, state.range(0) != 0);
  if (!game) return;
  Scene& scene = *game->engine().scene();
  FixedFont font;
  DrawPass pass(font);
  std::size_t commands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    game->Frame();
    state.ResumeTiming();
    commands = pass.Build(scene, 720, 1280, Color::black).commands().size();
    benchmark::DoNotOptimize(commands);
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["shapes"] = pass.stats().shapes;
  game.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DrawPassIdleGame)
    ->ArgNames({"effects"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

/// The level mode's frame on the software renderer at 720 x 1280 while the pilot flies (the
/// camera follows the ship, so most frames change everywhere), a frame of play (untimed)
/// before each drawing.
void BM_DrawLevelMode(benchmark::State& state) {
  RunOptions o;
  o.assetsDir = std::filesystem::path(__FILE__).parent_path().parent_path() / "assets";
  o.headless = true;
  o.bot = true;
  o.levels.inMemory = true;
  std::string error;
  auto session = LevelSession::Open(o, &error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  session->engine().log().SetVerbose(false);
  session->Start();
  // Through the menu and into the first level's flight.
  for (int i = 0; i < 300; ++i) session->Frame();
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  {
    Renderer renderer(sdl, session->engine().log());
    renderer.Draw(session->scene());
    std::int64_t pixels = 0;
    int wholeFrames = 0;
    for (auto _ : state) {
      state.PauseTiming();
      session->Frame();
      state.ResumeTiming();
      renderer.Draw(session->scene());
      SDL_RenderFlush(sdl);
      pixels += renderer.lastFrame().redrawnPixels;
      wholeFrames += renderer.lastFrame().wholeFrame;
    }
    ReportRedraw(state, pixels, wholeFrames, 720, 1280);
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_DrawLevelMode)->Iterations(600)->Unit(benchmark::kMillisecond);

/// The window front end running the real idle game at a full field (8 tiers of 12 balls),
/// 300 frames at 60 a second on the display of the environment (under xvfb-run, say): the CPU
/// time of this thread per frame in the engine's frame and in drawing, without the present
/// or any wait. 0 asks for an accelerated renderer, 1 for the window's software one; the
/// hit effects off (0), on (1), on with BOOST held throughout (2), or off with BOOST held (3).
void BM_IdleGameInWindow(benchmark::State& state) {
  if (!DisplayNamed()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brickfield_bench_drawing_window";
  for (auto _ : state) {
    const int effects = static_cast<int>(state.range(1));
    auto game = OpenFullField(state, dir, 3, effects == 1 || effects == 2);
    if (!game) break;
    WindowOptions w;
    Arrows* arrows = game->engine().scene()->FindObjectOfType<Arrows>();
    if (effects >= 2 && arrows) w.onFrame = [arrows](std::int64_t) { arrows->SpeedUp(); };
    w.windowWidth = 720;
    w.windowHeight = 1280;
    // At the real rate, so that the balls move as far between frames as in play.
    w.framesPerSecond = 60;
    w.maxFrames = 300;
    w.audio = false;
    w.softwareRenderer = state.range(0) != 0;
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const WindowResult r = RunWindow(game->engine(), w);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    if (r.status != WindowStatus::Closed || r.framesDrawn == 0) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    const double frames = static_cast<double>(r.framesDrawn);
    state.SetIterationTime((r.updateCpuSeconds + r.drawCpuSeconds) / frames);
    state.counters["draw_ms"] = 1e3 * r.drawCpuSeconds / frames;
    state.counters["update_ms"] = 1e3 * r.updateCpuSeconds / frames;
    // Everything the process spent, every thread, presenting included: what the machine pays.
    state.counters["process_ms"] = (1e3 * static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) +
                                    1e-6 * static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec)) /
                                   frames;
    state.SetLabel(r.rendererName);
    game->Stop();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IdleGameInWindow)
    ->ArgNames({"software", "effects"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// A whole screenshot: a fresh software renderer (cold text cache), the frame, the PNG.
void BM_Screenshot(benchmark::State& state) {
  Field field;
  const auto file = std::filesystem::temp_directory_path() / "brickfield_bench_shot.png";
  for (auto _ : state) {
    std::string error;
    if (!SaveScreenshot(*field.engine.scene(), file, 720, 1280, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond);

/// The screenshot's drawing alone (no PNG): what a fresh renderer costs.
void BM_RenderToSurface(benchmark::State& state) {
  Field field;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  for (auto _ : state) RenderSceneToSurface(*field.engine.scene(), surface);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_RenderToSurface)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brickfield

BENCHMARK_MAIN();
