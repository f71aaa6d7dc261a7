// The stores under a full disk, a read-only folder and hostile rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/stores.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using testing::Key;
using testing::ReadBytes;
using testing::WriteBytes;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Reads the file through a connection of its own, as a second process would; "" on failure.
std::string QueryOne(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // An SQL NULL comes back as a null pointer and is reported as the word NULL, which keeps it
      // apart from the empty result of a failed query or one without rows.
      out = text ? text : "NULL";
    }
    // The statement has to go before the connection, since sqlite3_close refuses to close while
    // statements are open. A null statement from a failed prepare is accepted.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

// Counts error lines that contain the text. Tests compare this with ErrorCount(): when both
// numbers agree, no error of another sort was logged.
int CountErrors(const Log& log, std::string_view text) {
  int n = 0;
  for (const auto& line : log.lines())
    if (line.level == Log::Level::Error && line.text.find(text) != std::string::npos) ++n;
  return n;
}

std::string AllLines(const Log& log) {
  std::string out;
  for (const auto& line : log.lines()) out += line.text + "\n";
  return out;
}

// Checks made in a child process, reported back as text: empty when every one held.
struct Findings {
  // Collects text where a gtest macro would not do: a failure recorded by gtest in the child is
  // lost when that process ends.
  void Expect(bool ok, const std::string& what) {
    if (!ok) text += what + "\n";
  }
  std::string text;
};

// Writes the mapping that makes the calling user root of a new user namespace.
bool MapToRoot(uid_t uid, gid_t gid) {
  // The kernel takes an id map in a single write, so the text goes out in one call and a short
  // write counts as failure.
  auto write = [](const char* file, const std::string& text) {
    int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
  };
  // An unprivileged process may write gid_map only after setgroups is denied, so this comes first.
  // Its own result is not checked; the two map writes decide.
  write("/proc/self/setgroups", "deny");
  // Each map holds one entry of inside id, outside id and length: for user 1000 it reads 0 1000 1,
  // so root inside is that user outside.
  return write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

struct ChildOutcome {
  std::string skipped;  // why the child could not run its body
  std::string findings;
};

// Runs `body` in a child process with a mount namespace of its own, so a test can mount a
// small or a read-only filesystem without touching the machine's mounts. Root can do so
// directly; anyone else through a user namespace, where the kernel allows one.
ChildOutcome RunWithOwnMounts(const std::function<void(Findings&)>& body) {
  // The child reports through this pipe: a first letter S for skipped or F for findings, then the
  // text. The parent reads to the end, reaps the child and sorts the report by that letter.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {"no pipe", ""};
  // Read before unshare, because inside a fresh user namespace without a map these calls no longer
  // give the caller's real ids, which the map needs.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    // Loops because a pipe may take only part of a long report. It ends with _exit, so it never
    // returns to its caller and the child neither runs exit handlers nor flushes output buffers
    // copied from the parent.
    auto send = [&](const std::string& text) {
      for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(pipeFds[1], text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::_exit(0);
    };
    bool own = ::unshare(CLONE_NEWNS) == 0 ||
               (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && MapToRoot(uid, gid));
    // Private, so nothing mounted here shows in the machine's namespace.
    if (!own || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      send(std::string("S") + "no mount namespace: " + std::strerror(errno));
    Findings findings;
    body(findings);
    // The letter goes out even with no findings, so a pass sends F and differs from a child that
    // ended without a word.
    send("F" + findings.text);
  }
  ::close(pipeFds[1]);
  // Reading comes before waitpid. A report larger than the pipe can hold would otherwise block the
  // child in write while the parent waits for its exit.
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) report.append(buf, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {"", "child process died (status " + std::to_string(status) + ")\n" + report};
  if (report.empty()) return {"", "child process sent no report"};
  if (report[0] == 'S') return {report.substr(1), ""};
  return {"", report.substr(1)};
}

class StoreFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    log_.SetCapture(true);
  }

  testing::TempDir temp_{"faults"};
  fs::path dir_;
  Log log_;
};

// Fills both stores with an int, a float, an int array and a bool array but leaves the commit to
// the caller. CheckBaseline compares with the same values, so change the two together.
void SaveBaseline(Storage& storage) {
  storage.prefs().SetFloat("money", 1.5f);
  storage.prefs().SetInt("level", 7);
  storage.saves().Save("stars", std::vector<int>{3, 2, 1});
  storage.saves().Save("open", std::vector<bool>{true, false});
}

