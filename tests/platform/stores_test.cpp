/*
 * Exercises the preference and save stores against a real SQLite file: a test writes through a
 * Storage, lets Tick, Commit or destruction push the batch to save.db, then checks the result by
 * reopening the folder or by reading the file over a separate read-only connection. Values are
 * visible in memory at once but reach the file with a commit, so many tests compare the two views.
 * The order of calls matters: a folder accepts one open Storage at a time, so the earlier one must
 * be destroyed before the next is opened. Timing tests replace the clock with one they advance
 * themselves, and failure tests count captured log errors. A small separate fixture checks how the
 * data directory is chosen from a flag and environment variables.
 */
#include "platform/stores.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/database.h"
#include "platform/log.h"
#include "support/env.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using testing::Key;
using testing::ReadBytes;
using testing::WriteBytes;

// Path's += appends text without a separator, so save.db becomes save.db-wal beside it; /= would
// give save.db/-wal instead.
fs::path WithWal(const fs::path& file) {
  fs::path out = file;
  out += "-wal";
  return out;
}

// The leading :: picks GoogleTest's namespace, because an unqualified testing here means the
// project's own brickfield::testing helpers. Stores are locals of the test bodies, so they are
// destroyed, and make their last commit, while log_ and temp_ still exist.
class StoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    // Capture is switched on before any store opens, so messages from opening can be checked too.
    log_.SetCapture(true);
  }

  std::unique_ptr<Storage> Open() {
    auto storage = Storage::OpenFolder(dir_, log_);
    // EXPECT is used because GoogleTest's ASSERT macros need a function returning void. The empty
    // check comes first since back() on an empty container is undefined.
    EXPECT_NE(storage, nullptr) << (log_.lines().empty() ? "" : log_.lines().back().text);
    return storage;
  }

  // Reads the file through a connection of its own, as a second process would.
  std::vector<std::vector<std::string>> Query(const std::string& sql) {
    // Gathers every result cell as text. Since the connection is not the store's own, it sees
    // committed data only: a value still pending shows up as an absent or older row.
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    // Read-only mode also means that a missing save.db is reported as an error and not created as
    // an empty database.
    int rc = sqlite3_open_v2((dir_ / "save.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    EXPECT_EQ(rc, SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db);
    // When preparing failed, rc is not SQLITE_OK and the loop is skipped, so the result is empty
    // and the failed expectation above tells why.
    while (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        // SQLite's text pointer is valid only until the next step or finalize, so the text is
        // copied here. An SQL NULL comes back as a null pointer and is shown as the word NULL.
        row.emplace_back(text ? text : "NULL");
      }
      rows.push_back(std::move(row));
    }
    // The statement goes first, because sqlite3_close refuses with SQLITE_BUSY while one is
    // outstanding. Finalizing a null statement does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  // Returns nullopt when the file has no row for the key, which lets a test tell "not committed
  // yet" from any stored value.
  std::optional<std::string> PrefInFile(const std::string& key) {
    auto rows = Query("SELECT value FROM prefs WHERE key = '" + key + "'");
    if (rows.empty()) return std::nullopt;
    return rows[0][0];
  }

  // Declared first and therefore destroyed last, after dir_ and log_.
  testing::TempDir temp_{"stores"};
  fs::path dir_;
  Log log_;
};

TEST_F(StoresTest, EveryValueTypeSurvivesReopening) {
  // Picked for the edges of the format: 0.1 has no exact binary form, 16777216 is 2^24, where
  // float stops holding every integer, and the infinities have no JSON number to stand for them.
  const float kFloats[] = {0.1f,
                           -2.5f,
                           -0.0f,
                           16777216.0f,
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  const int kInts[] = {0, -1, 7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  const std::vector<int> kIntArray = {2026, 12, 23, 6, 15};
  const std::vector<bool> kBoolArray = {true, false, false, true};
  {
    // The inner scope ends the first store, which commits what is pending and frees the folder.
    // What the second store returns must then have come from the file.
    auto storage = Open();
    for (std::size_t n = 0; n < std::size(kFloats); ++n) {
      storage->prefs().SetFloat(Key("f", n), kFloats[n]);
      storage->saves().Save(Key("f", n), kFloats[n]);
    }
    for (std::size_t n = 0; n < std::size(kInts); ++n) {
      storage->prefs().SetInt(Key("i", n), kInts[n]);
      storage->saves().Save(Key("i", n), kInts[n]);
    }
    // NaN is kept out of kFloats because it compares unequal to itself, so the EXPECT_EQ in the
    // loop below would fail even for a correct round trip.
    storage->prefs().SetFloat("nan", std::nanf(""));
    storage->saves().Save("nan", std::nanf(""));
    storage->saves().Save("yes", true);
    storage->saves().Save("no", false);
    storage->saves().Save("DateTime", kIntArray);
    storage->saves().Save("empty", std::vector<int>{});
    storage->saves().Save("BonusSetsList", kBoolArray);
  }
  auto storage = Open();
  for (std::size_t n = 0; n < std::size(kFloats); ++n) {
    SCOPED_TRACE(kFloats[n]);
    std::string key = Key("f", n);
    EXPECT_EQ(storage->prefs().GetFloat(key), kFloats[n]);
    // -0.0f == 0.0f is true, so the equality check alone would miss a lost sign.
    EXPECT_EQ(std::signbit(storage->prefs().GetFloat(key)), std::signbit(kFloats[n]));
    EXPECT_EQ(storage->saves().LoadFloat(key), kFloats[n]);
    EXPECT_EQ(std::signbit(storage->saves().LoadFloat(key)), std::signbit(kFloats[n]));
  }
  for (std::size_t n = 0; n < std::size(kInts); ++n) {
    EXPECT_EQ(storage->prefs().GetInt(Key("i", n)), kInts[n]);
    EXPECT_EQ(storage->saves().LoadInt(Key("i", n)), kInts[n]);
  }
  EXPECT_TRUE(std::isnan(storage->prefs().GetFloat("nan")));
  EXPECT_TRUE(std::isnan(storage->saves().LoadFloat("nan")));
  EXPECT_TRUE(storage->saves().LoadBool("yes"));
  // A missing entry also loads as false, so Exists is what proves that false was really stored.
  // The same goes for the empty array below.
  EXPECT_TRUE(storage->saves().Exists("no"));
  EXPECT_FALSE(storage->saves().LoadBool("no"));
  EXPECT_EQ(storage->saves().LoadIntArray("DateTime"), kIntArray);
  // One stored entry serves both accessors: the array written once under DateTime is read as an
  // array and as a list.
  EXPECT_EQ(storage->saves().LoadIntList("DateTime"), kIntArray);
  EXPECT_TRUE(storage->saves().Exists("empty"));
  EXPECT_TRUE(storage->saves().LoadIntArray("empty").empty());
  EXPECT_EQ(storage->saves().LoadBoolArray("BonusSetsList"), kBoolArray);
  EXPECT_EQ(log_.ErrorCount(), 0);
}

TEST_F(StoresTest, JsonPayloadIsPlainText) {
  {
    auto storage = Open();
    storage->saves().Save("money", 0.1f);
    storage->saves().Save("DateTime", std::vector<int>{2026, 1, 2, 3, 4});
    storage->saves().Save("BonusSetsList", std::vector<bool>{true, false});
  }
  auto rows = Query("SELECT id, format, payload FROM saves ORDER BY id");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"BonusSetsList", "json", "[true,false]"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"DateTime", "json", "[2026,1,2,3,4]"}));
  // The float must be written in its short form. Widened to double first, 0.1f would print as
  // 0.10000000149011612.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"money", "json", "0.1"}));
}

