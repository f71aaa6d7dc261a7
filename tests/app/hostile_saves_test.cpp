// Saves and files a player hands the game, tried through its command line: an edited and
// re-signed export, a save.db edited behind the game's back, outputs aimed at the save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/idle_scene.h"
#include "content/level_scene.h"
#include "platform/save_transfer.h"
#include "support/env.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

#if defined(__SANITIZE_ADDRESS__)
// The macro tells how this test binary was built, not the game it launches, so the limits chosen
// from it fit the game when both are built the same way.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// A hang or a runaway start-up is caught by these, far beyond a sound run's seconds.
const auto kWatchdog = std::chrono::seconds(kSanitized ? 240 : 60);
// The sound game stays well below; Box2D with 30000 balls went past 2.8 GB.
constexpr rlim_t kMemoryLimit = rlim_t{1} << 31;

// What one run of the game left behind. Wait fills it once the process has ended, so the texts are
// complete by then; a code still at -1 means it was not filled in.
struct Outcome {
  int code = -1;  // exit code; 128 + signal when killed
  std::string out;
  std::string err;
  bool timedOut = false;

  // The tests count reports with this. A search with rfind limited to position 0 can match only at
  // the start of a line, so a prefix quoted in the middle of a message does not count, while a
  // line break inside a message followed by "error: " would count as a second one.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("error: ", 0) == 0 || line.rfind("brickfield: ", 0) == 0)
        lines.push_back(line);
    return lines;
  }
};

// One child process running the game. The constructor starts it and returns at once, so a test can
// watch or signal it mid-run; Wait collects the result. There is no destructor to end or reap the
// child, so each Game needs its Wait. Two at a time on one scratch folder would write over each
// other's output.
class Game {
 public:
  // `limitMemory` off for the window: the software GL driver reserves more address space
  // than the limit allows.
  Game(const fs::path& scratch, std::vector<std::string> args, bool limitMemory = true)
      : scratch_(scratch) {
    // Files rather than pipes: a full pipe would block the child while the parent does nothing but
    // poll for its end. Files can also be read by a test while the game is still running.
    const fs::path out = scratch_ / "stdout", err = scratch_ / "stderr";
    // From here two processes run this constructor. The parent keeps the child's pid and leaves;
    // the child goes through the block below and does not come back from it.
    pid_ = ::fork();
    if (pid_ == 0) {
      // O_TRUNC empties the last run's output, but not before the child gets this far. A test that
      // polls the file right after the constructor can still see the old text unless it removes
      // the file first.
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(o, 1);
      ::dup2(e, 2);
      // AddressSanitizer reserves terabytes of address space for its shadow memory, so a sanitized
      // game could not even start under this limit.
      if (!kSanitized && limitMemory) {
        // Set after the fork and before the exec: the limit then binds the child alone and is kept
        // by the program it becomes.
        const rlimit limit{kMemoryLimit, kMemoryLimit};
        ::setrlimit(RLIMIT_AS, &limit);
      }
      // execv wants writable char pointers. They point into `game` and `args`, which stay alive in
      // the child's copy of memory until the exec replaces it.
      std::vector<char*> argv;
      std::string game = BRICKFIELD_GAME;
      argv.push_back(game.data());
      for (auto& a : args) argv.push_back(a.data());
      // execv reads the array up to this null. If it returns, the exec has failed, and the child
      // leaves with 127, the shell's code for a command not found. It uses _exit so as not to run
      // the test program's own exit handlers.
      argv.push_back(nullptr);
      ::execv(game.c_str(), argv.data());
      ::_exit(127);
    }
  }
  // Good for kill until Wait has reaped the child; after that the system may give the number to
  // another process.
  pid_t pid() const { return pid_; }

  // Polls for the child's end instead of blocking, so that a hang can be cut off. Call it once per
  // Game, since reaping gives up the pid.
  Outcome Wait() {
    Outcome o;
    // Counted from this call, not from the start of the process. A test that first polls for up to
    // kWatchdog itself can therefore take twice that long.
    const auto deadline = Clock::now() + kWatchdog;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its pid, with `status` filled in,
    // once it has ended.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        // SIGKILL cannot be caught, so the blocking waitpid that follows does return. The code
        // then reads 137, that is 128 + 9, and the flag tells this kill from one that came from
        // elsewhere.
        o.timedOut = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A game that dies of SIGTERM (15) gives 143, one that handles it and exits by itself gives
    // its own code. The signal tests below rest on that difference when they expect 0.
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = ReadBytes(scratch_ / "stdout");
    o.err = ReadBytes(scratch_ / "stderr");
    return o;
  }

 private:
  fs::path scratch_;
  pid_t pid_ = -1;
};

// A whole run under the memory limit, start to end. The output files in `scratch` are overwritten
// by the next run there, so what matters is kept in the returned Outcome.
Outcome RunGame(const fs::path& scratch, std::vector<std::string> args) {
  return Game(scratch, std::move(args)).Wait();
}

// Changes a save from outside the game, through a connection of its own. It returns void because
// ASSERT_EQ needs that; a failed open ends this function and not the calling test.
void Sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // One test runs this while the game is writing to the same file. The call then waits up to five
  // seconds for the lock instead of failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  char* message = nullptr;
  // sqlite3_exec runs a string of several statements one after the other, which the cases with
  // "DROP TABLE ...; CREATE VIEW ..." and with two triggers need. `message` is set on an error and
  // belongs to the caller.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "") << "\n"
      << sql;
  sqlite3_free(message);
  // When the last connection to a database in WAL mode closes, SQLite moves the log into the main
  // file and removes it, so the edit is in save.db itself before a game is started on it.
  sqlite3_close(db);
}

