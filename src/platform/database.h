#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brickfield {

class CommitObserver;
struct PassiveKeys;
class Fnv1a;
class Log;
class SavedRanges;

/// The SQLite file behind both stores, with their current values held in memory.
/// Only the main thread calls it; WAL checkpoints of a file run on a thread of its own.
class Database {
 public:
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using Map = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

  enum class PrefKind { Int, Float };
  struct Pref {
    PrefKind kind = PrefKind::Int;
    int i = 0;
    float f = 0;
    bool present = false;
    bool dirty = false;
    bool passive = false;
  };
  enum class Format { Json, Cbor };
  struct Save {
    Format format = Format::Json;
    nlohmann::json value;
    bool present = false;
    bool dirty = false;
    bool passive = false;
  };

  /// Opens dir/save.db, creating the folder, and locks the folder against a second instance.
  /// Returns nullptr after one error line.
  /// With `moveDamagedAside` off, a damaged file is left as it is and nullptr returned,
  /// with `*damaged` set.
  static std::unique_ptr<Database> OpenFolder(const std::filesystem::path& dir, Log& log,
                                              bool moveDamagedAside = true,
                                              bool* damaged = nullptr);
  static std::unique_ptr<Database> OpenInMemory(Log& log);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const Pref* FindPref(std::string_view key) const;
  void SetPref(std::string_view key, PrefKind kind, int i, float f);
  void DeletePref(std::string_view key);
  void DeleteAllPrefs();

  const Save* FindSave(std::string_view id) const;
  void SetSave(std::string_view id, nlohmann::json value);
  void DeleteSave(std::string_view id);
  void SetBinaryFormat(bool on) { binary_ = on; }
  bool binaryFormat() const { return binary_; }

  /// Clamps each loaded value that is out of its registered range, or drops it to its
  /// default, with one error line each; the fixed values are committed with the next commit.
  void CheckRanges(const SavedRanges& ranges);

  void Tick();
  /// Returns false (after one error line) when the transaction failed; nothing is lost then.
  bool Commit();
  bool HasPending() const { return clearPrefs_ || !dirtyPrefs_.empty() || !dirtySaves_.empty(); }
  void SetCommitInterval(std::chrono::milliseconds interval) { interval_ = interval; }
  void SetPassiveCommitInterval(std::chrono::milliseconds interval) { passiveInterval_ = interval; }
  /// See Storage::SetPassiveKeys.
  void SetPassiveKeys(const PassiveKeys& keys);
  void SetClock(std::function<std::chrono::steady_clock::time_point()> now) {
    now_ = std::move(now);
  }

  /// See Storage::Digest.
  bool Digest(Fnv1a& hash, std::string_view skipSave, std::string* error);

  /// Commits, checkpoints and closes; later calls do nothing.
  void Close();
  /// Test hook: closes as a crash would, dropping pending writes and leaving the WAL as it is.
  void Abandon();
  /// See Storage::SetCommitObserver.
  void SetCommitObserver(CommitObserver* observer);
  /// Test hook: the next `count` commits fail as a full disk would make them.
  void FailCommitsForTest(int count) { failCommits_ = count; }
  /// Test hook: the background checkpoints report a failure, as a thread that cannot open
  /// its connection does.
  void BreakCheckpointerForTest();
  /// The connection of the main thread, for the save transfer beside it and for tests;
  /// nothing above the platform reaches SQLite.
  sqlite3* handle() { return db_; }
  const std::filesystem::path& file() const { return file_; }
  /// Number of background checkpoints that completed (benchmarks and tests watch it).
  int CheckpointsDone() const;

 private:
  Database(sqlite3* db, std::filesystem::path file, Log& log);
  /// Opens and loads `file`; on failure returns nullptr with the reason and SQLite's code.
  static std::unique_ptr<Database> TryOpen(const std::filesystem::path& file, Log& log,
                                           std::string& error, int& code);
  int Configure(std::string& error);
  int CheckSchema(std::string& error);
  int Load(std::string& error);
  int Prepare();
  bool CommitPending(bool closing);
  void MarkPending(bool passive);
  std::chrono::steady_clock::time_point Now() const {
    return now_ ? now_() : std::chrono::steady_clock::now();
  }
  void StartCheckpointer();
  void StopCheckpointer();
  void CheckpointLoop();
  static int OnWalCommit(void* self, sqlite3* db, const char* name, int frames);
  static int OnCommit(void* self);
  static void OnRollback(void* self);
  void FinalizeStatements();

  sqlite3* db_;
  std::filesystem::path file_;
  Log& log_;
  int lockFd_ = -1;
  bool ready_ = false;
  bool closed_ = false;
  bool wal_ = false;
  Map<Pref> prefs_;
  Map<Save> saves_;
  // A preference whose stored number its kind cannot hold (1e12 in an int), as stored, so
  // that CheckRanges names what the file holds.
  Map<double> storedAs_;
  std::vector<Map<Pref>::value_type*> dirtyPrefs_;
  std::vector<Map<Save>::value_type*> dirtySaves_;
  bool clearPrefs_ = false;
  bool binary_ = false;
  int failCommits_ = 0;
  CommitObserver* observer_ = nullptr;
  std::chrono::milliseconds interval_{100};
  std::chrono::milliseconds passiveInterval_{5000};
  // The first write of each kind since the last commit.
  std::optional<std::chrono::steady_clock::time_point> firstUrgent_;
  std::optional<std::chrono::steady_clock::time_point> firstPassive_;
  std::unordered_set<std::string, StringHash, std::equal_to<>> passivePrefs_;
  std::unordered_set<std::string, StringHash, std::equal_to<>> passiveSaves_;
  std::function<std::chrono::steady_clock::time_point()> now_;

  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* upsertPref_ = nullptr;
  sqlite3_stmt* deletePref_ = nullptr;
  sqlite3_stmt* clearPrefsStmt_ = nullptr;
  sqlite3_stmt* upsertSave_ = nullptr;
  sqlite3_stmt* deleteSave_ = nullptr;

  std::thread checkpointer_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool checkpointWanted_ = false;
  bool stopping_ = false;
  int checkpointsDone_ = 0;
  std::string checkpointError_;
  bool checkpointErrorShown_ = false;
  // Main thread only: set once the background checkpoints have failed.
  bool checkpointOnMain_ = false;
};

}  // namespace brickfield
