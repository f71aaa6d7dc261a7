/*
 * Checks how saved values are held to their registered ranges, and how the data folder, output
 * paths and log behave when something is wrong. The range check is tried alone first, then on
 * stores: a save is written through them and closed, its database is edited with plain SQL, and
 * reopening it must log what is wrong and save the correction. The raw SQL helpers are used while
 * no storage has the file open. The later tests plant leftovers, links, pipes and odd paths, and
 * look at what was refused, removed or left alone.
 */
#include "platform/saved_ranges.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/analytics.h"
#include "platform/database.h"
#include "platform/log.h"
#include "platform/save_transfer.h"
#include "platform/stores.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::TempDir;

// A double, because JSON numbers are compared as doubles. It holds the largest float exactly.
constexpr double kFloatMax = std::numeric_limits<float>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SavedRangeCheck, EachKindKeepsValidValuesClampsToTheNearestOrDrops) {
  const SavedRange count = SavedRange::Int(0, 10);
  const SavedRange money = SavedRange::Float(0, kFloatMax);
  // As a double, 0.1f is slightly above 0.1. A plain 0.1 from the file is therefore below the
  // bound unless it is rounded to a float first, which the two cases on this bound pin down.
  const SavedRange seconds = SavedRange::Float(0.1f, 60);
  const SavedRange date = SavedRange::DateAndTime();
  const SavedRange flags = SavedRange::Bools(3);
  struct Case {
    const char* what;
    const SavedRange* range;
    Json value;
    RangeOutcome outcome;
    Json fixed;  // for kClamped
  };
  // A value with a nearest allowed one is clamped: numbers, infinities, and a list that is too
  // long, which keeps its first entries. NaN, a wrong type and an impossible date have none and
  // are dropped. Thus 10.9 counts as 10 and is valid, while month 13 does not become month 12.
  const Case cases[] = {
      {"count inside", &count, 10, RangeOutcome::kValid, {}},
      {"count above", &count, 30000, RangeOutcome::kClamped, 10},
      {"count below", &count, -2147483648LL, RangeOutcome::kClamped, 0},
      {"count as a float is truncated as the game reads it",
       &count,
       10.9,
       RangeOutcome::kValid,
       {}},
      {"count infinite", &count, "Infinity", RangeOutcome::kClamped, 10},
      {"count NaN", &count, "NaN", RangeOutcome::kDropped, {}},
      {"count of a text", &count, "ten", RangeOutcome::kDropped, {}},
      {"money inside", &money, 41932.9, RangeOutcome::kValid, {}},
      {"money negative", &money, -1e30, RangeOutcome::kClamped, 0.0},
      {"money NaN", &money, kNaN, RangeOutcome::kDropped, {}},
      {"money NaN as text", &money, "NaN", RangeOutcome::kDropped, {}},
      {"money as true", &money, true, RangeOutcome::kDropped, {}},
      {"money as a list", &money, Json::array({1, 2}), RangeOutcome::kDropped, {}},
      // What overflowed is the most there was, not nothing.
      {"money infinite", &money, "Infinity", RangeOutcome::kClamped, kFloatMax},
      {"money infinite below", &money, "-Infinity", RangeOutcome::kClamped, 0.0},
      {"money beyond a float", &money, 1e300, RangeOutcome::kClamped, kFloatMax},
      {"the float bound itself", &seconds, static_cast<double>(0.1f), RangeOutcome::kValid, {}},
      {"the decimal bound, as a float", &seconds, 0.1, RangeOutcome::kValid, {}},
      {"below a float bound", &seconds, 0.05, RangeOutcome::kClamped, static_cast<double>(0.1f)},
      {"a date", &date, Json::array({2026, 12, 24, 20, 16}), RangeOutcome::kValid, {}},
      {"month 13", &date, Json::array({2026, 13, 1, 0, 0}), RangeOutcome::kDropped, {}},
      {"31 February", &date, Json::array({2027, 2, 31, 0, 0}), RangeOutcome::kDropped, {}},
      {"31 April", &date, Json::array({2027, 4, 31, 12, 0}), RangeOutcome::kDropped, {}},
      {"29 February of a common year",
       &date,
       Json::array({2027, 2, 29, 0, 0}),
       RangeOutcome::kDropped,
       {}},
      {"29 February of a leap year",
       &date,
       Json::array({2028, 2, 29, 0, 0}),
       RangeOutcome::kValid,
       {}},
      {"29 February of a century",
       &date,
       Json::array({2100, 2, 29, 0, 0}),
       RangeOutcome::kDropped,
       {}},
      {"29 February of a fourth century",
       &date,
       Json::array({2000, 2, 29, 23, 59}),
       RangeOutcome::kValid,
       {}},
      {"a short date", &date, Json::array({2026, 12, 24}), RangeOutcome::kDropped, {}},
      {"a date that is a number", &date, 2026, RangeOutcome::kDropped, {}},
      {"flags", &flags, Json::array({true, false}), RangeOutcome::kValid, {}},
      {"too many flags", &flags, Json::array({true, false, true, true}), RangeOutcome::kClamped,
       Json::array({true, false, true})},
      {"flags holding a text", &flags, Json::array({true, "x"}), RangeOutcome::kDropped, {}},
  };
  for (const Case& c : cases) {
    std::string problem;
    Json fixed;
    const RangeOutcome outcome = CheckSavedValue("Key", *c.range, c.value, &problem, &fixed);
    EXPECT_EQ(outcome, c.outcome) << c.what << ": " << problem;
    // A valid value must leave the message empty, and the checks on its wording below do not apply
    // to it.
    if (outcome == RangeOutcome::kValid) {
      EXPECT_EQ(problem, "") << c.what;
      continue;
    }
    EXPECT_NE(problem.find("\"Key\" = "), std::string::npos) << c.what << ": " << problem;
    EXPECT_NE(problem.find("out of range"), std::string::npos) << c.what << ": " << problem;
    // The message becomes one line of the log, so it must not contain a line break.
    EXPECT_EQ(problem.find('\n'), std::string::npos) << c.what;
    // The corrected value is compared for clamped entries only, as a dropped one has no
    // replacement.
    if (c.outcome == RangeOutcome::kClamped) {
      EXPECT_EQ(fixed, c.fixed) << c.what;
    }
  }
}

