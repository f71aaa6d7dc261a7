#include "app/headless.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/bot.h"
#include "app/renderer.h"
#include "app/report.h"
#include "app/stop_signals.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/economy.h"
#include "game/enhancement.h"
#include "game/offline_reward.h"
#include "platform/audio.h"
#include "platform/database.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace brickfield {

namespace {

// The analytics sink and the stores report to this log before the engine exists; it must
// outlive both, so it lives as long as the program.
Log& BootLog() {
  static Log log;
  return log;
}

std::int64_t WallNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The store keys whose committed values the crash harness holds against a restart.
nlohmann::json StoredFigures(const Engine& engine, const IdleContent& content) {
  auto& e = const_cast<Engine&>(engine);
  const PrefStore& prefs = e.prefs();
  const SaveStore& saves = e.saves();
  nlohmann::json out = nlohmann::json::object();
  auto intPref = [&](const std::string& key) {
    out[key] = prefs.HasKey(key) ? nlohmann::json(prefs.GetInt(key)) : nlohmann::json();
  };
  auto floatPref = [&](const std::string& key) {
    out[key] = prefs.HasKey(key) ? nlohmann::json(prefs.GetFloat(key)) : nlohmann::json();
  };
  for (const char* key : {idle_keys::kStage, idle_keys::kCrystalls, idle_keys::kCountSpark,
                          idle_keys::kAllCountSpark, idle_keys::kUpgradesBought})
    intPref(key);
  for (const char* key :
       {idle_keys::kMoney, idle_keys::kUncollectedMoney, idle_keys::kFactorDamagePrestige})
    floatPref(key);
  const int tiers = static_cast<int>(content.balance.tiers.size());
  for (int tier = 1; tier <= tiers; ++tier) {
    intPref(idle_names::TierObject(tier) + "count");
    intPref(idle_names::TierObject(tier) + "lvl");
  }
  for (const Enhancement* enhancement : content.assets.allEnhancements) {
    const std::string id = enhancement->name() + "level";
    out[id] = saves.Exists(id) ? nlohmann::json(saves.LoadInt(id)) : nlohmann::json();
  }
  return out;
}

// "90 s", "20 min", "10 h".
std::string FormatDuration(double seconds) {
  char buf[32];
  if (seconds < 120)
    std::snprintf(buf, sizeof buf, "%.0f s", seconds);
  else if (seconds < 2 * 3600)
    std::snprintf(buf, sizeof buf, "%.0f min", seconds / 60);
  else
    std::snprintf(buf, sizeof buf, "%.3g h", seconds / 3600);
  return buf;
}

class Fnv1a {
 public:
  void Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash_ ^= bytes[i];
      hash_ *= 0x100000001b3ull;
    }
  }
  void Add(std::string_view text) {
    Add(text.data(), text.size());
    // The length ends each text, so that "ab"+"c" and "a"+"bc" differ.
    const std::uint64_t size = text.size();
    Add(&size, sizeof size);
  }
  void Add(float value) { Add(&value, sizeof value); }
  void Add(double value) { Add(&value, sizeof value); }
  void Add(std::int64_t value) { Add(&value, sizeof value); }
  std::string Hex() const {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash_));
    return buf;
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Every row of one table, in key order; returns false when the query fails.
bool HashTable(sqlite3* db, const char* sql, Fnv1a& hash) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
      const int type = sqlite3_column_type(stmt, column);
      hash.Add(static_cast<std::int64_t>(type));
      if (type == SQLITE_INTEGER) {
        hash.Add(static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
      } else if (type == SQLITE_FLOAT) {
        hash.Add(sqlite3_column_double(stmt, column));
      } else if (type != SQLITE_NULL) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        hash.Add(std::string_view(
            bytes, bytes ? static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)) : 0));
      }
    }
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE;
}

}  // namespace

