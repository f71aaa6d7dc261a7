// What the window costs the machine: the CPU share of the game process on a still screen
// (the level mode's menu) and minimised, how often the loop wakes, and the time from
// opening a session, or from launching the program, to its first frame on the display. Run
// under a display (xvfb-run). Figures only; nothing is judged.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "app/renderer.h"
#include "app/scene_look.h"
#include "app/window.h"
#include "bench/idle_bench.h"
#include "content/idle_scene.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace brickfield {
namespace {

const std::filesystem::path kAssets =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "assets";

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PushWindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  SDL_PushEvent(&e);
}

std::unique_ptr<LevelSession> OpenMenu(benchmark::State& state) {
  RunOptions o;
  o.assetsDir = kAssets;
  o.levels.inMemory = true;
  std::string error;
  auto session = LevelSession::Open(o, &error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  session->engine().log().SetVerbose(false);
  session->Start();
  return session;
}

/// Measures one window run from frame `from` on: the process's CPU over the wall time, as a
/// share of one core, and the loop's wake-ups a second.
struct Share {
  std::int64_t from = 60;
  double cpu0 = 0, wall0 = 0, cpu1 = 0, wall1 = 0;
  // Read twice only: the process's CPU clock sums every thread, which is not free.
  void Observe(std::int64_t frame) {
    if (frame != from) return;
    cpu0 = ProcessCpuSeconds();
    wall0 = WallSeconds();
  }
  void End() {
    cpu1 = ProcessCpuSeconds();
    wall1 = WallSeconds();
  }
  void Report(benchmark::State& state, const WindowResult& r) const {
    const double wall = wall1 - wall0;
    state.SetIterationTime(wall);
    state.counters["core_percent"] = wall > 0 ? 100.0 * (cpu1 - cpu0) / wall : 0.0;
    state.counters["frames"] = static_cast<double>(r.frames);
    state.counters["drawn"] = static_cast<double>(r.framesDrawn);
    state.counters["wakeups_per_s"] =
        r.wakeups > 0 && wall1 > wall0 ? static_cast<double>(r.wakeups) / (wall1 - wall0) : 0.0;
    // This thread's CPU in the engine's frames and in drawing (the look included), per frame.
    state.counters["update_us"] = 1e6 * r.updateCpuSeconds / static_cast<double>(r.frames);
    state.counters["draw_us"] = 1e6 * r.drawCpuSeconds / static_cast<double>(r.frames);
    state.SetLabel(r.rendererName);
  }
};

bool Available(benchmark::State& state) {
  if (DisplayNamed()) return true;
  state.SkipWithError("no display: run under xvfb-run");
  return false;
}

/// A connection to the display held for as long as it lives, as a desktop's window manager
/// holds one. A bare X server (xvfb-run) resets itself whenever its last client leaves, and
/// the next client to connect waits for that (about 35 ms): starts measured one after the
/// other would measure the server's reset rather than the start.
class DisplayHeld {
 public:
  DisplayHeld() {
    x11_ = dlopen("libX11.so.6", RTLD_LAZY);
    if (!x11_) return;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
    if (open && close_) display_ = open(nullptr);
  }
  ~DisplayHeld() {
    if (display_) close_(display_);
    if (x11_) dlclose(x11_);
  }
  DisplayHeld(const DisplayHeld&) = delete;
  DisplayHeld& operator=(const DisplayHeld&) = delete;

 private:
  void* x11_ = nullptr;
  void* display_ = nullptr;
  int (*close_)(void*) = nullptr;
};

/// The level mode's menu standing still in a 720 x 1280 window for five seconds (after a
/// second to settle): nothing moves, so nothing needs drawing.
void BM_StillMenuInWindow(benchmark::State& state) {
  if (!Available(state)) return;
  for (auto _ : state) {
    auto session = OpenMenu(state);
    if (!session) break;
    WindowOptions w;
    w.windowWidth = 720;
    w.windowHeight = 1280;
    w.audio = false;
    w.maxFrames = 6 * 60;
    Share share;
    w.onFrame = [&](std::int64_t frame) { share.Observe(frame); };
    w.onQuit = [&] { share.End(); };
    const WindowResult r = RunWindow(session->engine(), w);
    if (r.status != WindowStatus::Closed) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    share.Report(state, r);
  }
}
BENCHMARK(BM_StillMenuInWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

/// The parts of a still menu's frame without a window: the engine's frame (with the pointer
/// resting over the window, as in play: 1, or none: 0), and taking the scene's look, which
/// is all the drawing a still frame costs.
void BM_StillMenuFrame(benchmark::State& state) {
  auto session = OpenMenu(state);
  if (!session) return;
  for (int i = 0; i < 120; ++i) session->engine().Frame(1.0f / 60.0f);
  if (state.range(0) != 0) session->engine().input().SetMousePosition({300.0f, 300.0f});
  for (auto _ : state) session->engine().Frame(1.0f / 60.0f);
}
BENCHMARK(BM_StillMenuFrame)->ArgNames({"pointer"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StillMenuLook(benchmark::State& state) {
  auto session = OpenMenu(state);
  if (!session) return;
  for (int i = 0; i < 120; ++i) session->engine().Frame(1.0f / 60.0f);
  SceneLook look;
  for (auto _ : state) benchmark::DoNotOptimize(look.Changed(session->scene(), {720, 1280}));
}
BENCHMARK(BM_StillMenuLook)->Unit(benchmark::kMicrosecond);

/// Taking the look of the idle game at a full field (8 tiers of 12 balls) while it plays: what
/// deciding costs on a frame that is drawn anyway. A frame of play (untimed) before each.
void BM_FullFieldLook(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brickfield_bench_window_look";
  auto game = bench::OpenIdleGame(state, dir, 12);
  if (!game) return;
  game->Run(3);
  SceneLook look;
  int changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    game->Frame();
    state.ResumeTiming();
    changed += look.Changed(*game->engine().scene(), {720, 1280}) ? 1 : 0;
  }
  state.counters["changed_share"] = benchmark::Counter(changed, benchmark::Counter::kAvgIterations);
  game.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FullFieldLook)->Unit(benchmark::kMicrosecond);

/// The idle game at a full field (8 tiers of 12 balls) in a 720 x 1280 window for ten seconds
/// at the real rate, the renderer chosen as the program does: this thread's CPU a frame in the
/// engine's frame and in drawing it (the look, the draw pass, the tiles redrawn), without the
/// present or any wait; and the process's share of a core, presenting included.
void BM_FullFieldInWindow(benchmark::State& state) {
  if (!Available(state)) return;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brickfield_bench_window_full";
  for (auto _ : state) {
    auto game = bench::OpenIdleGame(state, dir, 12);
    if (!game) break;
    game->Run(3);  // the balls spread out
    WindowOptions w;
    w.windowWidth = 720;
    w.windowHeight = 1280;
    w.audio = false;
    w.maxFrames = 10 * 60;
    Share share;
    w.onFrame = [&](std::int64_t frame) { share.Observe(frame); };
    w.onQuit = [&] { share.End(); };
    const WindowResult r = RunWindow(game->engine(), w);
    if (r.status != WindowStatus::Closed || r.frames == 0) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    share.Report(state, r);
    state.counters["frame_us"] =
        1e6 * (r.updateCpuSeconds + r.drawCpuSeconds) / static_cast<double>(r.frames);
    game->Stop();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FullFieldInWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

/// The idle game minimised for ten seconds, fresh (0) or at a full field (8 tiers of 12
/// balls): it keeps playing and draws nothing, so what it costs is the simulation.
void BM_MinimisedIdleGame(benchmark::State& state) {
  if (!Available(state)) return;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brickfield_bench_window_minimised";
  for (auto _ : state) {
    auto game = bench::OpenIdleGame(state, dir, static_cast<int>(state.range(0)));
    if (!game) break;
    WindowOptions w;
    w.windowWidth = 720;
    w.windowHeight = 1280;
    w.audio = false;
    w.maxFrames = 11 * 60;
    Share share;
    w.onFrame = [&](std::int64_t frame) {
      if (frame == 1) PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
      share.Observe(frame);
    };
    w.onQuit = [&] { share.End(); };
    const WindowResult r = RunWindow(game->engine(), w);
    if (r.status != WindowStatus::Closed) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    share.Report(state, r);
    game->Stop();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MinimisedIdleGame)
    ->ArgNames({"balls_per_tier"})
    ->Arg(0)
    ->Arg(12)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

/// From opening the idle game's session (content, stores, scene) to its first frame shown
/// in the window: with the renderer chosen as the program does (0: an accelerated one tried
/// first, dropped when its GL draws on the CPU), or SDL's software renderer asked for (1).
/// The sound is asked for as the program does. Besides the session's share and the window's,
/// the window's steps: the display opened, the window made, the renderer made, the first
/// frame (the engine's frame and its drawing) and its present.
void BM_StartToFirstFrame(benchmark::State& state) {
  if (!Available(state)) return;
  const DisplayHeld held;
  constexpr int kSteps = 7;
  const char* const kNames[kSteps] = {"session_ms",  "window_ms", "display_ms", "create_ms",
                                      "renderer_ms", "frame_ms",  "present_ms"};
  double sums[kSteps] = {};
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brickfield_bench_window_start";
  std::filesystem::remove_all(dir);
  for (auto _ : state) {
    const double start = WallSeconds();
    double firstFrame = 0;
    RunOptions o;
    o.dataDir = dir.string();
    o.assetsDir = kAssets;
    std::string error;
    int code = 0;
    auto game = IdleSession::Open(o, &error, &code);
    if (!game) {
      state.SkipWithError(error.c_str());
      break;
    }
    game->engine().log().SetVerbose(false);
    game->Start();
    WindowOptions w;
    w.windowWidth = 720;
    w.windowHeight = 1280;
    w.maxFrames = 1;
    w.softwareRenderer = state.range(0) != 0;
    Engine& engine = game->engine();
    w.attachAudio = [&engine](AudioDevice* d) { engine.SetAudioDevice(d); };
    w.onPresent = [&](std::int64_t) { firstFrame = WallSeconds(); };
    const WindowResult r = RunWindow(game->engine(), w);
    if (r.status != WindowStatus::Closed) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    state.SetIterationTime(firstFrame - start);
    const WindowResult::StartSteps& at = r.start;
    const double steps[] = {firstFrame - start - r.firstFrameSeconds,
                            r.firstFrameSeconds,
                            at.display,
                            at.window - at.display,
                            at.renderer - at.window,
                            at.drawn - at.renderer,
                            r.firstFrameSeconds - at.drawn};
    for (int i = 0; i < kSteps; ++i) sums[i] += steps[i];
    state.SetLabel(r.rendererName);
    game->Stop();
  }
  for (int i = 0; i < kSteps; ++i)
    state.counters[kNames[i]] =
        benchmark::Counter(1e3 * sums[i], benchmark::Counter::kAvgIterations);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartToFirstFrame)
    ->ArgNames({"software"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// What a player waits for: from launching the program (loading its libraries, reading the
/// content and the save, opening the window) to its first frame shown, measured on the
/// steady clock the program prints it by. `cpu_ms` is the program's CPU to that frame,
/// `exit_ms` the rest of the run (closing, committing the stores). A save made by the first
/// run is continued by the others, as a player's is. BRICKFIELD_PROGRAM in the environment
/// measures another build's program instead.
void BM_ProgramStartToFirstFrame(benchmark::State& state) {
  if (!Available(state)) return;
  const DisplayHeld held;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brickfield_bench_program_start";
  std::filesystem::remove_all(dir);
  // Another build's program can be measured side by side with this one's.
  const char* other = std::getenv("BRICKFIELD_PROGRAM");
  const std::string program = other && *other ? other : BRICKFIELD_PROGRAM;
  const std::string dataDir = dir.string();
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("cannot make a pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {program, "--data-dir", dataDir, "--frames",
                                     "1",     "--seed",     "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const double launched = WallSeconds();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
      printed.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (spawned == 0) wait4(pid, &status, 0, &usage);
    const double ended = WallSeconds();
    double shownAt = 0, cpuMs = 0;
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(printed.c_str(), "first frame shown at %lf s of the steady clock, after %lf",
                    &shownAt, &cpuMs) != 2) {
      state.SkipWithError(("the program did not show a frame: " + printed).c_str());
      break;
    }
    state.SetIterationTime(shownAt - launched);
    state.counters["cpu_ms"] = cpuMs;
    state.counters["exit_ms"] = 1e3 * (ended - shownAt);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProgramStartToFirstFrame)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brickfield

BENCHMARK_MAIN();