TEST(SavedRangeCheck, TheLineNamesTheKeyTheValueAndTheRange) {
  std::string problem;
  Json fixed;
  CheckSavedValue("Tier1count", SavedRange::Int(0, 10), 30000, &problem, &fixed);
  EXPECT_EQ(problem, "\"Tier1count\" = 30000 is out of range (expected integers in [0, 10])");
  CheckSavedValue("Money", SavedRange::Float(0, 5), kNaN, &problem, &fixed);
  // nlohmann writes NaN as null when it dumps a value, so the message needs wording of its own to
  // say NaN.
  EXPECT_NE(problem.find("\"Money\" = NaN"), std::string::npos) << problem;
  // A hostile array is shown by its start only.
  CheckSavedValue("List", SavedRange::Bools(2), Json(std::vector<bool>(100000, true)), &problem,
                  &fixed);
  // The list holds 100,000 entries and would take about half a million characters in full.
  EXPECT_LT(problem.size(), 300u);
}

// ---- the stores at load ---------------------------------------------------------------

void Exec(const fs::path& file, const std::string& sql) {
  // sqlite3_exec runs several statements separated by semicolons, so one string can carry all the
  // edits of a test. It stops at the first that fails.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << sql;
  // SQLite allocated the message, so SQLite has to free it; on success it is null and this does
  // nothing.
  sqlite3_free(message);
  sqlite3_close(db);
}

std::string QueryOne(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // Tells three outcomes apart: "(none)" when there is no row or the query cannot run, "NULL" for
  // a row holding null, and otherwise the value as text. Counts are therefore compared as texts,
  // such as "0".
  std::string out = "(none)";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      out = text ? text : "NULL";
    }
    // Also reached after a failed prepare, when the statement is null and finalizing it does
    // nothing.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

// Returns a count and not a yes or no, so a test also notices when the same problem is reported
// twice.
int ErrorLinesWith(const Log& log, std::string_view text) {
  int n = 0;
  for (const auto& line : log.lines())
    if (line.level == Log::Level::Error && line.text.find(text) != std::string::npos) ++n;
  return n;
}