// One save made by a few minutes of bot play, copied for each case.
class HostileSaves : public ::testing::Test {
 protected:
  // Runs once for the suite, because the two long bot runs are too slow to repeat per test. It
  // leaves two played data folders, "base" and "levels", and an export of each. Tests work on
  // copies and leave these four as they are.
  static void SetUpTestSuite() {
    root_ = new TempDir("hostile");
    const fs::path base = root_->path() / "base";
    // The fixed seed keeps the played save the same from run to run. Some expectations further
    // down name values out of such a save.
    const Outcome made = RunGame(root_->path(), {"--headless", "--seconds", "300", "--bot",
                                                 "--seed", "3", "--data-dir", base.string()});
    ASSERT_EQ(made.code, 0) << made.err;
    // This export is the document the import tests edit. Being the game's own output, it is known
    // to be acceptable before an edit is made.
    const Outcome exported = RunGame(
        root_->path(),
        {"--export-save", (root_->path() / "base.json").string(), "--data-dir", base.string()});
    ASSERT_EQ(exported.code, 0) << exported.err;
    // The level mode's own played save: every world open, ratings, module levels.
    const fs::path levels = root_->path() / "levels";
    const Outcome flown =
        RunGame(root_->path(), {"--mode", "levels", "--headless", "--seconds", "600", "--bot",
                                "--seed", "3", "--data-dir", levels.string()});
    ASSERT_EQ(flown.code, 0) << flown.err;
    const Outcome levelsExported = RunGame(
        root_->path(),
        {"--export-save", (root_->path() / "levels.json").string(), "--data-dir", levels.string()});
    ASSERT_EQ(levelsExported.code, 0) << levelsExported.err;
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  // A fresh data folder holding one of the played saves. Loops pass the same name again and again,
  // so whatever the last case left there is cleared first, including logs, FIFOs and planted
  // triggers.
  fs::path Copy(const std::string& name, const char* from = "base") {
    const fs::path dir = root_->path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Copying save.db alone is enough because the run that made it has ended and its commits are
    // in the main file. A log still beside it would be left behind here.
    fs::copy_file(root_->path() / from / "save.db", dir / "save.db");
    return dir;
  }
  // Parses the file anew for each call, so an edit made for one case does not reach the next.
  static Json Export(const char* name = "base.json") {
    return Json::parse(ReadBytes(root_->path() / name));
  }
  // Signed with the documented checksum, as a player who read it would.
  static void WriteSigned(Json doc, const fs::path& file) {
    // The old checksum must go before hashing, since the sum covers the document without that key.
    // nlohmann's default object keeps its keys sorted, so the compact dump comes out the same
    // whatever order the edits were made in.
    doc.erase("checksum");
    doc["checksum"] = "sha256:" + Sha256Hex(doc.dump());
    // The file is indented while the hash was taken over the compact form. The checksum is thus
    // one of the content, and a reader has to parse and dump the document again to check it.
    WriteBytes(file, doc.dump(2));
  }
  // A minute of bot play on `dir`, whose start reports exactly `errors` lines.
  void PlaysAMinute(const fs::path& dir, int errors, const std::string& what,
                    const std::string& mustName) {
    // `dir` is both scratch and data folder, so stdout and stderr land beside save.db. The folder
    // must exist before the call, or the child cannot create them.
    const Outcome o = RunGame(dir, {"--headless", "--seconds", "60", "--bot", "--seed", "3",
                                    "--json", "--data-dir", dir.string()});
    ASSERT_FALSE(o.timedOut) << what << ": start-up or play did not end";
    // A value put right at load does not stop the game, but the run still ends with 1. With no
    // errors expected the code must be 0.
    ASSERT_EQ(o.code, errors == 0 ? 0 : 1) << what << "\n" << o.err;
    const auto lines = o.ErrorLines();
    // Fatal, because lines[0] is read next and would not exist on an empty list.
    ASSERT_EQ(static_cast<int>(lines.size()), errors) << what << "\n" << o.err;
    if (errors > 0) {
      EXPECT_NE(lines[0].find(mustName), std::string::npos) << what << lines[0];
    }
    // UndefinedBehaviorSanitizer words its reports this way and by default lets the program go on,
    // so the exit code alone would not show one.
    EXPECT_EQ(o.err.find("runtime error"), std::string::npos) << what << ": " << o.err;
    // With --json, stdout has to be one JSON document and nothing more; parse throws on extra
    // text, which googletest reports as a failure.
    const Json summary = Json::parse(o.out);
    EXPECT_EQ(summary["errors"], errors) << what;
    for (const char* figure : {"money", "uncollected", "prestigeFactor"}) {
      // nlohmann writes NaN and infinity as null, so a figure gone bad shows up here as not being
      // a number, before the conversion below could throw.
      ASSERT_TRUE(summary[figure].is_number())
          << what << ": " << figure << " is " << summary[figure];
      const double v = summary[figure].get<double>();
      EXPECT_TRUE(std::isfinite(v) && v >= 0) << what << ": " << figure << " = " << v;
    }
    // Read as 64 bits, so that a count beyond an int would not be wrapped by the test itself.
    EXPECT_GE(summary["crystals"].get<long long>(), 0) << what;
    EXPECT_GE(summary["stage"].get<long long>(), 0) << what;
  }
  // The same for the level mode, whose summary is one line: "...; money M, stars S (earned
  // A); ...".
  void FliesAMinute(const fs::path& dir, int errors, const std::string& what,
                    const std::string& mustName) {
    // Same frame as PlaysAMinute, but this summary is plain text, so the figures are picked out of
    // stdout by hand.
    const Outcome o = RunGame(dir, {"--mode", "levels", "--headless", "--seconds", "60", "--bot",
                                    "--seed", "3", "--data-dir", dir.string()});
    ASSERT_FALSE(o.timedOut) << what << ": start-up or play did not end";
    ASSERT_EQ(o.code, errors == 0 ? 0 : 1) << what << "\n" << o.err;
    const auto lines = o.ErrorLines();
    ASSERT_EQ(static_cast<int>(lines.size()), errors) << what << "\n" << o.err;
    if (errors > 0) {
      EXPECT_NE(lines[0].find(mustName), std::string::npos) << what << lines[0];
    }
    EXPECT_EQ(o.err.find("runtime error"), std::string::npos) << what << ": " << o.err;
    // The starting values are ones that the checks below reject, so a figure that was not read
    // cannot pass for a sound zero.
    long long money = -1, stars = -1, earned = -1;
    const auto at = o.out.find("; money ");
    ASSERT_NE(at, std::string::npos) << what << ": " << o.out;
    // sscanf returns how many numbers it converted. Fewer than three means the wording of the
    // summary has changed, and the range checks would then judge stale values.
    ASSERT_EQ(std::sscanf(o.out.c_str() + at, "; money %lld, stars %lld (earned %lld)", &money,
                          &stars, &earned),
              3)
        << what << ": " << o.out;
    EXPECT_GE(money, 0) << what;
    EXPECT_GE(stars, 0) << what;
    EXPECT_GE(earned, 0) << what;
    // Three worlds of six levels, five stars at most each.
    EXPECT_LE(earned, 90) << what;
  }

  // Shared by the whole suite and owned by its set-up and tear-down. A pointer lets the folder be
  // made and dropped at those moments and not at program start and exit.
  static TempDir* root_;
};

TempDir* HostileSaves::root_ = nullptr;

// A key the table misses would go unchecked; a bound tighter than play would clamp a
// sound save.
TEST_F(HostileSaves, EveryKeyOfAPlayedSaveHasARangeAndIsWithinIt) {
  const auto content = LoadIdleContent(BRICKFIELD_ASSETS_DIR);
  sqlite3* db = nullptr;
  // Read-only, since this is the shared "base" folder itself and not a copy; a write here would
  // change what later tests start from.
  ASSERT_EQ(sqlite3_open_v2((root_->path() / "base" / "save.db").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  int keys = 0;
  // The literal in the first column names the store each row came from, so one loop can serve both
  // tables and still pick the right lookup below.
  for (const char* sql : {"SELECT 'pref', key FROM prefs", "SELECT 'save', id FROM saves"}) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const std::string store = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      const auto& ranges = content->savedRanges;
      EXPECT_TRUE(store == "pref" ? ranges.FindPref(key) : ranges.FindSave(key))
          << store << " " << key << " has no range";
      ++keys;
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  // Without this the test would pass on an empty save, as the loop above would have checked
  // nothing.
  EXPECT_GT(keys, 20) << "the played save holds the game's keys";
  // Loading it reports nothing: every value is within its range.
  PlaysAMinute(Copy("sound"), 0, "the played save", "");
}

// The counterpart for the level mode, with its own content and range table. Because the two modes
// share a data folder, it also takes the level save through an import into a folder that holds an
// idle save.
TEST_F(HostileSaves, EveryKeyOfAPlayedLevelModeSaveHasARangeAndIsWithinIt) {
  const auto content = LoadLevelContent(BRICKFIELD_ASSETS_DIR);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((root_->path() / "levels" / "save.db").c_str(), &db,
                            SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  // Collected and not just counted, so that particular keys can be looked for afterwards.
  std::vector<std::string> keys;
  for (const char* sql : {"SELECT 'pref', key FROM prefs", "SELECT 'save', id FROM saves"}) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const std::string store = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      const auto& ranges = content->savedRanges;
      EXPECT_TRUE(store == "pref" ? ranges.FindPref(key) : ranges.FindSave(key))
          << store << " " << key << " has no range";
      keys.push_back(key);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  // Shows that the bot got far enough to write these keys. If it had not, the range check above
  // would have passed without touching them.
  for (const char* key :
       {"ShipMoney", "Stars", "AllStars", "World1stars", "World2state", "CourierEnginePower"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end())
        << key << ": the played save holds the level mode's keys";
  FliesAMinute(Copy("sound levels", "levels"), 0, "the played level-mode save", "");
  // Both modes share the data folder, so an import is checked against both tables.
  const fs::path dir = Copy("levels import");
  // The target starts as a copy of the idle save, so the flight that follows shows the level
  // values arriving through the import.
  const Outcome o = RunGame(
      root_->path(),
      {"--import-save", (root_->path() / "levels.json").string(), "--data-dir", dir.string()});
  EXPECT_EQ(o.code, 0) << o.err;
  FliesAMinute(dir, 0, "the imported level-mode save", "");
}

// One change to an exported document, applied as doc[store][key] = entry. It replaces the value if
// the key is there and adds it if not.
struct Edit {
  const char* key;
  const char* store;  // "prefs" or "saves"
  Json entry;         // as the export holds it
};

// The edited document is signed again for each case, so its checksum is right and the range check
// is what has to refuse it. An import refuses the whole document, where a load would clamp the
// single value.
TEST_F(HostileSaves, AnImportOutOfRangeIsRefusedWithOneLineNamingItAndChangesNothing) {
  // A braced list whose items are all pairs led by a string becomes a JSON object, any other list
  // an array, hence {{"int", 11}} against {1, 2}. NaN and Infinity are strings because JSON has no
  // literal for them. Among the cases, 11 is one past the bound of 10 tried at the end, and
  // [2027,2,31,0,0] has fields that are each plausible alone but name a day that February lacks.
  // The last two have the wrong type altogether.
  const Edit edits[] = {
      {"Tier1count", "prefs", {{"int", 30000}}},
      {"Tier1count", "prefs", {{"int", 11}}},
      {"Tier3count", "prefs", {{"int", -1}}},
      {"UpgradesBought", "prefs", {{"int", 2147483647}}},
      {"Money", "prefs", {{"float", "NaN"}}},
      {"Money", "prefs", {{"float", "Infinity"}}},
      {"Money", "prefs", {{"float", -1e30}}},
      {"UncollectedMoney", "prefs", {{"float", -1}}},
      {"Crystalls", "prefs", {{"int", -1000}}},
      {"Tier1allCount", "prefs", {{"int", 2147483647}}},
      {"Tier1lvl", "prefs", {{"int", -2147483648LL}}},
      {"Stage", "prefs", {{"int", 2147483647}}},
      {"setHealthF1", "saves", {{"format", "json"}, {"value", "NaN"}}},
      {"DamageBonuslevel", "saves", {{"format", "json"}, {"value", 1000}}},
      {"DamageBonuscount", "saves", {{"format", "json"}, {"value", 1e30}}},
      {"DateTime", "saves", {{"format", "json"}, {"value", {2026, 13, 40, 25, 61}}}},
      {"DateTime", "saves", {{"format", "json"}, {"value", {2027, 2, 31, 0, 0}}}},
      {"offlineRewardOwed", "saves", {{"format", "json"}, {"value", "NaN"}}},
      {"offlineRewardOwed", "saves", {{"format", "json"}, {"value", -2147483648LL}}},
      {"offlineRewardOwed", "saves", {{"format", "json"}, {"value", {1, 2}}}},
      {"offlineRewardOwed", "saves", {{"format", "json"}, {"value", true}}},
  };
  const fs::path dir = Copy("import");
  // One folder serves the whole loop, and that works because nothing may change it. The bytes are
  // compared, not the values, so even a rewrite with the same content would show.
  const std::string before = ReadBytes(dir / "save.db");
  for (const Edit& e : edits) {
    Json doc = Export();
    doc[e.store][e.key] = e.entry;
    const fs::path file = root_->path() / "edited.json";
    WriteSigned(doc, file);
    const Outcome o =
        RunGame(root_->path(), {"--import-save", file.string(), "--data-dir", dir.string()});
    const std::string what = std::string(e.key) + " = " + e.entry.dump();
    EXPECT_EQ(o.code, 1) << what << "\n" << o.err;
    const auto lines = o.ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << what << "\n" << o.err;
    // Looks for the key in quotes followed by " = ", the form in which a report names the value at
    // fault, so a mention of the key elsewhere in the line is not enough.
    EXPECT_NE(lines[0].find(std::string("\"") + e.key + "\" = "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("out of range (expected"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("nothing was changed"), std::string::npos) << lines[0];
    EXPECT_EQ(ReadBytes(dir / "save.db"), before) << what;
  }
  // The bounds themselves are valid values.
  Json doc = Export();
  // 10 passes where 11 was refused above, and 0 passes where -1e30 was refused, so the ranges
  // include their ends.
  doc["prefs"]["Tier1count"] = {{"int", 10}};
  doc["prefs"]["Money"] = {{"float", 0}};
  WriteSigned(doc, root_->path() / "edge.json");
  const Outcome o = RunGame(root_->path(), {"--import-save", (root_->path() / "edge.json").string(),
                                            "--data-dir", dir.string()});
  EXPECT_EQ(o.code, 0) << o.err;
  PlaysAMinute(dir, 0, "the imported edge values", "");
}

// The edit bypasses import and checksum and meets the game at load. Each case runs twice on one
// folder: the first start must report one line and still play, the second must report nothing,
// which shows that the repair was stored and not just made in memory.
TEST_F(HostileSaves, AnEditedSaveDbIsClampedAtLoadWithOneLineAndThenPlays) {
  struct Case {
    const char* what;
    const char* sql;
    const char* named;
  };
  // SQLite does not hold values to the kind written beside them, so a row can carry NULL, text or
  // 1e12 under any kind. 9e999 overflows a double to infinity, and 1e39 fits a double but not a
  // float, whose largest value is about 3.4e38. The view yields rows without end, so reading it
  // through would hang and trip the watchdog; the expected line shows that the schema is judged
  // before that. The triggers are refused the same way, for being there.
  const Case cases[] = {
      {"30000 balls", "INSERT OR REPLACE INTO prefs VALUES('Tier1count', 'int', 30000)",
       "\"Tier1count\""},
      {"endless replay", "INSERT OR REPLACE INTO prefs VALUES('UpgradesBought', 'int', 2147483647)",
       "\"UpgradesBought\""},
      {"NaN money", "INSERT OR REPLACE INTO prefs VALUES('Money', 'float', NULL)", "\"Money\""},
      {"infinite money", "INSERT OR REPLACE INTO prefs VALUES('Money', 'float', 9e999)",
       "\"Money\""},
      {"negative money", "INSERT OR REPLACE INTO prefs VALUES('Money', 'float', -1e30)",
       "\"Money\""},
      {"negative crystals", "INSERT OR REPLACE INTO prefs VALUES('Crystalls', 'int', -1000)",
       "\"Crystalls\""},
      {"NaN stage health", "INSERT OR REPLACE INTO saves VALUES('setHealthF1', 'json', '\"NaN\"')",
       "\"setHealthF1\""},
      {"most balls ever bought",
       "INSERT OR REPLACE INTO prefs VALUES('Tier1allCount', 'int', 2147483647)",
       "\"Tier1allCount\""},
      {"lowest level", "INSERT OR REPLACE INTO prefs VALUES('Tier1lvl', 'int', -2147483648)",
       "\"Tier1lvl\""},
      {"last stage", "INSERT OR REPLACE INTO prefs VALUES('Stage', 'int', 2147483647)",
       "\"Stage\""},
      {"top enhancement beyond its last level",
       "INSERT OR REPLACE INTO saves VALUES('DamageBonuslevel', 'json', '2147483647')",
       "\"DamageBonuslevel\""},
      {"an impossible date",
       "INSERT OR REPLACE INTO saves VALUES('DateTime', 'json', '[2026,13,40,25,61]')",
       "\"DateTime\""},
      {"a day February lacks",
       "INSERT OR REPLACE INTO saves VALUES('DateTime', 'json', '[2027,2,31,0,0]')",
       "\"DateTime\" = [2027,2,31,0,0]"},
      {"a NaN owed", "INSERT OR REPLACE INTO saves VALUES('offlineRewardOwed', 'json', '\"NaN\"')",
       "\"offlineRewardOwed\""},
      {"a text for money", "INSERT OR REPLACE INTO prefs VALUES('Money', 'float', 'abc')",
       "\"Money\" = \"abc\""},
      {"crystals beyond an int",
       "INSERT OR REPLACE INTO prefs VALUES('Crystalls', 'int', 1000000000000)",
       "\"Crystalls\" = 1000000000000"},
      {"prestige money beyond a float",
       "INSERT OR REPLACE INTO prefs VALUES('PrestigeMoney', 'float', 1e39)",
       "\"PrestigeMoney\" = 1e+39"},
      {"an endless view for the preferences",
       "DROP TABLE prefs; CREATE VIEW prefs(key, kind, value) AS WITH RECURSIVE n(i) AS "
       "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT 'k' || i, 'int', i FROM n",
       "the schema holds a view"},
      {"a trigger that aborts every update",
       "CREATE TRIGGER no_updates BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'no'); END",
       "the schema holds a trigger"},
      {"a trigger that deletes the saves",
       "CREATE TRIGGER wipe AFTER UPDATE ON prefs BEGIN DELETE FROM saves; END",
       "the schema holds a trigger"},
  };
  for (const Case& c : cases) {
    // The same folder name for each case; Copy clears it, so one case's edit does not reach the
    // next.
    const fs::path dir = Copy("load");
    Sql(dir / "save.db", c.sql);
    PlaysAMinute(dir, 1, c.what, c.named);
    // A fatal assertion inside PlaysAMinute leaves only that function. Without this check the loop
    // would carry on with the second start and the remaining cases.
    if (HasFatalFailure()) return;
    // The fixed value was saved: the next start is clean.
    PlaysAMinute(dir, 0, std::string(c.what) + ", started again", "");
  }
}

// The level mode's values depend on one another, so besides single ranges this covers sums: stars
// may not exceed what the stored ratings add up to.
TEST_F(HostileSaves, AnEditedLevelModeSaveIsClampedAtLoadWithOneLineAndThenFlies) {
  struct Case {
    const char* what;
    const char* sql;
    const char* named;
  };
  // Three worlds of six levels with five stars give at most 90, so 91 is the first value that
  // cannot be true. In the case with [4,4,3,0] the stored ratings of that world shrink to a sum of
  // 11 while AllStars keeps the 79 of the played save. The edit touches the ratings, yet the
  // report names AllStars, the figure that no longer fits.
  const Case cases[] = {
      {"NaN money", "INSERT OR REPLACE INTO prefs VALUES('ShipMoney', 'float', NULL)",
       "\"ShipMoney\" = NaN"},
      {"negative money", "INSERT OR REPLACE INTO prefs VALUES('ShipMoney', 'int', -2147483648)",
       "\"ShipMoney\""},
      {"negative stars", "INSERT OR REPLACE INTO prefs VALUES('Stars', 'int', -1000)", "\"Stars\""},
      {"more stars than the levels give",
       "INSERT OR REPLACE INTO prefs VALUES('AllStars', 'int', 2147483647)", "\"AllStars\""},
      {"a rating above five stars",
       "INSERT OR REPLACE INTO saves VALUES('World1stars', 'json', '[5,5,99,5,5,5]')",
       "\"World1stars\""},
      {"more ratings than levels",
       "INSERT OR REPLACE INTO saves VALUES('World2stars', 'json', '[5,5,5,5,5,5,1,1]')",
       "\"World2stars\""},
      // Stars to spend and earned are sums of the ratings; above, a rating would carry them
      // past their range.
      {"more stars than the ratings add up to",
       "INSERT OR REPLACE INTO prefs VALUES('Stars', 'int', 91)", "\"Stars\" = 91"},
      {"fewer ratings than the stars earned",
       "INSERT OR REPLACE INTO saves VALUES('World2stars', 'json', '[4,4,3,0]')",
       "\"AllStars\" = 79 is out of range (expected at most the sum"},
      {"a module level beyond the last",
       "INSERT OR REPLACE INTO saves VALUES('CourierEnginePower', 'json', '2147483647')",
       "\"CourierEnginePower\""},
      {"a negative module level",
       "INSERT OR REPLACE INTO saves VALUES('CourierBattery', 'json', '-3')", "\"CourierBattery\""},
      {"a level beyond the world", "INSERT OR REPLACE INTO prefs VALUES('CurLevel', 'int', 1000)",
       "\"CurLevel\""},
      {"a world that is not there", "INSERT OR REPLACE INTO prefs VALUES('CurWorld', 'int', -7)",
       "\"CurWorld\""},
      {"a furthest level beyond the world",
       "INSERT OR REPLACE INTO saves VALUES('World1maxLvl', 'json', '2147483647')",
       "\"World1maxLvl\""},
  };
  for (const Case& c : cases) {
    const fs::path dir = Copy("level load", "levels");
    Sql(dir / "save.db", c.sql);
    // On the same folder as the second flight below, so that one starts from what this one saved.
    FliesAMinute(dir, 1, c.what, c.named);
    if (HasFatalFailure()) return;
    FliesAMinute(dir, 0, std::string(c.what) + ", started again", "");
  }
  // The import of a level-mode save refuses the same values.
  const Edit edits[] = {
      {"Stars", "prefs", {{"int", -1}}},
      {"Stars", "prefs", {{"int", 91}}},  // more than the levels can give
      {"AllStars", "prefs", {{"int", 91}}},
      {"CourierSpeed", "saves", {{"format", "json"}, {"value", 10}}},
  };
  // Where the load above clamps and goes on, an import with such a value must exit with 1, name
  // the key in one line and leave the file's bytes as they were.
  const fs::path dir = Copy("level import", "levels");
  const std::string before = ReadBytes(dir / "save.db");
  for (const Edit& e : edits) {
    Json doc = Export("levels.json");
    // The rest of the document stays as the bot left it, so the one edited value is the only
    // reason to refuse it.
    doc[e.store][e.key] = e.entry;
    const fs::path file = root_->path() / "edited-levels.json";
    WriteSigned(doc, file);
    const Outcome o =
        RunGame(root_->path(), {"--import-save", file.string(), "--data-dir", dir.string()});
    EXPECT_EQ(o.code, 1) << e.key << "\n" << o.err;
    const auto lines = o.ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << e.key << "\n" << o.err;
    EXPECT_NE(lines[0].find(std::string("\"") + e.key + "\" = "), std::string::npos) << lines[0];
    EXPECT_EQ(ReadBytes(dir / "save.db"), before) << e.key;
  }
}

// Tries each output flag on each target. A refusal must come with code 2 and one line, and
// afterwards the save, the FIFO, the link and the file behind the link must be as before.
TEST_F(HostileSaves, NoOutputFlagWritesOverTheSaveOrThroughAFifoOrALink) {
  const fs::path dir = Copy("outputs");
  const fs::path other = root_->path() / "other";
  fs::create_directories(other);
  // Opening a FIFO for writing blocks until someone reads from it. A game that tried would hang,
  // which the timedOut check below would catch.
  ASSERT_EQ(::mkfifo((other / "fifo").c_str(), 0644), 0);
  WriteBytes(other / "victim", "not the game's");
  // Writing to the link would in truth change the victim, whose text is compared after each run.
  fs::create_symlink(other / "victim", other / "link");
  const std::string before = ReadBytes(dir / "save.db");
  // The log, journal and lock names need not exist in the folder at this point; they are refused
  // for their names beside the save.
  const std::vector<fs::path> targets = {dir / "save.db",         dir / "save.db-wal",
                                         dir / "save.db-journal", dir / "save.db.lock",
                                         other / "fifo",          other / "link"};
  for (const char* flag : {"--screenshot", "--report", "--trace-commits", "--export-save"})
    for (const fs::path& target : targets) {
      std::vector<std::string> args = {flag, target.string(), "--data-dir", dir.string()};
      // The other three flags belong to a run and need one to go with, kept to a second in case it
      // does start. --export-save is a command by itself.
      if (std::string(flag) != "--export-save")
        args.insert(args.end(), {"--headless", "--seconds", "1"});
      const Outcome o = RunGame(root_->path(), args);
      const std::string what = std::string(flag) + " " + target.string();
      ASSERT_FALSE(o.timedOut) << what;
      // Code 2 is for a start that is turned down before play, as against 1 for a run that went
      // ahead and had something fail.
      EXPECT_EQ(o.code, 2) << what << "\n" << o.err;
      EXPECT_EQ(o.ErrorLines().size(), 1u) << what << "\n" << o.err;
      EXPECT_EQ(ReadBytes(dir / "save.db"), before) << what;
      // symlink_status looks at the entry itself and does not follow it, so a FIFO or link that
      // had been replaced by a regular file of the same name would be noticed.
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(other / "fifo"))) << what;
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(other / "link"))) << what;
      EXPECT_EQ(ReadBytes(other / "victim"), "not the game's") << what;
    }
  PlaysAMinute(dir, 0, "the save after every refused output", "");

  // A data folder the run would make first: its own files are refused all the same, before
  // anything is made.
  for (const char* flag : {"--screenshot", "--report", "--trace-commits"})
    for (const char* name : {"save.db", "save.db-wal", "save.db-journal"}) {
      // The folder is removed for each case, so the game has to recognise its own file names from
      // the paths alone, with nothing on disk to compare.
      const fs::path fresh = root_->path() / "not made yet";
      fs::remove_all(fresh);
      const std::string what = std::string(flag) + " " + name;
      const Outcome o =
          RunGame(root_->path(), {flag, (fresh / name).string(), "--data-dir", fresh.string(),
                                  "--headless", "--seconds", "2", "--bot"});
      EXPECT_EQ(o.code, 2) << what << "\n" << o.err;
      EXPECT_EQ(o.ErrorLines().size(), 1u) << what << "\n" << o.err;
      // Even the empty folder must not appear: the refusal has to come before the data folder is
      // created.
      EXPECT_FALSE(fs::exists(fresh)) << what;
    }
}

// SQLite would take a FIFO there as the database's log and fail every commit of the run.
TEST_F(HostileSaves, AFifoBesideTheSaveIsRefusedAtStartInEitherMode) {
  for (const char* name : {"save.db-wal", "save.db-shm", "save.db-journal"})
    for (const bool levels : {false, true}) {
      // Copy clears the folder, which also removes the FIFO of the previous round; mkfifo would
      // otherwise fail on a name already taken.
      const fs::path dir = Copy("fifo", levels ? "levels" : "base");
      ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0);
      std::vector<std::string> args = {"--headless", "--seconds", "5", "--data-dir", dir.string()};
      // Put in front so that the mode leads the command line, as in the other level-mode runs.
      if (levels) args.insert(args.begin(), {"--mode", "levels"});
      const Outcome o = RunGame(root_->path(), args);
      const std::string what = std::string(name) + (levels ? " (levels)" : "");
      ASSERT_FALSE(o.timedOut) << what;
      EXPECT_EQ(o.code, 2) << what << "\n" << o.err;
      // The store's reason, then the command line's own word on the data folder.
      const auto lines = o.ErrorLines();
      // Two lines are expected here, unlike the other refusals, and the first must be the one that
      // gives the file and the reason.
      ASSERT_EQ(lines.size(), 2u) << what << "\n" << o.err;
      EXPECT_NE(lines[0].find((dir / name).string() + " exists and is not a regular file"),
                std::string::npos)
          << lines[0];
      // The game must leave the foreign entry where it is and not delete it to get going.
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / name))) << what;
    }
}

