#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/stores.h"
#include "platform/stores_internal.h"
#include "platform/utc_stamp.h"

namespace brickfield {

using namespace stores_internal;

namespace {

// The two tables; a file is ours only when sqlite_master holds exactly these.
constexpr std::string_view kPrefsTable =
    "prefs(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID";
constexpr std::string_view kSavesTable =
    "saves(id TEXT PRIMARY KEY NOT NULL, format TEXT NOT NULL, payload BLOB) WITHOUT ROWID";

// The text SQLite keeps in sqlite_master for a table made from `table`.
bool IsCreateOf(std::string_view sql, std::string_view table) {
  constexpr std::string_view kCreate = "CREATE TABLE ";
  return sql.size() == kCreate.size() + table.size() && sql.starts_with(kCreate) &&
         sql.ends_with(table);
}

bool IsDamage(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

// The error of a failed statement; never SQLITE_OK, so callers cannot mistake it for success.
int Failure(sqlite3* db, int rc, std::string& error) {
  error = sqlite3_errmsg(db);
  int code = sqlite3_extended_errcode(db);
  if (code == SQLITE_OK) code = rc != SQLITE_OK ? rc : SQLITE_ERROR;
  return code;
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  out += std::string(suffix);
  return out;
}

// Moves the damaged file and its WAL companions aside under one new name; never replaces
// an existing file.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
  std::string stamp = UtcStampNow();
  fs::path target;
  for (int n = 1;; ++n) {
    std::string name = ".corrupt-" + stamp;
    if (n > 1) name.append("-").append(std::to_string(n));
    target = WithSuffix(file, name);
    std::error_code ec;
    if (!fs::exists(target, ec) && !fs::exists(WithSuffix(target, "-wal"), ec) &&
        !fs::exists(WithSuffix(target, "-shm"), ec))
      break;
  }
  std::error_code ec;
  fs::rename(file, target, ec);
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  for (std::string_view companion : {"-wal", "-shm"}) {
    fs::path from = WithSuffix(file, companion);
    if (fs::exists(from, ec)) fs::rename(from, WithSuffix(target, companion), ec);
    if (ec) {
      error = "moved " + target.string() + " but not its " + std::string(companion) +
              " file: " + ec.message();
      return std::nullopt;
    }
  }
  return target;
}

// A backup copy a kill interrupted: its partial file (and the journal SQLite kept beside it),
// or the empty file an older game left under the final name. Nothing in them is the player's.
void RemoveUnfinishedBackups(const fs::path& dir) {
  constexpr std::string_view kPrefix = "save.db.backup-";
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kPrefix)) continue;
    std::error_code ignored;
    if (it->symlink_status(ignored).type() != fs::file_type::regular) continue;
    const bool partial = name.ends_with(kBackupPartialSuffix) ||
                         name.find(std::string(kBackupPartialSuffix) + "-") != std::string::npos;
    if (partial || fs::file_size(it->path(), ignored) == 0) fs::remove(it->path(), ignored);
  }
}

}  // namespace

namespace stores_internal {

int Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    error = message ? message : sqlite3_errstr(rc);
    if (int code = sqlite3_extended_errcode(db); code != SQLITE_OK) rc = code;
  }
  sqlite3_free(message);
  return rc;
}

}  // namespace stores_internal

// ---- Database -------------------------------------------------------------------------

Database::Database(sqlite3* db, fs::path file, Log& log)
    : db_(db), file_(std::move(file)), log_(log) {}

Database::~Database() { Close(); }

std::unique_ptr<Database> Database::TryOpen(const fs::path& file, Log& log, std::string& error,
                                            int& code) {
  sqlite3* raw = nullptr;
  code = sqlite3_open_v2(file.c_str(), &raw,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code);
    sqlite3_close(raw);
    return nullptr;
  }
  // Closing must not checkpoint into a file that turns out to be damaged; a clean close
  // turns this back on.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_extended_result_codes(raw, 1);
  // The file may come from anywhere: no schema tricks, no functions run from its schema.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // SQLite falls back to reading a file it may not write; the game would then run without
  // ever saving.
  if (sqlite3_db_readonly(raw, "main") == 1) {
    error = "the file is read-only";
    code = SQLITE_READONLY;
    sqlite3_close(raw);
    return nullptr;
  }
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  std::unique_ptr<Database> db(new Database(raw, file, log));
  code = db->Configure(error);
  if (code != SQLITE_OK) return nullptr;
  db->ready_ = true;
  return db;
}