// Holds a temporary folder and a captured log for the tests that reopen an edited save. They call
// MakeSave first, then open the folder and apply Ranges() themselves, as opening alone does not
// check them.
class StoresAtLoad : public ::testing::Test {
 protected:
  StoresAtLoad() { log_.SetCapture(true); }

  // A save as the game writes it, then edited behind its back.
  void MakeSave(const std::string& edits) {
    {
      // The inner block closes the storage before the SQL runs, so the edits reach a file nobody
      // has open and the next open reads them.
      auto storage = Storage::OpenFolder(dir_.path(), log_);
      ASSERT_TRUE(storage);
      storage->prefs().SetInt("count", 3);
      storage->prefs().SetFloat("money", 12.5f);
      storage->prefs().SetInt("other", 7);
      storage->saves().Save("strength", 4.0f);
      storage->saves().Save("date", std::vector<int>{2026, 12, 24, 20, 16});
      storage->Commit();
    }
    Exec(file(), edits);
    // Makes sure that errors counted later come from the reopening. It also means that a test
    // calling this more than once must clear the log in between.
    ASSERT_EQ(log_.ErrorCount(), 0);
  }
  // "other" is left out on purpose: it shows what happens to a key without a range.
  SavedRanges Ranges() const {
    SavedRanges r;
    r.AddPref("count", SavedRange::Int(0, 10));
    r.AddPref("money", SavedRange::Float(0, kFloatMax));
    r.AddSave("strength", SavedRange::Float(0, 50));
    // Gives each of the five positions its own bounds. A list that breaks them is dropped whole,
    // not mended number by number.
    r.AddSave("date", SavedRange::Ints({{1, 9999}, {1, 12}, {1, 31}, {0, 23}, {0, 59}}));
    return r;
  }
  fs::path file() const { return dir_.path() / "save.db"; }

  TempDir dir_{"ranges"};
  Log log_;
};

TEST_F(StoresAtLoad, OutOfRangeValuesAreClampedOrDroppedWithOneLineEachAndWrittenBack) {
  MakeSave(
      "UPDATE prefs SET value = 30000 WHERE key = 'count';"
      "UPDATE prefs SET value = NULL WHERE key = 'money';"  // how SQLite keeps a NaN
      "UPDATE prefs SET value = 2147483647 WHERE key = 'other';"
      "UPDATE saves SET payload = '1e30' WHERE id = 'strength';"
      "UPDATE saves SET payload = '[2026,13,40,0,0]' WHERE id = 'date';");
  {
    auto storage = Storage::OpenFolder(dir_.path(), log_);
    ASSERT_TRUE(storage);
    storage->CheckRanges(Ranges());
    // Five values were edited but four are reported, since "other" has no range and its new value
    // still fits an int.
    EXPECT_EQ(log_.ErrorCount(), 4);
    EXPECT_EQ(ErrorLinesWith(log_, "\"count\" = 30000 is out of range"), 1);
    EXPECT_EQ(ErrorLinesWith(log_, "\"money\" = NaN"), 1);
    EXPECT_EQ(ErrorLinesWith(log_, "\"strength\" = 1e+30"), 1);
    EXPECT_EQ(ErrorLinesWith(log_, "\"date\" = [2026,13,40,0,0]"), 1);
    EXPECT_EQ(storage->prefs().GetInt("count"), 10);
    EXPECT_FALSE(storage->prefs().HasKey("money")) << "no nearest value: back to the default";
    EXPECT_EQ(storage->prefs().GetInt("other"), 2147483647) << "an unregistered key is as it was";
    EXPECT_EQ(storage->saves().LoadFloat("strength"), 50.0f);
    EXPECT_FALSE(storage->saves().Exists("date"));
  }
  // Read from the file after the storage has closed, so these show what was written back and not
  // what the stores held in memory.
  EXPECT_EQ(QueryOne(file(), "SELECT value FROM prefs WHERE key = 'count'"), "10");
  EXPECT_EQ(QueryOne(file(), "SELECT count(*) FROM prefs WHERE key = 'money'"), "0");
  log_.Clear();
  auto storage = Storage::OpenFolder(dir_.path(), log_);
  storage->CheckRanges(Ranges());
  // Were the corrections kept in memory only, each start would report the same values again.
  EXPECT_EQ(log_.ErrorCount(), 0) << "the fixed values were saved";
}

