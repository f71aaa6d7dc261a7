/*
 * Turns the preferences and saved values of a database into a checksummed JSON document, and such
 * a document back into database contents. An export reads the stores into a Body, adds the
 * checksum and writes the text in one atomic step. Incoming text passes the size, shape and syntax
 * tests and then CheckDocument, which yields a Plan. The plan goes either into a storage that is
 * already open, or into a folder, where a staging database is built, read back and renamed into
 * place under the folder's lock. In both cases the text is checked before any existing save is
 * touched.
 */
#include "platform/save_transfer.h"

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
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

// Leaves `error` alone on success, so the caller must pass an empty string and test it afterwards.
// After an error the returned list may be incomplete.
std::vector<std::string> KeysInFile(sqlite3* db, const char* sql, std::string* error) {
  std::vector<std::string> keys;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // The loop goes on only while rc is SQLITE_OK, so a fetched row resets it. A clean end leaves
    // SQLITE_DONE, and a failed prepare or step leaves its own code for the single test after the
    // loop.
    rc = SQLITE_OK;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // The byte count keeps keys that contain a zero byte whole; a NULL column becomes an empty
    // key.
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
    // ExportValue is called for flat values only; for others a null goes to the check in its
    // place.
    Json value = IsFlat(s->value) ? ExportValue(s->value) : Json();
    if (!CheckSaveValue(value, &problem)) {
      // The count is tested before it is raised, so only the first entry left out has its id
      // recorded for the log line.
      if (body.leftOut++ == 0) body.firstLeftOut = id;
      continue;
    }
    // The encoding travels with each value, because a database can hold both kinds and an import
    // restores each row in its own.
    body.saves[id] = {{"format", s->format == Database::Format::Cbor ? "cbor" : "json"},
                      {"value", std::move(value)}};
  }
  return body;
}

// Writes the plan into stagingDir/save.db through the stores themselves, so each row is
// encoded exactly as the game encodes it, then reopens it and compares.
bool BuildStaged(const fs::path& stagingDir, const Plan& plan, std::string* problem) {
  std::error_code ec;
  fs::remove_all(stagingDir, ec);  // left by an import that was interrupted
  if (ec) {
    *problem = "cannot clear " + stagingDir.string() + ": " + ec.message();
    return false;
  }
  // Messages about the staging database are captured here, so the first error can become the
  // reason the import reports.
  Log quiet;
  quiet.SetCapture(true);
  auto firstError = [&quiet] {
    for (const auto& line : quiet.lines())
      if (line.level == Log::Level::Error) return line.text;
    return std::string("unknown error");
  };
  {
    // The inner block closes this storage before the checks that follow, so errors logged while
    // closing are counted and the file is finished when it is looked at.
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
      // The format is a setting of the database that applies to the next SetSave, so it is set
      // again before each value.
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
  // ImportSave moves save.db alone out of the staging folder, so rows still sitting in a WAL would
  // be lost.
  if (fs::exists(WithSuffix(stagingDir / "save.db", "-wal"), ec)) {
    *problem = "the new database could not be checkpointed";
    return false;
  }
  // A fresh open makes the comparison run against what the file holds, not against the values
  // still in memory from writing.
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
  // Closes the database before it is synced here and renamed by the caller.
  storage.reset();
  return SyncPath(stagingDir / "save.db", false, problem);
}

// An export nests five deep and holds a few thousand values at most.
constexpr std::size_t kMaxExportDepth = 5;
// That is 1,048,576 values, with every object and array counted as one value too.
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
  // Returning false with `problem` still empty is how CheckText tells a syntax error from a
  // refused shape.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Counts a value before accepting it. For [1,[2]] the count reaches 4, two arrays and two
  // numbers, while the depth reaches 2. Object keys are not counted, since the value after each
  // one is.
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
  // The parser reports an end only for a container it has opened, so the depth cannot drop below
  // zero.
  bool Close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
};

// The tests run from cheap to costly: length, then a walk that builds nothing, then the real
// parse, then the contents. Each one limits what the next has to handle.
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
    // parse_error derives from Json::exception, so its handler must come first for the byte
    // position to be reported.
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
  // With a commit, the key lists read from the file also cover changes that were only in memory
  // until now.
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
    // Taken over the five fields before "checksum" is added, so the sum does not cover itself.
    // Computing it also brings out text that is not valid UTF-8, which the library reports as a
    // type_error.
    checksum = Checksum(document);
  } catch (const Json::type_error&) {
    *error = "a key is not valid UTF-8 text";
    return false;
  }
  // Readable order for a person; the checksum does not depend on it.
  nlohmann::ordered_json out;
  // Json sorts its keys, which would put "exported" ahead of "format"; ordered_json keeps the
  // order in which they are added here.
  for (const char* key : {"format", "version", "exported", "prefs", "saves"})
    out[key] = nlohmann::ordered_json(document[key]);
  out["checksum"] = checksum;
  *text = out.dump(2) + "\n";
  return true;
}

}  // namespace