TEST_F(StoresTest, MissingEntriesReadAsZeroAndKeysExistFromTheFirstWrite) {
  auto storage = Storage::OpenInMemory(log_);
  ASSERT_NE(storage, nullptr);
  auto& prefs = storage->prefs();
  auto& saves = storage->saves();
  EXPECT_FALSE(prefs.HasKey("a"));
  EXPECT_EQ(prefs.GetInt("a"), 0);
  EXPECT_EQ(prefs.GetFloat("a"), 0.0f);
  EXPECT_FALSE(saves.Exists("a"));
  EXPECT_EQ(saves.LoadFloat("a"), 0.0f);
  EXPECT_EQ(saves.LoadInt("a"), 0);
  EXPECT_FALSE(saves.LoadBool("a"));
  EXPECT_TRUE(saves.LoadIntArray("a").empty());
  EXPECT_TRUE(saves.LoadBoolArray("a").empty());

  // Zero and false equal what a missing entry reads as, yet these writes must still create the
  // keys. Skipping a write because the value matches what the getter returns would break that.
  prefs.SetInt("a", 0);
  saves.Save("a", false);
  EXPECT_TRUE(prefs.HasKey("a"));
  EXPECT_TRUE(saves.Exists("a"));
  EXPECT_TRUE(storage->HasPending());

  // Nothing has been committed explicitly at this point, so deletion has to work on entries that
  // are still pending.
  prefs.DeleteKey("a");
  saves.Delete("a");
  EXPECT_FALSE(prefs.HasKey("a"));
  EXPECT_FALSE(saves.Exists("a"));
}