// An export is what the next start would load: it always imports, and a damaged save gives
// no export at all.
TEST_F(HostileSaves, AnExportImportsAndADamagedSaveExportsNothing) {
  // The save gets a value that a load would clamp. The export has to carry the clamped value, or
  // its own import would refuse it.
  const fs::path dir = Copy("export clamped");
  Sql(dir / "save.db", "INSERT OR REPLACE INTO prefs VALUES('Tier1count', 'int', 30000)");
  const std::string before = ReadBytes(dir / "save.db");
  const fs::path file = root_->path() / "clamped.json";
  Outcome o = RunGame(root_->path(), {"--export-save", file.string(), "--data-dir", dir.string()});
  // The clamp is reported in one line but the export did what was asked, so the code is 0. A
  // played run with the same line ends with 1.
  EXPECT_EQ(o.code, 0) << o.err;
  auto lines = o.ErrorLines();
  ASSERT_EQ(lines.size(), 1u) << o.err;
  EXPECT_NE(lines[0].find("\"Tier1count\" = 30000"), std::string::npos) << lines[0];
  // An export reads the save and clamps only in what it writes out; the bad value stays in the
  // database.
  EXPECT_EQ(ReadBytes(dir / "save.db"), before) << "the export changed the save";
  // Removed and not created again, so the import has to make the data folder itself.
  const fs::path fresh = root_->path() / "export clamped import";
  fs::remove_all(fresh);
  o = RunGame(root_->path(), {"--import-save", file.string(), "--data-dir", fresh.string()});
  EXPECT_EQ(o.code, 0) << o.err;
  PlaysAMinute(fresh, 0, "the clamped export", "");

  const fs::path damaged = root_->path() / "export damaged";
  fs::remove_all(damaged);
  fs::create_directories(damaged);
  // The same byte throughout, so the file lacks the header by which SQLite knows a database and
  // cannot be opened as one.
  const std::string garbage(16384, '\x5a');
  WriteBytes(damaged / "save.db", garbage);
  const fs::path none = root_->path() / "none.json";
  o = RunGame(root_->path(), {"--export-save", none.string(), "--data-dir", damaged.string()});
  EXPECT_EQ(o.code, 1) << o.err;
  EXPECT_EQ(o.ErrorLines().size(), 1u) << o.err;
  // Not even an empty or partial file may remain, which a player could take for a good copy.
  EXPECT_FALSE(fs::exists(none));
  EXPECT_EQ(ReadBytes(damaged / "save.db"), garbage) << "left for the game to move aside";
}