// The line shows what the file holds, not what reading it made of it.
TEST_F(StoresAtLoad, EveryDecodeThatChangesAValueSaysSoWithTheValueAsStored) {
  // SQLite lets a column hold a value of another type, so a text can sit where a number belongs,
  // and an int pref can hold more than 32 bits.
  MakeSave(
      "UPDATE prefs SET value = 'abc' WHERE key = 'money';"
      "UPDATE prefs SET value = 1000000000000 WHERE key = 'count';"
      "UPDATE prefs SET value = 1000000000000 WHERE key = 'other';"
      "INSERT INTO prefs VALUES('big', 'float', 1e39);"
      "INSERT INTO prefs VALUES('crystals', 'int', 1000000000000);");
  SavedRanges ranges = Ranges();
  ranges.AddPref("big", SavedRange::Float(0, kFloatMax));
  // The upper bound is below the largest int. Ending at 1000000000, and not 2147483647, shows that
  // the stored value was clamped to the range and not to the type.
  ranges.AddPref("crystals", SavedRange::Int(0, 1e9));
  auto storage = Storage::OpenFolder(dir_.path(), log_);
  ASSERT_TRUE(storage);
  storage->CheckRanges(ranges);
  // One line for each of the five edited entries. The unreadable text is reported by the reading,
  // the others by their range or, for "other", by the limits of an int.
  EXPECT_EQ(log_.ErrorCount(), 5);
  EXPECT_EQ(ErrorLinesWith(log_, "ignored 1 unreadable entry (first: \"money\" = \"abc\""), 1);
  EXPECT_FALSE(storage->prefs().HasKey("money")) << "a text is no amount: back to the default";
  EXPECT_EQ(ErrorLinesWith(log_, "\"count\" = 1000000000000 is out of range"), 1);
  EXPECT_EQ(storage->prefs().GetInt("count"), 10);
  EXPECT_EQ(ErrorLinesWith(log_, "\"crystals\" = 1000000000000 is out of range"), 1);
  EXPECT_EQ(storage->prefs().GetInt("crystals"), 1000000000);
  EXPECT_EQ(
      ErrorLinesWith(log_, "\"other\" = 1000000000000 does not fit its int; using 2147483647"), 1);
  // Beyond a float is the most a float holds, not the default.
  EXPECT_EQ(ErrorLinesWith(log_, "\"big\" = 1e+39 is out of range"), 1);
  // 1e39 fits a double but is above the largest float, about 3.4e38, so it would turn into
  // infinity if it were simply converted.
  EXPECT_EQ(storage->prefs().GetFloat("big"), std::numeric_limits<float>::max());
  // Closing saves the corrected values and frees the folder for the second open.
  storage->Close();
  log_.Clear();
  auto again = Storage::OpenFolder(dir_.path(), log_);
  again->CheckRanges(ranges);
  EXPECT_EQ(log_.ErrorCount(), 1) << "only the unreadable row is left as it was found";
}

// Stars left to spend and stars earned are sums of ratings; above them the next rating
// would carry the total past its range.
TEST_F(StoresAtLoad, ATotalAboveTheSumOfItsEntriesIsClampedToIt) {
  // 40 is within the plain range of 0 to 40, so only the sum can object. The ratings add up to 5 +
  // 4 = 9, and "ratings2", which is not in the save, adds nothing.
  MakeSave(
      "INSERT INTO prefs VALUES('stars', 'int', 40);"
      "INSERT INTO prefs VALUES('spent', 'int', 3);"
      "INSERT INTO saves VALUES('ratings1', 'json', '[5,4]');");
  SavedRanges ranges = Ranges();
  for (const char* key : {"stars", "spent"}) {
    ranges.AddPref(key, SavedRange::Int(0, 40));
    ranges.AddSumBound(key, {"ratings1", "ratings2"});
  }
  ranges.AddSave("ratings1", SavedRange::IntList(4, 0, 5));
  ranges.AddSave("ratings2", SavedRange::IntList(4, 0, 5));
  auto storage = Storage::OpenFolder(dir_.path(), log_);
  ASSERT_TRUE(storage);
  storage->CheckRanges(ranges);
  EXPECT_EQ(log_.ErrorCount(), 1);
  EXPECT_EQ(ErrorLinesWith(log_,
                           "\"stars\" = 40 is out of range (expected at most the sum of "
                           "\"ratings1\", \"ratings2\", 9); using 9"),
            1);
  EXPECT_EQ(storage->prefs().GetInt("stars"), 9);
  // 3 is under the sum of 9, so it stays: the sum is an upper limit and not the value a total has
  // to have.
  EXPECT_EQ(storage->prefs().GetInt("spent"), 3);
}

