/*
 * Holds preferences and save values in memory maps that are loaded once from an SQLite file, and
 * writes changed entries back in batched transactions. Reads are answered from the maps; setters
 * mark an entry dirty, and Tick commits once the oldest change has waited an interval. Opening a
 * folder takes its lock, checks the file, makes the tables, loads the rows and prepares the
 * statements, and a damaged file is moved aside for a fresh one. In WAL mode a second thread
 * checkpoints through its own connection and shares a few fields under mutex_. Closing commits,
 * joins that thread, checkpoints, and releases the lock last.
 */
#include "platform/stores.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/saved_ranges.h"

namespace brickfield {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// A WAL longer than this many pages is checkpointed by the background connection.
constexpr int kCheckpointFrames = 1000;
// How long a statement waits for another connection's lock before it gives up with SQLITE_BUSY;
// the main and the background connection both set it.
constexpr int kBusyTimeoutMs = 1000;

// The two tables; a file is ours only when sqlite_master holds exactly these.
constexpr std::string_view kPrefsTable =
    "prefs(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID";
// This text is both executed by Configure and compared byte for byte by CheckSchema. Changing a
// column or even a space here makes every existing file count as foreign, so it would be moved
// aside at the next start.
constexpr std::string_view kSavesTable =
    "saves(id TEXT PRIMARY KEY NOT NULL, format TEXT NOT NULL, payload BLOB) WITHOUT ROWID";

// The text SQLite keeps in sqlite_master for a table made from `table`.
bool IsCreateOf(std::string_view sql, std::string_view table) {
  constexpr std::string_view kCreate = "CREATE TABLE ";
  // SQLite stores the statement with this plain prefix and drops IF NOT EXISTS. Equal total length
  // plus matching start and end means the whole string matches, without building the joined text.
  return sql.size() == kCreate.size() + table.size() && sql.starts_with(kCreate) &&
         sql.ends_with(table);
}

// These four words are stored in the rows. Renaming one makes Load skip the rows already written
// with the old word.
constexpr std::string_view kIntKind = "int";
constexpr std::string_view kFloatKind = "float";
constexpr std::string_view kJsonFormat = "json";
constexpr std::string_view kCborFormat = "cbor";

// Extended result codes keep the primary code in their low byte: 779 (SQLITE_CORRUPT_INDEX) & 0xff
// is 11, SQLITE_CORRUPT. Without the mask such variants would not lead to moving the file aside.
bool IsDamage(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The view points into memory owned by the statement and dies at the next step or finalize, so
// callers copy what they keep. The text is fetched before its size so that the size counts its
// UTF-8 bytes. NULL gives an empty view.
std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

int Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    error = message ? message : sqlite3_errstr(rc);
    // Prefers the more detailed extended code, but keeps rc when the connection reports SQLITE_OK,
    // so that a failure is not turned into a success.
    if (int code = sqlite3_extended_errcode(db); code != SQLITE_OK) rc = code;
  }
  sqlite3_free(message);
  return rc;
}

// The error of a failed statement; never SQLITE_OK, so callers cannot mistake it for success.
int Failure(sqlite3* db, int rc, std::string& error) {
  error = sqlite3_errmsg(db);
  int code = sqlite3_extended_errcode(db);
  if (code == SQLITE_OK) code = rc != SQLITE_OK ? rc : SQLITE_ERROR;
  return code;
}

// Gives sixteen characters without colons, which fit the buffer and suit a file name. The
// resolution is one second, so two calls can return the same stamp; MoveAside numbers such names
// apart.
std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  // Appending with += adds no separator: "save.db" and "-wal" give "save.db-wal", the name SQLite
  // uses for the companion. The / operator would make a path inside a folder instead.
  out += std::string(suffix);
  return out;
}