// Sixty megabytes of brackets are refused as they are read, far below the memory limit.
TEST_F(HostileSaves, ADeeplyNestedDocumentIsRefusedInBoundedMemory) {
  // The document has no checksum, and the refusal must name the nesting, so it has to happen
  // during parsing. A parser that recursed to this depth would overflow its stack and die of a
  // signal instead of exiting with 1.
  const fs::path file = root_->path() / "deep.json";
  {
    // The inner block closes the stream, which flushes the last of it to disk before the game
    // reads the file.
    std::ofstream out(file, std::ios::binary);
    // 30 << 20 is 31457280 opening brackets and as many closing ones, about 63 million bytes
    // together.
    const std::size_t depth = std::size_t{30} << 20;
    out << "{\"format\": \"brickfield-save\", \"version\": 1, \"saves\": "
        << std::string(depth, '[') << std::string(depth, ']') << "}";
  }
  const fs::path dir = Copy("deep");
  const Outcome o =
      RunGame(root_->path(), {"--import-save", file.string(), "--data-dir", dir.string()});
  // Deleted as soon as the run is over and before the checks, so the large file is gone even if
  // one of them fails.
  fs::remove(file);
  EXPECT_EQ(o.code, 1) << o.err;
  const auto lines = o.ErrorLines();
  ASSERT_EQ(lines.size(), 1u) << o.err;
  EXPECT_NE(lines[0].find("nested deeper"), std::string::npos) << lines[0];
}