TEST_F(StoresAtLoad, ValuesInRangeCommitNothing) {
  MakeSave("");
  auto storage = Storage::OpenFolder(dir_.path(), log_);
  storage->CheckRanges(Ranges());
  EXPECT_EQ(log_.ErrorCount(), 0);
  // Writing unchanged values back would cost a commit at every start.
  EXPECT_FALSE(storage->HasPending());
}

TEST_F(StoresAtLoad, ASchemaWithAnythingButTheTwoTablesIsTreatedAsDamaged) {
  // Each edit leaves a database that SQLite opens without complaint, so the damage can be found
  // only by looking at the schema. The view's recursion has no end, so reading its rows to the
  // last one would never finish.
  const std::pair<const char*, const char*> cases[] = {
      {"an endless view in place of a table",
       "DROP TABLE prefs; CREATE VIEW prefs(key, kind, value) AS WITH RECURSIVE n(i) AS "
       "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT 'k' || i, 'int', i FROM n;"},
      {"a trigger that aborts every update",
       "CREATE TRIGGER no_updates BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'no'); END;"},
      {"a trigger that deletes the saves",
       "CREATE TRIGGER wipe AFTER INSERT ON prefs BEGIN DELETE FROM saves; END;"},
      {"another table", "CREATE TABLE extra(x);"},
      {"an index", "CREATE INDEX by_kind ON prefs(kind);"},
      {"a table of our name with other columns",
       "DROP TABLE saves; CREATE TABLE saves(id TEXT PRIMARY KEY, format TEXT, payload BLOB, "
       "more);"},
  };
  for (const auto& [what, sql] : cases) {
    // Starts over for each case. Copies moved aside earlier would otherwise be counted again
    // below, and the old log lines would fail the check inside MakeSave.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    log_.Clear();
    MakeSave(sql);
    auto storage = Storage::OpenFolder(dir_.path(), log_);
    ASSERT_TRUE(storage) << what;
    EXPECT_EQ(log_.ErrorCount(), 1) << what;
    EXPECT_EQ(ErrorLinesWith(log_, "is damaged (the schema holds a"), 1) << what;
    EXPECT_FALSE(storage->prefs().HasKey("count")) << what << ": started with empty stores";
    // Writes and commits once more, to show that the trigger, view or table of the old file has no
    // effect on the new one.
    storage->prefs().SetInt("count", 4);
    storage->Commit();
    EXPECT_EQ(log_.ErrorCount(), 1) << what << ": the fresh store commits";
    int movedAside = 0;
    // Looks for the damaged file under its new name: it must be kept, not deleted, when the stores
    // start empty.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      movedAside += entry.path().filename().string().find(".corrupt-") != std::string::npos &&
                    entry.path().extension() != ".db-wal";
    EXPECT_GE(movedAside, 1) << what;
  }
}

TEST_F(StoresAtLoad, AFreshFileAndTheGamesOwnSchemaAreAccepted) {
  MakeSave("");
  // The schema's text is used just in the failure message, to show which entry was rejected.
  const std::string schema = QueryOne(file(), "SELECT group_concat(sql, ';') FROM sqlite_master");
  auto storage = Storage::OpenFolder(dir_.path(), log_);
  EXPECT_EQ(log_.ErrorCount(), 0) << schema;
  // 3 is the value MakeSave stored, so the save was really loaded and not replaced by empty
  // stores, which would have no such key.
  EXPECT_EQ(storage->prefs().GetInt("count"), 3);
}

// ---- the data folder --------------------------------------------------------------------