std::string CheckBaseline(const Storage& storage) {
  std::string wrong;
  if (storage.prefs().GetFloat("money") != 1.5f) wrong += " money";
  if (storage.prefs().GetInt("level") != 7) wrong += " level";
  if (storage.saves().LoadIntArray("stars") != std::vector<int>{3, 2, 1}) wrong += " stars";
  if (storage.saves().LoadBoolArray("open") != std::vector<bool>{true, false}) wrong += " open";
  return wrong;
}

// What a frame of play writes: the same keys again with new values, as the game does.
void PlayFrame(Storage& storage, int frame) {
  // Puts the frame number into all 21 writes, so a commit that kept only part of a frame would
  // show as values that disagree. Frame 60 gives money 160 and twenty arrays of a hundred 60s.
  storage.prefs().SetFloat("money", 100.0f + static_cast<float>(frame));
  for (int n = 0; n < 20; ++n) storage.saves().Save(Key("big", n), std::vector<int>(100, frame));
}

TEST_F(StoreFaultsTest, FullDiskKeepsTheGameRunningWithOneLinePerFailingCommit) {
  constexpr auto kInterval = std::chrono::milliseconds(30);
  auto storage = Storage::OpenFolder(dir_, log_);
  ASSERT_NE(storage, nullptr);
  storage->SetCommitInterval(kInterval);
  SaveBaseline(*storage);
  storage->Commit();
  ASSERT_EQ(log_.ErrorCount(), 0);
  const fs::path file = dir_ / "save.db";

  // SQLite's page limit acts as a full disk for the game's connection.
  sqlite3* db = storage->database().handle();
  // The limit becomes the size the file has now, so any commit that needs a further page fails
  // with SQLite's full error.
  const std::string pages = QueryOne(file, "PRAGMA page_count");
  ASSERT_EQ(
      sqlite3_exec(db, ("PRAGMA max_page_count = " + pages).c_str(), nullptr, nullptr, nullptr),
      SQLITE_OK);

  PlayFrame(*storage, 0);
  // Calls Commit directly, so the interval plays no part and each call is one attempt at the same
  // 21 pending writes.
  for (int n = 0; n < 3; ++n) EXPECT_FALSE(storage->database().Commit());
  EXPECT_EQ(log_.ErrorCount(), 3) << "one line per failing commit of 21 writes:\n"
                                  << AllLines(log_);
  log_.Clear();

  const auto start = Clock::now();
  constexpr int kFrames = 80;
  for (int frame = 1; frame <= kFrames; ++frame) {
    PlayFrame(*storage, frame);
    storage->Tick();
    EXPECT_EQ(storage->saves().LoadIntArray("big7"), std::vector<int>(100, frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto elapsed = Clock::now() - start;
  const int failed = CountErrors(log_, "could not save");
  EXPECT_EQ(failed, log_.ErrorCount()) << AllLines(log_);
  EXPECT_EQ(CountErrors(log_, "full"), failed);
  EXPECT_GE(failed, 2) << "the commit is retried while the disk stays full";
  // Dividing durations gives a whole number: 400 ms over 30 ms is 13, so up to 14 failures pass,
  // far fewer than one for each of the 80 frames.
  EXPECT_LE(failed, elapsed / kInterval + 1) << "one try per commit interval, not per frame";
  EXPECT_TRUE(storage->HasPending());
  EXPECT_EQ(storage->prefs().GetFloat("money"), 100.0f + kFrames);
  EXPECT_EQ(QueryOne(file, "SELECT value FROM prefs WHERE key = 'money'"), "1.5")
      << "the committed value is intact";
  EXPECT_EQ(QueryOne(file, "SELECT count(*) FROM saves WHERE id LIKE 'big%'"), "0");

  log_.Clear();
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA max_page_count = 1000000", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The deadline keeps a retry that never succeeds from hanging the test; the check after the loop
  // then reports it.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (storage->HasPending() && Clock::now() < deadline) {
    storage->Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(storage->HasPending()) << "the retry succeeds once there is room";
  EXPECT_EQ(log_.ErrorCount(), 0) << AllLines(log_);
  // Closed before reopening: in a plain assignment the new store would open while the old one
  // still holds the folder.
  storage.reset();

  EXPECT_EQ(QueryOne(file, "PRAGMA integrity_check"), "ok");
  storage = Storage::OpenFolder(dir_, log_);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->prefs().GetFloat("money"), 100.0f + kFrames);
  EXPECT_EQ(storage->prefs().GetInt("level"), 7);
  EXPECT_EQ(storage->saves().LoadIntArray("big19"), std::vector<int>(100, kFrames));
  EXPECT_EQ(log_.ErrorCount(), 0) << AllLines(log_);
}

TEST_F(StoreFaultsTest, CrashWhileTheDiskIsFullKeepsEveryCommittedValue) {
  {
    auto storage = Storage::OpenFolder(dir_, log_);
    ASSERT_NE(storage, nullptr);
    // With a zero interval each Tick that has pending writes tries a commit, so 20 frames give 20
    // error lines.
    storage->SetCommitInterval(std::chrono::milliseconds(0));
    SaveBaseline(*storage);
    storage->Commit();
    storage->database().FailCommitsForTest(1000);
    for (int frame = 1; frame <= 20; ++frame) {
      PlayFrame(*storage, frame);
      storage->Tick();
    }
    EXPECT_EQ(log_.ErrorCount(), 20);
    // Stands for the crash: an ordinary close would try to commit the pending writes.
    storage->AbandonWithoutCommit();
  }
  log_.Clear();
  auto storage = Storage::OpenFolder(dir_, log_);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(CheckBaseline(*storage), "");
  EXPECT_FALSE(storage->saves().Exists("big0")) << "never committed";
  EXPECT_EQ(log_.ErrorCount(), 0) << AllLines(log_);
}

TEST_F(StoreFaultsTest, RealFullFilesystem) {
  const fs::path mountPoint = dir_;
  auto outcome = RunWithOwnMounts([&](Findings& f) {
    // The mount covers the test's folder in the child's namespace only and goes away with the
    // child. One megabyte fills quickly.
    if (::mount("brickfield-full", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
      f.Expect(false, std::string("cannot mount a tmpfs: ") + std::strerror(errno));
      return;
    }
    const fs::path data = mountPoint / "data";
    const fs::path filler = mountPoint / "filler";
    // Appends blocks until one fails. The flush after each block makes a lack of space show at
    // once instead of staying in the stream's buffer.
    auto fill = [&] {
      std::ofstream out(filler, std::ios::binary | std::ios::app);
      std::string chunk(4096, 'x');
      while (out.write(chunk.data(), chunk.size()) && out.flush()) {
      }
    };
    Log log;
    log.SetCapture(true);
    constexpr auto kInterval = std::chrono::milliseconds(20);

    // Space runs out during play, then comes back.
    {
      auto storage = Storage::OpenFolder(data, log);
      if (!storage) {
        f.Expect(false, "cannot open the stores: " + AllLines(log));
        return;
      }
      storage->SetCommitInterval(kInterval);
      SaveBaseline(*storage);
      f.Expect(storage->database().Commit(), "baseline commit failed: " + AllLines(log));
      fill();
      const auto start = Clock::now();
      for (int frame = 1; frame <= 60; ++frame) {
        PlayFrame(*storage, frame);
        storage->Tick();
        f.Expect(storage->saves().LoadIntArray("big3") == std::vector<int>(100, frame),
                 "a write is not readable at once while the disk is full");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const auto elapsed = Clock::now() - start;
      const int failed = CountErrors(log, "could not save");
      // A background checkpoint can fail for lack of space too. Its lines are counted apart, as
      // the bound of one try per interval is meant for commits, and the two counts must add up to
      // all errors.
      const int checkpoint = CountErrors(log, "checkpoint");
      f.Expect(failed >= 1, "no commit failed on a full filesystem:\n" + AllLines(log));
      f.Expect(failed <= elapsed / kInterval + 1,
               "more than one try per interval:\n" + AllLines(log));
      f.Expect(failed + checkpoint == log.ErrorCount(), "unexpected lines:\n" + AllLines(log));
      f.Expect(storage->HasPending(), "the failed writes are no longer pending");

      // Room first, then the clear: a checkpoint still failing on the full disk could otherwise
      // add a line to the fresh log.
      fs::remove(filler);
      log.Clear();
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      while (storage->HasPending() && Clock::now() < deadline) {
        storage->Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      f.Expect(!storage->HasPending(),
               "no successful retry once space came back:\n" + AllLines(log));
    }
    f.Expect(log.ErrorCount() == 0, "errors after space came back:\n" + AllLines(log));
    {
      auto storage = Storage::OpenFolder(data, log);
      f.Expect(storage && storage->prefs().GetFloat("money") == 160.0f &&
                   storage->saves().LoadIntArray("big19") == std::vector<int>(100, 60) &&
                   storage->prefs().GetInt("level") == 7,
               "the values after the full disk did not survive reopening");
    }
    f.Expect(log.ErrorCount() == 0, "reopening reported:\n" + AllLines(log));

    // The game dies while the disk is full: the last commit is whole.
    {
      auto storage = Storage::OpenFolder(data, log);
      storage->SetCommitInterval(std::chrono::milliseconds(0));
      storage->prefs().SetInt("level", 8);
      f.Expect(storage->database().Commit(), "second baseline failed:\n" + AllLines(log));
      fill();
      for (int frame = 1; frame <= 10; ++frame) {
        PlayFrame(*storage, 1000 + frame);
        storage->Tick();
      }
      storage->AbandonWithoutCommit();
    }
    fs::remove(filler);
    log.Clear();
    {
      auto storage = Storage::OpenFolder(data, log);
      f.Expect(storage && storage->prefs().GetInt("level") == 8 &&
                   storage->saves().LoadIntArray("stars") == std::vector<int>{3, 2, 1},
               "a committed value was lost in the crash on a full disk");
      // Whichever frame was committed last, it is there whole.
      if (storage) {
        // Some commits may still fit after the fill, so the frame is read from big0 instead of
        // assumed. Money is written first and big19 last in a frame; if all three agree, the batch
        // is whole. With frame 60 kept, money must be 160.
        const int frame = storage->saves().LoadIntArray("big0").at(0);
        f.Expect(storage->prefs().GetFloat("money") == 100.0f + static_cast<float>(frame) &&
                     storage->saves().LoadIntArray("big19") == std::vector<int>(100, frame),
                 "the last commit before the crash is not whole");
      }
    }
    f.Expect(log.ErrorCount() == 0, "reopening after the crash reported:\n" + AllLines(log));
    // A damaged save.db is renamed with corrupt in its name, so no such file may appear after a
    // mere lack of space.
    for (const auto& entry : fs::directory_iterator(data))
      f.Expect(entry.path().filename().string().find("corrupt") == std::string::npos,
               "the file was judged damaged: " + entry.path().string());
  });
  // Decided in the parent, since a skip marked in the child would be lost.
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  EXPECT_EQ(outcome.findings, "");
}

TEST_F(StoreFaultsTest, ReadOnlyDataFolderGivesOneErrorLine) {
  const fs::path mountPoint = dir_;
  auto outcome = RunWithOwnMounts([&](Findings& f) {
    if (::mount("brickfield-ro", mountPoint.c_str(), "tmpfs", 0, "size=4m") != 0) {
      f.Expect(false, std::string("cannot mount a tmpfs: ") + std::strerror(errno));
      return;
    }
    const fs::path data = mountPoint / "data";
    Log log;
    log.SetCapture(true);
    {
      auto storage = Storage::OpenFolder(data, log);
      if (!storage) {
        f.Expect(false, "cannot open the stores: " + AllLines(log));
        return;
      }
      // No explicit commit: closing the store at the end of this block writes the values and
      // leaves save.db complete for the byte comparison.
      SaveBaseline(*storage);
    }
    const std::string before = ReadBytes(data / "save.db");

    struct Case {
      const char* name;
      fs::path folder;
      unsigned long flags;  // how the file system is remounted
      fs::path target;
    };
    const Case cases[] = {
        {"existing save", data, MS_REMOUNT | MS_RDONLY, mountPoint},
        {"no folder yet", mountPoint / "new", MS_REMOUNT | MS_RDONLY, mountPoint},
        // The folder stays writable, only the file is read-only.
        {"read-only save.db", data, MS_REMOUNT | MS_BIND | MS_RDONLY, data / "save.db"},
    };
    for (const auto& c : cases) {
      const std::string name = c.name;
      // Only a mount point can be remounted read-only, so the file is first bound onto itself to
      // become one.
      if (c.flags & MS_BIND) {
        if (::mount(c.target.c_str(), c.target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
          f.Expect(false, name + ": cannot bind " + std::strerror(errno));
          continue;
        }
      }
      if (::mount(nullptr, c.target.c_str(), nullptr, c.flags, nullptr) != 0) {
        f.Expect(false, name + ": cannot remount read-only: " + std::strerror(errno));
        continue;
      }
      log.Clear();
      auto storage = Storage::OpenFolder(c.folder, log);
      f.Expect(storage == nullptr, name + ": the stores opened on a read-only folder");
      f.Expect(log.ErrorCount() == 1 && log.lines().size() == 1,
               name + ": expected one error line, got:\n" + AllLines(log));
      f.Expect(log.ContainsError(c.folder.string()) &&
                   (log.ContainsError("Read-only") || log.ContainsError("read-only")),
               name + ": the line does not name the folder and the cause:\n" + AllLines(log));
      storage.reset();
      // Undoes the case so the next one, and the final open after the loop, find a writable
      // folder. Dropping the bind uncovers the original file; a remount without the read-only flag
      // lifts the restriction.
      if (c.flags & MS_BIND)
        ::umount(c.target.c_str());
      else
        ::mount(nullptr, c.target.c_str(), nullptr, MS_REMOUNT, nullptr);
    }
    f.Expect(ReadBytes(data / "save.db") == before, "save.db changed");
    auto storage = Storage::OpenFolder(data, log);
    f.Expect(storage && CheckBaseline(*storage).empty(), "the saved values were lost");
  });
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  EXPECT_EQ(outcome.findings, "");
}

// Without a mount namespace (or as well as one): a save.db the stores cannot open at all.
TEST_F(StoreFaultsTest, UnopenableSaveFileGivesOneErrorLine) {
  // A folder with this name cannot be opened as a database. Its inner folder lets the test show
  // that the stores left it in place.
  fs::create_directories(dir_ / "save.db");
  fs::create_directories(dir_ / "save.db" / "inside");
  auto storage = Storage::OpenFolder(dir_, log_);
  EXPECT_EQ(storage, nullptr);
  ASSERT_EQ(log_.ErrorCount(), 1) << AllLines(log_);
  EXPECT_TRUE(log_.ContainsError((dir_ / "save.db").string()));
  EXPECT_TRUE(fs::is_directory(dir_ / "save.db" / "inside")) << "nothing was moved or removed";
}

// Rows the game never wrote: each is skipped, the rest of the store loads, and the row stays
// in the file as it was.
TEST_F(StoreFaultsTest, HostileRowsAreSkippedWithoutCrashing) {
  struct Row {
    const char* name;
    const char* format;
    std::string payload;
  };
  // Well formed apart from its depth, so a decoder that recurses once per level could run out of
  // stack here instead of reporting an error.
  std::string deep(300000, '\x81');  // arrays nested 300 000 deep, around a 0
  deep += '\x00';
  std::string deepUntilBreak(300000, '\x9f');
  const Row rows[] = {
      {"deep", "cbor", deep},
      {"deepUntilBreak", "cbor", deepUntilBreak},
      {"hugeArray", "cbor", std::string("\x9b\x7f\xff\xff\xff\xff\xff\xff\xff", 9)},
      {"hugeMap", "cbor", std::string("\xbb\x3f\xff\xff\xff\xff\xff\xff\xff", 9)},
      {"hugeText", "cbor", std::string("\x7b\x7f\xff\xff\xff\xff\xff\xff\xff", 9)},
      {"truncated", "cbor", std::string("\x83\x01", 2)},
      {"empty", "cbor", ""},
      {"badJson", "json", "{\"a\":"},
      {"unknownFormat", "xml", "<a/>"},
  };
  {
    auto storage = Storage::OpenFolder(dir_, log_);
    ASSERT_NE(storage, nullptr);
    storage->saves().Save("good", 5);
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "save.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO saves VALUES(?1, ?2, ?3)", -1, &stmt, nullptr),
              SQLITE_OK);
    for (const auto& row : rows) {
      // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, which holds because rows
      // outlives the statement.
      sqlite3_bind_text(stmt, 1, row.name, -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 2, row.format, -1, SQLITE_STATIC);
      sqlite3_bind_blob(stmt, 3, row.payload.data(), static_cast<int>(row.payload.size()),
                        SQLITE_STATIC);
      ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      // A stepped statement must be reset before it can take new bindings.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  log_.Clear();
  auto storage = Storage::OpenFolder(dir_, log_);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->saves().LoadInt("good"), 5);
  for (const auto& row : rows) EXPECT_FALSE(storage->saves().Exists(row.name)) << row.name;
  ASSERT_EQ(log_.ErrorCount(), 1) << AllLines(log_);
  EXPECT_TRUE(log_.ContainsError("ignored " + std::to_string(std::size(rows)))) << AllLines(log_);
  // Closed first, so a rewrite of skipped rows on closing would be noticed. The deep payload must
  // still be 300001 bytes long.
  storage.reset();
  EXPECT_EQ(QueryOne(dir_ / "save.db", "SELECT length(payload) FROM saves WHERE id = 'deep'"),
            std::to_string(deep.size()));
}

TEST(DecodeSaveValueTest, DecodesBothFormatsAndRefusesTheRest) {
  struct Case {
    const char* format;
    std::string payload;
    bool ok;
    Json value;
  };
  const std::vector<std::uint8_t> cbor = Json::to_cbor(Json{1, 2.5, true});
  const Case cases[] = {
      {"json", "[1,2.5,true]", true, Json{1, 2.5, true}},
      {"json", "\"NaN\"", true, "NaN"},
      {"json", "", false, {}},
      {"json", "1 2", false, {}},
      {"cbor", std::string(cbor.begin(), cbor.end()), true, Json{1, 2.5, true}},
      {"cbor", std::string("\x01\x02", 2), false, {}},  // trailing bytes
      {"cbor", std::string("\xc1\x00", 2), false, {}},  // a tag
      {"yaml", "1", false, {}},
  };
  for (const auto& c : cases) {
    // Payload bytes need not be valid UTF-8, and dump throws on such text unless told to replace
    // it.
    SCOPED_TRACE(std::string(c.format) + " " +
                 Json(c.payload).dump(-1, ' ', false, Json::error_handler_t::replace));
    // A marker value: a refused payload must leave the output as it was.
    Json out = "untouched";
    std::string error;
    EXPECT_EQ(DecodeSaveValue(c.format, c.payload, &out, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.value);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(out, "untouched");
      EXPECT_NE(error, "");
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
}

TEST(DecodeSaveValueTest, CborNestingIsLimitedJustAboveAnyRealValue) {
  // For depth 2 the bytes are 81 81 07, or 9f 9f 07 ff ff with breaks; both stand for [[7]].
  auto nested = [](int depth, bool untilBreak) {
    std::string bytes(depth, untilBreak ? '\x9f' : '\x81');
    bytes += '\x07';
    if (untilBreak) bytes.append(depth, '\xff');
    return bytes;
  };
  for (bool untilBreak : {false, true}) {
    SCOPED_TRACE(untilBreak ? "indefinite length" : "definite length");
    Json out;
    std::string error;
    ASSERT_TRUE(DecodeSaveValue("cbor", nested(64, untilBreak), &out, &error)) << error;
    const Json* inner = &out;
    // Steps into the first element 64 times, which must end at the number and not at another
    // array.
    for (int n = 0; n < 64; ++n) inner = &(*inner)[0];
    EXPECT_EQ(*inner, 7);
    EXPECT_FALSE(DecodeSaveValue("cbor", nested(65, untilBreak), &out, &error));
    EXPECT_NE(error.find("nested"), std::string::npos) << error;
  }
  // Maps and tags count as levels too; strings inside them do not.
  std::string mapped;
  for (int n = 0; n < 64; ++n) mapped += "\xa1\x61k";
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the escape.
  mapped +=
      "\x63"
      "abc";
  Json out;
  std::string error;
  EXPECT_TRUE(DecodeSaveValue("cbor", mapped, &out, &error)) << error;
  // One more map around the 64 makes 65 levels, the first depth that is refused.
  EXPECT_FALSE(DecodeSaveValue("cbor", "\xa1\x61k" + mapped, &out, &error));
}

}  // namespace
}  // namespace brickfield
