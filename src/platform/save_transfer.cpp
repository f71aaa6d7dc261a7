#include "platform/save_transfer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/save_transfer_internal.h"
#include "platform/saved_ranges.h"
#include "platform/stores.h"
#include "platform/utc_stamp.h"

namespace brickfield {

using namespace save_transfer_internal;

namespace {

// An export of every store of the game is a few kilobytes; anything this large is some
// other file, and is not read into memory.
constexpr std::uintmax_t kMaxExportBytes = std::uintmax_t{64} << 20;

std::vector<std::string> KeysInFile(sqlite3* db, const char* sql, std::string* error) {
  std::vector<std::string> keys;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    keys.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
  }
  if (rc != SQLITE_DONE) *error = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  return keys;
}
// The committed stores as the document's "prefs" and "saves". The key lists come from the
// file, the values from the store's memory, so every entry is what the game reads.
std::optional<Body> ReadStores(Database& db, std::string* error) {
  Body body;
  auto prefKeys = KeysInFile(db.handle(), "SELECT key FROM prefs", error);
  if (!error->empty()) return std::nullopt;
  auto saveIds = KeysInFile(db.handle(), "SELECT id FROM saves", error);
  if (!error->empty()) return std::nullopt;
  for (const auto& key : prefKeys) {
    const auto* p = db.FindPref(key);
    if (!p) continue;  // a row of no known kind, which the game does not read either
    body.prefs[key] = p->kind == Database::PrefKind::Int ? Json{{"int", p->i}}
                                                         : Json{{"float", FloatToJson(p->f)}};
  }
  for (const auto& id : saveIds) {
    const auto* s = db.FindSave(id);
    if (!s) continue;  // unreadable rows were reported when the store opened
    std::string problem;
    Json value = IsFlat(s->value) ? ExportValue(s->value) : Json();
    if (!CheckSaveValue(value, &problem)) {
      if (body.leftOut++ == 0) body.firstLeftOut = id;
      continue;
    }
    body.saves[id] = {{"format", s->format == Database::Format::Cbor ? "cbor" : "json"},
                      {"value", std::move(value)}};
  }
  return body;
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  out += std::string(suffix);
  return out;
}

std::string Errno() { return std::strerror(errno); }

bool SyncPath(const fs::path& path, bool directory, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
  if (fd < 0 || ::fsync(fd) != 0) {
    *error = "cannot sync " + path.string() + ": " + Errno();
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

fs::path ParentOf(const fs::path& file) {
  fs::path parent = file.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

constexpr std::string_view kTempInfix = ".export-";

// Removes the temporary files an export to `file` left when it was killed.
void RemoveStaleTemps(const fs::path& file) {
  const std::string prefix = file.filename().string() + std::string(kTempInfix);
  std::error_code ec;
  for (fs::directory_iterator it(ParentOf(file), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
        it->symlink_status(ec).type() == fs::file_type::regular) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

// Written beside the target and renamed over it, so an older export survives a failed one.
bool WriteAtomically(const fs::path& file, std::string_view text, std::string* error) {
  RemoveStaleTemps(file);
  std::string pattern = file.string() + std::string(kTempInfix) + "XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    *error = Errno();
    return false;
  }
  const fs::path temp = pattern;
  auto fail = [&](std::string why) {
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove(temp, ec);
    *error = std::move(why);
    return false;
  };
  ::fchmod(fd, 0644);
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Errno());
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(Errno());
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) return fail(Errno());
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail(Errno());
  std::string ignored;
  SyncPath(ParentOf(file), true, &ignored);
  return true;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}
bool ReadWholeFile(const fs::path& file, std::string* text, std::string* problem) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) {
    *problem = ec.message();
    return false;
  }
  if (size > kMaxExportBytes) {
    *problem = "larger than any save export (" + std::to_string(size) + " bytes)";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *problem = "cannot be read";
    return false;
  }
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *problem = "cannot be read";
    return false;
  }
  return true;
}