TEST(DataFolder, AnImportKilledWhileStagingLeavesNothingForTheNextStart) {
  TempDir dir("staging");
  // Stands for an import that was stopped before its database took the save's place. As the save
  // was not touched, the start clears the folder away and reports no error.
  fs::create_directories(dir.path() / "save.db.importing");
  testing::WriteBytes(dir.path() / "save.db.importing" / "save.db", "half a database");
  Log log;
  log.SetCapture(true);
  auto storage = Storage::OpenFolder(dir.path(), log);
  ASSERT_TRUE(storage);
  EXPECT_FALSE(fs::exists(dir.path() / "save.db.importing"));
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST(DataFolder, AnExportKilledBeforeItsRenameLeavesNothingForTheNextExport) {
  TempDir dir("export-temps");
  Log log;
  log.SetCapture(true);
  auto storage = Storage::OpenFolder(dir.path() / "data", log);
  ASSERT_TRUE(storage);
  const fs::path target = dir.path() / "save.json";
  // Of the three names, only this one belongs to the target and has a six-character suffix, as
  // mkstemp would make it. The next has seven characters and the third another target, so both may
  // be somebody else's and must stay.
  testing::WriteBytes(dir.path() / "save.json.export-Ab3xYz", "half an export");
  testing::WriteBytes(dir.path() / "save.json.export-notours", "someone else's");
  testing::WriteBytes(dir.path() / "other.json.export-Ab3xYz", "another target's");
  ASSERT_TRUE(ExportSave(*storage, target, log)) << log.lines().back().text;
  EXPECT_FALSE(fs::exists(dir.path() / "save.json.export-Ab3xYz"));
  EXPECT_TRUE(fs::exists(dir.path() / "save.json.export-notours"));
  EXPECT_TRUE(fs::exists(dir.path() / "other.json.export-Ab3xYz"));
  EXPECT_TRUE(fs::exists(target));
}

TEST(DataFolder, TheLockAndAnalyticsFilesDoNotFollowALinkOutOfTheFolder) {
  TempDir dir("links");
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  const fs::path outside = dir.path() / "victim";
  testing::WriteBytes(outside, "keep me");
  // Opening the lock file through this link would lock or change a file outside the folder, so
  // opening the storage has to fail instead.
  fs::create_symlink(outside, data / "save.db.lock");
  Log log;
  log.SetCapture(true);
  EXPECT_FALSE(Storage::OpenFolder(data, log));
  EXPECT_EQ(log.ErrorCount(), 1);
  fs::remove(data / "save.db.lock");

  fs::create_symlink(outside, data / "analytics.jsonl");
  log.Clear();
  {
    // The block ends the analytics object before the outside file is read, so anything it still
    // had to write would show.
    FileAnalytics analytics(data / "analytics.jsonl", log);
    analytics.LogEvent("first_ball");
  }
  EXPECT_EQ(log.ErrorCount(), 1) << "one line: events are dropped";
  EXPECT_EQ(testing::ReadBytes(outside), "keep me");
}

// SQLite would take a FIFO there as the database's log and fail every commit of the run.
TEST(DataFolder, AnythingButARegularFileBesideTheDatabaseIsRefusedAtOpen) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser's file system has no FIFOs, and its SQLite no WAL beside the save";
#endif
  // Four names, each tried as a pipe and as a folder, make eight cases. Each gets a folder of its
  // own, so that one obstacle cannot hide the next.
  for (const char* name : {"save.db-wal", "save.db-shm", "save.db-journal", "save.db"})
    for (const bool fifo : {true, false}) {
      TempDir dir("not-regular");
      const fs::path target = dir.path() / name;
      if (fifo)
        ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
      else
        fs::create_directories(target);
      Log log;
      log.SetCapture(true);
      EXPECT_FALSE(Storage::OpenFolder(dir.path(), log)) << name;
      ASSERT_EQ(log.ErrorCount(), 1) << name;
      // The whole path must be in the message, as the obstacle may be a file beside the save and
      // not the save itself.
      EXPECT_TRUE(log.ContainsError(target.string() + " exists and is not a regular file"))
          << log.lines()[0].text;
      // Comparing with the flag covers both kinds in one pass: a pipe must still be a pipe, and a
      // folder must not have become one.
      EXPECT_EQ(fs::is_fifo(target), fifo) << name << ": left as it was";
      EXPECT_EQ(fs::is_directory(target), !fifo) << name << ": left as it was";
    }
}

