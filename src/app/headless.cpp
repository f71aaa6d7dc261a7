#include "app/headless.h"

#include "app/renderer.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/economy.h"
#include "game/offline_reward.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace brickfield {

namespace {

// The analytics sink and the stores report to this log before the engine exists; it must
// outlive both, so it lives as long as the program.
Log& BootLog() {
  static Log log;
  return log;
}

}  // namespace

std::string RunSummary::Line() const {
  const Culture invariant{};
  auto amount = [&](float v) { return NumberConverter::ConvertShort(v, invariant); };
  std::string balls;
  for (std::size_t i = 0; i < ballsPerTier.size(); ++i) {
    if (i > 0) balls += '/';
    balls += std::to_string(ballsPerTier[i]);
  }
  char wall[96];
  const double multiple = wallSeconds > 0 ? simulatedSeconds / wallSeconds : 0;
  std::snprintf(wall, sizeof wall, "%.0f s in %.2f s wall (%.0fx real time)", simulatedSeconds,
                wallSeconds, multiple);
  return "stage " + std::to_string(stage) + "  money " + amount(money) + "  uncollected " +
         amount(uncollected) + "  crystals " + std::to_string(crystals) + "  sparks " +
         std::to_string(sparks) + "  balls " + balls + "  " + wall;
}

std::string RunSummary::Json() const {
  nlohmann::json j{{"stage", stage},
                   {"money", money},
                   {"uncollected", uncollected},
                   {"crystals", crystals},
                   {"sparks", sparks},
                   {"prestigeFactor", prestigeFactor},
                   {"ballsPerTier", ballsPerTier},
                   {"simulatedSeconds", simulatedSeconds},
                   {"wallSeconds", wallSeconds},
                   {"errors", errors}};
  return j.dump();
}

std::unique_ptr<HeadlessGame> HeadlessGame::Open(const HeadlessOptions& options, std::string* error,
                                                 int* exitCode) {
  auto fail = [&](std::string line) -> std::unique_ptr<HeadlessGame> {
    if (error) *error = std::move(line);
    if (exitCode) *exitCode = 2;
    return nullptr;
  };
  std::unique_ptr<HeadlessGame> game(new HeadlessGame());
  try {
    game->content_ = LoadIdleContent(options.assetsDir);
  } catch (const ContentError& e) {
    return fail(e.what());
  }
  game->dataDir_ = ResolveDataDir(options.dataDir);
  auto storage = Storage::OpenFolder(game->dataDir_, BootLog());
  if (!storage) return fail("cannot use the data folder " + game->dataDir_.string());
  game->engine_ = std::make_unique<Engine>(EngineConfig{
      .seed = options.seed,
      .storage = std::move(storage),
      .analytics = std::make_unique<FileAnalytics>(game->dataDir_ / "analytics.jsonl", BootLog())});
  InstallIdleGame(*game->engine_, *game->content_);
  if (options.bot) game->bot_ = std::make_unique<Bot>();
  return game;
}

HeadlessGame::~HeadlessGame() {
  if (engine_ && !stopped_) Stop();
}

void HeadlessGame::Start() { engine_->LoadScene(kIdleSceneName); }

void HeadlessGame::Frame() {
  if (bot_ && engine_->scene()) bot_->Step(*engine_->scene());
  engine_->Frame(kFrame);
  ++frames_;
}

void HeadlessGame::Run(double seconds, const std::function<void()>& afterFrame) {
  const auto frames = static_cast<std::int64_t>(std::llround(seconds / kFrame));
  const auto begin = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < frames; ++i) {
    Frame();
    if (afterFrame) afterFrame();
  }
  wallSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

RunSummary HeadlessGame::Summarize() const {
  RunSummary s;
  const IdleAssets& a = content_->assets;
  s.stage = a.stage->Count();
  s.money = a.money->Count();
  s.uncollected = a.uncollectedMoney->Count();
  s.crystals = a.crystalls->Count();
  s.sparks = a.countSpark->Count();
  s.prestigeFactor = a.factorDamagePrestige->Count();
  if (Scene* scene = engine_->scene())
    if (auto* arrows = scene->FindObjectOfType<Arrows>())
      for (const TierArrowBase* t : arrows->_tierArrowBases)
        s.ballsPerTier.push_back(t->GetCount());
  s.simulatedSeconds = static_cast<double>(frames_) / 60.0;
  s.wallSeconds = wallSeconds_;
  s.errors = engine_->log().ErrorCount() + BootLog().ErrorCount();
  return s;
}

void HeadlessGame::SaveForPause() {
  if (Scene* scene = engine_->scene()) {
    // What the timers would have saved a moment later: the date and damage total of the
    // offline reward, and the uncollected money.
    if (auto* offline = scene->FindObjectOfType<OfflineReward>()) offline->UpdateTime();
    content_->assets.uncollectedMoney->ForceSaveState();
  }
  engine_->CommitStores();
}

void HeadlessGame::Stop() {
  if (stopped_) return;
  stopped_ = true;
  SaveForPause();
  engine_->UnloadScene();
  engine_->CommitStores();
}

int RunHeadless(const HeadlessOptions& options, std::FILE* out) {
  std::string error;
  int code = 0;
  auto game = HeadlessGame::Open(options, &error, &code);
  if (!game) {
    std::fprintf(stderr, "brickfield: %s\n", error.c_str());
    return code;
  }
  // Information lines of a long run would drown the summary; errors are still printed.
  game->engine().log().SetVerbose(false);
  game->Start();
  game->Run(options.seconds);
  if (!options.screenshot.empty() && game->engine().scene()) {
    std::string shotError;
    if (!SaveScreenshot(*game->engine().scene(), options.screenshot, 720, 1280, &shotError))
      std::fprintf(stderr, "brickfield: cannot write %s: %s\n", options.screenshot.c_str(),
                   shotError.c_str());
  }
  const RunSummary summary = game->Summarize();
  game->Stop();
  std::fprintf(out, "%s\n", options.json ? summary.Json().c_str() : summary.Line().c_str());
  return summary.errors == 0 ? 0 : 1;
}

}  // namespace brickfield