TEST_F(StoresTest, DeletionsReachTheFile) {
  {
    auto storage = Open();
    storage->prefs().SetInt("gone", 1);
    storage->prefs().SetInt("cleared", 2);
    storage->saves().Save("gone", 3);
    storage->saves().Save("kept", 4);
    // This commit puts the rows into the file, so the deletions that follow have something to
    // remove there and are not just cancelled pending writes.
    storage->Commit();
    storage->prefs().DeleteKey("gone");
    storage->saves().Delete("gone");
    storage->Commit();
    // Clears prefs alone; the saves entry "kept" must survive it. If the batch applied the clear
    // after the write of "after", that key would be lost as well.
    storage->prefs().DeleteAll();
    storage->prefs().SetInt("after", 5);  // written after the clear, in the same batch
  }
  auto storage = Open();
  EXPECT_FALSE(storage->prefs().HasKey("gone"));
  EXPECT_FALSE(storage->prefs().HasKey("cleared"));
  EXPECT_EQ(storage->prefs().GetInt("after"), 5);
  EXPECT_FALSE(storage->saves().Exists("gone"));
  EXPECT_EQ(storage->saves().LoadInt("kept"), 4);
}

TEST_F(StoresTest, BinaryFormatKeepsEveryRowReadable) {
  {
    auto storage = Open();
    auto& saves = storage->saves();
    EXPECT_FALSE(saves.binaryFormat());
    saves.Save("before", 1.5f);
    saves.Save("rewritten", 1);
    storage->Commit();
    // The switch affects later writes only. "before" stays as JSON while "rewritten" changes
    // format with its next save, so one table holds both kinds and each row is decoded by its own
    // format column.
    saves.SetBinaryFormat(true);
    EXPECT_TRUE(saves.binaryFormat());
    saves.Save("testValue", 0.25f);
    saves.Save("rewritten", 2);
    saves.Save("stars", std::vector<int>{3, 1, 2});
    saves.Save("open", std::vector<bool>{false, true});
    EXPECT_EQ(saves.LoadFloat("before"), 1.5f);
    EXPECT_EQ(saves.LoadFloat("testValue"), 0.25f);
    EXPECT_EQ(saves.LoadInt("rewritten"), 2);
  }
  auto rows = Query("SELECT id, format FROM saves ORDER BY id");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"before", "json"},
                                                         {"open", "cbor"},
                                                         {"rewritten", "cbor"},
                                                         {"stars", "cbor"},
                                                         {"testValue", "cbor"}}));

  auto storage = Open();
  auto& saves = storage->saves();
  EXPECT_FALSE(saves.binaryFormat()) << "the switch lasts for one run only";
  EXPECT_EQ(saves.LoadFloat("before"), 1.5f);
  EXPECT_EQ(saves.LoadFloat("testValue"), 0.25f);
  EXPECT_EQ(saves.LoadInt("rewritten"), 2);
  EXPECT_EQ(saves.LoadIntArray("stars"), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(saves.LoadBoolArray("open"), (std::vector<bool>{false, true}));
  // This store runs with the default format again, so saving turns the CBOR row back into JSON.
  saves.Save("rewritten", 3);
  storage->Commit();
  EXPECT_EQ(Query("SELECT format, payload FROM saves WHERE id = 'rewritten'"),
            (std::vector<std::vector<std::string>>{{"json", "3"}}));
}

TEST_F(StoresTest, KeysAreDataNotSql) {
  // Covers text that would end a quoted literal and start a new statement, a lone quote, something
  // that looks like a bound parameter, and non-ASCII UTF-8.
  const std::string kKeys[] = {"x'); DROP TABLE prefs; --", "x\"; DELETE FROM saves; --", "a'b",
                               "?1", "ключ"};
  {
    auto storage = Open();
    storage->prefs().SetInt("plain", 9);
    storage->saves().Save("plain", 9);
    for (const auto& key : kKeys) {
      storage->prefs().SetInt(key, 1);
      storage->saves().Save(key, 2);
    }
    // Committing here makes the rows exist in the file, so the next SetInt changes existing rows.
    // The final values tell the steps apart: 3 in prefs, 2 in saves.
    storage->Commit();
    for (const auto& key : kKeys) storage->prefs().SetInt(key, 3);  // the update path too
  }
  auto storage = Open();
  EXPECT_EQ(storage->prefs().GetInt("plain"), 9);
  EXPECT_EQ(storage->saves().LoadInt("plain"), 9);
  for (const auto& key : kKeys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(storage->prefs().GetInt(key), 3);
    EXPECT_EQ(storage->saves().LoadInt(key), 2);
  }
  // Five special keys and "plain" make 6 rows; a dropped table, a lost row or a key split in two
  // would change the count.
  EXPECT_EQ(Query("SELECT count(*) FROM prefs")[0][0], std::to_string(std::size(kKeys) + 1));
}