// Moves the damaged file and its WAL companions aside under one new name; never replaces
// an existing file.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
  std::string stamp = UtcStamp();
  fs::path target;
  for (int n = 1;; ++n) {
    std::string name = ".corrupt-" + stamp;
    if (n > 1) name.append("-").append(std::to_string(n));
    target = WithSuffix(file, name);
    std::error_code ec;
    // The companions' names must be free too, or the moved database would end up beside a log that
    // belongs to another file. A taken name is tried again with "-2", then "-3", under the same
    // stamp.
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
  // Commits that were not checkpointed yet live only in the WAL, so it has to follow the database
  // under the matching name. A missing companion leaves ec clear; only a real failure sets it, and
  // then the caller gives up although the main file has already moved.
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

// Accepts other types than a number because a key may have been saved with another type earlier.
// The three strings reverse what ToJsonText writes for values that JSON cannot express; anything
// else reads as 0.
float ToFloat(const Json& v) {
  if (v.is_number()) return static_cast<float>(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
  }
  return 0.0f;
}

// Casting a NaN or an out-of-range double to int is undefined, so both are handled before the
// cast. 3.9 gives 3, -3.9 gives -3, 3e9 gives 2147483647 and NaN gives 0.
int ClampToInt(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (d >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(d);
}

int ToInt(const Json& v) {
  // is_number_integer is also true for unsigned values, hence the second test: a huge unsigned
  // number read as int64 could turn negative and clamp to the wrong end. The unsigned branch needs
  // only the upper limit, so 3000000000 becomes 2147483647.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    auto n = v.get<std::int64_t>();
    return static_cast<int>(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
  }
  if (v.is_number_unsigned())
    return static_cast<int>(
        std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<int>::max()));
  if (v.is_number_float()) return ClampToInt(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  return 0;
}

// A number counts as true unless it equals zero, so a numeric NaN is true. Strings, arrays and
// null give false.
bool ToBool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  return false;
}

// JSON has no NaN or infinity; they are kept as strings instead of nlohmann's lossy null.
// A float is written in its shortest form ("0.1", not the widened double's digits), and
// reads back as the same float.
std::string ToJsonText(const Json& v) {
  if (v.is_number_float()) {
    float f = static_cast<float>(v.get<double>());
    if (std::isnan(f)) return "\"NaN\"";
    if (std::isinf(f)) return f > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    char buf[32];
    // to_chars writes no terminator, so the text is cut at `end`. For 2.0f it gives "2", which
    // becomes "2.0" below and reads back as a float; "1e+20" already does and stays as it is.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    std::string text(buf, end);
    // Without a point "-0" would read back as the integer 0 and lose its sign.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
  }
  // Handles everything but a bare float, such as the int and bool arrays that SaveStore writes.
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default would throw.
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// nlohmann's CBOR reader recurses once per nesting level, so a payload of a few hundred
// thousand nested arrays would overflow the stack. The game writes no array within another.
constexpr std::size_t kMaxCborDepth = 64;

// Walks the item structure without recursion and says whether it opens more than
// kMaxCborDepth containers at once. A malformed payload stops the walk; the reader rejects it.
bool CborNestsTooDeep(std::string_view bytes) {
  // Marks a container of indefinite length, which ends at a 0xFF byte rather than after a count.
  constexpr std::uint64_t kUntilBreak = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> open;  // items each open container still expects
  // Finishing an item may finish its container, which is in turn an item of the one around it, so
  // the count runs outward until something is still open. For 82 01 81 02 the stack goes [2], [1],
  // [1,1], and the last byte empties both levels.
  auto completeItem = [&] {
    while (!open.empty() && open.back() != kUntilBreak && --open.back() == 0) open.pop_back();
  };
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto initial = static_cast<std::uint8_t>(bytes[pos++]);
    // The top three bits are the major type and the low five the argument or its size: 0x98 is
    // major 4 (array) with info 24, so the count is in the next byte.
    const unsigned major = initial >> 5;
    const unsigned info = initial & 31u;
    // The break byte is major 7 with info 31, so it is dealt with before the switch. It may only
    // close an indefinite container, which then counts as one finished item of its parent.
    if (initial == 0xFF) {
      if (open.empty() || open.back() != kUntilBreak) return false;
      open.pop_back();
      completeItem();
      continue;
    }
    std::uint64_t argument = info;
    if (info >= 24 && info <= 27) {
      // Info 24 to 27 means 1, 2, 4 or 8 big-endian bytes: 19 01 00 has info 25, so two bytes
      // follow and give 256. pos never passes the end, so the subtraction in the next check cannot
      // wrap.
      const std::size_t size = std::size_t{1} << (info - 24);
      if (bytes.size() - pos < size) return false;
      argument = 0;
      for (std::size_t n = 0; n < size; ++n)
        argument = (argument << 8) | static_cast<std::uint8_t>(bytes[pos++]);
    } else if (info >= 28 && info < 31) {
      return false;
    }
    const bool untilBreak = info == 31;
    std::uint64_t items = 0;  // items of the container this byte opens
    switch (major) {
      // Strings of known length are skipped whole, as their bytes would otherwise be read as item
      // headers. One of indefinite length is a container of chunks. Comparing the length with what
      // is left comes before the cast, so the cast cannot cut it short.
      case 2:
      case 3:
        if (untilBreak) {
          items = kUntilBreak;
        } else if (bytes.size() - pos < argument) {
          return false;
        } else {
          pos += static_cast<std::size_t>(argument);
        }
        break;
      case 4:
        items = untilBreak ? kUntilBreak : argument;
        break;
      case 5:
        // A map entry is a key and a value, so 0xA2 expects 4 items. A count too near the limit to
        // double is treated as open-ended, which keeps the product from wrapping; only the depth
        // matters here, and no payload could fill such a map.
        items = untilBreak || argument > kUntilBreak / 2 - 1 ? kUntilBreak : argument * 2;
        break;
      case 6:
        // A tag is followed by exactly one item, so a chain of tags adds a level for each.
        items = 1;
        break;
      default:
        if (untilBreak) return false;
        break;
    }
    // Scalars, skipped strings and empty containers such as 0x80 have nothing to wait for; they
    // are finished at once and take no level.
    if (items == 0) {
      completeItem();
      continue;
    }
    // Tested before the push, so 64 containers may be open at once and the 65th is refused.
    if (open.size() >= kMaxCborDepth) return true;
    open.push_back(items);
  }
  return false;
}

}  // namespace

