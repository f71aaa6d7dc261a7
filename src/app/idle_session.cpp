/*
 * Runs the idle game as a session with no drawing of its own: opening it loads the content, opens
 * the stores and builds the engine, and starting it loads the scene. Game time then advances in
 * fixed frames, with an optional bot acting ahead of the engine in each one. The frame counter,
 * not a clock, gives the simulated seconds, while wall time is summed separately. Results are read
 * from the content's counters and the live scene, so they are taken before stopping, which saves,
 * unloads and closes the stores.
 */
#include "app/idle_session.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commit_trace.h"
#include "app/stop_signals.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/economy.h"
#include "game/layout_families.h"
#include "game/offline_reward.h"
#include "platform/engine.h"
#include "platform/fnv1a.h"

namespace brickfield {

namespace {

// The analytics sink and the stores report to this log before the engine exists; it must
// outlive both, so it lives as long as the program.
Log& BootLog() {
  static Log log;
  return log;
}

}  // namespace

// Amounts are shortened with a default Culture rather than the engine's, so the line reads the
// same whatever culture the run was given.
std::string RunSummary::Line() const {
  const Culture invariant{};
  auto amount = [&](float v) { return NumberConverter::ConvertShort(v, invariant); };
  std::string balls;
  for (std::size_t i = 0; i < ballsPerTier.size(); ++i) {
    if (i > 0) balls += '/';
    balls += std::to_string(ballsPerTier[i]);
  }
  char wall[96];
  // A session that has not run yet has no wall time and shows 0x instead of dividing by zero; 3600
  // s played in 12 s shows 300x.
  const double multiple = wallSeconds > 0 ? simulatedSeconds / wallSeconds : 0;
  std::snprintf(wall, sizeof wall, "%.0f s in %.2f s wall (%.0fx real time)", simulatedSeconds,
                wallSeconds, multiple);
  std::string line = "stage " + std::to_string(stage) + "  money " + amount(money) +
                     "  uncollected " + amount(uncollected) + "  crystals " +
                     std::to_string(crystals) + "  sparks " + std::to_string(sparks) + "  balls " +
                     balls + "  " + wall;
  if (!hash.empty()) line += "  hash " + hash;
  line += "  seed " + std::to_string(seed);
  return line;
}

std::string RunSummary::Json() const {
  nlohmann::json j{{"stage", stage},
                   {"money", money},
                   {"uncollected", uncollected},
                   {"crystals", crystals},
                   {"sparks", sparks},
                   {"prestigeFactor", prestigeFactor},
                   {"ballsPerTier", ballsPerTier},
                   {"layoutFamily", layoutFamily},
                   {"layoutFamiliesSeen", layoutFamiliesSeen},
                   {"simulatedSeconds", simulatedSeconds},
                   {"wallSeconds", wallSeconds},
                   {"errors", errors},
                   {"seed", seed}};
  if (!hash.empty()) j["hash"] = hash;
  // Summarize leaves the milestones to its caller. Unless an object was put there both keys are
  // left out, and value() would throw on anything else.
  if (milestones.is_object()) {
    j["milestones"] = milestones.value("milestones", nlohmann::json::object());
    j["prestiges"] = milestones.value("prestiges", nlohmann::json::array());
  }
  return j.dump();
}

std::unique_ptr<IdleSession> IdleSession::Open(const RunOptions& options, std::string* error,
                                               int* exitCode) {
  // Failures caught here end the same way: one line of text, exit code 2 and a null session.
  // Either pointer may be null, and success writes to neither.
  auto fail = [&](std::string line) -> std::unique_ptr<IdleSession> {
    if (error) *error = std::move(line);
    if (exitCode) *exitCode = 2;
    return nullptr;
  };
  std::unique_ptr<IdleSession> game(new IdleSession());
  try {
    game->content_ = LoadIdleContent(options.assetsDir, options.idle.balanceOverrides);
  } catch (const ContentError& e) {
    return fail(e.what());
  }
  game->content_->effects = options.idle.effects || !options.screenshot.empty();
  game->dataDir_ = ResolveDataDir(options.dataDir);
  auto storage = Storage::OpenFolder(game->dataDir_, BootLog());
  if (!storage) return fail("cannot use the data folder " + game->dataDir_.string());
  // The ranges go in while this function still holds the storage; it is moved into the engine
  // below.
  storage->CheckRanges(game->content_->savedRanges);
  game->seed_ = options.seed;
  game->engine_ = std::make_unique<Engine>(EngineConfig{
      .seed = options.seed,
      .storage = std::move(storage),
      .analytics = std::make_unique<FileAnalytics>(game->dataDir_ / "analytics.jsonl", BootLog())});
  game->engine_->culture() = options.culture;
  // The assets are made from the content here: a name the checks let through twice must
  // still end the start in one line.
  try {
    InstallIdleGame(*game->engine_, *game->content_);
  } catch (const std::exception& e) {
    return fail(std::string("cannot set up the content of ") + options.assetsDir.string() + ": " +
                e.what());
  }
  if (options.bot) game->bot_ = std::make_unique<Bot>(Bot::Options{.taps = options.idle.botTaps});
  return game;
}

IdleSession::~IdleSession() {
  // Open can fail before there is an engine, and Stop needs one. The trace is released after Stop,
  // so it is still there for the last commits, yet before the engine it was opened on is
  // destroyed.
  if (engine_ && !stopped_) Stop();
  trace_.reset();
}

bool IdleSession::TraceCommits(const std::filesystem::path& file, std::string* error) {
  trace_.reset();
  trace_ = CommitTrace::Open(file, *engine_, *content_, error);
  if (!trace_) return false;
  trace_->Loaded();
  return true;
}

std::string IdleSession::StateHash() {
  // Pending values are committed first so that the digest covers them.
  engine_->CommitStores();
  Fnv1a hash;
  // The date of the last save is the wall clock's, not the game's.
  if (std::string why; !engine_->storage().Digest(hash, OfflineReward::kDateTimeId, &why))
    engine_->log().Error("cannot read the stores for the hash: " + why);
  if (Scene* scene = engine_->scene())
    if (auto* arrows = scene->FindObjectOfType<Arrows>())
      for (const TierArrowBase* tier : arrows->_tierArrowBases) {
        // The count goes in ahead of the positions, so the same balls split 2 and 1 between two
        // tiers hash differently from 1 and 2.
        hash.Add(static_cast<std::int64_t>(tier->AllArrows().size()));
        for (const Arrow* ball : tier->AllArrows()) {
          const glm::vec3 p = ball->transform().position();
          hash.Add(p.x);
          hash.Add(p.y);
          if (const MoverPhys* mover = ball->Mover()) {
            hash.Add(mover->_direction.x);
            hash.Add(mover->_direction.y);
          }
        }
      }
  return hash.Hex();
}

void IdleSession::Start() { engine_->LoadScene(kIdleSceneName); }

void IdleSession::Frame() {
  if (bot_ && engine_->scene()) bot_->Step(*engine_->scene());
  engine_->Frame(kFrame);
  ++frames_;
}

void IdleSession::Run(double seconds, const std::function<void()>& afterFrame) {
  // Rounded, not truncated, so a quotient a hair under a whole number does not lose a frame: 0.25
  // s is 15 frames.
  const auto frames = static_cast<std::int64_t>(std::llround(seconds / kFrame));
  const auto begin = std::chrono::steady_clock::now();
  if (trace_) trace_->FramesBegin(static_cast<double>(frames_) / 60.0);
  for (std::int64_t i = 0; i < frames && StopSignals::Received() == 0; ++i) {
    Frame();
    if (afterFrame) afterFrame();
    if (realtimeFactor_ > 0) {
      // Each deadline is measured from the start of the run, so oversleeping does not add up and a
      // late frame is caught up. At factor 2 the 120th frame is due after 1 s; a factor of 0 or
      // less never waits.
      const auto due =
          begin +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(static_cast<double>(i + 1) * kFrame / realtimeFactor_));
      // Sleeps of less than a millisecond cost more than they wait.
      if (due - std::chrono::steady_clock::now() > std::chrono::milliseconds(1))
        std::this_thread::sleep_until(due);
    }
  }
  // Added up over calls, as presses run extra stretches after the main one; waits for the realtime
  // factor are included.
  wallSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

RunSummary IdleSession::Summarize() const {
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
  if (Scene* scene = engine_->scene())
    if (auto* families = scene->FindObjectOfType<LayoutFamilies>()) {
      s.layoutFamily = std::max(families->Current(), 0);
      s.layoutFamiliesSeen = families->Seen();
    }
  // Counts frames really played, so a run cut short by a signal reports its true length: 90 frames
  // are 1.5 s.
  s.simulatedSeconds = static_cast<double>(frames_) / 60.0;
  s.wallSeconds = wallSeconds_;
  s.errors = errors();
  s.seed = seed_;
  return s;
}

void IdleSession::SaveForPause() {
  if (Scene* scene = engine_->scene()) {
    // What the timers would have saved a moment later: the date and damage total of the
    // offline reward, and the uncollected money.
    if (auto* offline = scene->FindObjectOfType<OfflineReward>()) offline->UpdateTime();
    content_->assets.uncollectedMoney->ForceSaveState();
  }
  engine_->CommitStores();
}

int IdleSession::errors() const { return engine_->log().ErrorCount() + BootLog().ErrorCount(); }

// Saving needs the scene, so it comes before the unload; the second commit takes in whatever the
// unload wrote, and the close comes last. A repeated call does nothing, which lets the destructor
// follow an explicit stop.
void IdleSession::Stop() {
  if (stopped_) return;
  stopped_ = true;
  SaveForPause();
  engine_->UnloadScene();
  engine_->CommitStores();
  // The checkpoint at close can fail too: it must be logged before errors() is read.
  engine_->storage().Close();
}

}  // namespace brickfield
