/*
 * Writes a running JSON-lines record of what the stores are about to commit. Open creates the file
 * and hands its descriptor to FileCommitTrace, which stays registered as the storage's commit
 * observer for as long as it lives. The storage's callbacks and the owner's Loaded and FramesBegin
 * calls each build one JSON object, which Write puts out as one line. Engine and content are held
 * by reference and must outlive the trace, whose destructor still uses the engine.
 */
#include "app/commit_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/enhancement.h"
#include "platform/engine.h"
#include "platform/stores.h"

namespace brickfield {

namespace {

// Read from the system clock, not a steady one, so stamps can be compared with another process's;
// a clock adjustment can make them step back.
std::int64_t WallNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The store keys whose committed values the crash harness holds against a restart.
nlohmann::json StoredFigures(const Engine& engine, const IdleContent& content) {
  // The cast only reaches the accessors; both stores are then held by const reference and only
  // read.
  auto& e = const_cast<Engine&>(engine);
  const PrefStore& prefs = e.prefs();
  const SaveStore& saves = e.saves();
  nlohmann::json out = nlohmann::json::object();
  auto intPref = [&](const std::string& key) {
    // A key that was never stored is written as null, which keeps it apart from a stored zero.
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

// Watches the stores' transactions: the commit line is written once every row of the
// transaction is written and before the commit is durable, so it always precedes the state
// it describes reaching the file.
class FileCommitTrace final : public CommitTrace, public CommitObserver {
 public:
  FileCommitTrace(int fd, Engine& engine, const IdleContent& content)
      : fd_(fd), engine_(engine), content_(content) {
    engine_.storage().SetCommitObserver(this);
  }
  ~FileCommitTrace() override {
    // Unregister before closing, or a later commit would call into a destroyed object with a
    // closed descriptor.
    engine_.storage().SetCommitObserver(nullptr);
    ::close(fd_);
  }
  FileCommitTrace(const FileCommitTrace&) = delete;
  FileCommitTrace& operator=(const FileCommitTrace&) = delete;

  void Loaded() override {
    Write({{"event", "loaded"},
           {"wall_ns", WallNanos()},
           {"state", StoredFigures(engine_, content_)}});
  }
  void FramesBegin(double gameSeconds) override {
    Write({{"event", "run"}, {"wall_ns", WallNanos()}, {"game_s", gameSeconds}});
  }

  void BeforeCommit(const Changes&) override {
    // seq_ grows before it is written, so the first commit is 1. uncollected_live comes from the
    // game's variable in memory, the state beside it from the stores.
    Write({{"event", "commit"},
           {"seq", ++seq_},
           {"wall_ns", WallNanos()},
           {"game_s", engine_.time().time()},
           {"uncollected_live", content_.assets.uncollectedMoney->Count()},
           {"state", StoredFigures(engine_, content_)}});
  }
  void RolledBack() override {
    // seq_ is not advanced: if commit 7 fails, this line carries 7 and the next commit is 8.
    Write({{"event", "rollback"}, {"seq", seq_}, {"wall_ns", WallNanos()}});
  }
  // Whatever is written after this line and before the next commit line is lost to a kill.
  void WritesPending(bool passive) override {
    Write(
        {{"event", "pending"}, {"kind", passive ? "passive" : "action"}, {"wall_ns", WallNanos()}});
  }

 private:
  // Invalid UTF-8 is replaced rather than thrown on. A short write resumes where it stopped: with
  // 120 of 300 bytes out, the next call sends the other 180.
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

}  // namespace

std::unique_ptr<CommitTrace> CommitTrace::Open(const std::filesystem::path& file, Engine& engine,
                                               const IdleContent& content, std::string* error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // The trace owns the descriptor from here and closes it in its destructor.
  return std::make_unique<FileCommitTrace>(fd, engine, content);
}

}  // namespace brickfield