// The folder lock the stores take, held for the whole import.
class FolderLock {
 public:
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Take(const fs::path& dir, std::string* problem) {
    const fs::path file = dir / "save.db.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
      *problem = "cannot create " + file.string() + ": " + Errno();
      return false;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      *problem = errno == EWOULDBLOCK ? "the game is running on this folder (" + file.string() +
                                            " is locked); close it and import again"
                                      : "cannot lock " + file.string() + ": " + Errno();
      return false;
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// Writes the plan into stagingDir/save.db through the stores themselves, so each row is
// encoded exactly as the game encodes it, then reopens it and compares.
bool BuildStaged(const fs::path& stagingDir, const Plan& plan, std::string* problem) {
  std::error_code ec;
  fs::remove_all(stagingDir, ec);  // left by an import that was interrupted
  if (ec) {
    *problem = "cannot clear " + stagingDir.string() + ": " + ec.message();
    return false;
  }
  Log quiet;
  quiet.SetCapture(true);
  auto firstError = [&quiet] {
    for (const auto& line : quiet.lines())
      if (line.level == Log::Level::Error) return line.text;
    return std::string("unknown error");
  };
  {
    auto storage = Storage::OpenFolder(stagingDir, quiet);
    if (!storage) {
      *problem = firstError();
      return false;
    }
    for (const auto& p : plan.prefs)
      if (p.isInt)
        storage->prefs().SetInt(p.key, p.i);
      else
        storage->prefs().SetFloat(p.key, p.f);
    Database& db = storage->database();
    for (const auto& s : plan.saves) {
      db.SetBinaryFormat(s.cbor);
      db.SetSave(s.id, s.value);
    }
    if (!db.Commit()) {
      *problem = firstError();
      return false;
    }
  }
  if (quiet.ErrorCount() > 0) {
    *problem = firstError();
    return false;
  }
  if (fs::exists(WithSuffix(stagingDir / "save.db", "-wal"), ec)) {
    *problem = "the new database could not be checkpointed";
    return false;
  }
  auto storage = Storage::OpenFolder(stagingDir, quiet);
  std::string error;
  std::optional<Body> read;
  if (storage) read = ReadStores(storage->database(), &error);
  Body expected = Expected(plan);
  if (!read || quiet.ErrorCount() > 0 || read->prefs != expected.prefs ||
      read->saves != expected.saves) {
    *problem = "the new database did not read back as written" +
               (quiet.ErrorCount() > 0 ? " (" + firstError() + ")" : std::string());
    return false;
  }
  storage.reset();
  return SyncPath(stagingDir / "save.db", false, problem);
}

// Folds a WAL left by a crash into save.db when the file is sound, so the backup is one
// self-contained file. A damaged file is left exactly as it is.
void Checkpoint(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_stmt* check = nullptr;
  bool sound =
      sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW &&
      std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  sqlite3_finalize(check);
  if (sound && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                         nullptr) == SQLITE_OK)
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  sqlite3_close(db);
}

constexpr std::string_view kCompanions[] = {"-wal", "-shm"};

// Copies save.db and whatever companions remain; returns the backup's path.
// save.db.backup-<UTC stamp>, numbered on when that name (or a companion of it) is taken.
fs::path BackupTarget(const fs::path& file) {
  const std::string stamp = UtcStampNow();
  fs::path target;
  std::error_code ec;
  for (int n = 1;; ++n) {
    std::string name = ".backup-" + stamp;
    if (n > 1) name.append("-").append(std::to_string(n));
    target = WithSuffix(file, name);
    if (!fs::exists(target, ec) && !fs::exists(WithSuffix(target, "-wal"), ec) &&
        !fs::exists(WithSuffix(target, "-shm"), ec))
      return target;
  }
}

// Each file is copied under this suffix and renamed once whole, so a kill during the copy
// never leaves a backup that looks complete; the stores remove what such a kill left.
constexpr std::string_view kPartial = kBackupPartialSuffix;

std::optional<fs::path> BackUp(const fs::path& file, std::string* problem) {
  const fs::path target = BackupTarget(file);
  std::error_code ec;
  std::vector<fs::path> made;
  auto fail = [&](const std::string& why) {
    for (const auto& p : made) fs::remove(p, ec);
    *problem = "cannot back up " + file.string() + ": " + why;
    return std::nullopt;
  };
  // The database last: once it has its name, its companions have theirs.
  std::vector<std::pair<fs::path, fs::path>> copies;
  for (std::string_view companion : kCompanions)
    if (fs::exists(WithSuffix(file, companion), ec))
      copies.emplace_back(WithSuffix(file, companion), WithSuffix(target, companion));
  copies.emplace_back(file, target);
  for (const auto& [from, to] : copies) {
    const fs::path partial = WithSuffix(to, kPartial);
    fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(ec.message());
    made.push_back(partial);
    std::string why;
    if (!SyncPath(partial, false, &why)) return fail(why);
  }
  for (const auto& [from, to] : copies) {
    fs::rename(WithSuffix(to, kPartial), to, ec);
    if (ec) return fail(ec.message());
    made.push_back(to);
  }
  std::string ignored;
  SyncPath(ParentOf(file), true, &ignored);
  return target;
}

// An export nests five deep and holds a few thousand values at most.
constexpr std::size_t kMaxExportDepth = 5;
constexpr std::size_t kMaxExportValues = std::size_t{1} << 20;

// Walks the text without building it, and stops at the first container nested deeper, or
// the first value beyond the count, than an export can hold: a document nested millions
// deep would otherwise take gigabytes before any check could refuse it.
class ShapeCheck : public nlohmann::json_sax<Json> {
 public:
  std::string problem;

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool key(string_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool Value() {
    if (++values_ <= kMaxExportValues) return true;
    problem =
        "holds more values than any save export (over " + std::to_string(kMaxExportValues) + ")";
    return false;
  }
  bool Open() {
    if (!Value()) return false;
    if (++depth_ <= kMaxExportDepth) return true;
    problem = "values are nested deeper than an export nests them";
    return false;
  }
  bool Close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
};

bool CheckText(std::string_view text, const SavedRanges& ranges, Plan* plan, std::string* problem) {
  if (text.size() > kMaxExportBytes) {
    *problem = "larger than any save export (" + std::to_string(text.size()) + " bytes)";
    return false;
  }
  {
    ShapeCheck shape;
    // A syntax error is left to the parse below, which names its byte.
    if (!Json::sax_parse(text, &shape) && !shape.problem.empty()) {
      *problem = shape.problem;
      return false;
    }
  }
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    *problem = "not a JSON document (error at byte " + std::to_string(e.byte) + ")";
    return false;
  } catch (const Json::exception& e) {
    *problem = std::string("not a JSON document (") + e.what() + ")";
    return false;
  }
  return CheckDocument(doc, ranges, plan, problem);
}

// The document of the committed stores, in a person's reading order. Without
// `commitFirst`, the values in memory of the committed keys (an export that writes nothing).
bool DocumentText(Database& db, std::string* text, Body* body, std::string* error,
                  bool commitFirst = true) {
  if (commitFirst && !db.Commit()) {
    *error = "the latest changes could not be committed first";
    return false;
  }
  auto read = ReadStores(db, error);
  if (!read) return false;
  *body = std::move(*read);
  Json document = {{"format", kSaveExportFormat},
                   {"version", kSaveExportVersion},
                   {"exported", UtcStampNow(UtcStyle::Iso)},
                   {"prefs", body->prefs},
                   {"saves", body->saves}};
  std::string checksum;
  try {
    checksum = Checksum(document);
  } catch (const Json::type_error&) {
    *error = "a key is not valid UTF-8 text";
    return false;
  }
  // Readable order for a person; the checksum does not depend on it.
  nlohmann::ordered_json out;
  for (const char* key : {"format", "version", "exported", "prefs", "saves"})
    out[key] = nlohmann::ordered_json(document[key]);
  out["checksum"] = checksum;
  *text = out.dump(2) + "\n";
  return true;
}

// A consistent copy of an open database through SQLite's backup, which a checkpoint running
// beside it cannot tear as a copy of the files could.
bool CopyOpenDatabase(Database& db, const fs::path& target, std::string* problem) {
  const fs::path partial = WithSuffix(target, kPartial);
  std::error_code ec;
  fs::remove(partial, ec);
  sqlite3* out = nullptr;
  int rc =
      sqlite3_open_v2(partial.c_str(), &out,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_backup* copy = sqlite3_backup_init(out, "main", db.handle(), "main");
    if (copy) {
      rc = sqlite3_backup_step(copy, -1);
      sqlite3_backup_finish(copy);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    } else {
      rc = sqlite3_errcode(out);
    }
  }
  if (rc != SQLITE_OK) *problem = out ? sqlite3_errmsg(out) : "out of memory";
  // The copy is one self-contained file: no WAL is left beside it.
  if (rc == SQLITE_OK) sqlite3_exec(out, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(out);
  if (rc != SQLITE_OK) {
    fs::remove(partial, ec);
    return false;
  }
  if (!SyncPath(partial, false, problem)) {
    fs::remove(partial, ec);
    return false;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    *problem = ec.message();
    fs::remove(partial, ec);
    return false;
  }
  std::string ignored;
  SyncPath(ParentOf(target), true, &ignored);
  return true;
}

}  // namespace

struct CheckedSave {
  Plan plan;
};

bool ExportSaveText(Storage& storage, std::string* text, std::string* problem) {
  Body body;
  return DocumentText(storage.database(), text, &body, problem);
}

std::shared_ptr<const CheckedSave> CheckSaveText(std::string_view text, const SavedRanges& ranges,
                                                 std::string* problem) {
  auto checked = std::make_shared<CheckedSave>();
  if (!CheckText(text, ranges, &checked->plan, problem)) return nullptr;
  return checked;
}

bool ReplaceStores(Storage& storage, const CheckedSave& save, fs::path* backup,
                   std::string* problem) {
  Database& db = storage.database();
  if (!db.Commit()) {
    *problem = "the latest changes could not be committed first";
    return false;
  }
  if (db.file() != ":memory:") {
    const fs::path target = BackupTarget(db.file());
    if (!CopyOpenDatabase(db, target, problem)) {
      *problem = "cannot back up " + db.file().string() + ": " + *problem;
      return false;
    }
    *backup = target;
  }
  std::string error;
  const auto saveIds = KeysInFile(db.handle(), "SELECT id FROM saves", &error);
  if (!error.empty()) {
    *problem = error;
    return false;
  }
  storage.prefs().DeleteAll();
  for (const auto& p : save.plan.prefs)
    if (p.isInt)
      storage.prefs().SetInt(p.key, p.i);
    else
      storage.prefs().SetFloat(p.key, p.f);
  for (const auto& id : saveIds) db.DeleteSave(id);
  const bool binary = db.binaryFormat();
  for (const auto& s : save.plan.saves) {
    db.SetBinaryFormat(s.cbor);
    db.SetSave(s.id, s.value);
  }
  db.SetBinaryFormat(binary);
  if (!db.Commit()) {
    *problem = "the new values could not be committed yet; they are written with the next commit";
    return false;
  }
  return true;
}

namespace {

bool WriteExport(Storage& storage, const fs::path& file, Log& log, bool commitFirst) {
  auto fail = [&](const std::string& why) {
    log.Error("cannot export the save to " + file.string() + ": " + why);
    return false;
  };
  Database& db = storage.database();
  if (db.file() != ":memory:") {
    for (std::string_view suffix : {"", "-wal", "-shm", ".lock"})
      if (SameFile(file, WithSuffix(db.file(), suffix)))
        return fail("that is one of the game's own database files");
  }
  std::string error, text;
  Body document;
  if (!DocumentText(db, &text, &document, &error, commitFirst)) return fail(error);
  const Body* body = &document;
  if (!WriteAtomically(file, text, &error)) return fail(error);

  std::string line = "exported " + std::to_string(body->prefs.size()) + " preferences and " +
                     std::to_string(body->saves.size()) + " saved values to " + file.string();
  if (body->leftOut > 0)
    line += "; left out " + std::to_string(body->leftOut) +
            " entries the game cannot read (first: " + Quote(body->firstLeftOut) + ")";
  log.Info(line);
  return true;
}

}  // namespace

bool ExportSave(Storage& storage, const fs::path& file, Log& log) {
  return WriteExport(storage, file, log, true);
}

ImportResult ImportSave(const fs::path& dataDir, const fs::path& file, Log& log,
                        const SavedRanges& ranges) {
  auto refuse = [&](const std::string& why) {
    log.Error("cannot import " + file.string() + ": " + why + "; nothing was changed");
    return ImportResult::kFileRefused;
  };
  auto unusable = [&](const std::string& why) {
    log.Error("cannot import " + file.string() + " into " + dataDir.string() + ": " + why +
              "; nothing was changed");
    return ImportResult::kFolderUnusable;
  };

  std::string text, problem;
  if (!ReadWholeFile(file, &text, &problem)) return refuse(problem);
  Plan plan;
  if (!CheckText(text, ranges, &plan, &problem)) return refuse(problem);

  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return unusable(ec.message());
  FolderLock lock;
  if (!lock.Take(dataDir, &problem)) return unusable(problem);

  const fs::path live = dataDir / "save.db";
  const fs::path staging = dataDir / "save.db.importing";
  auto dropStaging = [&] { fs::remove_all(staging, ec); };
  if (!BuildStaged(staging, plan, &problem)) {
    dropStaging();
    return unusable("cannot write the new database: " + problem);
  }

  std::optional<fs::path> backup;
  if (fs::exists(live, ec)) {
    Checkpoint(live);
    backup = BackUp(live, &problem);
    if (!backup) {
      dropStaging();
      return unusable(problem);
    }
  }
  // A WAL left beside the new file would be replayed into it.
  for (std::string_view companion : kCompanions) {
    fs::remove(WithSuffix(live, companion), ec);
    if (ec) {
      dropStaging();
      return unusable("cannot remove " + WithSuffix(live, companion).string() + ": " +
                      ec.message() +
                      (backup ? "; the previous save is kept as " + backup->string() : ""));
    }
  }
  fs::rename(staging / "save.db", live, ec);
  if (ec) {
    dropStaging();
    return unusable("cannot replace " + live.string() + ": " + ec.message() +
                    (backup ? "; the previous save is kept as " + backup->string() : ""));
  }
  SyncPath(dataDir, true, &problem);
  dropStaging();
  log.Info("imported " + std::to_string(plan.prefs.size()) + " preferences and " +
           std::to_string(plan.saves.size()) + " saved values from " + file.string() + " into " +
           live.string() +
           (backup ? "; the previous save is kept as " + backup->string()
                   : "; there was no previous save"));
  return ImportResult::kImported;
}

int RunExportSave(const fs::path& dataDir, const fs::path& file, Log& log,
                  const SavedRanges& ranges) {
  if (std::string problem; !CheckOutputFile(file, dataDir, &problem)) {
    log.Error("cannot export the save to " + file.string() + ": " + problem);
    return 2;
  }
  std::error_code ec;
  if (!fs::exists(dataDir / "save.db", ec)) {
    log.Error("cannot export the save to " + file.string() + ": there is no save in " +
              dataDir.string());
    return 1;
  }
  // A damaged save is left for the game to move aside: an export of the empty stores that
  // would replace it is not the player's save.
  bool damaged = false;
  auto storage = Storage::OpenFolderAsFound(dataDir, log, &damaged);
  if (!storage) return damaged ? 1 : 2;
  storage->CheckRanges(ranges);
  const bool done = WriteExport(*storage, file, log, false);
  // What the load fixed is the game's to write at its next start; an export changes nothing.
  storage->AbandonWithoutCommit();
  return done ? 0 : 1;
}

int RunImportSave(const fs::path& dataDir, const fs::path& file, Log& log,
                  const SavedRanges& ranges) {
  switch (ImportSave(dataDir, file, log, ranges)) {
    case ImportResult::kImported:
      return 0;
    case ImportResult::kFileRefused:
      return 1;
    case ImportResult::kFolderUnusable:
      break;
  }
  return 2;
}

void PruneBackups(const std::filesystem::path& folder, std::size_t keep) {
  std::error_code ec;
  std::vector<std::filesystem::path> downloads, imports;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec)) continue;
    if (name.starts_with("backup-") && name.ends_with(".json"))
      downloads.push_back(entry.path());
    else if (name.starts_with("save.db.backup-"))
      imports.push_back(entry.path());
  }
  for (auto* list : {&downloads, &imports}) {
    std::sort(list->begin(), list->end());
    if (list->size() <= keep) continue;
    for (std::size_t i = 0; i + keep < list->size(); ++i) std::filesystem::remove((*list)[i], ec);
  }
}

}  // namespace brickfield