// A line break in a path must not make one message look like two.
TEST_F(HostileSaves, APathWithALineBreakGivesOneLine) {
  const fs::path dir = Copy("line break");
  // Printed as it is, this path would end one line after "no" and begin the next with "error: ",
  // which ErrorLines would count as a report of its own. The folder does not exist, so the write
  // fails and the path gets into a message.
  const std::string shot = (root_->path() / "no\nerror: such" / "shot.png").string();
  const Outcome o = RunGame(root_->path(), {"--headless", "--seconds", "1", "--screenshot", shot,
                                            "--data-dir", dir.string()});
  EXPECT_EQ(o.code, 1) << o.err;
  // Counts the raw lines of stderr instead of using ErrorLines, so a stray continuation without a
  // known prefix is noticed as well.
  std::istringstream in(o.err);
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    ++lines;
    EXPECT_EQ(line.rfind("brickfield: cannot write ", 0), 0u) << line;
    // The pattern is a backslash followed by the letter n: the break has to appear in escaped
    // form.
    EXPECT_NE(line.find("no\\nerror: such"), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 1) << o.err;
}

// What the game writes, it reads back: from values at the top of their ranges, a minute of
// play saves nothing its own load or import would have to clamp.
TEST_F(HostileSaves, FromAnyStartInRangePlayWritesOnlyWhatLoadsAndImportsAsItIs) {
  // The largest float, held in a double without loss. Earnings added on top of it would overflow
  // to infinity if play did not hold them back.
  constexpr double kMax = std::numeric_limits<float>::max();
  const Json top = {{"float", kMax}};
  // A starting point made from one of the two exports by a list of edits. The export's name also
  // decides which mode plays it.
  struct Start {
    const char* what;
    const char* from;  // "base.json" or "levels.json"
    std::vector<Edit> edits;
  };
  const Start starts[] = {
      {"money and uncollected money at the top",
       "base.json",
       {{"Money", "prefs", top}, {"UncollectedMoney", "prefs", top}}},
      {"the prestige damage factor at the top",
       "base.json",
       {{"FactorDamagePrestige", "prefs", top}}},
      {"prestige money at the top", "base.json", {{"PrestigeMoney", "prefs", top}}},
      {"the damage total, the owed reward and the statistics at the top",
       "base.json",
       {{"allDamage", "saves", {{"format", "json"}, {"value", kMax}}},
        {"offlineRewardOwed", "saves", {{"format", "json"}, {"value", 3e38}}},
        {"StatMoneyEarned", "prefs", top},
        {"StatMoneyEarnedRun", "prefs", top},
        {"StatPlaySeconds", "prefs", top},
        {"StatHits", "prefs", {{"int", 2147483647}}}}},
      // The stars are set to the sum of the played save's ratings below.
      {"stars at the sum of the ratings, money at the int's top",
       "levels.json",
       {{"Stars", "prefs", {{"int", 0}}},
        {"AllStars", "prefs", {{"int", 0}}},
        {"ShipMoney", "prefs", {{"int", 2147483647}}}}},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    const bool levels = std::string(start.from) == "levels.json";
    // Each start goes round in full: import the top values, play a minute, export, import that
    // export into a second folder, and play again. A value that play had pushed past its range
    // would show at the second load, in the export's report or in the last import.
    Json doc = Export(start.from);
    int sum = 0;
    if (levels) {
      // The ratings the stars add up to in the played save.
      for (const char* world : {"World1stars", "World2stars", "World3stars"})
        if (doc["saves"].contains(world))
          for (const Json& r : doc["saves"][world]["value"]) sum += r.get<int>();
      // A sum of 0 would leave the star limits untried, so the test stops instead of passing
      // without having checked them.
      ASSERT_GT(sum, 0);
    }
    // The edits put 0 in for the stars as a placeholder. The lines after this overwrite both
    // counts with the sum, so they must come second. The sum is the highest value that the ratings
    // allow.
    for (const Edit& e : start.edits) doc[e.store][e.key] = e.entry;
    if (levels)
      for (const char* key : {"Stars", "AllStars"}) doc["prefs"][key] = {{"int", sum}};
    const fs::path file = root_->path() / "top.json";
    WriteSigned(doc, file);
    const fs::path dir = root_->path() / "top";
    fs::remove_all(dir);
    Outcome o =
        RunGame(root_->path(), {"--import-save", file.string(), "--data-dir", dir.string()});
    ASSERT_EQ(o.code, 0) << o.err;
    if (levels)
      FliesAMinute(dir, 0, start.what, "");
    else
      PlaysAMinute(dir, 0, start.what, "");
    if (HasFatalFailure()) return;
    const fs::path played = root_->path() / "top-played.json";
    o = RunGame(root_->path(), {"--export-save", played.string(), "--data-dir", dir.string()});
    ASSERT_EQ(o.code, 0) << o.err;
    // Needed beside the code, because an export that had to clamp a value still exits with 0 and
    // says so in a line alone.
    EXPECT_TRUE(o.ErrorLines().empty()) << "the played save loads with a clamp:\n" << o.err;
    const fs::path again = root_->path() / "top-again";
    fs::remove_all(again);
    // Into another empty folder, so that nothing in it comes from the first import.
    o = RunGame(root_->path(), {"--import-save", played.string(), "--data-dir", again.string()});
    EXPECT_EQ(o.code, 0) << "the game's own export is refused by its own import:\n" << o.err;
    if (levels)
      FliesAMinute(again, 0, std::string(start.what) + ", imported again", "");
    else
      PlaysAMinute(again, 0, std::string(start.what) + ", imported again", "");
  }
}