// Both pointers must be valid. On failure `*error` says why and `*out` keeps its old value, as the
// result is built in a local and moved out only at the end.
bool DecodeSaveValue(std::string_view format, std::string_view payload, Json* out,
                     std::string* error) {
  Json value;
  try {
    if (format == kJsonFormat) {
      // The last argument turns exceptions off, so bad text comes back as a discarded value.
      value = Json::parse(payload, nullptr, false);
      if (value.is_discarded()) {
        *error = "not valid JSON text";
        return false;
      }
    } else if (format == kCborFormat) {
      if (CborNestsTooDeep(payload)) {
        *error = "CBOR value nested deeper than " + std::to_string(kMaxCborDepth) + " levels";
        return false;
      }
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
      // The first flag is strict mode, which rejects bytes left over after the value; the second
      // turns off exceptions for parse errors.
      value = Json::from_cbor(bytes, bytes + payload.size(), true, false);
      if (value.is_discarded()) {
        *error = "not a valid CBOR value";
        return false;
      }
    } else {
      *error =
          "unknown format " + Json(format).dump(-1, ' ', false, Json::error_handler_t::replace);
      return false;
    }
  } catch (const Json::exception& e) {
    // The reader throws rather than reports for a few inputs, such as an array that
    // declares more entries than memory could hold.
    *error = std::string(format) + " payload rejected: " + e.what();
    return false;
  }
  *out = std::move(value);
  return true;
}

// ---- Database -------------------------------------------------------------------------

Database::Database(sqlite3* db, fs::path file, Log& log)
    : db_(db), file_(std::move(file)), log_(log) {}

// Close does nothing the second time, so this also suits an object that was closed or abandoned
// before, or whose Configure failed.
Database::~Database() { Close(); }

// Returns null on failure with `error` and `code` set; OpenFolder decides by `code` whether the
// file is damaged or merely unavailable.
std::unique_ptr<Database> Database::TryOpen(const fs::path& file, Log& log, std::string& error,
                                            int& code) {
  sqlite3* raw = nullptr;
  // NOMUTEX removes SQLite's own locking on the connection, so it may be used by only one thread
  // at a time. That is why CheckpointLoop opens another one.
  code = sqlite3_open_v2(file.c_str(), &raw,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // A failed open usually still hands back a connection, which carries the message and has to be
    // closed. It is null only when SQLite could not allocate it.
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
  // The Database already owns the connection, so leaving here closes it through the destructor.
  // ready_ is still false, which makes Close skip the commit and the checkpoint.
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
      // A sound file gives the single row "ok"; otherwise the rows list problems and only the
      // first is reported. It is copied into `error` before the finalize frees the text behind the
      // view.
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
  // In WAL mode NORMAL syncs at checkpoints rather than at each commit: a power cut may lose the
  // latest commits but leaves the file consistent. The tables are made only after CheckSchema has
  // accepted what was there.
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
  // rc goes back to SQLITE_OK in the body so that the condition steps again. The loop thus ends
  // with SQLITE_DONE when every row was read and with an error code otherwise; Load uses the same
  // pattern.
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    const std::string_view type = ColumnText(stmt, 0), name = ColumnText(stmt, 1),
                           table = ColumnText(stmt, 2), sql = ColumnText(stmt, 3);
    // A new file has no rows and passes, as does one with just one of the tables, since Configure
    // makes the other. The primary keys add no index rows here, because a WITHOUT ROWID table is
    // its own key index.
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
    // Reported as corruption so that OpenFolder moves the file aside and starts afresh, just as
    // for physical damage.
    return SQLITE_CORRUPT;
  }
  return SQLITE_OK;
}

int Database::Load(std::string& error) {
  int skipped = 0;
  std::string firstSkipped;
  auto skip = [&](std::string_view what) {
    if (skipped++ == 0) firstSkipped = std::string(what);
  };

  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &stmt, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    std::string_view kind = ColumnText(stmt, 1);
    Pref p;
    p.present = true;
    if (kind == kIntKind) {
      p.kind = PrefKind::Int;
      auto v = sqlite3_column_int64(stmt, 2);
      // The column can hold 64-bit integers, so a value beyond int is pinned to the nearest limit
      // rather than wrapped.
      p.i = static_cast<int>(std::clamp<sqlite3_int64>(v, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max()));
    } else if (kind == kFloatKind) {
      p.kind = PrefKind::Float;
      // SQLite keeps a NaN as NULL.
      p.f = sqlite3_column_type(stmt, 2) == SQLITE_NULL
                ? std::numeric_limits<float>::quiet_NaN()
                : static_cast<float>(sqlite3_column_double(stmt, 2));
    } else {
      skip(ColumnText(stmt, 0));
      continue;
    }
    prefs_[std::string(ColumnText(stmt, 0))] = p;
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return Failure(db_, rc, error);

  rc = sqlite3_prepare_v2(db_, "SELECT id, format, payload FROM saves", -1, &stmt, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    std::string_view format = ColumnText(stmt, 1);
    Save s;
    s.present = true;
    // An unknown format is labelled Json only for the moment: DecodeSaveValue gets the stored word
    // itself and rejects it, so the row is skipped.
    s.format = format == kCborFormat ? Format::Cbor : Format::Json;
    std::string_view payload;
    if (s.format == Format::Cbor) {
      // The blob is read before its size, as SQLite asks.
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 2));
      // An empty or NULL blob comes back as a null pointer; the payload then stays empty and the
      // decoder rejects it.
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
               " unreadable entr" + (skipped == 1 ? "y" : "ies") + " (first: \"" + firstSkipped +
               "\")");
  return SQLITE_OK;
}

// The statements live as long as the connection and are reused by every commit, which is what the
// PERSISTENT hint tells SQLite. If one fails, those made before it are finalized when the Database
// closes.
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

