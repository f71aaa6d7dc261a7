/*
 * Runs the level game on one engine and turns what happens in its scene into results and one-line
 * texts. Open builds content, then stores, then engine, since each step needs the one before;
 * Start loads the scene. From then on a frame is either run by Frame or reported through
 * AfterFrame, and both end up in Watch, which polls the game state and records a result when the
 * result state is entered. Summarize reads the live counters of the content assets together with
 * those records. Stop ends the session, and the destructor calls it if nobody did.
 */
#include "app/level_session.h"

#include <cctype>
#include <cmath>
#include <sstream>

#include "content/level_scene.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "levels/levels.h"
#include "levels/ships.h"
#include "levels/worlds.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/stores.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

// The stores report to this log before the engine exists; it must outlive them.
Log& BootLog() {
  // One log for the whole process, built on first use; errors() adds its count to that of the
  // engine's log.
  static Log log;
  return log;
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
  // which a plain char outside ASCII can be.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

std::string LevelResult::Line() const {
  std::string head = "world " + std::to_string(world) + " level " + std::to_string(level) + ": ";
  if (!won) return head + "lost: " + Lower(message);
  return head + "won, time " + FormatGeneral(RoundHalfEven(static_cast<double>(time), 0)) +
         " s, damage " + std::to_string(damage) + " %, stars " + std::to_string(stars) +
         ", reward " + std::to_string(reward);
}

std::string LevelSummary::Line() const {
  std::ostringstream s;
  s << "levels played " << played << ", won " << won << "; money " << money << ", stars " << stars
    << " (earned " << allStars << "); ";
  for (std::size_t i = 0; i < worlds.size(); ++i) {
    const World& w = worlds[i];
    s << "world " << i + 1 << (w.open ? " open, level " : " closed, level ") << w.maxLevel << "/"
      << w.levels << " stars";
    for (int st : w.stars) s << ' ' << st;
    s << "; ";
  }
  char tail[64];
  // The format drops the fraction: 100 frames are about 1.67 s and print as "2 s played".
  std::snprintf(tail, sizeof tail, "%.0f s played", simulatedSeconds);
  s << "ship " << ship << "; " << tail << "; seed " << seed;
  return s.str();
}

std::unique_ptr<LevelSession> LevelSession::Open(const RunOptions& options, std::string* error,
                                                 int* exitCode) {
  // Either pointer may be null; the null session returned lets each caller write `return
  // fail(...)`.
  auto fail = [&](std::string line) -> std::unique_ptr<LevelSession> {
    if (error) *error = std::move(line);
    if (exitCode) *exitCode = 2;
    return nullptr;
  };
  std::unique_ptr<LevelSession> s(new LevelSession());
  try {
    s->content_ = LoadLevelContent(options.assetsDir);
  } catch (const LevelContentError& e) {
    return fail(e.what());
  }
  std::unique_ptr<Storage> storage;
  // With inMemory, `storage` stays null and no data folder is resolved or opened here.
  if (!options.levels.inMemory) {
    const std::filesystem::path dir = ResolveDataDir(options.dataDir);
    storage = Storage::OpenFolder(dir, BootLog());
    if (!storage) return fail("cannot use the data folder " + dir.string());
    storage->CheckRanges(s->content_->savedRanges);
  }
  s->seed_ = options.seed;
  s->engine_ =
      std::make_unique<Engine>(EngineConfig{.seed = options.seed, .storage = std::move(storage)});
  s->engine_->culture() = options.culture;
  // The assets are made from the content here: a name the checks let through twice must
  // still end the start in one line.
  try {
    InstallLevelMode(*s->engine_, *s->content_);
  } catch (const std::exception& e) {
    // Returning here destroys the session with its engine already set, so the destructor runs Stop
    // before any scene was started.
    return fail(std::string("cannot set up the content of ") + options.assetsDir.string() + ": " +
                e.what());
  }
  if (options.bot) s->pilot_ = std::make_unique<Pilot>();
  return s;
}

LevelSession::~LevelSession() {
  if (engine_ && !stopped_) Stop();
}

Scene& LevelSession::scene() { return *engine_->scene(); }

void LevelSession::Start() { engine_->LoadScene(kLevelSceneName); }

void LevelSession::Frame() {
  // The pilot acts before the frame, so this frame already sees its input; in AfterFrame it acts
  // for the next one.
  if (pilot_ && engine_->scene()) pilot_->Step(*engine_->scene());
  engine_->Frame(kFrame);
  ++frames_;
  Watch();
}

void LevelSession::AfterFrame() {
  ++frames_;
  Watch();
  if (pilot_ && engine_->scene()) pilot_->Step(*engine_->scene());
}

// Works on changes of state, not on frames: staying on the result state for 100 frames adds one
// result, and leaving it raises finished_ once. Without a game or a current state it returns early
// and lastState_ is kept.
void LevelSession::Watch() {
  Scene* s = engine_->scene();
  auto* game = s ? s->FindObjectOfType<Game>() : nullptr;
  if (!game || !game->_curState) return;
  const std::string& state = game->_curState->gameObject().name();
  if (state == lastState_) return;
  const LevelAssets& a = content_->assets;
  // Must run before lastState_ is overwritten, as it tests the state being left.
  if (lastState_ == level_names::kResultState) ++finished_;
  lastState_ = state;
  if (state != level_names::kResultState) return;
  // The world moves to the next level only once the result has been paid.
  LevelResult r{.world = a.curWorld->Count(), .level = a.curLevel->Count()};
  // If no level is marked finished, the figures stay 0 and the world comes from the counter set
  // above; if several are, the last one found wins.
  for (Level* level : s->FindObjectsOfType<Level>()) {
    if (!level->_isFinish) continue;
    if (World* world = level->_curWorld.get()) r.world = world->_index;
    r.time = level->_time;
    r.damage = level->_percentDamage;
    r.stars = level->_stars;
    r.reward = level->_reward;
  }
  if (auto* ui = s->FindObjectOfType<ResultUI>()) {
    r.won = ui->_winGO && ui->_winGO->activeSelf();
    if (!r.won && ui->_loseText) r.message = ui->_loseText->text;
  }
  results_.push_back(r);
  // The result is stored first, so the callback already finds it in results().
  if (onResult) onResult(results_.back());
}

LevelSummary LevelSession::Summarize() const {
  LevelSummary sum;
  const LevelAssets& a = content_->assets;
  sum.money = a.money->Count();
  sum.stars = a.stars->Count();
  sum.allStars = a.allStars->Count();
  for (std::size_t i = 0; i < a.worlds.size(); ++i) {
    const WorldData& w = *a.worlds[i];
    // Worlds are matched by index: balance.worlds must have an entry for each world asset.
    sum.worlds.push_back({.open = w.WorldIsOpen(),
                          .maxLevel = w.MaxLevel(),
                          .levels = static_cast<int>(content_->balance.worlds[i].levels.size()),
                          .stars = w.Stars()});
  }
  const int ship = a.curShip->Count();
  // An index outside the ship list leaves the name empty.
  if (ship >= 0 && static_cast<std::size_t>(ship) < a.ships.size())
    sum.ship = a.ships[static_cast<std::size_t>(ship)]->Name();
  sum.played = static_cast<int>(results_.size());
  for (const LevelResult& r : results_) sum.won += r.won ? 1 : 0;
  sum.simulatedSeconds = static_cast<double>(frames_) * kFrame;
  sum.errors = errors();
  sum.seed = seed_;
  return sum;
}

void LevelSession::SaveForPause() { engine_->CommitStores(); }

int LevelSession::errors() const { return engine_->log().ErrorCount() + BootLog().ErrorCount(); }

void LevelSession::Stop() {
  // Makes a second call harmless, such as the destructor's after an explicit Stop.
  if (stopped_) return;
  stopped_ = true;
  // Unloading comes before the commit, so that whatever it writes to the stores is still saved.
  engine_->UnloadScene();
  engine_->CommitStores();
  // The checkpoint at close can fail too: it must be logged before errors() is read.
  engine_->storage().Close();
}

}  // namespace brickfield