// A file asked for and not written fails the run in either mode; so does a press of a
// button that is not there. The save is still kept.
TEST_F(HostileSaves, AnOutputNotWrittenOrAPressNotMadeGivesExitCodeOne) {
  // One folder for all the cases, so the last check sees the save after several failed runs in
  // both modes.
  const fs::path dir = Copy("unwritten");
  // The parent folder is missing, which makes the write fail without the need for special
  // permissions.
  const std::string missing = (root_->path() / "no-such-folder" / "shot.png").string();
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{"--headless", "--seconds", "1", "--screenshot", missing}, "cannot write"},
      {{"--mode", "levels", "--headless", "--seconds", "1", "--screenshot", missing},
       "not written"},
      {{"--headless", "--seconds", "1", "--press", "NoSuchButton"}, "cannot press NoSuchButton"},
      {{"--mode", "levels", "--headless", "--seconds", "1", "--press", "NoSuchButton"},
       "cannot press NoSuchButton"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data-dir", dir.string()});
    const Outcome o = RunGame(root_->path(), args);
    ASSERT_FALSE(o.timedOut) << c.said;
    // 1 and not 2: these requests are well formed, and what fails is carrying them out.
    EXPECT_EQ(o.code, 1) << c.said << "\n" << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
  }
  PlaysAMinute(dir, 0, "the save after the failed outputs", "");
}