// Has to run before sqlite3_close, which refuses to close a connection that still has statements.
// Finalizing a null statement does nothing, so a partly prepared set is fine.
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

std::unique_ptr<Database> Database::OpenFolder(const fs::path& dir, Log& log) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // is_directory can fail and set ec itself. The second test keeps that reason instead of
  // replacing it with "not a directory".
  if (!ec && !fs::is_directory(dir, ec) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    log.Error("cannot use data folder " + dir.string() + ": " + ec.message());
    return nullptr;
  }
  fs::path file = dir / "save.db";
  // SQLite refuses such a path with only "unable to open database file".
  if (const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr); vfs) {
    // The limit applies to the full path, so a relative folder is measured in its absolute form.
    // With a limit of 512, a path of 511 bytes passes and one of 512 is refused.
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
  // Taken before save.db is touched, so that no file is moved aside while another instance has it
  // open. LOCK_NB fails at once instead of waiting. The system drops the lock when the process
  // ends, so a lock file left behind blocks nobody.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may overwrite errno.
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
  std::string error;
  int code = SQLITE_OK;
  auto db = TryOpen(file, log, error, code);
  // SQLite's reasons can run over several lines (an integrity report); the report is one.
  std::replace(error.begin(), error.end(), '\n', ' ');
  // Only damage leads to a replacement. A busy, read-only or otherwise unopenable file is reported
  // and stays where it is.
  if (!db && IsDamage(code)) {
    std::string moveError;
    auto moved = MoveAside(file, moveError);
    if (!moved) {
      log.Error(file.string() + " is damaged (" + error +
                ") and could not be moved aside: " + moveError);
      ::close(fd);
      return nullptr;
    }
    // The second TryOpen writes into `error` too, so the original reason is kept for the log.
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
  // From here the Database owns the descriptor and Close or Abandon releases it; the failure paths
  // above each close it themselves.
  db->lockFd_ = fd;
  // The thread uses the Database through `this`. The object stays at its heap address when the
  // unique_ptr is handed on.
  if (db->wal_) db->StartCheckpointer();
  return db;
}

// ---- values ---------------------------------------------------------------------------

const Database::Pref* Database::FindPref(std::string_view key) const {
  // A deleted entry stays in the map until its deletion is committed, so being found is not
  // enough; `present` decides.
  auto it = prefs_.find(key);
  return it != prefs_.end() && it->second.present ? &it->second : nullptr;
}

// The float is compared by its bits, so a NaN written again counts as unchanged, while 0.0 over
// -0.0 counts as a change. A deleted entry that is set again is reused and becomes present.
void Database::SetPref(std::string_view key, PrefKind kind, int i, float f) {
  auto it = prefs_.find(key);
  if (it == prefs_.end()) it = prefs_.emplace(std::string(key), Pref{}).first;
  Pref& p = it->second;
  // The game rewrites unchanged values every frame; they need no commit.
  if (p.present && p.kind == kind && p.i == i && std::memcmp(&p.f, &f, sizeof f) == 0) return;
  p.kind = kind;
  p.i = i;
  p.f = f;
  p.present = true;
  if (!p.dirty) {
    p.dirty = true;
    // The list points at map entries, so it relies on their not moving when others are added and
    // on none being erased while dirty; CommitPending is where they are erased. The flag keeps an
    // entry from being listed twice, however often it changes.
    dirtyPrefs_.push_back(&*it);
  }
  MarkPending();
}

void Database::DeletePref(std::string_view key) {
  auto it = prefs_.find(key);
  if (it == prefs_.end() || !it->second.present) return;
  // The entry is only marked, because the commit still needs its key to delete the row.
  it->second.present = false;
  if (!it->second.dirty) {
    it->second.dirty = true;
    dirtyPrefs_.push_back(&*it);
  }
  MarkPending();
}

// Leaves the dirty list as it is. The commit empties the table first and then replays the list, so
// a key set after this call is written again, and one that stays absent just deletes a row that is
// already gone.
void Database::DeleteAllPrefs() {
  for (auto& [key, p] : prefs_) p.present = false;
  clearPrefs_ = true;
  MarkPending();
}

const Database::Save* Database::FindSave(std::string_view id) const {
  auto it = saves_.find(id);
  return it != saves_.end() && it->second.present ? &it->second : nullptr;
}

void Database::SetSave(std::string_view id, Json value) {
  auto it = saves_.find(id);
  if (it == saves_.end()) it = saves_.emplace(std::string(id), Save{}).first;
  Save& s = it->second;
  Format format = binary_ ? Format::Cbor : Format::Json;
  // The format is part of the comparison, so after SetBinaryFormat has changed, saving an equal
  // value still rewrites the row in the new format.
  if (s.present && s.format == format && s.value == value) return;
  s.format = format;
  s.value = std::move(value);
  s.present = true;
  if (!s.dirty) {
    s.dirty = true;
    dirtySaves_.push_back(&*it);
  }
  MarkPending();
}

void Database::DeleteSave(std::string_view id) {
  auto it = saves_.find(id);
  if (it == saves_.end() || !it->second.present) return;
  it->second.present = false;
  if (!it->second.dirty) {
    it->second.dirty = true;
    dirtySaves_.push_back(&*it);
  }
  MarkPending();
}

// Corrections go through the ordinary setters, so they become pending changes and reach the file
// with the next commit. Values without a declared range are not looked at.
void Database::CheckRanges(const SavedRanges& ranges) {
  if (ranges.empty()) return;
  auto report = [this](const std::string& problem, RangeOutcome outcome, const Json& fixed) {
    log_.Error("stores in " + file_.string() + ": " + problem +
               (outcome == RangeOutcome::kClamped ? "; using " + ToJsonText(fixed)
                                                  : "; using its default"));
  };
  // Sorted, so that the lines come in the same order at every start.
  std::vector<std::string> keys;
  for (const auto& [key, p] : prefs_)
    if (p.present && ranges.FindPref(key)) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  for (const auto& key : keys) {
    const SavedRange& range = *ranges.FindPref(key);
    const Pref& p = prefs_.find(key)->second;
    const Json value = p.kind == PrefKind::Int ? Json(p.i) : Json(static_cast<double>(p.f));
    std::string problem;
    Json fixed;
    const RangeOutcome outcome = CheckSavedValue(key, range, value, &problem, &fixed);
    if (outcome == RangeOutcome::kValid) continue;
    report(problem, outcome, fixed);
    // A dropped value is deleted, so it then reads as absent. A clamped one is written with the
    // kind the range declares, which may differ from the kind it was stored with.
    if (outcome == RangeOutcome::kDropped)
      DeletePref(key);
    else if (range.kind == SavedRange::Kind::Float)
      SetPref(key, PrefKind::Float, 0, static_cast<float>(fixed.get<double>()));
    else
      SetPref(key, PrefKind::Int, static_cast<int>(fixed.get<std::int64_t>()), 0.0f);
  }
  keys.clear();
  for (const auto& [id, s] : saves_)
    if (s.present && ranges.FindSave(id)) keys.push_back(id);
  std::sort(keys.begin(), keys.end());
  for (const auto& id : keys) {
    Save& s = saves_.find(id)->second;
    std::string problem;
    Json fixed;
    const RangeOutcome outcome =
        CheckSavedValue(id, *ranges.FindSave(id), s.value, &problem, &fixed);
    if (outcome == RangeOutcome::kValid) continue;
    report(problem, outcome, fixed);
    if (outcome == RangeOutcome::kDropped) {
      DeleteSave(id);
      continue;
    }
    // Kept in the row's own format, as the game would have written it.
    const bool binary = binary_;
    // SetSave takes the format from binary_, so the flag is switched for this one call and put
    // back afterwards.
    binary_ = s.format == Format::Cbor;
    SetSave(id, std::move(fixed));
    binary_ = binary;
  }
}

// Keeps the time of the first unsaved change and ignores later ones; otherwise a value that
// changes every frame would put off the commit for ever. The steady clock does not jump when the
// system time is set.
void Database::MarkPending() {
  if (!firstPending_) firstPending_ = std::chrono::steady_clock::now();
}

// ---- commits --------------------------------------------------------------------------

void Database::Tick() {
  if (wal_) {
    std::lock_guard lock(mutex_);
    if (!checkpointError_.empty() && !checkpointErrorShown_) {
      checkpointErrorShown_ = true;
      // Without checkpoints the WAL would grow for as long as the game runs.
      checkpointOnMain_ = true;
      log_.Error("background checkpoint of " + file_.string() + " failed: " + checkpointError_ +
                 "; checkpoints run on the main thread from now on");
    }
  }
  if (!HasPending() || !firstPending_) return;
  // With an interval of 5 seconds and changes at 0 s and 4 s, both are written by the first Tick
  // at or after 5 s.
  if (std::chrono::steady_clock::now() - *firstPending_ >= interval_) Commit();
}

bool Database::Commit() { return CommitPending(false); }

// Writes all pending changes in one transaction, so the file gets all of them or none. The dirty
// lists are cleared only after success, so a failed try is repeated in full. `closing` affects
// nothing but the log text.
bool Database::CommitPending(bool closing) {
  if (closed_ || !ready_) return false;
  if (!HasPending()) {
    firstPending_.reset();
    return true;
  }
  // The reset also runs after a failure, so that the statement can be used again. Clearing the
  // bindings drops pointers to texts that may soon be gone.
  auto run = [](sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  };
  auto bindText = [](sqlite3_stmt* stmt, int index, std::string_view text) {
    // SQLITE_STATIC means SQLite makes no copy, so the bytes must stay unchanged until the
    // statement has run. Keys live in the map, and `text` and `bytes` are declared outside the
    // loop for this.
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  };

  std::string error;
  int rc = run(begin_);
  // Comes before the upserts; the other way round it would wipe the values set after
  // DeleteAllPrefs.
  if (rc == SQLITE_OK && clearPrefs_) rc = run(clearPrefsStmt_);
  for (auto* entry : dirtyPrefs_) {
    if (rc != SQLITE_OK) break;
    const auto& [key, p] = *entry;
    // A key that was set and deleted between two commits has no row; its DELETE matches nothing
    // and still succeeds.
    if (!p.present) {
      bindText(deletePref_, 1, key);
      rc = run(deletePref_);
      continue;
    }
    bindText(upsertPref_, 1, key);
    if (p.kind == PrefKind::Int) {
      bindText(upsertPref_, 2, kIntKind);
      sqlite3_bind_int(upsertPref_, 3, p.i);
    } else {
      bindText(upsertPref_, 2, kFloatKind);
      sqlite3_bind_double(upsertPref_, 3, p.f);
    }
    rc = run(upsertPref_);
  }
  std::string text;
  std::vector<std::uint8_t> bytes;
  for (auto* entry : dirtySaves_) {
    if (rc != SQLITE_OK) break;
    const auto& [id, s] = *entry;
    if (!s.present) {
      bindText(deleteSave_, 1, id);
      rc = run(deleteSave_);
      continue;
    }
    bindText(upsertSave_, 1, id);
    if (s.format == Format::Json) {
      text = ToJsonText(s.value);
      bindText(upsertSave_, 2, kJsonFormat);
      bindText(upsertSave_, 3, text);
    } else {
      bytes.clear();
      // to_cbor appends to the vector, hence the clear. CBOR can express NaN and infinity, so no
      // string form is needed here.
      Json::to_cbor(s.value, bytes);
      bindText(upsertSave_, 2, kCborFormat);
      sqlite3_bind_blob(upsertSave_, 3, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_STATIC);
    }
    rc = run(upsertSave_);
  }
  // The simulated failure comes after the writes and before COMMIT, so the error path runs with a
  // transaction that is really open.
  if (rc == SQLITE_OK && failCommits_ > 0) {
    --failCommits_;
    rc = SQLITE_FULL;
    error = "database or disk is full (test)";
  }
  if (rc == SQLITE_OK) rc = run(commit_);
  if (rc != SQLITE_OK) {
    // Read before the rollback, which would replace the connection's message.
    if (error.empty()) error = sqlite3_errmsg(db_);
    // SQLite ends the transaction itself on some errors, a full disk for one, and a ROLLBACK would
    // then fail. Autocommit being off shows that the transaction is still open.
    if (!sqlite3_get_autocommit(db_)) run(rollback_);
    std::size_t count = dirtyPrefs_.size() + dirtySaves_.size();
    std::string changes = std::to_string(count) + (count == 1 ? " change" : " changes");
    log_.Error("could not save to " + file_.string() + ": " + error + " (" + changes +
               (closing ? " lost at close)" : " kept for the next try)"));
    // The next try waits a whole interval: on a full disk, a try every frame would write a
    // line every frame.
    firstPending_ = std::chrono::steady_clock::now();
    return false;
  }

  // Runs only after the commit succeeded. Entries whose row is now deleted leave the map, so some
  // pointers in the list dangle until it is cleared just below.
  auto settle = [](auto& map, auto& dirty) {
    for (auto* entry : dirty) {
      entry->second.dirty = false;
      if (!entry->second.present) map.erase(map.find(entry->first));
    }
  };
  settle(prefs_, dirtyPrefs_);
  settle(saves_, dirtySaves_);
  // DeleteAllPrefs marks entries absent without listing them as dirty, so settle misses them and
  // they are swept out here.
  if (clearPrefs_) std::erase_if(prefs_, [](const auto& kv) { return !kv.second.present; });
  dirtyPrefs_.clear();
  dirtySaves_.clear();
  clearPrefs_ = false;
  firstPending_.reset();
  return true;
}

// The observer is not owned and must outlive its registration: the commit made by Close calls it
// too. Null removes both hooks.
void Database::SetCommitObserver(CommitObserver* observer) {
  observer_ = observer;
  if (!db_) return;
  sqlite3_commit_hook(db_, observer ? &Database::OnCommit : nullptr, observer ? this : nullptr);
  sqlite3_rollback_hook(db_, observer ? &Database::OnRollback : nullptr, observer ? this : nullptr);
}

// Called from within COMMIT, when the outcome is still open. The lists are not settled yet, so
// their sizes describe this very transaction.
int Database::OnCommit(void* self) {
  auto* db = static_cast<Database*>(self);
  if (db->observer_)
    db->observer_->BeforeCommit({.prefs = db->dirtyPrefs_.size(),
                                 .saves = db->dirtySaves_.size(),
                                 .prefsCleared = db->clearPrefs_});
  return 0;  // go on with the commit
}

void Database::OnRollback(void* self) {
  auto* db = static_cast<Database*>(self);
  if (db->observer_) db->observer_->RolledBack();
}

// ---- checkpoints and closing ----------------------------------------------------------

int Database::OnWalCommit(void* self, sqlite3* conn, const char*, int frames) {
  // `frames` is the length of the WAL after this commit. The hook runs inside the main thread's
  // COMMIT, so it normally just asks the other thread. While the log stays at 1000 pages or more,
  // each further commit asks again.
  if (frames >= kCheckpointFrames) {
    auto* db = static_cast<Database*>(self);
    if (db->checkpointOnMain_) {
      // What SQLite's own automatic checkpoint does from this hook.
      if (sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
          SQLITE_OK) {
        std::lock_guard lock(db->mutex_);
        ++db->checkpointsDone_;
      }
      return SQLITE_OK;
    }
    // The thread could not be started. StartCheckpointer left an error, and the next Tick moves
    // checkpoints to the main thread.
    if (!db->checkpointer_.joinable()) return SQLITE_OK;
    {
      std::lock_guard lock(db->mutex_);
      // Set under the mutex, so the request cannot slip in between the thread's test of the flag
      // and its going to sleep. Several requests before it wakes merge into one checkpoint.
      db->checkpointWanted_ = true;
    }
    db->wake_.notify_one();
  }
  return SQLITE_OK;
}

void Database::StartCheckpointer() {
  try {
    checkpointer_ = std::thread([this] { CheckpointLoop(); });
  } catch (const std::system_error& e) {
    // Recorded like a failed checkpoint, so Tick logs it and switches to the main thread the same
    // way.
    std::lock_guard lock(mutex_);
    checkpointError_ = std::string("cannot start its thread: ") + e.what();
  }
}

// Fills the same field as a real failure, so the next Tick of a WAL database takes the fallback
// path.
void Database::BreakCheckpointerForTest() {
  std::lock_guard lock(mutex_);
  checkpointError_ = "broken for the test";
}

// Waits for a checkpoint in progress to end. The caller must not hold mutex_, as the thread needs
// it to see stopping_ and leave.
void Database::StopCheckpointer() {
  if (!checkpointer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  checkpointer_.join();
}

// Opens its own connection, without the CREATE flag so that a missing file is not made anew. If
// that fails, the thread stays in its loop, takes requests without acting on them, and waits to be
// stopped.
void Database::CheckpointLoop() {
  sqlite3* conn = nullptr;
  int rc =
      sqlite3_open_v2(file_.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::string error;
  if (rc == SQLITE_OK) {
    sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_db_config(conn, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(conn, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_busy_timeout(conn, kBusyTimeoutMs);
    rc = Exec(conn, "PRAGMA synchronous=NORMAL", error);
  } else {
    error = conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc);
  }
  std::unique_lock lock(mutex_);
  if (rc != SQLITE_OK) checkpointError_ = error;
  for (;;) {
    wake_.wait(lock, [this] { return checkpointWanted_ || stopping_; });
    // Stopping wins over an open request, as Close runs the final checkpoint itself.
    if (stopping_) break;
    // Cleared before the work, so a request that arrives during the checkpoint starts another
    // round.
    checkpointWanted_ = false;
    if (rc != SQLITE_OK) continue;
    // The disk work runs without the lock; otherwise Tick and the commit hook would wait for it on
    // the main thread.
    lock.unlock();
    int result =
        sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    std::string message = result == SQLITE_OK ? "" : sqlite3_errmsg(conn);
    lock.lock();
    if (result == SQLITE_OK) {
      ++checkpointsDone_;
      checkpointError_.clear();
      // Success forgets the old failure, so a later one is reported again.
      checkpointErrorShown_ = false;
    } else if ((result & 0xff) != SQLITE_BUSY && checkpointError_.empty() &&
               !checkpointErrorShown_) {
      // Busy only means the writer was in the way; the next commit asks again.
      checkpointError_ = message;
    }
  }
  lock.unlock();
  sqlite3_close(conn);
}

int Database::CheckpointsDone() const {
  std::lock_guard lock(mutex_);
  return checkpointsDone_;
}

// The order matters. The commit comes before closed_ is set, as CommitPending refuses a closed
// store, and the thread is joined before the last checkpoint so that its connection is not in the
// way.
void Database::Close() {
  if (closed_) return;
  if (ready_) CommitPending(true);
  closed_ = true;
  StopCheckpointer();
  if (ready_ && wal_) {
    // TRUNCATE copies the whole WAL into the database and cuts it to zero bytes. Checkpointing on
    // close is then allowed again, which lets SQLite delete the companion files. After a failure
    // they stay, and the next open reads the commits from them.
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc == SQLITE_OK)
      sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    else
      log_.Error("could not checkpoint " + file_.string() + " at close: " + sqlite3_errmsg(db_));
  }
  FinalizeStatements();
  sqlite3_close(db_);
  db_ = nullptr;
  // Released last, so that another instance cannot open the folder while this one still writes.
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

// Drops the pending changes and skips the checkpoint, which leaves the WAL behind, much as if the
// process had been killed. Later calls of Commit return false and Close does nothing.
void Database::Abandon() {
  if (closed_) return;
  closed_ = true;
  StopCheckpointer();
  FinalizeStatements();
  sqlite3_close(db_);
  db_ = nullptr;
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

// ---- the stores -----------------------------------------------------------------------

bool PrefStore::HasKey(std::string_view key) const { return db_.FindPref(key) != nullptr; }

// A float is cut toward zero and clamped, so 2.7 reads as 2. A missing key gives 0, which only
// HasKey can tell from a stored 0.
int PrefStore::GetInt(std::string_view key) const {
  const auto* p = db_.FindPref(key);
  if (!p) return 0;
  return p->kind == Database::PrefKind::Int ? p->i : ClampToInt(p->f);
}

float PrefStore::GetFloat(std::string_view key) const {
  const auto* p = db_.FindPref(key);
  if (!p) return 0.0f;
  // An int beyond 2^24 may be rounded here: 16777217 reads as 16777216.
  return p->kind == Database::PrefKind::Float ? p->f : static_cast<float>(p->i);
}

// The unused field is zeroed here and in SetFloat, so SetPref's comparison depends only on the
// value that counts.
void PrefStore::SetInt(std::string_view key, int value) {
  db_.SetPref(key, Database::PrefKind::Int, value, 0.0f);
}

void PrefStore::SetFloat(std::string_view key, float value) {
  db_.SetPref(key, Database::PrefKind::Float, 0, value);
}

void PrefStore::DeleteKey(std::string_view key) { db_.DeletePref(key); }
void PrefStore::DeleteAll() { db_.DeleteAllPrefs(); }

bool SaveStore::Exists(std::string_view id) const { return db_.FindSave(id) != nullptr; }

// The float is widened to a double, which is exact; ToJsonText narrows it again when it writes.
void SaveStore::Save(std::string_view id, float value) { db_.SetSave(id, Json(value)); }
void SaveStore::Save(std::string_view id, int value) { db_.SetSave(id, Json(value)); }
void SaveStore::Save(std::string_view id, bool value) { db_.SetSave(id, Json(value)); }
void SaveStore::Save(std::string_view id, const std::vector<int>& value) {
  db_.SetSave(id, Json(value));
}
void SaveStore::Save(std::string_view id, const std::vector<bool>& value) {
  Json array = Json::array();
  // A vector<bool> yields proxies rather than bools; copying each into a bool stores real JSON
  // booleans.
  for (bool b : value) array.push_back(b);
  db_.SetSave(id, std::move(array));
}

float SaveStore::LoadFloat(std::string_view id) const {
  const auto* s = db_.FindSave(id);
  return s ? ToFloat(s->value) : 0.0f;
}

int SaveStore::LoadInt(std::string_view id) const {
  const auto* s = db_.FindSave(id);
  return s ? ToInt(s->value) : 0;
}

bool SaveStore::LoadBool(std::string_view id) const {
  const auto* s = db_.FindSave(id);
  return s ? ToBool(s->value) : false;
}

// A missing key or a value that is not an array gives an empty vector. An entry of the wrong type
// becomes 0 instead of being left out, so the others keep their positions.
std::vector<int> SaveStore::LoadIntArray(std::string_view id) const {
  std::vector<int> out;
  const auto* s = db_.FindSave(id);
  if (s && s->value.is_array()) {
    out.reserve(s->value.size());
    for (const auto& v : s->value) out.push_back(ToInt(v));
  }
  return out;
}

std::vector<bool> SaveStore::LoadBoolArray(std::string_view id) const {
  std::vector<bool> out;
  const auto* s = db_.FindSave(id);
  if (s && s->value.is_array()) {
    out.reserve(s->value.size());
    for (const auto& v : s->value) out.push_back(ToBool(v));
  }
  return out;
}

void SaveStore::Delete(std::string_view id) { db_.DeleteSave(id); }
// Affects later saves only; a stored value keeps its format until it is saved again.
void SaveStore::SetBinaryFormat(bool on) { db_.SetBinaryFormat(on); }
bool SaveStore::binaryFormat() const { return db_.binaryFormat(); }

// ---- Storage --------------------------------------------------------------------------

Storage::Storage(std::unique_ptr<Database> db) : db_(std::move(db)), prefs_(*db_), saves_(*db_) {}

// Writes what is still pending. After AbandonWithoutCommit the database is already closed and this
// does nothing.
Storage::~Storage() { db_->Close(); }

std::unique_ptr<Storage> Storage::OpenFolder(const fs::path& dir, Log& log) {
  auto db = Database::OpenFolder(dir, log);
  // Database::OpenFolder has logged the reason by now.
  if (!db) return nullptr;
  return std::unique_ptr<Storage>(new Storage(std::move(db)));
}

std::unique_ptr<Storage> Storage::OpenInMemory(Log& log) {
  auto db = Database::OpenInMemory(log);
  if (!db) return nullptr;
  return std::unique_ptr<Storage>(new Storage(std::move(db)));
}

void Storage::CheckRanges(const SavedRanges& ranges) { db_->CheckRanges(ranges); }
void Storage::Tick() { db_->Tick(); }
void Storage::Commit() { db_->Commit(); }
bool Storage::HasPending() const { return db_->HasPending(); }
void Storage::SetCommitInterval(std::chrono::milliseconds interval) {
  db_->SetCommitInterval(interval);
}
void Storage::AbandonWithoutCommit() { db_->Abandon(); }
void Storage::SetCommitObserver(CommitObserver* observer) { db_->SetCommitObserver(observer); }

// ---- the data folder ------------------------------------------------------------------

bool CheckOutputFile(const fs::path& target, const fs::path& dataDir, std::string* problem) {
  static constexpr const char* kOwnFiles[] = {"save.db", "save.db-wal", "save.db-shm",
                                              "save.db.lock", "analytics.jsonl"};
  // Device and inode identify the file itself, so another spelling of the path or a hard link is
  // recognised too.
  auto same = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  struct stat found {};
  // lstat does not follow a link, so a symbolic link is refused as not regular, wherever it leads.
  // The game's own files are looked up with stat, so one that is itself a link is compared by its
  // target.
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
  if (::stat(parent.c_str(), &folder) == 0 && ::stat(dataDir.c_str(), &data) == 0 &&
      same(folder, data))
    for (const char* name : kOwnFiles)
      if (target.filename() == name) {
        *problem = "it is the game's own " + std::string(name) + " in " + dataDir.string();
        return false;
      }
  return true;
}

// The first source that names a folder wins: the command line, BRICKFIELD_DATA_DIR, XDG_DATA_HOME,
// then the home folder. An empty value counts as not set. Nothing is created here;
// Database::OpenFolder does that.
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
  // HOME may be unset, for example under a service manager, so the user database is asked next.
  if (home.empty())
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  return home / ".local" / "share" / "brickfield";
}

}  // namespace brickfield