int Database::Configure(std::string& error) {
  // The check runs before anything writes, so a damaged file is left as it was found.
  sqlite3_stmt* check = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(check);
    if (rc == SQLITE_ROW) {
      std::string_view result = ColumnText(check, 0);
      if (result != "ok") {
        error = "integrity check failed: " + std::string(result);
        sqlite3_finalize(check);
        return SQLITE_CORRUPT;
      }
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(check);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) return Failure(db_, rc, error);

  rc = CheckSchema(error);
  if (rc != SQLITE_OK) return rc;

  sqlite3_stmt* mode = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr);
  if (rc == SQLITE_OK && sqlite3_step(mode) == SQLITE_ROW) wal_ = ColumnText(mode, 0) == "wal";
  sqlite3_finalize(mode);
  rc = Exec(db_,
            ("PRAGMA synchronous=NORMAL;CREATE TABLE IF NOT EXISTS " + std::string(kPrefsTable) +
             ";CREATE TABLE IF NOT EXISTS " + std::string(kSavesTable) + ";")
                .c_str(),
            error);
  if (rc != SQLITE_OK) return rc;
  // The main thread never checkpoints: the WAL hook hands that to the background connection.
  if (wal_) sqlite3_wal_hook(db_, &Database::OnWalCommit, this);
  rc = Load(error);
  if (rc != SQLITE_OK) return rc;
  rc = Prepare();
  if (rc != SQLITE_OK) error = sqlite3_errmsg(db_);
  return rc;
}

// Anything else in the schema (a view, a trigger, another table or index) is not ours: a
// view can make a read endless and a trigger can fail or undo every commit.
int Database::CheckSchema(std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &stmt,
                              nullptr);
  std::string foreign;
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    const std::string_view type = ColumnText(stmt, 0), name = ColumnText(stmt, 1),
                           table = ColumnText(stmt, 2), sql = ColumnText(stmt, 3);
    const bool ours = type == "table" && name == table &&
                      ((name == "prefs" && IsCreateOf(sql, kPrefsTable)) ||
                       (name == "saves" && IsCreateOf(sql, kSavesTable)));
    if (!ours && foreign.empty())
      foreign =
          std::string(type) + " " + Json(name).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return Failure(db_, rc, error);
  if (!foreign.empty()) {
    error = "the schema holds a " + foreign + " the game never made";
    return SQLITE_CORRUPT;
  }
  return SQLITE_OK;
}

int Database::Load(std::string& error) {
  int skipped = 0;
  std::string firstSkipped;
  auto skip = [&](std::string_view what) {
    if (skipped++ == 0)
      firstSkipped = Json(what).dump(-1, ' ', false, Json::error_handler_t::replace);
  };

  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &stmt, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    std::string_view kind = ColumnText(stmt, 1);
    const std::string_view key = ColumnText(stmt, 0);
    const int type = sqlite3_column_type(stmt, 2);
    // The game writes only numbers (and a NaN, which SQLite keeps as NULL, in a float): any
    // other value would read as 0 without a word.
    const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    if ((kind == kIntKind || kind == kFloatKind) && !number &&
        !(kind == kFloatKind && type == SQLITE_NULL)) {
      std::string stored =
          type == SQLITE_TEXT
              ? Json(ColumnText(stmt, 2)).dump(-1, ' ', false, Json::error_handler_t::replace)
          : type == SQLITE_NULL
              ? std::string("NULL")
              : "a blob of " + std::to_string(sqlite3_column_bytes(stmt, 2)) + " bytes";
      skip(std::string(key));
      if (skipped == 1) firstSkipped += " = " + stored + " in a " + std::string(kind) + " row";
      continue;
    }
    Pref p;
    p.present = true;
    if (kind == kIntKind) {
      p.kind = PrefKind::Int;
      if (type == SQLITE_INTEGER) {
        const auto v = sqlite3_column_int64(stmt, 2);
        p.i = static_cast<int>(std::clamp<sqlite3_int64>(v, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
        if (p.i != v) storedAs_[std::string(key)] = static_cast<double>(v);
      } else {
        const double d = sqlite3_column_double(stmt, 2);
        p.i = std::isnan(d)                          ? 0
              : d <= std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
              : d >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                     : static_cast<int>(d);
        if (static_cast<double>(p.i) != std::trunc(d)) storedAs_[std::string(key)] = d;
      }
    } else if (kind == kFloatKind) {
      p.kind = PrefKind::Float;
      // SQLite keeps a NaN as NULL.
      if (type == SQLITE_NULL) {
        p.f = std::numeric_limits<float>::quiet_NaN();
      } else {
        const double d = sqlite3_column_double(stmt, 2);
        constexpr double kFloatOverflow = 0x1.ffffffp127;
        p.f = std::fabs(d) >= kFloatOverflow ? static_cast<float>(std::copysign(HUGE_VAL, d))
                                             : static_cast<float>(d);
        if (std::isinf(p.f) && !std::isinf(d)) storedAs_[std::string(key)] = d;
      }
    } else {
      skip(key);
      continue;
    }
    prefs_[std::string(key)] = p;
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return Failure(db_, rc, error);

  rc = sqlite3_prepare_v2(db_, "SELECT id, format, payload FROM saves", -1, &stmt, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    std::string_view format = ColumnText(stmt, 1);
    Save s;
    s.present = true;
    s.format = format == kCborFormat ? Format::Cbor : Format::Json;
    std::string_view payload;
    if (s.format == Format::Cbor) {
      // The blob is read before its size, as SQLite asks.
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 2));
      if (bytes) payload = {bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2))};
    } else {
      payload = ColumnText(stmt, 2);
    }
    std::string reason;
    if (!DecodeSaveValue(format, payload, &s.value, &reason)) {
      skip(ColumnText(stmt, 0));
      continue;
    }
    saves_[std::string(ColumnText(stmt, 0))] = std::move(s);
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return Failure(db_, rc, error);
  // Unreadable rows stay in the file untouched until the game writes that key again.
  if (skipped > 0)
    log_.Error("stores in " + file_.string() + ": ignored " + std::to_string(skipped) +
               " unreadable entr" + (skipped == 1 ? "y" : "ies") + " (first: " + firstSkipped +
               ")");
  return SQLITE_OK;
}