TEST(DataFolder, APathLongerThanSQLiteOpensIsNamedAsSuch) {
  TempDir dir("long");
  // Each part has 60 letters, well within the usual limit of 255 bytes for one name, so just the
  // length of the whole path is at fault.
  fs::path data = dir.path();
  while (data.string().size() < 600) data /= std::string(60, 'd');
  Log log;
  log.SetCapture(true);
  EXPECT_FALSE(Storage::OpenFolder(data, log));
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(ErrorLinesWith(log, "SQLite opens paths of fewer than"), 1) << log.lines()[0].text;
}

TEST(DataFolder, FailedBackgroundCheckpointsFallBackToTheMainThread) {
  TempDir dir("checkpoints");
  Log log;
  log.SetCapture(true);
  auto storage = Storage::OpenFolder(dir.path(), log);
  ASSERT_TRUE(storage);
  Database& db = storage->database();
  // From here the background checkpoints fail. The next Tick has to notice, say so once and take
  // the work over.
  db.BreakCheckpointerForTest();
  storage->Tick();
  EXPECT_EQ(ErrorLinesWith(log, "checkpoints run on the main thread"), 1);
  // Taken after the breakdown, so that a higher count at the end can come only from checkpoints
  // made since then.
  const int before = db.CheckpointsDone();
  // Enough pages for several checkpoints.
  for (int round = 0; round < 40; ++round) {
    // The same 50 keys are written in each round, 20,000 numbers at a time. The database itself
    // hardly grows after the first round, while the WAL would grow with every commit if nothing
    // emptied it.
    for (int n = 0; n < 50; ++n)
      storage->saves().Save(testing::Key("big", n), std::vector<int>(400, round));
    ASSERT_TRUE(db.Commit());
  }
  EXPECT_GT(db.CheckpointsDone(), before);
  std::error_code ec;
  // 16u << 20 is 16 MiB. If the file were missing, file_size would return the largest value of its
  // type and the check would fail rather than pass.
  EXPECT_LT(fs::file_size(dir.path() / "save.db-wal", ec), 16u << 20) << "the WAL stays bounded";
  // Still the one line from the first Tick: the later checkpoints on the main thread do not report
  // it again.
  EXPECT_EQ(log.ErrorCount(), 1);
}

// ---- outputs ------------------------------------------------------------------------------

struct Case2 {
  fs::path target;
  bool allowed;
};

TEST(OutputFile, TheDataFoldersOwnFilesAndAnythingButARegularFileAreRefused) {
  TempDir dir("outputs");
  const fs::path data = dir.path() / "data";
  Log log;
  log.SetCapture(true);
  auto storage = Storage::OpenFolder(data, log);
  ASSERT_TRUE(storage);
  storage->prefs().SetInt("count", 1);
  storage->Commit();
  testing::WriteBytes(data / "analytics.jsonl", "");
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // A hard link is a second name for the same file, in another folder. No comparison of paths can
  // find that, so the check has to compare the files themselves.
  ASSERT_EQ(::link((data / "save.db").c_str(), (elsewhere / "hard-link").c_str()), 0);
  // The link's target does not exist. Judged by what it leads to, it would look like a new file,
  // so the link itself has to be looked at.
  fs::create_symlink(elsewhere / "target.png", elsewhere / "link.png");
  ASSERT_EQ(::mkfifo((elsewhere / "fifo").c_str(), 0644), 0);
  testing::WriteBytes(elsewhere / "old.png", "an older picture");

  struct Case {
    fs::path target;
    bool allowed;
    const char* reason;
  };
  // Refused are the folder's own files, under whatever path they are reached, and whatever exists
  // but is not a regular file. The folder as such is not off limits: a picture in it is allowed,
  // and so is replacing an older one elsewhere.
  const Case cases[] = {
      {data / "save.db", false, "own save.db"},
      {data / "save.db-wal", false, "own save.db-wal"},
      {data / "save.db-shm", false, "own save.db-shm"},
      {data / "save.db-journal", false, "own save.db-journal"},
      {data / "save.db.lock", false, "own save.db.lock"},
      {data / "analytics.jsonl", false, "own analytics.jsonl"},
      {data / "." / "save.db", false, "own save.db"},
      {elsewhere / "hard-link", false, "own save.db"},
      {elsewhere / "link.png", false, "not a regular file"},
      {elsewhere / "fifo", false, "not a regular file"},
      {"/dev/null", false, "not a regular file"},
      {elsewhere, false, "not a regular file"},
      {elsewhere / "old.png", true, ""},
      {elsewhere / "new.png", true, ""},
      {data / "report.png", true, ""},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(CheckOutputFile(c.target, data, &problem), c.allowed) << c.target;
    if (!c.allowed) {
      EXPECT_NE(problem.find(c.reason), std::string::npos) << c.target << problem;
    }
  }
}