TEST_F(StoresTest, DamagedFileIsMovedAsideAndAFreshStoreIsMade) {
  struct Case {
    const char* name;
    bool realDatabase;  // a real store whose pages are then overwritten
  };
  for (Case c : {Case{"garbage", false}, Case{"damaged pages", true}}) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::path file = dir_ / "save.db";
    if (c.realDatabase) {
      {
        auto storage = Open();
        for (int n = 0; n < 2000; ++n)
          storage->saves().Save(Key("entry", n), std::vector<int>(20, n));
      }
      std::string bytes = ReadBytes(file);
      // Guards the overwrite below: bytes 4096 to 20479 must lie inside the file, which is why
      // 2000 entries were written.
      ASSERT_GT(bytes.size(), 5 * 4096u);
      // The first 4096 bytes stay intact, so the file still begins with a valid SQLite header and
      // the damage lies further in. The other case fails at the header itself.
      for (std::size_t n = 4096; n < 5 * 4096; ++n) bytes[n] = static_cast<char>(n * 7);
      WriteBytes(file, bytes);
    } else {
      std::string bytes = "this is not a database\n";
      for (int n = 0; n < 3000; ++n) bytes += static_cast<char>(n * 31);
      WriteBytes(file, bytes);
      WriteBytes(dir_ / "save.db-wal", "stale wal");
    }
    // Taken before the store opens the file, to prove later that the file set aside is byte for
    // byte the damaged one.
    const std::string original = ReadBytes(file);
    // Resets the log so the error count of 1 below holds for each case by itself.
    log_.Clear();

    auto storage = Open();
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(log_.ErrorCount(), 1);
    const std::string line = log_.lines().back().text;

    std::vector<fs::path> moved;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (std::regex_match(entry.path().filename().string(),
                           std::regex(R"(save\.db\.corrupt-\d{8}T\d{6}Z)")))
        moved.push_back(entry.path());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(ReadBytes(moved[0]), original);
    EXPECT_NE(line.find(file.string()), std::string::npos) << line;
    EXPECT_NE(line.find(moved[0].string()), std::string::npos) << line;
    if (!c.realDatabase) {
      // The old WAL has to move along with its database under the matching name; left behind, it
      // would sit beside the fresh save.db.
      EXPECT_EQ(ReadBytes(WithWal(moved[0])), "stale wal");
    }

    EXPECT_FALSE(storage->saves().Exists("entry1"));
    storage->prefs().SetInt("fresh", 1);
    // Assigning Open() directly would run it while the old store still holds the folder, and the
    // open would be refused.
    storage.reset();
    // The replacement store must itself be sound: it reopens with its value, and the error count
    // stays at 1.
    storage = Open();
    EXPECT_EQ(storage->prefs().GetInt("fresh"), 1);
    EXPECT_EQ(log_.ErrorCount(), 1);
  }
}

