#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <string>

#include "app/headless.h"
#include "app/idle_session.h"
#include "app/level_session.h"
#include "app/pacing.h"
#include "app/seed.h"
#include "app/stop_signals.h"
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
int RunDemo(brickfield::RunOptions options, const std::string& why) {
  brickfield::SayOnStderr(why + "; playing a 60 s headless demo with the bot instead");
  options.seconds = 60;
  options.bot = true;
  if (options.screenshot.empty()) options.screenshot = "brickfield-demo.png";
  const int code = brickfield::RunHeadless(options, stdout);
  brickfield::SayOnStderr("the last frame is in " + options.screenshot);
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

const char* TitleOf(const std::string& game) {
  return game == "levels" ? "Brickfield: levels" : "Brickfield";
}

// Opens and starts one of the two games; null with the reason said.
std::unique_ptr<brickfield::Session> OpenStarted(const brickfield::RunOptions& options,
                                                 const std::string& game, int* code) {
  std::string error;
  std::unique_ptr<brickfield::Session> session;
  if (game == "levels") {
    auto levels = brickfield::LevelSession::Open(options, &error, code);
    if (levels)
      levels->onResult = [](const brickfield::LevelResult& r) {
        std::printf("%s\n", r.Line().c_str());
        std::fflush(stdout);
      };
    session = std::move(levels);
  } else {
    brickfield::RunOptions drawn = options;
    drawn.idle.effects = true;
    session = brickfield::IdleSession::Open(drawn, &error, code);
  }
  if (!session) {
    brickfield::SayOnStderr(error);
    return nullptr;
  }
  session->Start();
  return session;
}

// Plays `game` in a window, and the other game in the same window whenever the player asks
// for it (the idle settings' "Level mode", the level menu's "Idle game"). The window status
// is Closed unless no window could be opened, said in `why`; `code` is the exit code.
brickfield::WindowStatus RunGamesInWindow(const brickfield::RunOptions& options, std::string game,
                                          std::int64_t frames, int* code, std::string* why) {
  *code = 0;
  // A signal during start-up has asked for the exit already: no window for it.
  if (brickfield::StopSignals::Received() != 0) return brickfield::WindowStatus::Closed;
  auto session = OpenStarted(options, game, code);
  if (!session) return brickfield::WindowStatus::Closed;
  FirstShown shown;
  brickfield::WindowResult failure;
  auto window = brickfield::GameWindow::Open(
      session->engine(), SessionHooks(*session, TitleOf(game), frames, shown), &failure);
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
      auto other = OpenStarted(options, next, &openCode);
      if (!other) {
        session.reset();
        window->Close();
        *code = openCode;
        return brickfield::WindowStatus::Closed;
      }
      window->Swap(other->engine(), SessionHooks(*other, TitleOf(next), frames, shown));
      session = std::move(other);
      game = next;
      continue;
    }
    window->Wait();
  }
  window->Close();
  session->Stop();
  errors += session->errors();
  if (frames > 0)
    std::printf("first frame shown at %.6f s of the steady clock, after %.3f ms of CPU\n", shown.at,
                1e3 * shown.cpu);
  *code = errors == 0 ? 0 : 1;
  return brickfield::WindowStatus::Closed;
}

// A game in a window (the other one a switch away); without one, the idle game's headless
// demo, or the level mode headless.
int RunWindowed(brickfield::RunOptions options, const std::string& game, std::int64_t frames) {
  if (!brickfield::DisplayNamed()) {
    if (game == "idle") return RunDemo(options, "no display (DISPLAY is not set)");
    brickfield::SayOnStderr("no display; running the level mode headless");
    options.headless = true;
    return brickfield::RunLevelMode(options);
  }
  // Before the sessions, whose stores start a thread.
  auto display = brickfield::EarlyDisplay::Open();
  int code = 0;
  std::string why;
  if (RunGamesInWindow(options, game, frames, &code, &why) == brickfield::WindowStatus::Closed)
    return code;
  display.reset();
  if (game == "idle") return RunDemo(options, why.empty() ? "no window could be opened" : why);
  brickfield::SayOnStderr(why);
  return 2;
}