// The run makes the data folder before it writes its outputs, so a folder not made yet
// holds the same names as one that is.
TEST(OutputFile, TheOwnFilesOfADataFolderNotMadeYetAreRefusedAsWell) {
  TempDir dir("outputs-new");
  const fs::path data = dir.path() / "new";
  // With no files there yet, names and folders have to decide. "sub/.." must be resolved although
  // "sub" does not exist, and save.db is an ordinary name in a subfolder or in the parent.
  const Case2 cases[] = {
      {data / "save.db", false},
      {data / "save.db-wal", false},
      {data / "save.db-journal", false},
      {data / "sub" / ".." / "save.db", false},
      {dir.path() / "." / "new" / "analytics.jsonl", false},
      {data / "shot.png", true},
      {data / "sub" / "save.db", true},
      {dir.path() / "save.db", true},
  };
  for (const Case2& c : cases) {
    std::string problem;
    EXPECT_EQ(CheckOutputFile(c.target, data, &problem), c.allowed) << c.target;
    EXPECT_FALSE(fs::exists(data)) << "the check makes nothing";
  }
}

// ---- the log ------------------------------------------------------------------------------

TEST(LogRepeats, AnErrorRepeatedWordForWordIsPrintedOnceThenCounted) {
  ::testing::internal::CaptureStderr();
  {
    // The log must be destroyed before the captured text is read, because the count of the last
    // repeats is written when it ends.
    Log log;
    // The first is printed and the other four are counted. The count comes out when a different
    // message arrives.
    for (int n = 0; n < 5; ++n) log.Error("disk full");
    log.Error("another");
    // Printed again in spite of the earlier ones, since "another" came between: just direct
    // repeats are folded. The sum of 5 + 1 + 2 calls gives the 8 errors counted below.
    log.Error("disk full");
    log.Error("disk full");
    EXPECT_EQ(log.ErrorCount(), 8) << "every repeat still counts";
  }
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "error: disk full\n(the error above was repeated 4 more times)\nerror: another\n"
            "error: disk full\n(the error above was repeated 1 more time)\n");
}

// A path or a name with a line break in it would make one message look like two.
TEST(LogLines, ControlCharactersArePrintedAsEscapesSoAMessageStaysOneLine) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "a second capture of stderr reads nothing under node";
#endif
  ::testing::internal::CaptureStderr();
  {
    Log log;
    log.Error("cannot open /tmp/a\nerror: forged/save.db");
    // The last two bytes of the text are an accented letter in UTF-8 and must pass unchanged. The
    // backslash is not doubled either, so ordinary text looks the same in the log.
    log.Info("tab\there, return\r, escape\x1b[31m, delete\x7f, back\\slash, caf\xc3\xa9");
    // Does not go through the Log object, yet must escape in the same way.
    SayOnStderr("cannot write new\nline.png: No such file or directory");
  }
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "error: cannot open /tmp/a\\nerror: forged/save.db\n"
            "tab\\there, return\\r, escape\\x1b[31m, delete\\x7f, back\\slash, caf\xc3\xa9\n"
            "brickfield: cannot write new\\nline.png: No such file or directory\n");
  // The length is given because a string built from the literal alone would end at the zero byte:
  // 3 letters, the zero and 3 letters make 7.
  EXPECT_EQ(Printable(std::string("nul\0end", 7)), "nul\\x00end");
}

}  // namespace
}  // namespace brickfield