// The trace shows when the game's frames have begun; a trigger planted then fails only the
// commit at exit (the uncollected money is otherwise saved every 20 s).
TEST_F(HostileSaves, ACommitFailingAtExitGivesExitCodeOne) {
  const fs::path dir = Copy("final");
  const fs::path trace = root_->path() / "final.jsonl";
  // Started without waiting, so the trigger can be planted while it runs. Eight seconds of play
  // end before the 20 s save of the uncollected money is due, which leaves the save at exit as the
  // first to write that key.
  Game game(root_->path(), {"--headless", "--seconds", "8", "--realtime-factor", "2", "--data-dir",
                            dir.string(), "--trace-commits", trace.string()});
  const auto deadline = Clock::now() + kWatchdog;
  while (ReadBytes(trace).find("\"event\":\"run\"") == std::string::npos && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Planted after the start, as a save that already held a trigger would be refused at load.
  // Insert and update each get one, so the write fails whichever way it is made, and other keys
  // are still let through.
  Sql(dir / "save.db",
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON prefs WHEN NEW.key = 'UncollectedMoney' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON prefs WHEN NEW.key = 'UncollectedMoney' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const Outcome o = game.Wait();
  EXPECT_EQ(o.code, 1) << o.out << o.err;
  EXPECT_NE(o.err.find("could not save"), std::string::npos) << o.err;
  // A failed save must not cost the player the result of the run.
  EXPECT_NE(o.out.find("stage"), std::string::npos) << "the summary is still printed";
}

// A reader that keeps its snapshot open (a SQLite browser left on the save) lets every
// commit through but not the checkpoint when the stores close, the last thing a run does.
TEST_F(HostileSaves, ACheckpointFailingAtCloseGivesExitCodeOne) {
  for (const char* mode : {"idle", "levels"}) {
    SCOPED_TRACE(mode);
    const bool idle = std::string(mode) == "idle";
    const fs::path dir = Copy(std::string("close ") + mode, idle ? "base" : "levels");
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "save.db").c_str(), &reader), SQLITE_OK);
    // A plain BEGIN takes no snapshot yet; the first read does, so the SELECT is what pins the
    // reader to the present state. In WAL mode such a reader does not block writers, but it keeps
    // the log from being fully folded in and reset.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM prefs;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Long enough for the pilot to finish (and save) the level mode's longest level.
    std::vector<std::string> args = {"--mode", mode,     "--headless", "--seconds",  "60",
                                     "--bot",  "--seed", "3",          "--data-dir", dir.string()};
    if (idle) args.push_back("--json");
    const Outcome o = RunGame(root_->path(), args);
    // Let go after the run has ended and before the next one, which has to find the save free and
    // close it without error.
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    ASSERT_FALSE(o.timedOut);
    EXPECT_EQ(o.code, 1) << o.out << o.err;
    // One line although several commits went before it: they succeeded, and the checkpoint alone
    // failed.
    ASSERT_EQ(o.ErrorLines().size(), 1u) << o.err;
    EXPECT_NE(o.ErrorLines()[0].find("could not checkpoint"), std::string::npos) << o.err;
    if (idle) {
      EXPECT_EQ(Json::parse(o.out)["errors"], 1) << "the summary counts it too: " << o.out;
      // Played on in the same folder and not in a fresh copy, to show that what was committed can
      // still be loaded.
      PlaysAMinute(dir, 0, "the save after the failed checkpoint", "");
    } else {
      FliesAMinute(dir, 0, "the save after the failed checkpoint", "");
    }
  }
}

// One value of the stores as the file holds it now, or "" when it is not there.
std::string Stored(const fs::path& file, const std::string& sql) {
  // Opens its own read-only connection per call, so it can look into a save that a running game
  // has open. A failure at any step gives "", the same as a missing row or a NULL.
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // A short wait, in case the game holds a lock at this moment.
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
  }
  // Called even if the open failed, since SQLite may hand back a handle then too. Closing a null
  // one does nothing.
  sqlite3_close(db);
  return out;
}

