#include "app/headless.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "app/milestones.h"
#include "app/renderer.h"
#include "app/report.h"
#include "app/stop_signals.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"

namespace brickfield {

namespace {

// "90 s", "20 min", "10 h".
std::string FormatDuration(double seconds) {
  char buf[32];
  // Minutes start at 120 s and hours at 7200 s: 5400 s gives "90 min", while 9000 s gives "2.5 h",
  // since %.3g keeps three significant digits and drops trailing zeros.
  if (seconds < 120)
    std::snprintf(buf, sizeof buf, "%.0f s", seconds);
  else if (seconds < 2 * 3600)
    std::snprintf(buf, sizeof buf, "%.0f min", seconds / 60);
  else
    std::snprintf(buf, sizeof buf, "%.3g h", seconds / 3600);
  return buf;
}

// A screenshot of a taller shape shows the game laid out for it, as a window of that shape
// would: the whole run plays on that screen. The default shape keeps the default screen.
void ScreenForShot(const RunOptions& options, Engine& engine) {
  if (options.screenshot.empty()) return;
  Screen& screen = engine.input().screen();
  const glm::ivec2 fit = PortraitScreenFor({screen.width(), screen.height()},
                                           options.screenshotWidth, options.screenshotHeight);
  screen.SetSize(fit.x, fit.y);
}

}  // namespace

int RunHeadless(const RunOptions& options, std::FILE* out) {
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(options, &error, &code);
  if (!game) {
    SayOnStderr(error);
    return code;
  }
  // Information lines of a long run would drown the summary; errors are still printed.
  game->engine().log().SetVerbose(false);
  ScreenForShot(options, game->engine());
  if (!options.idle.traceCommits.empty() &&
      !game->TraceCommits(options.idle.traceCommits, &error)) {
    SayOnStderr(error);
    return 2;
  }
  game->SetRealtimeFactor(options.idle.realtimeFactor);
  StopSignals signals;
  game->Start();
  std::optional<BalanceRecorder> recorder;
  if (!options.idle.report.empty()) recorder.emplace(*game, options.seconds);
  // The JSON summary carries the milestones; polling them only reads the game.
  std::optional<MilestoneTracker> milestones;
  if (options.idle.json) milestones.emplace(*game);
  if (recorder || milestones)
    game->Run(options.seconds, [&] {
      if (recorder) recorder->Observe();
      if (milestones) milestones->Observe();
    });
  else
    game->Run(options.seconds);
  // A file asked for and not written, or a press that could not be made, fails the run.
  int outputErrors = 0;
  for (const std::string& name : options.press) {
    std::string why;
    if (!game->engine().scene() || !PressNamed(*game->engine().scene(), name, &why)) {
      SayOnStderr(std::string("cannot press ").append(name).append(": ").append(why));
      ++outputErrors;
    }
    game->Run(0.25);
  }
  if (!options.screenshot.empty() && game->engine().scene()) {
    std::string shotError;
    if (!SaveScreenshot(*game->engine().scene(), options.screenshot, options.screenshotWidth,
                        options.screenshotHeight, &shotError)) {
      SayOnStderr("cannot write " + options.screenshot + ": " + shotError);
      ++outputErrors;
    }
  }
  RunSummary summary = game->Summarize();
  if (options.idle.hash) summary.hash = game->StateHash();
  if (milestones) summary.milestones = milestones->times().Json();
  if (recorder) {
    std::string reportError;
    BalanceTimeline timeline = recorder->timeline();
    char title[160];
    std::snprintf(title, sizeof title, "Balance report: %s of simulated %s play, seed %llu",
                  FormatDuration(options.seconds).c_str(), options.bot ? "bot" : "idle",
                  static_cast<unsigned long long>(options.seed));
    timeline.title = title;
    if (!SaveBalanceReport(timeline, options.idle.report, &reportError)) {
      SayOnStderr("cannot write " + options.idle.report + ": " + reportError);
      ++outputErrors;
    }
  }
  game->Stop();
  if (StopSignals::Received() != 0)
    std::fprintf(stderr, "brickfield: stopped by signal %d after %.0f s of game time; saved\n",
                 StopSignals::Received(), summary.simulatedSeconds);
  // The final commit comes last and can fail too: what it logged counts.
  summary.errors = game->Summarize().errors + outputErrors;
  std::fprintf(out, "%s\n", options.idle.json ? summary.Json().c_str() : summary.Line().c_str());
  return summary.errors == 0 ? 0 : 1;
}

int RunLevelMode(const RunOptions& options) {
  std::ostream& out = options.levels.out ? *options.levels.out : std::cout;
  std::string error;
  auto session = LevelSession::Open(options, &error);
  if (!session) {
    SayOnStderr(error);
    return 2;
  }
  session->onResult = [&out](const LevelResult& r) { out << r.Line() << std::endl; };
  if (!options.headless) {
    if (!options.levels.runWindow) {
      std::cerr << "brickfield: the level mode has no window here; use --headless\n";
      return 2;
    }
    session->Start();
    const int code = options.levels.runWindow(*session);
    session->Stop();
    // Errors logged while playing, or by the last commit and the close, fail the run.
    if (code != 0) return code;
    return session->errors() == 0 ? 0 : 1;
  }
  // A long run's information lines would drown the results; errors still print.
  session->engine().log().SetVerbose(false);
  ScreenForShot(options, session->engine());
  StopSignals signals;
  session->Start();
  const auto frames =
      static_cast<std::int64_t>(std::llround(options.seconds / LevelSession::kFrame));
  for (std::int64_t i = 0; i < frames && StopSignals::Received() == 0; ++i) {
    session->Frame();
    if (options.levels.levels > 0 && session->finished() >= options.levels.levels) break;
  }
  // A file asked for and not written, or a press that could not be made, fails the run.
  int outputErrors = 0;
  for (const std::string& name : options.press) {
    std::string why;
    if (!PressNamed(session->scene(), name, &why)) {
      SayOnStderr(std::string("cannot press ").append(name).append(": ").append(why));
      ++outputErrors;
    }
    for (int i = 0; i < 15; ++i) session->Frame();
  }
  if (!options.screenshot.empty()) {
    std::string why;
    if (!SaveScreenshot(session->scene(), options.screenshot, options.screenshotWidth,
                        options.screenshotHeight, &why)) {
      SayOnStderr("screenshot not written: " + why);
      ++outputErrors;
    }
  }
  LevelSummary summary = session->Summarize();
  session->Stop();
  if (StopSignals::Received() != 0)
    std::cerr << "brickfield: stopped by signal " << StopSignals::Received() << "; saved\n";
  // The final commit and the close come last and can fail too: what they logged counts.
  summary.errors = session->errors() + outputErrors;
  out << summary.Line() << std::endl;
  return summary.errors == 0 ? 0 : 1;
}

}  // namespace brickfield
