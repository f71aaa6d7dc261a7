#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "app/headless.h"
#include "app/level_runner.h"
#include "app/window.h"
#include "content/idle_scene.h"
#include "content/level_scene.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/save_transfer.h"
#include "platform/stores.h"

namespace {

// Without a display the program still shows what the game does: a minute of bot play
// and a picture of its last frame.
int RunDemo(brickfield::HeadlessOptions options, const std::string& why) {
  std::fprintf(stderr, "brickfield: %s; playing a 60 s headless demo with the bot instead\n",
               why.c_str());
  options.seconds = 60;
  options.bot = true;
  if (options.screenshot.empty()) options.screenshot = "brickfield-demo.png";
  const int code = brickfield::RunHeadless(options, stdout);
  std::fprintf(stderr, "brickfield: the last frame is in %s\n", options.screenshot.c_str());
  return code;
}

// A session's hooks in the window: sound attached while it is open, a pause saved on
// minimise and on quit. With `frames`, the window closes after that many and says when the
// first was shown, on the clock a launcher can read too: what starting costs.
struct FirstShown {
  double at = 0;
  double cpu = 0;
};

brickfield::WindowOptions SessionHooks(brickfield::Session& session, const std::string& title,
                                       std::int64_t frames, FirstShown& shown) {
  brickfield::WindowOptions window;
  window.title = title;
  window.maxFrames = frames;
  brickfield::Engine& engine = session.engine();
  window.attachAudio = [&engine](brickfield::AudioDevice* d) { engine.SetAudioDevice(d); };
  window.onMinimize = [&session] { session.SaveForPause(); };
  window.onQuit = [&session] { session.SaveForPause(); };
  window.onFrame = [&session](std::int64_t) { session.AfterFrame(); };
  if (frames > 0)
    window.onPresent = [&shown](std::int64_t) {
      if (shown.at > 0) return;
      shown.at = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                     .count();
      timespec cpu{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
      shown.cpu = static_cast<double>(cpu.tv_sec) + 1e-9 * static_cast<double>(cpu.tv_nsec);
    };
  return window;
}

// The two games of the program, either of which the window can play.
struct WindowGames {
  brickfield::HeadlessOptions idle;
  brickfield::LevelModeOptions levels;
  std::int64_t frames = 0;
};

const char* TitleOf(const std::string& game) {
  return game == "levels" ? "Brickfield: levels" : "Brickfield";
}

// Opens and starts one of the games; null with the reason said.
std::unique_ptr<brickfield::Session> OpenStarted(const WindowGames& games, const std::string& game,
                                                 int* code) {
  std::string error;
  std::unique_ptr<brickfield::Session> session;
  if (game == "levels") {
    auto levels = brickfield::LevelSession::Open(games.levels, &error, code);
    if (levels)
      levels->onResult = [](const brickfield::LevelResult& r) {
        std::printf("%s\n", r.Line().c_str());
        std::fflush(stdout);
      };
    session = std::move(levels);
  } else {
    brickfield::HeadlessOptions drawn = games.idle;
    drawn.effects = true;
    session = brickfield::IdleSession::Open(drawn, &error, code);
  }
  if (!session) {
    std::fprintf(stderr, "brickfield: %s\n", error.c_str());
    return nullptr;
  }
  session->Start();
  return session;
}

// Plays `first` in a window, and the other game in the same window whenever the player
// asks for it (the idle settings' "Level mode", the level menu's "Idle game"). The window
// status is Closed unless no window could be opened, said in `why`; `code` is the exit code.
brickfield::WindowStatus RunGamesInWindow(const WindowGames& games, std::string game, int* code,
                                          std::string* why) {
  *code = 0;
  auto session = OpenStarted(games, game, code);
  if (!session) return brickfield::WindowStatus::Closed;
  FirstShown shown;
  brickfield::WindowResult failure;
  auto window = brickfield::GameWindow::Open(
      session->engine(), SessionHooks(*session, TitleOf(game), games.frames, shown), &failure);
  if (!window) {
    session->Stop();
    *why = failure.message;
    return failure.status;
  }
  int errors = 0;
  while (window->Step()) {
    const std::string next = session->engine().TakeSwitchRequest();
    if (!next.empty() && next != game) {
      // The game left is saved and closed before the other opens the same data folder.
      session->SaveForPause();
      session->Stop();
      errors += session->errors();
      int openCode = 0;
      auto other = OpenStarted(games, next, &openCode);
      if (!other) {
        session.reset();
        window->Close();
        *code = openCode;
        return brickfield::WindowStatus::Closed;
      }
      window->Swap(other->engine(), SessionHooks(*other, TitleOf(next), games.frames, shown));
      session = std::move(other);
      game = next;
      continue;
    }
    window->Wait();
  }
  window->Close();
  session->Stop();
  errors += session->errors();
  if (games.frames > 0)
    std::printf("first frame shown at %.6f s of the steady clock, after %.3f ms of CPU\n",
                shown.at, 1e3 * shown.cpu);
  *code = errors == 0 ? 0 : 1;
  return brickfield::WindowStatus::Closed;
}

brickfield::LevelModeOptions LevelOptions(const brickfield::HeadlessOptions& options) {
  brickfield::LevelModeOptions levels;
  levels.dataDir = options.dataDir;
  levels.assetsDir = options.assetsDir;
  levels.seed = options.seed;
  levels.bot = options.bot;
  levels.seconds = options.seconds;
  levels.screenshot = options.screenshot;
  levels.screenshotWidth = options.screenshotWidth;
  levels.screenshotHeight = options.screenshotHeight;
  levels.press = options.press;
  levels.culture = options.culture;
  return levels;
}

// A game in a window (the other one a switch away); without one, the idle game's headless
// demo, or the level mode headless.
int RunWindowed(const brickfield::HeadlessOptions& options, const std::string& game,
                std::int64_t frames) {
  brickfield::LevelModeOptions levels = LevelOptions(options);
  if (!brickfield::DisplayNamed()) {
    if (game == "idle") return RunDemo(options, "no display (DISPLAY is not set)");
    std::fprintf(stderr, "brickfield: no display; running the level mode headless\n");
    levels.headless = true;
    return brickfield::RunLevelMode(levels);
  }
  // Before the sessions, whose stores start a thread.
  auto display = brickfield::EarlyDisplay::Open();
  int code = 0;
  std::string why;
  const WindowGames games{options, levels, frames};
  if (RunGamesInWindow(games, game, &code, &why) == brickfield::WindowStatus::Closed) return code;
  display.reset();
  if (game == "idle") return RunDemo(options, why.empty() ? "no window could be opened" : why);
  std::fprintf(stderr, "brickfield: %s\n", why.c_str());
  return 2;
}

int RunLevels(const brickfield::HeadlessOptions& options, bool headless, std::int64_t frames) {
  if (!headless) return RunWindowed(options, "levels", frames);
  brickfield::LevelModeOptions levels = LevelOptions(options);
  levels.headless = true;
  return brickfield::RunLevelMode(levels);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Brickfield: an idle brick-breaker"};
  app.set_version_flag("--version", std::string("brickfield ") + BRICKFIELD_VERSION);
  brickfield::HeadlessOptions options;
  options.assetsDir = BRICKFIELD_ASSETS_DIR;
  bool headless = false;
  std::string assets;
  std::string mode = "idle";
  app.add_option("--mode", mode, "Which game: idle (the default) or levels")
      ->check(CLI::IsMember({"idle", "levels"}));
  app.add_flag("--headless", headless,
               "Run without a window at 60 frames a second of game time, as fast as possible");
  app.add_option("--seconds", options.seconds, "Seconds of game time to run headless")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--seed", options.seed, "Seed of the random generator");
  app.add_option("--data-dir", options.dataDir, "Folder of save.db and analytics.jsonl");
  app.add_flag("--json", options.json, "Print the summary as one JSON object");
  app.add_flag("--bot", options.bot, "Let the bot play: it presses the buttons a person would");
  app.add_option("--screenshot", options.screenshot,
                 "Headless: write the last frame to this PNG file");
  std::string shotSize;
  app.add_option("--screenshot-size", shotSize,
                 "Size of the --screenshot in pixels (default 720x1280)")
      ->check([](const std::string& v) -> std::string {
        int w = 0, h = 0;
        char end = 0;
        return std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &end) == 2 && w >= 16 && h >= 16 &&
                       w <= 8192 && h <= 8192
                   ? ""
                   : "expected WIDTHxHEIGHT, each 16 to 8192";
      });
  app.add_option("--press", options.press,
                 "After the run, press these buttons by object name, a quarter second apart "
                 "(to show a page in --screenshot)");
  app.add_option("--realtime-factor", options.realtimeFactor,
                 "Run game time at most this many times as fast as wall time (0: unpaced)")
      ->check(CLI::NonNegativeNumber);
  std::int64_t frames = 0;
  app.add_option("--frames", frames,
                 "In a window: close after this many frames and print when the first was shown "
                 "(to measure the start)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--trace-commits", options.traceCommits,
                 "Write the figures of every commit of the stores to FILE, one JSON line each");
  app.add_flag("--hash", options.hash,
               "Add a hash of the stores and the balls to the summary (same seed and stores, "
               "same hash)");
  app.add_option("--report", options.report,
                 "Draw the stage, money, balls per tier and sparks over the run to FILE.png");
  app.add_option("--assets", assets, "Folder of balance.json and layouts/ (default: the build's)");
  std::optional<std::string> exportFile, importFile;
  auto* exportOption =
      app.add_option("--export-save", exportFile, "Write both stores to FILE as JSON and exit");
  app.add_option("--import-save", importFile,
                 "Replace the save with FILE (the current one is kept as a backup) and exit")
      ->excludes(exportOption);
  CLI11_PARSE(app, argc, argv);
  if (!assets.empty()) options.assetsDir = assets;
  if (!shotSize.empty())
    std::sscanf(shotSize.c_str(), "%dx%d", &options.screenshotWidth, &options.screenshotHeight);
  options.culture = brickfield::TakeDeviceLocale();

  // An output written over the save (or a FIFO, a device, a link) would lose the game.
  {
    const auto dir = brickfield::ResolveDataDir(options.dataDir);
    for (const std::string* output : {&options.screenshot, &options.report, &options.traceCommits})
      if (std::string problem;
          !output->empty() && !brickfield::CheckOutputFile(*output, dir, &problem)) {
        std::fprintf(stderr, "brickfield: cannot write %s: %s\n", output->c_str(), problem.c_str());
        return 2;
      }
  }
  if (exportFile || importFile) {
    brickfield::Log log;
    const auto dir = brickfield::ResolveDataDir(options.dataDir);
    if (exportFile) return brickfield::RunExportSave(dir, *exportFile, log);
    // The file is checked against the ranges of the games it would be played with: both
    // modes keep their stores in the same data folder.
    brickfield::SavedRanges ranges;
    try {
      ranges = brickfield::LoadIdleContent(options.assetsDir)->savedRanges;
      ranges.Merge(brickfield::LoadLevelContent(options.assetsDir)->savedRanges);
    } catch (const brickfield::ContentError& e) {
      std::fprintf(stderr, "brickfield: %s\n", e.what());
      return 2;
    } catch (const brickfield::LevelContentError& e) {
      std::fprintf(stderr, "brickfield: %s\n", e.what());
      return 2;
    }
    return brickfield::RunImportSave(dir, *importFile, log, ranges);
  }
  if (mode == "levels") return RunLevels(options, headless, frames);
  if (headless) return brickfield::RunHeadless(options, stdout);
  return RunWindowed(options, "idle", frames);
}