// Watches the stores' transactions: the commit line is written once every row of the
// transaction is written and before the commit is durable, so it always precedes the state
// it describes reaching the file.
class IdleSession::CommitTrace : public CommitObserver {
 public:
  CommitTrace(int fd, Engine& engine, const IdleContent& content)
      : fd_(fd), engine_(engine), content_(content) {
    engine_.storage().SetCommitObserver(this);
  }
  ~CommitTrace() override {
    engine_.storage().SetCommitObserver(nullptr);
    ::close(fd_);
  }
  CommitTrace(const CommitTrace&) = delete;
  CommitTrace& operator=(const CommitTrace&) = delete;

  void Loaded() {
    Write({{"event", "loaded"},
           {"wall_ns", WallNanos()},
           {"state", StoredFigures(engine_, content_)}});
  }
  void FramesBegin(double gameSeconds) {
    Write({{"event", "run"}, {"wall_ns", WallNanos()}, {"game_s", gameSeconds}});
  }

  void BeforeCommit(const Changes&) override {
    Write({{"event", "commit"},
           {"seq", ++seq_},
           {"wall_ns", WallNanos()},
           {"game_s", engine_.time().time()},
           {"uncollected_live", content_.assets.uncollectedMoney->Count()},
           {"state", StoredFigures(engine_, content_)}});
  }
  void RolledBack() override {
    Write({{"event", "rollback"}, {"seq", seq_}, {"wall_ns", WallNanos()}});
  }
  // Whatever is written after this line and before the next commit line is lost to a kill.
  void WritesPending(bool passive) override {
    Write(
        {{"event", "pending"}, {"kind", passive ? "passive" : "action"}, {"wall_ns", WallNanos()}});
  }

 private:
  void Write(const nlohmann::json& line) {
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a trace that cannot be written must not stop the game
      done += static_cast<std::size_t>(n);
    }
  }

  int fd_;
  Engine& engine_;
  const IdleContent& content_;
  std::int64_t seq_ = 0;
};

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
                   {"simulatedSeconds", simulatedSeconds},
                   {"wallSeconds", wallSeconds},
                   {"errors", errors},
                   {"seed", seed}};
  if (!hash.empty()) j["hash"] = hash;
  return j.dump();
}

std::unique_ptr<IdleSession> IdleSession::Open(const HeadlessOptions& options, std::string* error,
                                               int* exitCode) {
  auto fail = [&](std::string line) -> std::unique_ptr<IdleSession> {
    if (error) *error = std::move(line);
    if (exitCode) *exitCode = 2;
    return nullptr;
  };
  std::unique_ptr<IdleSession> game(new IdleSession());
  try {
    game->content_ = LoadIdleContent(options.assetsDir);
  } catch (const ContentError& e) {
    return fail(e.what());
  }
  game->content_->effects = options.effects || !options.screenshot.empty();
  game->dataDir_ = ResolveDataDir(options.dataDir);
  auto storage = Storage::OpenFolder(game->dataDir_, BootLog());
  if (!storage) return fail("cannot use the data folder " + game->dataDir_.string());
  storage->CheckRanges(game->content_->savedRanges);
  game->seed_ = options.seed;
  game->engine_ = std::make_unique<Engine>(EngineConfig{
      .seed = options.seed,
      .storage = std::move(storage),
      .analytics = std::make_unique<FileAnalytics>(game->dataDir_ / "analytics.jsonl", BootLog())});
  game->engine_->culture() = options.culture;
  InstallIdleGame(*game->engine_, *game->content_);
  if (options.bot) game->bot_ = std::make_unique<Bot>();
  return game;
}

IdleSession::~IdleSession() {
  if (engine_ && !stopped_) Stop();
  trace_.reset();
}

bool IdleSession::TraceCommits(const std::filesystem::path& file, std::string* error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  trace_.reset();
  trace_ = std::make_unique<CommitTrace>(fd, *engine_, *content_);
  trace_->Loaded();
  return true;
}