// CheckSaveText fills this and hands it out as const, so ReplaceStores works from a plan that has
// already passed the checks.
struct CheckedSave {
  Plan plan;
};

// Commits pending changes first, by DocumentText's default. Entries left out of the document are
// not reported here, as the Body is dropped.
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

// Replaces the contents of a storage that stays open. Everything that can refuse the job comes
// before DeleteAll, so an earlier failure leaves the stored values as they were, apart from the
// commit of pending changes.
bool ReplaceStores(Storage& storage, const CheckedSave& save, fs::path* backup,
                   std::string* problem) {
  Database& db = storage.database();
  // Pending changes are committed first so that the backup and the list of ids below include them.
  if (!db.Commit()) {
    *problem = "the latest changes could not be committed first";
    return false;
  }
  // An in-memory database has no file to back up, and `backup` then stays as the caller passed it.
  if (db.file() != ":memory:") {
    const fs::path target = BackupTarget(db.file());
    if (!CopyOpenDatabase(db, target, problem)) {
      *problem = "cannot back up " + db.file().string() + ": " + *problem;
      return false;
    }
    *backup = target;
  }
  std::string error;
  // The ids come from the table, so rows the store could not load into memory are listed for
  // deletion as well.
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
  // The loop switches the format for each value, so the setting in use before is remembered and
  // put back for later writes by the game.
  const bool binary = db.binaryFormat();
  for (const auto& s : save.plan.saves) {
    db.SetBinaryFormat(s.cbor);
    db.SetSave(s.id, s.value);
  }
  db.SetBinaryFormat(binary);
  // A failure here undoes nothing: the new values are already in memory, and `backup` already
  // names the copy of the old ones.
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
  // WriteAtomically would rename the export over whatever `file` names, so a path that resolves to
  // one of these database files is refused first.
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
  // Entries that had to be left out do not fail the export; the log gives their number and the
  // first id.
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

// Runs in a fixed order: check the file, lock the folder, build the staging database, back up the
// live one, then swap. The live save is not touched until the new database has been read back
// successfully.
ImportResult ImportSave(const fs::path& dataDir, const fs::path& file, Log& log,
                        const SavedRanges& ranges) {
  // Two ways to fail are kept apart: `refuse` blames the import file and `unusable` the data
  // folder. RunImportSave turns them into different exit codes.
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
  // Held until the function returns, by any path, so the lock covers the staging, the backup and
  // the swap.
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
    // Done before the backup so that, when it succeeds, the main file alone holds everything. When
    // it does not, BackUp still copies the companions.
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
  // Staging lies inside the data folder, so this is normally a move within one file system, which
  // replaces the old file in a single step.
  fs::rename(staging / "save.db", live, ec);
  if (ec) {
    dropStaging();
    return unusable("cannot replace " + live.string() + ": " + ec.message() +
                    (backup ? "; the previous save is kept as " + backup->string() : ""));
  }
  // The new save is already in place, so a failed sync does not turn the import into a failure.
  SyncPath(dataDir, true, &problem);
  dropStaging();
  log.Info("imported " + std::to_string(plan.prefs.size()) + " preferences and " +
           std::to_string(plan.saves.size()) + " saved values from " + file.string() + " into " +
           live.string() +
           (backup ? "; the previous save is kept as " + backup->string()
                   : "; there was no previous save"));
  return ImportResult::kImported;
}

// Returns 0 when the export was written, 1 when there is no save, it is damaged or the export
// failed, and 2 when the output path is refused or the storage cannot be opened for another
// reason.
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
  // Runs before the export so that the document carries the values as corrected in memory; the
  // `false` below keeps them from being committed.
  storage->CheckRanges(ranges);
  const bool done = WriteExport(*storage, file, log, false);
  // What the load fixed is the game's to write at its next start; an export changes nothing.
  storage->AbandonWithoutCommit();
  return done ? 0 : 1;
}

// Returns 0 for an import that was done, 1 when the file was refused and 2 when the folder could
// not be used.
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

}  // namespace brickfield
