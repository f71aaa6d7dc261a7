#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brickfield {

class Fnv1a;
class Log;
class Database;
class SavedRanges;

/// Text key to int or float. A missing key reads 0. Writes are readable at once;
/// the database commits them in batches (see Storage).
class PrefStore {
 public:
  explicit PrefStore(Database& db) : db_(db) {}
  bool HasKey(std::string_view key) const;
  int GetInt(std::string_view key) const;
  float GetFloat(std::string_view key) const;
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void DeleteKey(std::string_view key);
  void DeleteAll();

 private:
  Database& db_;
};

/// Text identifier to a typed value, kept as JSON text (or CBOR once the binary
/// format is switched on). A missing identifier loads as zero, false or empty.
class SaveStore {
 public:
  explicit SaveStore(Database& db) : db_(db) {}
  bool Exists(std::string_view id) const;
  void Save(std::string_view id, float value);
  void Save(std::string_view id, int value);
  void Save(std::string_view id, bool value);
  void Save(std::string_view id, const std::vector<int>& value);
  void Save(std::string_view id, const std::vector<bool>& value);
  float LoadFloat(std::string_view id) const;
  int LoadInt(std::string_view id) const;
  bool LoadBool(std::string_view id) const;
  std::vector<int> LoadIntArray(std::string_view id) const;
  std::vector<bool> LoadBoolArray(std::string_view id) const;
  /// A list of int is kept like an array of int.
  std::vector<int> LoadIntList(std::string_view id) const { return LoadIntArray(id); }
  void Delete(std::string_view id);

  /// Switches later writes to the binary format (CBOR) for the rest of the run.
  void SetBinaryFormat(bool on);
  bool binaryFormat() const;

 private:
  Database& db_;
};

/// Watches the transactions of the stores, e.g. to trace what reaches the file.
class CommitObserver {
 public:
  /// What a transaction writes: rows set or deleted in each store.
  struct Changes {
    std::size_t prefs = 0;
    std::size_t saves = 0;
    bool prefsCleared = false;
  };
  virtual ~CommitObserver() = default;
  /// Every row of the transaction is written; the commit is not durable yet, so what the
  /// observer records always precedes the state it describes reaching the file.
  virtual void BeforeCommit(const Changes& changes) = 0;
  /// The transaction was undone (a failed commit); nothing of it reached the file.
  virtual void RolledBack() = 0;
  /// The first write of its kind since the last commit: from now on something of that kind
  /// is only in memory, and a crash would lose it (see Storage::SetPassiveKeys).
  virtual void WritesPending(bool passive) { (void)passive; }
};

/// The keys whose writes are passive accrual (earnings from hits, totals, timers), as the
/// game names them: preference keys and save-store identifiers.
struct PassiveKeys {
  std::vector<std::string> prefs;
  std::vector<std::string> saves;
};

/// Both stores in one SQLite database ("save.db" in the data folder, or in memory).
/// Current values live in memory; pending writes are committed together, by Tick, within
/// 100 ms of wall-clock time of the first write of a key that is not passive (a player's
/// action), within 5 s of the first passive write when only passive keys are pending, and
/// at once on Commit (clean exit, pause, reload).
class Storage {
 public:
  /// Opens or creates dir/save.db. A damaged database is moved aside and a fresh one
  /// is made; returns nullptr (with one error line) when the folder cannot be used
  /// or another instance holds it.
  static std::unique_ptr<Storage> OpenFolder(const std::filesystem::path& dir, Log& log);
  /// OpenFolder for a reader that must change nothing (an export): a damaged database is
  /// left where it is and nullptr returned, with one error line and `*damaged` set.
  static std::unique_ptr<Storage> OpenFolderAsFound(const std::filesystem::path& dir, Log& log,
                                                    bool* damaged);
  static std::unique_ptr<Storage> OpenInMemory(Log& log);
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  PrefStore& prefs() { return prefs_; }
  SaveStore& saves() { return saves_; }
  const PrefStore& prefs() const { return prefs_; }
  const SaveStore& saves() const { return saves_; }

  /// Brings every loaded value into the range its key registered (see SavedRanges).
  void CheckRanges(const SavedRanges& ranges);

  /// Called once a frame: commits when writes are pending and the interval has passed.
  void Tick();
  /// Commits every pending write now.
  void Commit();
  bool HasPending() const;
  /// Wall-clock time a write of a key that is not passive may wait for its commit.
  void SetCommitInterval(std::chrono::milliseconds interval);
  /// Wall-clock time passive writes alone may wait for their commit: what a crash may lose.
  void SetPassiveCommitInterval(std::chrono::milliseconds interval);
  /// Replaces the set of passive keys; every other key is a player's action. Pending writes
  /// keep the kind they were made with.
  void SetPassiveKeys(const PassiveKeys& keys);
  /// Test hook: the wall clock the intervals are measured on; null gives steady_clock back.
  void SetClockForTest(std::function<std::chrono::steady_clock::time_point()> now);

  /// The observer of every later transaction, or none (nullptr); it must outlive them.
  void SetCommitObserver(CommitObserver* observer);

  /// Commits what is pending, checkpoints and closes the file, so that what this logs comes
  /// before the caller counts the run's errors. Later writes stay in memory only; the
  /// destructor closes if this was not called.
  void Close();

  /// Test hook: closes as a crash would; pending writes are lost and the WAL is left as is.
  void AbandonWithoutCommit();

  /// Adds what the file holds to `hash`: every row of both stores in key order, each value
  /// with its stored type, except the save `skipSave` (empty: none). Rows not committed yet
  /// are not in it: commit first. Returns false with SQLite's reason in `error`.
  bool Digest(Fnv1a& hash, std::string_view skipSave, std::string* error);

  Database& database() { return *db_; }

 private:
  explicit Storage(std::unique_ptr<Database> db);
  std::unique_ptr<Database> db_;
  PrefStore prefs_;
  SaveStore saves_;
};

/// Decodes one save-store payload as it is kept in the file: `format` is "json" (UTF-8 text)
/// or "cbor". Returns false, with a one-line reason in `error`, for an unknown format or a
/// payload that cannot be read; never throws.
bool DecodeSaveValue(std::string_view format, std::string_view payload, nlohmann::json* out,
                     std::string* error);

/// A backup (save.db.backup-<UTC stamp>) is written under its name and this suffix, then
/// renamed; opening the folder removes such files a kill left behind.
inline constexpr std::string_view kBackupPartialSuffix = ".partial";

/// Whether `target` may receive an output of the game (a picture, a report, a trace, an
/// export): refuses, with the reason in `problem` ("it is ..."), the files of the data folder
/// `dataDir` (its database, WAL, lock and analytics files, found by identity, not by name) and
/// anything that exists and is not a regular file (a FIFO, a device, a symbolic link, a folder).
bool CheckOutputFile(const std::filesystem::path& target, const std::filesystem::path& dataDir,
                     std::string* problem);

/// The data folder: --data-dir, else $BRICKFIELD_DATA_DIR, else $XDG_DATA_HOME/brickfield,
/// else ~/.local/share/brickfield.
std::filesystem::path ResolveDataDir(const std::optional<std::string>& commandLine);

}  // namespace brickfield