TEST_F(StoresTest, UnreadableRowIsSkippedAndLeftInTheFile) {
  {
    auto storage = Open();
    storage->saves().Save("good", 1);
  }
  {
    sqlite3* db = nullptr;
    // Opened read-write, unlike Query, to plant a row whose payload is not valid JSON. The scope
    // above has already closed the store.
    ASSERT_EQ(sqlite3_open((dir_ / "save.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO saves VALUES('bad', 'json', '{not json')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  auto storage = Open();
  EXPECT_EQ(storage->saves().LoadInt("good"), 1);
  EXPECT_FALSE(storage->saves().Exists("bad"));
  EXPECT_EQ(log_.ErrorCount(), 1);
  EXPECT_TRUE(log_.ContainsError("bad"));
  // Closing first shows that neither loading nor the closing commit removes or rewrites the row
  // the store could not read.
  storage.reset();
  EXPECT_EQ(Query("SELECT payload FROM saves WHERE id = 'bad'")[0][0], "{not json");
}

TEST_F(StoresTest, SecondInstanceOnTheSameFolderIsRefused) {
  auto first = Open();
  first->prefs().SetInt("owner", 1);
  // Calls OpenFolder directly because the fixture's Open would record the expected null as a
  // failure.
  auto second = Storage::OpenFolder(dir_, log_);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(log_.ErrorCount(), 1);
  EXPECT_TRUE(log_.ContainsError("another instance"));
  EXPECT_EQ(first->prefs().GetInt("owner"), 1);
  // The refusal lasts only as long as the first store lives; once it is gone the folder opens
  // normally.
  first.reset();
  auto third = Open();
  EXPECT_EQ(third->prefs().GetInt("owner"), 1);
}

TEST_F(StoresTest, UnusableFolderGivesOneErrorLine) {
  WriteBytes(dir_ / "file", "x");
  // One path has a regular file as its parent, the other is a regular file itself; neither can
  // serve as a folder.
  for (fs::path bad : {dir_ / "file" / "data", dir_ / "file"}) {
    SCOPED_TRACE(bad.string());
    log_.Clear();
    EXPECT_EQ(Storage::OpenFolder(bad, log_), nullptr);
    ASSERT_EQ(log_.ErrorCount(), 1);
    EXPECT_TRUE(log_.ContainsError(bad.string()));
  }
}

TEST_F(StoresTest, WritesOfOneKeyReachTheFileAsTheLastValue) {
  auto storage = Open();
  // An hour keeps Tick from ever committing in this test, so each change in the file comes from an
  // explicit Commit.
  storage->SetCommitInterval(std::chrono::hours(1));
  for (int v = 1; v <= 5; ++v) storage->prefs().SetInt("lvl", v);
  storage->Tick();
  EXPECT_TRUE(storage->HasPending()) << "the interval has not passed";
  EXPECT_EQ(PrefInFile("lvl"), std::nullopt);
  storage->Commit();
  EXPECT_FALSE(storage->HasPending());
  EXPECT_EQ(Query("SELECT kind, value FROM prefs WHERE key = 'lvl'"),
            (std::vector<std::vector<std::string>>{{"int", "5"}}));

  storage->prefs().SetInt("lvl", 5);
  EXPECT_FALSE(storage->HasPending()) << "an unchanged value needs no commit";
  // Goes away from 5 and back before changing the kind. The committed row must follow the last
  // write, so it becomes a float even though the number matches the int already in the file.
  storage->prefs().SetInt("lvl", 6);
  storage->prefs().SetInt("lvl", 5);
  storage->prefs().SetFloat("lvl", 5.0f);  // same number, other kind
  storage->Commit();
  EXPECT_EQ(Query("SELECT kind, value FROM prefs WHERE key = 'lvl'"),
            (std::vector<std::vector<std::string>>{{"float", "5.0"}}));
}

TEST_F(StoresTest, TickCommitsOnceTheIntervalHasPassed) {
  auto storage = Open();
  storage->SetCommitInterval(std::chrono::milliseconds(30));
  storage->prefs().SetFloat("money", 12.5f);
  storage->Tick();
  EXPECT_EQ(PrefInFile("money"), std::nullopt);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  // Written 40 ms after the first write and just before Tick. If it restarted the 30 ms interval,
  // the commit below would not happen; instead both writes go out as 13.5.
  storage->prefs().SetFloat("money", 13.5f);  // a later write does not restart the interval
  storage->Tick();
  EXPECT_FALSE(storage->HasPending());
  EXPECT_EQ(PrefInFile("money"), "13.5");
}

// A wall clock the test moves by hand.
struct ManualClock {
  // Starts at the clock's epoch and moves only through Advance, so tests can hit an interval to
  // the millisecond without sleeping.
  std::chrono::steady_clock::time_point now{};
  void Advance(std::chrono::milliseconds by) { now += by; }
  std::function<std::chrono::steady_clock::time_point()> Source() {
    // Captures the address of this object, so later Advance calls show through the returned
    // function. The clock must stay in place for as long as a store may call it.
    return [this] { return now; };
  }
};

// Counts what the stores report: commits and the first write of each kind after one.
struct CountingObserver : CommitObserver {
  void BeforeCommit(const Changes&) override { ++commits; }
  void RolledBack() override {}
  // The conditional yields the chosen counter itself, not a copy, so the increment lands in that
  // member.
  void WritesPending(bool passive) override { ++(passive ? passivePending : actionPending); }
  int commits = 0;
  int passivePending = 0;
  int actionPending = 0;
};

TEST_F(StoresTest, PassiveWritesAloneWaitForTheirIntervalAndAnActionTakesThemAlong) {
  using std::chrono::milliseconds;
  // Made before the stores, so that they outlive the stores' last commit.
  ManualClock clock;
  CountingObserver seen;
  auto storage = Open();
  storage->SetClockForTest(clock.Source());
  // Prefs and saves have separate sets: "money" is passive as a pref, "date" as a save.
  storage->SetPassiveKeys({.prefs = {"money"}, .saves = {"date"}});
  storage->SetCommitObserver(&seen);

  storage->prefs().SetFloat("money", 1.5f);
  storage->saves().Save("date", std::vector<int>{2027, 1, 5, 0, 0});
  // 249 frames of 20 ms make 4980 ms, just short of 5000. Writing in every frame must not push the
  // deadline back, since it runs from the first pending write.
  for (int frame = 0; frame < 249; ++frame) {  // 4.98 s of frames
    clock.Advance(milliseconds(20));
    storage->prefs().SetFloat("money", 2.0f + static_cast<float>(frame));
    storage->Tick();
  }
  EXPECT_EQ(seen.commits, 0) << "passive writes wait up to 5 s";
  EXPECT_EQ(seen.passivePending, 1) << "once per commit, not per write";
  clock.Advance(milliseconds(20));
  storage->Tick();
  EXPECT_EQ(seen.commits, 1);
  // The last frame has index 248, so the final value is 2 + 248 = 250.
  EXPECT_EQ(PrefInFile("money"), "250.0");

  // An action a second later commits within its own interval, with the passive writes.
  storage->prefs().SetFloat("money", 400.0f);
  clock.Advance(milliseconds(1000));
  // The action comes 1000 ms after the passive write and is due 100 ms later. At 99 ms nothing is
  // committed, at 100 ms both go out together, long before the passive 5 s.
  storage->prefs().SetInt("lvl", 3);
  clock.Advance(milliseconds(99));
  storage->Tick();
  EXPECT_EQ(seen.commits, 1);
  clock.Advance(milliseconds(1));
  storage->Tick();
  EXPECT_EQ(seen.commits, 2);
  EXPECT_EQ(PrefInFile("lvl"), "3");
  EXPECT_EQ(PrefInFile("money"), "400.0");
  EXPECT_EQ(seen.actionPending, 1);
  EXPECT_EQ(seen.passivePending, 2);

  // A save identifier outside the set and a deletion of everything are actions too.
  storage->saves().Save("enhancement", 2);
  clock.Advance(milliseconds(100));
  storage->Tick();
  EXPECT_EQ(seen.commits, 3);
  // "money" is a passive key, but clearing all prefs still counts as an action and commits after
  // 100 ms.
  storage->prefs().DeleteAll();
  clock.Advance(milliseconds(100));
  storage->Tick();
  EXPECT_EQ(seen.commits, 4);
  EXPECT_EQ(PrefInFile("money"), std::nullopt);
  // Deleting a passive key is passive.
  storage->saves().Delete("date");
  // Checks both sides of the passive limit: still pending at 4999 ms, committed at 5000 ms.
  clock.Advance(milliseconds(4999));
  storage->Tick();
  EXPECT_EQ(seen.commits, 4);
  clock.Advance(milliseconds(1));
  storage->Tick();
  EXPECT_EQ(seen.commits, 5);
  EXPECT_TRUE(Query("SELECT id FROM saves WHERE id = 'date'").empty());
}

TEST_F(StoresTest, PassiveKeysCoverLoadedValuesAndPendingWritesKeepTheirKind) {
  using std::chrono::milliseconds;
  {
    auto storage = Open();
    storage->prefs().SetFloat("money", 1.0f);
    storage->saves().Save("date", 1);
  }
  ManualClock clock;
  auto storage = Open();
  storage->SetClockForTest(clock.Source());
  // Its kind is fixed when it is written. Naming the key passive on the next line must not delay
  // it, so it commits after 100 ms.
  storage->prefs().SetFloat("money", 2.0f);  // before the set is known: an action
  storage->SetPassiveKeys({.prefs = {"money"}, .saves = {"date"}});
  clock.Advance(milliseconds(100));
  storage->Tick();
  EXPECT_FALSE(storage->HasPending());

  storage->prefs().SetFloat("money", 3.0f);
  storage->saves().Save("date", 2);
  // 1000 ms is well past the 100 ms action interval and short of 5000 ms, so still being pending
  // shows that both keys are treated as passive.
  clock.Advance(milliseconds(1000));
  storage->Tick();
  EXPECT_TRUE(storage->HasPending()) << "loaded keys are passive once the set names them";
  // Emptying the set does not turn pending writes into actions: at 2000 ms they are still waiting.
  // Only the new write to "money" below starts the short interval.
  storage->SetPassiveKeys({});
  clock.Advance(milliseconds(1000));
  storage->Tick();
  EXPECT_TRUE(storage->HasPending()) << "what was pending stays passive";
  storage->prefs().SetFloat("money", 4.0f);
  clock.Advance(milliseconds(100));
  storage->Tick();
  EXPECT_FALSE(storage->HasPending()) << "the key is an action again";
  EXPECT_EQ(PrefInFile("money"), "4.0");
}

TEST_F(StoresTest, AFailedPassiveCommitIsRetriedAfterAPassiveInterval) {
  using std::chrono::milliseconds;
  ManualClock clock;
  auto storage = Open();
  storage->SetClockForTest(clock.Source());
  storage->SetPassiveKeys({.prefs = {"money"}});
  // Makes exactly the next commit fail; the retry then goes through.
  storage->database().FailCommitsForTest(1);
  storage->prefs().SetFloat("money", 5.0f);
  clock.Advance(milliseconds(5000));
  storage->Tick();
  EXPECT_EQ(log_.ErrorCount(), 1);
  // One frame of 16 ms that also writes, so the test shows that fresh writes neither trigger an
  // early retry nor postpone it.
  auto frame = [&](int n) {
    clock.Advance(milliseconds(16));
    storage->prefs().SetFloat("money", 6.0f + static_cast<float>(n));
    storage->Tick();
  };
  for (int n = 0; n < 312; ++n) frame(n);  // 4.99 s
  EXPECT_EQ(log_.ErrorCount(), 1) << "no try every frame";
  EXPECT_TRUE(storage->HasPending());
  // Frames 0 to 311 cover 312 * 16 = 4992 ms; this one reaches 5008 ms and passes the limit. Its
  // value is 6 + 312 = 318, which the retried commit must contain.
  frame(312);
  EXPECT_FALSE(storage->HasPending()) << "the retry comes 5 s after the failure";
  EXPECT_EQ(PrefInFile("money"), "318.0");
  EXPECT_EQ(log_.ErrorCount(), 1);
}

TEST_F(StoresTest, CrashKeepsCommittedValuesAndLosesOnlyPendingOnes) {
  {
    auto storage = Open();
    // With a zero interval, Tick commits whatever is pending at once.
    storage->SetCommitInterval(std::chrono::milliseconds(0));
    storage->prefs().SetInt("committed", 1);
    storage->saves().Save("committed", 2);
    storage->Tick();
    // Overwrites a committed key without committing again. After the abandoned close the older
    // value 1 must come back, not 10.
    storage->prefs().SetInt("committed", 10);
    storage->prefs().SetInt("pending", 3);
    storage->AbandonWithoutCommit();
    EXPECT_TRUE(fs::exists(dir_ / "save.db-wal")) << "the commit lives in the WAL only";
  }
  auto storage = Open();
  EXPECT_EQ(storage->prefs().GetInt("committed"), 1);
  EXPECT_EQ(storage->saves().LoadInt("committed"), 2);
  EXPECT_FALSE(storage->prefs().HasKey("pending"));
}

TEST_F(StoresTest, CleanCloseCommitsAndCheckpoints) {
  {
    auto storage = Open();
    // The hour rules out a timed commit, so the value can reach the file only through the
    // destructor.
    storage->SetCommitInterval(std::chrono::hours(1));
    storage->prefs().SetInt("k", 4);
  }
  // SQLite removes the WAL when the last connection closes after a full checkpoint, so its absence
  // shows that save.db holds everything by itself.
  EXPECT_FALSE(fs::exists(dir_ / "save.db-wal"));
  EXPECT_EQ(PrefInFile("k"), "4");
}

TEST_F(StoresTest, FailedCommitKeepsValuesPendingAndRetries) {
  {
    auto storage = Open();
    storage->SetCommitInterval(std::chrono::milliseconds(0));
    storage->prefs().SetInt("old", 1);
    storage->Commit();

    // The next two commits fail, so of the three Ticks below the first two add one error line each
    // and the third writes the whole batch.
    storage->database().FailCommitsForTest(2);
    storage->prefs().SetInt("old", 2);
    storage->prefs().SetInt("new", 3);
    storage->saves().Save("new", 4);
    storage->Tick();
    EXPECT_EQ(log_.ErrorCount(), 1) << "one line per failing commit, not per write";
    EXPECT_TRUE(storage->HasPending());
    EXPECT_EQ(PrefInFile("old"), "1") << "the committed value is intact";
    // The batch is all or nothing: after the failure no part of it is visible in the file, while
    // reads from the store already return the new values.
    EXPECT_EQ(PrefInFile("new"), std::nullopt);
    EXPECT_EQ(storage->prefs().GetInt("old"), 2);
    storage->Tick();
    EXPECT_EQ(log_.ErrorCount(), 2);
    storage->Tick();
    EXPECT_EQ(log_.ErrorCount(), 2);
    EXPECT_FALSE(storage->HasPending());
    EXPECT_EQ(PrefInFile("old"), "2");
    EXPECT_EQ(PrefInFile("new"), "3");
  }
  auto storage = Open();
  EXPECT_EQ(storage->saves().LoadInt("new"), 4);
}

TEST_F(StoresTest, FullDiskCommitFailsAndSucceedsOnceThereIsRoom) {
  auto storage = Open();
  storage->SetCommitInterval(std::chrono::milliseconds(0));
  storage->saves().Save("small", 1);
  storage->Commit();
  // max_page_count belongs to one connection, so the limit has to be set on the store's own
  // handle; set through Query it would not affect the store.
  sqlite3* db = storage->database().handle();
  // Taking the current page count as the limit leaves no room to grow, so the 200 large arrays
  // cannot fit.
  auto pages = Query("PRAGMA page_count");
  // SQLite's page limit acts as a full disk for this connection.
  ASSERT_EQ(sqlite3_exec(db, ("PRAGMA max_page_count = " + pages[0][0]).c_str(), nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  for (int n = 0; n < 200; ++n) storage->saves().Save(Key("big", n), std::vector<int>(100, n));
  storage->Tick();
  ASSERT_EQ(log_.ErrorCount(), 1);
  EXPECT_TRUE(log_.ContainsError("full"));
  EXPECT_TRUE(storage->HasPending());
  EXPECT_EQ(storage->saves().LoadIntArray("big7"), std::vector<int>(100, 7));

  // Raises the limit again. The same pending batch must then commit on the next Tick without being
  // saved anew.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA max_page_count = 1000000", nullptr, nullptr, nullptr),
            SQLITE_OK);
  storage->Tick();
  EXPECT_EQ(log_.ErrorCount(), 1);
  EXPECT_FALSE(storage->HasPending());
  storage.reset();
  storage = Open();
  EXPECT_EQ(storage->saves().LoadInt("small"), 1);
  EXPECT_EQ(storage->saves().LoadIntArray("big199"), std::vector<int>(100, 199));
}

TEST_F(StoresTest, CheckpointsRunInTheBackground) {
  auto storage = Open();
  storage->SetCommitInterval(std::chrono::milliseconds(0));
  // Bounds the loop to 10 seconds, so a checkpoint that never comes ends as a failed expectation
  // and not as a hang.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int round = 0;
  while (storage->database().CheckpointsDone() == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    // Each round rewrites 50 arrays of 200 numbers, which keeps the WAL growing until a checkpoint
    // is worthwhile.
    for (int n = 0; n < 50; ++n) storage->saves().Save(Key("k", n), std::vector<int>(200, round));
    storage->Tick();
    ++round;
  }
  EXPECT_GT(storage->database().CheckpointsDone(), 0);
  EXPECT_EQ(log_.ErrorCount(), 0);
  // round was raised after the last write, so the newest stored value is one less. Finding it
  // after reopening shows that checkpoints running beside the commits lost nothing.
  int last = round - 1;
  storage.reset();
  storage = Open();
  EXPECT_EQ(storage->saves().LoadIntArray("k49"), std::vector<int>(200, last));
}

TEST_F(StoresTest, InMemoryStoreCommits) {
  auto storage = Storage::OpenInMemory(log_);
  ASSERT_NE(storage, nullptr);
  storage->SetCommitInterval(std::chrono::milliseconds(0));
  storage->prefs().SetFloat("f", 2.5f);
  // Chosen so that the binary encoding is covered without a file as well.
  storage->saves().SetBinaryFormat(true);
  storage->saves().Save("v", std::vector<int>{1, 2});
  storage->Tick();
  EXPECT_FALSE(storage->HasPending());
  EXPECT_EQ(storage->prefs().GetFloat("f"), 2.5f);
  EXPECT_EQ(storage->saves().LoadIntArray("v"), (std::vector<int>{1, 2}));
  EXPECT_EQ(log_.ErrorCount(), 0);
}

class DataDirTest : public ::testing::Test {
 protected:
  void Set(const char* name, const char* value) { env_.Set(name, value); }
  testing::EnvGuard env_;
};

TEST_F(DataDirTest, ResolvesInOrderOfPrecedence) {
  struct Case {
    // nullopt means the flag was not given and "" that it was given empty; both fall through to
    // the environment.
    std::optional<std::string> flag;
    const char* own;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // The flag wins, then BRICKFIELD_DATA_DIR, then XDG_DATA_HOME, then HOME. The first two are used
  // as they stand, while the others get /brickfield or /.local/share/brickfield appended. Empty
  // values are passed over, and so is a relative XDG_DATA_HOME, as the last row shows.
  const Case kCases[] = {
      {"/flag", "/own", "/xdg", "/home/p", "/flag"},
      {std::nullopt, "/own", "/xdg", "/home/p", "/own"},
      {"", "/own", "/xdg", "/home/p", "/own"},
      {std::nullopt, nullptr, "/xdg", "/home/p", "/xdg/brickfield"},
      {std::nullopt, "", "/xdg", "/home/p", "/xdg/brickfield"},
      {std::nullopt, nullptr, nullptr, "/home/p", "/home/p/.local/share/brickfield"},
      {std::nullopt, nullptr, "relative", "/home/p", "/home/p/.local/share/brickfield"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expected);
    // All three variables are set in every round, so no value from the previous case or from the
    // caller's environment decides the result.
    Set("BRICKFIELD_DATA_DIR", c.own);
    Set("XDG_DATA_HOME", c.xdg);
    Set("HOME", c.home);
    EXPECT_EQ(ResolveDataDir(c.flag), fs::path(c.expected));
  }
}

}  // namespace
}  // namespace brickfield