std::string IdleSession::StateHash() {
  engine_->CommitStores();
  Fnv1a hash;
  sqlite3* db = engine_->storage().database().handle();
  // The date of the last save is the wall clock's, not the game's.
  if (!HashTable(db, "SELECT key, kind, value FROM prefs ORDER BY key", hash) ||
      !HashTable(db, "SELECT id, format, payload FROM saves WHERE id <> 'DateTime' ORDER BY id",
                 hash))
    engine_->log().Error(std::string("cannot read the stores for the hash: ") + sqlite3_errmsg(db));
  if (Scene* scene = engine_->scene())
    if (auto* arrows = scene->FindObjectOfType<Arrows>())
      for (const TierArrowBase* tier : arrows->_tierArrowBases) {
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
  const auto frames = static_cast<std::int64_t>(std::llround(seconds / kFrame));
  const auto begin = std::chrono::steady_clock::now();
  if (trace_) trace_->FramesBegin(static_cast<double>(frames_) / 60.0);
  for (std::int64_t i = 0; i < frames && StopSignals::Received() == 0; ++i) {
    Frame();
    if (afterFrame) afterFrame();
    if (realtimeFactor_ > 0) {
      const auto due =
          begin +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(static_cast<double>(i + 1) * kFrame / realtimeFactor_));
      // Sleeps of less than a millisecond cost more than they wait.
      if (due - std::chrono::steady_clock::now() > std::chrono::milliseconds(1))
        std::this_thread::sleep_until(due);
    }
  }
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

void IdleSession::Stop() {
  if (stopped_) return;
  stopped_ = true;
  SaveForPause();
  engine_->UnloadScene();
  engine_->CommitStores();
  // The checkpoint at close can fail too: it must be logged before errors() is read.
  engine_->storage().Close();
}

Culture TakeDeviceLocale() {
  std::setlocale(LC_ALL, "");
  const Culture device = Culture::FromProcessLocale();
  std::setlocale(LC_NUMERIC, "C");
  return device;
}

int RunHeadless(const HeadlessOptions& options, std::FILE* out) {
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(options, &error, &code);
  if (!game) {
    SayOnStderr(error);
    return code;
  }
  // Information lines of a long run would drown the summary; errors are still printed.
  game->engine().log().SetVerbose(false);
  if (!options.traceCommits.empty() && !game->TraceCommits(options.traceCommits, &error)) {
    SayOnStderr(error);
    return 2;
  }
  game->SetRealtimeFactor(options.realtimeFactor);
  StopSignals signals;
  game->Start();
  std::optional<BalanceRecorder> recorder;
  if (!options.report.empty()) recorder.emplace(*game, options.seconds);
  if (recorder)
    game->Run(options.seconds, [&] { recorder->Observe(); });
  else
    game->Run(options.seconds);
  // A file asked for and not written, or a press that could not be made, fails the run.
  int outputErrors = 0;
  for (const std::string& name : options.press) {
    std::string why;
    if (!game->engine().scene() || !PressNamed(*game->engine().scene(), name, &why)) {
      SayOnStderr("cannot press " + name + ": " + why);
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
  if (options.hash) summary.hash = game->StateHash();
  if (recorder) {
    std::string reportError;
    BalanceTimeline timeline = recorder->timeline();
    char title[160];
    std::snprintf(title, sizeof title, "Balance report: %s of simulated %s play, seed %llu",
                  FormatDuration(options.seconds).c_str(), options.bot ? "bot" : "idle",
                  static_cast<unsigned long long>(options.seed));
    timeline.title = title;
    if (!SaveBalanceReport(timeline, options.report, &reportError)) {
      SayOnStderr("cannot write " + options.report + ": " + reportError);
      ++outputErrors;
    }
  }
  game->Stop();
  if (StopSignals::Received() != 0)
    std::fprintf(stderr, "brickfield: stopped by signal %d after %.0f s of game time; saved\n",
                 StopSignals::Received(), summary.simulatedSeconds);
  // The final commit comes last and can fail too: what it logged counts.
  summary.errors = game->Summarize().errors + outputErrors;
  std::fprintf(out, "%s\n", options.json ? summary.Json().c_str() : summary.Line().c_str());
  return summary.errors == 0 ? 0 : 1;
}

}  // namespace brickfield