TEST_F(HostileSaves, TermAndHangUpSaveAndEndTheRunCleanly) {
  // The two signals have to give the same result, so both go through the same steps on a fresh
  // copy.
  for (int sig : {SIGTERM, SIGHUP}) {
    const fs::path dir = Copy("signal");
    const fs::path trace = root_->path() / "signal.jsonl";
    // The first signal's trace would satisfy the wait below at once, before the second game had
    // begun.
    fs::remove(trace);
    // Far more seconds than the test will wait, so the run cannot end on its own and the signal
    // must be what stops it.
    Game game(root_->path(), {"--headless", "--seconds", "100000", "--realtime-factor", "1",
                              "--data-dir", dir.string(), "--trace-commits", trace.string()});
    const auto deadline = Clock::now() + kWatchdog;
    // Commits made while the stores are being opened stand before the "run" event and do not
    // count. The search for a commit begins at that event, so it means play has saved something.
    auto committedInRun = [&] {
      const std::string text = ReadBytes(trace);
      const auto run = text.find("\"event\":\"run\"");
      return run != std::string::npos &&
             text.find("\"event\":\"commit\"", run) != std::string::npos;
    };
    while (!committedInRun() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A byte offset into the trace, not a number of lines. The search that starts from it further
    // down finds what was written after this moment, so the earlier commits cannot stand in for
    // the one at the stop.
    const std::size_t linesBefore = ReadBytes(trace).size();
    ::kill(game.pid(), sig);
    const Outcome o = game.Wait();
    EXPECT_FALSE(o.timedOut) << sig;
    // A process killed outright by SIGTERM would show 143 here, by SIGHUP 129.
    EXPECT_EQ(o.code, 0) << sig << "\n" << o.err;
    EXPECT_NE(o.err.find("stopped by signal"), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("stage"), std::string::npos) << "the summary is printed";
    EXPECT_NE(ReadBytes(trace).find("\"event\":\"commit\"", linesBefore), std::string::npos)
        << sig << ": nothing was committed after the signal";
  }
}

// Whether the process still runs (not ended, not yet waited for).
bool Alive(pid_t pid) {
  // The file reads like "123 (name) S 1 ...". The name may itself hold spaces and brackets, so the
  // last ')' is what marks its end, and the state letter follows two characters on. Z is a zombie:
  // ended, but not reaped yet.
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// Whether the process has become the game (past exec) and catches SIGTERM.
bool CatchesTerm(pid_t pid) {
  std::error_code ec;
  // Between fork and exec the child is still a copy of the test program, whose signal handlers say
  // nothing about the game. The link tells which program the process is now.
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  // The kernel gives the path with links resolved, so the configured path is resolved too before
  // they are compared.
  if (ec || exe != fs::weakly_canonical(BRICKFIELD_GAME)) return false;
  // SigCgt is a hexadecimal mask in which signal n has bit n - 1. SIGTERM is 15, hence bit 14, or
  // 0x4000. The label takes up seven characters, and stoull skips the tab after it.
  std::istringstream status(ReadBytes("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1u;
  return false;
}

// A polite kill at any moment of start-up ends the run as one during play does: the handlers
// are in place before anything is opened, so there is no moment at which it kills outright.
TEST_F(HostileSaves, TermDuringStartUpEndsTheRunCleanly) {
  const std::vector<std::string> modes[] = {
      {"--headless", "--seconds", "600", "--bot"},
      {"--mode", "levels", "--headless", "--seconds", "600", "--bot"},
  };
  for (const auto& mode : modes) {
    // The handlers come before the stores: a loaded machine may look too late to see it in
    // one run, but never in all of them.
    int caughtBeforeTheStores = 0;
    // The pauses between seeing the handler and sending the signal. They grow from none to 24 ms
    // so that the signal lands at different stages of start-up.
    for (const int delayUs : {0, 500, 1000, 2000, 4000, 6000, 9000, 13000, 18000, 24000}) {
      // mode[1] is "levels" for the level mode and "--seconds" for the idle one, which is enough
      // to tell the two apart in a failure message.
      SCOPED_TRACE(mode[1] + " after " + std::to_string(delayUs) + " us");
      // No played save is copied in: the folder does not exist yet, so a save.db in it means that
      // this run has opened its stores.
      const fs::path dir = root_->path() / "start signal";
      fs::remove_all(dir);
      std::vector<std::string> args = mode;
      args.insert(args.end(), {"--data-dir", dir.string()});
      Game game(root_->path(), args);
      const auto deadline = Clock::now() + kWatchdog;
      bool caught = false;
      // The handler is looked at first, and Alive comes last so that a game which died early ends
      // the loop at once and not after the whole watchdog time.
      while (!(caught = CatchesTerm(game.pid())) && Clock::now() < deadline && Alive(game.pid()))
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      // Not fatal, so the other pauses are still tried. Wait comes first because the child has to
      // be reaped and its message is wanted in the report.
      if (!caught) {
        const Outcome o = game.Wait();
        ADD_FAILURE() << "never caught SIGTERM; exit " << o.code << "\n" << o.err;
        continue;
      }
      // Looked at before the pause, as close as possible to the moment the handler was seen.
      if (!fs::exists(dir / "save.db")) ++caughtBeforeTheStores;
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      ::kill(game.pid(), SIGTERM);
      const Outcome o = game.Wait();
      EXPECT_FALSE(o.timedOut);
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_NE(o.err.find("stopped by signal 15"), std::string::npos) << o.err;
      EXPECT_TRUE(o.ErrorLines().size() == 1) << o.err;
    }
    EXPECT_GT(caughtBeforeTheStores, 0) << mode[1] << ": the stores always opened first";
  }
}

// A designer's mistake in the level numbers that only making the assets would find (two
// ships of one name) ends the start in one line, in every command that reads them.
TEST_F(HostileSaves, TwoShipsOfOneNameEndTheStartInOneLine) {
  // A full copy of the assets, so that the one altered number file sits among sound ones and the
  // originals stay untouched.
  const fs::path assets = root_->path() / "twin ships";
  fs::remove_all(assets);
  fs::copy(BRICKFIELD_ASSETS_DIR, assets, fs::copy_options::recursive);
  std::string levels = ReadBytes(assets / "levels.json");
  // Searched with its quotes, which makes eight characters and matches the count replaced below.
  // The first occurrence alone is renamed.
  const auto at = levels.find("\"Hauler\"");
  ASSERT_NE(at, std::string::npos);
  levels.replace(at, 8, "\"Courier\"");
  WriteBytes(assets / "levels.json", levels);
  const fs::path dir = root_->path() / "twin ships data";
  // An import reads the level numbers too, for its range tables, so it must stop on the same
  // mistake even though the document it is given is sound.
  const std::vector<std::string> commands[] = {
      {"--mode", "levels", "--headless", "--seconds", "5"},
      {"--import-save", (root_->path() / "levels.json").string()},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--assets", assets.string(), "--data-dir", dir.string()});
    const Outcome o = RunGame(root_->path(), args);
    EXPECT_EQ(o.code, 2) << o.err;
    ASSERT_EQ(o.ErrorLines().size(), 1u) << o.err;
    // Counts line breaks over the whole of stderr, since ErrorLines would miss extra lines that
    // have no prefix.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find("levels.json"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Courier"), std::string::npos) << o.err;
  }
}

// The level mode's headless run listens for the same signals: the money of the levels
// flown so far is saved and the summary printed.
TEST_F(HostileSaves, TermAndHangUpSaveAndEndTheLevelRunCleanly) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path dir = Copy("level signal", "levels");
    // The last run's output must not be taken for this one's.
    fs::remove(root_->path() / "stdout");
    // Too many seconds to finish within the test, so the signal is what ends the run.
    Game game(root_->path(), {"--mode", "levels", "--headless", "--bot", "--seed", "3", "--seconds",
                              "1000000", "--data-dir", dir.string()});
    const auto deadline = Clock::now() + kWatchdog;
    // Stdout is a file: the result lines show that levels are being flown.
    while (ReadBytes(root_->path() / "stdout").find(": won") == std::string::npos &&
           Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(game.pid(), sig);
    const Outcome o = game.Wait();
    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("stopped by signal"), std::string::npos) << o.err;
    // Searched from the end, so that it is the closing summary that is read and not an earlier
    // line with similar words.
    const auto summary = o.out.rfind("levels played");
    ASSERT_NE(summary, std::string::npos) << "the summary is printed: " << o.out;
    const auto money = o.out.find("; money ", summary);
    ASSERT_NE(money, std::string::npos) << o.out;
    // "; money " is eight characters long, so the number runs from there to the next comma: ";
    // money 120, stars" gives "120". It is compared as text with what the file holds after the
    // run.
    EXPECT_EQ(Stored(dir / "save.db", "SELECT value FROM prefs WHERE key = 'ShipMoney'"),
              o.out.substr(money + 8, o.out.find(',', money) - money - 8))
        << "the money at the stop is saved";
  }
}

// The window listens for the same signals: what the timers have not saved yet (the
// uncollected money is saved every 20 s) is saved, and the run ends as a closed window does.
TEST_F(HostileSaves, TermAndHangUpSaveAndEndTheWindowCleanly) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
    GTEST_SKIP() << "no display: run under xvfb-run";
  // Set up before the game is started, because the child takes over the environment as it is at
  // the fork.
  testing::EnvGuard env;
  env.Set("SDL_VIDEODRIVER", "x11");
  env.Set("SDL_AUDIODRIVER", "dummy");
  // The desktop bus and GL driver keep a few allocations to the end, unnamed once SDL has
  // unloaded them; the in-process window tests check leaks with those suppressed. Every
  // other sanitizer check stays on.
  if (kSanitized) env.Set("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
  // Read twice for each signal, before it is sent and after the run has ended; the difference
  // between the two is what the test is about.
  const std::string kUncollected = "SELECT value FROM prefs WHERE key = 'UncollectedMoney'";
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path dir = Copy("window signal");
    const fs::path db = dir / "save.db", wal = dir / "save.db-wal";
    // From 0, so that an amount found at the end can only have been earned in this run.
    Sql(db, "INSERT OR REPLACE INTO prefs VALUES('UncollectedMoney', 'float', 0)");
    ASSERT_FALSE(fs::exists(wal));
    Game game(root_->path(), {"--data-dir", dir.string()}, false);
    // Opening writes nothing; the first commit comes from the window's frame loop.
    const auto deadline = Clock::now() + kWatchdog;
    std::error_code ec;
    while (fs::file_size(wal, ec) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(fs::file_size(wal, ec), 0u) << "the window never committed";
    // A few seconds of hits, far less than the uncollected money's own save interval; enough
    // for a window that starts slowly on a loaded machine to land some.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // Still 0 while the game runs: its timer has not written the key yet, so the amount found
    // after the stop comes from the save made on the way out.
    ASSERT_EQ(std::stod(Stored(db, kUncollected)), 0.0) << "saved by its timer already";
    ::kill(game.pid(), sig);
    const Outcome o = game.Wait();
    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_TRUE(o.ErrorLines().empty()) << o.err;
    // Above 0 is as much as can be asked, since how many hits land in five seconds depends on the
    // machine.
    EXPECT_GT(std::stod(Stored(db, kUncollected)), 0.0) << "the money earned since the start";
  }
}

}  // namespace
}  // namespace brickfield