int Run(int argc, char** argv) {
  CLI::App app{"Brickfield: an idle brick-breaker"};
  app.set_version_flag("--version", std::string("brickfield ") + BRICKFIELD_VERSION);
  brickfield::RunOptions options;
  options.assetsDir = BRICKFIELD_ASSETS_DIR;
  std::string assets;
  std::string mode = "idle";
  app.add_option("--mode", mode, "Which game: idle (the default) or levels")
      ->check(CLI::IsMember({"idle", "levels"}));
  app.add_flag("--headless", options.headless,
               "Run without a window at 60 frames a second of game time, as fast as possible");
  app.add_option("--seconds", options.seconds, "Seconds of game time to run headless")
      ->check(CLI::NonNegativeNumber);
  std::optional<std::uint64_t> seed;
  app.add_option("--seed", seed,
                 "Seed of the random generator (default: a fresh one, printed with the summary)");
  app.add_option("--data-dir", options.dataDir, "Folder of save.db and analytics.jsonl");
  app.add_flag("--json", options.idle.json, "Print the summary as one JSON object");
  app.add_flag("--bot", options.bot, "Let the bot play: it presses the buttons a person would");
  app.add_flag("--bot-taps", options.idle.botTaps, "The bot also taps the blocks in the field");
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
  app.add_option("--realtime-factor", options.idle.realtimeFactor,
                 "Run game time at most this many times as fast as wall time (0: unpaced)")
      ->check(CLI::NonNegativeNumber);
  std::int64_t frames = 0;
  app.add_option("--frames", frames,
                 "In a window: close after this many frames and print when the first was shown "
                 "(to measure the start)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--trace-commits", options.idle.traceCommits,
                 "Write the figures of every commit of the stores to FILE, one JSON line each");
  app.add_flag("--hash", options.idle.hash,
               "Add a hash of the stores and the balls to the summary (same seed and stores, "
               "same hash)");
  app.add_option("--report", options.idle.report,
                 "Draw the stage, money, balls per tier and sparks over the run to FILE.png");
  app.add_option("--assets", assets, "Folder of balance.json and layouts/ (default: the build's)");
  app.add_option("--set", options.idle.balanceOverrides,
                 "Override a figure of balance.json before it is read: PATH=JSON, the path "
                 "dotted keys and array indices (--set tiers.2.priceUpgrade.0=5000); repeatable");
  brickfield::PacingOptions pacing;
  auto* pacingOption =
      app.add_option("--pacing", pacing.games,
                     "Play N seeded bot games of --seconds in parallel and print when each "
                     "reached its milestones (median, 10th and 90th percentiles)")
          ->check(CLI::PositiveNumber);
  app.add_option("--seed-base", pacing.seedBase, "--pacing: the first seed (default 1)");
  app.add_option("--jobs", pacing.jobs, "--pacing: games played at once (default: one per core)")
      ->check(CLI::NonNegativeNumber);
  std::string shard;
  app.add_option("--shard", shard,
                 "--pacing: play only share I of N of the seeds (0 <= I < N) and write one JSON "
                 "line per game")
      ->check([](const std::string& v) -> std::string {
        int i = 0, n = 0;
        return brickfield::pacing::ParseShard(v, &i, &n) ? "" : "expected I/N with 0 <= I < N";
      });
  app.add_option("--out", pacing.out, "--shard: write the JSON lines to FILE");
  app.add_option("--pacing-png", pacing.png, "--pacing: draw the table's timeline to FILE.png");
  auto* mergeOption = app.add_option("--pacing-merge", pacing.mergeFiles,
                                     "Make the pacing table (and --pacing-png) from shard files")
                          ->excludes(pacingOption);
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
  options.seed = brickfield::ResolveSeed(seed);

  // An output written over the save (or a FIFO, a device, a link) would lose the game.
  {
    const auto dir = brickfield::ResolveDataDir(options.dataDir);
    for (const std::string* output : {&options.screenshot, &options.idle.report,
                                      &options.idle.traceCommits, &pacing.out, &pacing.png})
      if (std::string problem;
          !output->empty() && !brickfield::CheckOutputFile(*output, dir, &problem)) {
        brickfield::SayOnStderr("cannot write " + *output + ": " + problem);
        return 2;
      }
  }
  if (*pacingOption || *mergeOption) {
    pacing.seconds = options.seconds;
    pacing.assetsDir = options.assetsDir;
    pacing.balanceOverrides = options.idle.balanceOverrides;
    if (!shard.empty()) brickfield::pacing::ParseShard(shard, &pacing.shard, &pacing.shards);
    return brickfield::RunPacing(pacing, stdout);
  }
  if (exportFile || importFile) {
    brickfield::Log log;
    const auto dir = brickfield::ResolveDataDir(options.dataDir);
    // The file is checked against the ranges of the games it would be played with: both
    // modes keep their stores in the same data folder.
    brickfield::SavedRanges ranges;
    try {
      const auto idle = brickfield::LoadIdleContent(options.assetsDir);
      if (!idle->transferRangesProblem.empty())
        throw brickfield::LevelContentError(idle->transferRangesProblem);
      ranges = idle->transferRanges;
    } catch (const brickfield::ContentError& e) {
      brickfield::SayOnStderr(e.what());
      return 2;
    } catch (const brickfield::LevelContentError& e) {
      brickfield::SayOnStderr(e.what());
      return 2;
    }
    if (exportFile) return brickfield::RunExportSave(dir, *exportFile, log, ranges);
    return brickfield::RunImportSave(dir, *importFile, log, ranges);
  }
  // A window prints no summary: it says its seed as it opens, as an information line (the
  // "brickfield:" lines are the problems).
  if (!options.headless)
    std::fprintf(stderr, "seed %llu (--seed %llu plays this game again)\n",
                 static_cast<unsigned long long>(options.seed),
                 static_cast<unsigned long long>(options.seed));
  if (mode == "levels")
    return options.headless ? brickfield::RunLevelMode(options)
                            : RunWindowed(options, "levels", frames);
  if (options.headless) return brickfield::RunHeadless(options, stdout);
  return RunWindowed(options, "idle", frames);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a polite kill during start-up ends the run as a later one
  // would, with the stores committed (or not yet opened), never half-way.
  const brickfield::StopSignals signals;
  // What loading the content or opening the stores throws past its own checks still ends
  // in one line.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    brickfield::SayOnStderr(e.what());
  } catch (...) {
    std::fprintf(stderr, "brickfield: start-up failed for an unknown reason\n");
  }
  return 2;
}