int Database::Prepare() {
  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } statements[] = {
      {&begin_, "BEGIN"},
      {&commit_, "COMMIT"},
      {&rollback_, "ROLLBACK"},
      {&upsertPref_,
       "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
      {&deletePref_, "DELETE FROM prefs WHERE key = ?1"},
      {&clearPrefsStmt_, "DELETE FROM prefs"},
      {&upsertSave_,
       "INSERT INTO saves(id, format, payload) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(id) DO UPDATE SET format = excluded.format, payload = excluded.payload"},
      {&deleteSave_, "DELETE FROM saves WHERE id = ?1"},
  };
  for (auto& s : statements) {
    int rc = sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

void Database::FinalizeStatements() {
  for (sqlite3_stmt** s : {&begin_, &commit_, &rollback_, &upsertPref_, &deletePref_,
                           &clearPrefsStmt_, &upsertSave_, &deleteSave_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
}

std::unique_ptr<Database> Database::OpenInMemory(Log& log) {
  std::string error;
  int code = SQLITE_OK;
  auto db = TryOpen(":memory:", log, error, code);
  if (!db) log.Error("cannot open the in-memory store: " + error);
  return db;
}

std::unique_ptr<Database> Database::OpenFolder(const fs::path& dir, Log& log, bool moveDamagedAside,
                                               bool* damaged) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec && !fs::is_directory(dir, ec) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    log.Error("cannot use data folder " + dir.string() + ": " + ec.message());
    return nullptr;
  }
  fs::path file = dir / "save.db";
  // SQLite refuses such a path with only "unable to open database file".
  if (const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr); vfs) {
    const std::size_t length = fs::absolute(file, ec).string().size();
    if (!ec && length >= static_cast<std::size_t>(vfs->mxPathname)) {
      log.Error("cannot use data folder " + dir.string() + ": the path of its save.db is " +
                std::to_string(length) + " bytes long, and SQLite opens paths of fewer than " +
                std::to_string(vfs->mxPathname) + " bytes; choose a shorter --data-dir");
      return nullptr;
    }
  }
  fs::path lockFile = dir / "save.db.lock";
  // Not through a link: the lock file is created in the folder itself, never elsewhere.
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    log.Error("cannot use data folder " + dir.string() + ": cannot create " + lockFile.string() +
              ": " + std::strerror(errno));
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
      log.Error("data folder " + dir.string() + " is in use by another instance of the game (" +
                lockFile.string() + " is locked)");
    else
      log.Error("cannot lock " + lockFile.string() + ": " + std::strerror(err));
    return nullptr;
  }

  // Left by an import that was killed; the lock shows that no import is running now.
  if (const fs::path staging = dir / "save.db.importing"; fs::exists(staging, ec)) {
    fs::remove_all(staging, ec);
    if (ec) log.Error("cannot remove " + staging.string() + " left by an import: " + ec.message());
  }
  RemoveUnfinishedBackups(dir);
  // SQLite opens a FIFO or a device beside the database as its log and then fails every
  // commit, the whole run long.
  for (std::string_view suffix : {"", "-wal", "-shm", "-journal"}) {
    const fs::path companion = WithSuffix(file, suffix);
    struct stat found {};
    if (::stat(companion.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
      log.Error("cannot open " + file.string() + ": " + companion.string() +
                " exists and is not a regular file");
      ::close(fd);
      return nullptr;
    }
  }
  std::string error;
  int code = SQLITE_OK;
  auto db = TryOpen(file, log, error, code);
  // SQLite's reasons can run over several lines (an integrity report); the report is one.
  std::replace(error.begin(), error.end(), '\n', ' ');
  if (!db && IsDamage(code) && !moveDamagedAside) {
    log.Error(file.string() + " is damaged (" + error + "); left as it is");
    if (damaged) *damaged = true;
    ::close(fd);
    return nullptr;
  }
  if (!db && IsDamage(code)) {
    std::string moveError;
    auto moved = MoveAside(file, moveError);
    if (!moved) {
      log.Error(file.string() + " is damaged (" + error +
                ") and could not be moved aside: " + moveError);
      ::close(fd);
      return nullptr;
    }
    std::string reason = error;
    db = TryOpen(file, log, error, code);
    if (!db) {
      log.Error(file.string() + " was damaged (" + reason + ") and moved to " + moved->string() +
                ", but a fresh store cannot be made: " + error);
      ::close(fd);
      return nullptr;
    }
    log.Error(file.string() + " is damaged (" + reason + "); moved it to " + moved->string() +
              " and started with empty stores");
  } else if (!db) {
    log.Error("cannot open " + file.string() + ": " + error);
    ::close(fd);
    return nullptr;
  }
  db->lockFd_ = fd;
  if (db->wal_) db->StartCheckpointer();
  return db;
}

// ---- the data folder ------------------------------------------------------------------

bool CheckOutputFile(const fs::path& target, const fs::path& dataDir, std::string* problem) {
  static constexpr const char* kOwnFiles[] = {"save.db",         "save.db-wal",  "save.db-shm",
                                              "save.db-journal", "save.db.lock", "analytics.jsonl"};
  auto same = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  struct stat found {};
  if (::lstat(target.c_str(), &found) == 0) {
    if (!S_ISREG(found.st_mode)) {
      *problem = "it exists and is not a regular file";
      return false;
    }
    for (const char* name : kOwnFiles) {
      struct stat own {};
      if (::stat((dataDir / name).c_str(), &own) == 0 && same(found, own)) {
        *problem = "it is the game's own " + std::string(name) + " in " + dataDir.string();
        return false;
      }
    }
    return true;
  }
  // A file not made yet is the folder's own when its folder is the data folder: a picture
  // written as save.db-wal would be read back as the database's log.
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  struct stat folder {};
  struct stat data {};
  const bool parentThere = ::stat(parent.c_str(), &folder) == 0;
  const bool dataThere = ::stat(dataDir.c_str(), &data) == 0;
  bool inDataDir = parentThere && dataThere && same(folder, data);
  // Neither made yet: the run would make the data folder first and then write into it.
  if (!parentThere && !dataThere) {
    std::error_code ec1, ec2;
    const fs::path a = fs::weakly_canonical(fs::absolute(parent), ec1);
    const fs::path b = fs::weakly_canonical(fs::absolute(dataDir), ec2);
    // Through a file name, so "new/sub/.." (normal form "new/") matches "new".
    inDataDir = !ec1 && !ec2 && (a / "f").lexically_normal() == (b / "f").lexically_normal();
  }
  if (inDataDir)
    for (const char* name : kOwnFiles)
      if (target.filename() == name) {
        *problem = "it is the game's own " + std::string(name) + " in " + dataDir.string();
        return false;
      }
  return true;
}

fs::path ResolveDataDir(const std::optional<std::string>& commandLine) {
  if (commandLine && !commandLine->empty()) return *commandLine;
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  if (std::string dir = env("BRICKFIELD_DATA_DIR"); !dir.empty()) return dir;
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (fs::path xdg = env("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute())
    return xdg / "brickfield";
  fs::path home = env("HOME");
  if (home.empty())
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  return home / ".local" / "share" / "brickfield";
}

}  // namespace brickfield
