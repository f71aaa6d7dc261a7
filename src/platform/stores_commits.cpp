/*
 * Writes changed prefs and saves from memory to SQLite in one transaction, and keeps the
 * write-ahead log short. Tick commits once either of two timers has run out; CommitPending replays
 * the dirty lists and settles the maps only after COMMIT succeeds. That commit fires OnWalCommit,
 * which wakes the thread in CheckpointLoop when the log is long, or checkpoints by itself once
 * Tick has reported that thread failing. Both threads share the flags guarded by mutex_. Close
 * commits, joins the thread and then checkpoints a last time in WAL mode; Abandon skips both
 * writes.
 */
#include <sqlite3.h>
#include <unistd.h>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/stores.h"
#include "platform/stores_internal.h"

namespace brickfield {

using namespace stores_internal;

namespace {

// A WAL longer than this many pages is checkpointed by the background connection.
constexpr int kCheckpointFrames = 1000;

}  // namespace

// ---- commits --------------------------------------------------------------------------

void Database::Tick() {
  if (wal_) {
    // The lock ends with this block, before the commit below, whose WAL hook takes mutex_ too.
    std::lock_guard lock(mutex_);
    if (!checkpointError_.empty() && !checkpointErrorShown_) {
      checkpointErrorShown_ = true;
      // Without checkpoints the WAL would grow for as long as the game runs.
      checkpointOnMain_ = true;
      log_.Error("background checkpoint of " + file_.string() + " failed: " + checkpointError_ +
                 "; checkpoints run on the main thread from now on");
    }
  }
  if (!HasPending()) return;
  const auto now = Now();
  if ((firstUrgent_ && now - *firstUrgent_ >= interval_) ||
      (firstPassive_ && now - *firstPassive_ >= passiveInterval_))
    Commit();
}

bool Database::Commit() { return CommitPending(false); }

bool Database::CommitPending(bool closing) {
  if (closed_ || !ready_) return false;
  if (!HasPending()) {
    firstUrgent_.reset();
    firstPassive_.reset();
    return true;
  }
  auto run = [](sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    // Clearing drops the pointers bound by the caller, so the statement holds none to text that
    // later goes away.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  };
  auto bindText = [](sqlite3_stmt* stmt, int index, std::string_view text) {
    // SQLITE_STATIC keeps the pointer without copying: the text must stay unchanged until run()
    // has stepped the statement.
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  };

  std::string error;
  int rc = run(begin_);
  // The delete goes first, so prefs set since the clear are written again by the upserts after it.
  if (rc == SQLITE_OK && clearPrefs_) rc = run(clearPrefsStmt_);
  for (auto* entry : dirtyPrefs_) {
    if (rc != SQLITE_OK) break;
    const auto& [key, p] = *entry;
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
  // These live outside the loop because the bindings point into them until run() returns.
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
      Json::to_cbor(s.value, bytes);
      bindText(upsertSave_, 2, kCborFormat);
      sqlite3_bind_blob(upsertSave_, 3, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_STATIC);
    }
    rc = run(upsertSave_);
  }
  // The forced failure comes while the transaction is still open, so the real rollback below runs.
  if (rc == SQLITE_OK && failCommits_ > 0) {
    --failCommits_;
    rc = SQLITE_FULL;
    error = "database or disk is full (test)";
  }
  if (rc == SQLITE_OK) rc = run(commit_);
  if (rc != SQLITE_OK) {
    // Read before the rollback, whose own result would replace the message.
    if (error.empty()) error = sqlite3_errmsg(db_);
    // A failed BEGIN opens nothing, and some errors, such as a full disk, can make SQLite roll
    // back by itself; ROLLBACK would then fail.
    if (!sqlite3_get_autocommit(db_)) run(rollback_);
    std::size_t count = dirtyPrefs_.size() + dirtySaves_.size();
    std::string changes = std::to_string(count) + (count == 1 ? " change" : " changes");
    log_.Error("could not save to " + file_.string() + ": " + error + " (" + changes +
               (closing ? " lost at close)" : " kept for the next try)"));
    // The next try waits a whole interval: on a full disk, a try every frame would write a
    // line every frame.
    const auto now = Now();
    if (firstUrgent_) firstUrgent_ = now;
    if (firstPassive_) firstPassive_ = now;
    // The dirty lists and clearPrefs_ are untouched, so the next try repeats the whole
    // transaction.
    return false;
  }

  auto settle = [](auto& map, auto& dirty) {
    for (auto* entry : dirty) {
      entry->second.dirty = false;
      // A deleted entry stays in the map until its DELETE is committed. Erasing it leaves a
      // dangling pointer in the list, which must be cleared before its next use.
      if (!entry->second.present) map.erase(map.find(entry->first));
    }
  };
  settle(prefs_, dirtyPrefs_);
  settle(saves_, dirtySaves_);
  if (clearPrefs_) std::erase_if(prefs_, [](const auto& kv) { return !kv.second.present; });
  dirtyPrefs_.clear();
  dirtySaves_.clear();
  clearPrefs_ = false;
  firstUrgent_.reset();
  firstPassive_.reset();
  return true;
}

void Database::SetCommitObserver(CommitObserver* observer) {
  observer_ = observer;
  if (!db_) return;
  sqlite3_commit_hook(db_, observer ? &Database::OnCommit : nullptr, observer ? this : nullptr);
  sqlite3_rollback_hook(db_, observer ? &Database::OnRollback : nullptr, observer ? this : nullptr);
}

// Runs inside COMMIT, before CommitPending settles anything, so the counts still describe this
// transaction. A nonzero return would turn the commit into a rollback.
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
  // SQLite calls this after the commit with the log's length in pages: 999 does nothing, 1000 asks
  // for a checkpoint.
  if (frames >= kCheckpointFrames) {
    auto* db = static_cast<Database*>(self);
    if (db->checkpointOnMain_) {
      // What SQLite's own automatic checkpoint does from this hook.
      if (sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
          SQLITE_OK) {
        std::lock_guard lock(db->mutex_);
        ++db->checkpointsDone_;
      }
      // OK even if the checkpoint failed: an error would come back through COMMIT's step, and
      // CommitPending would keep changes that are already saved.
      return SQLITE_OK;
    }
    if (!db->checkpointer_.joinable()) return SQLITE_OK;
    {
      std::lock_guard lock(db->mutex_);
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
    std::lock_guard lock(mutex_);
    // Tick finds this error, reports it and moves checkpoints to the main thread.
    checkpointError_ = std::string("cannot start its thread: ") + e.what();
  }
}

void Database::BreakCheckpointerForTest() {
  std::lock_guard lock(mutex_);
  checkpointError_ = "broken for the test";
}

void Database::StopCheckpointer() {
  if (!checkpointer_.joinable()) return;
  {
    // Set under the mutex, so the wake cannot slip in between the loop's test and its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  checkpointer_.join();
}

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
    // Stopping wins over a waiting request; Close does its own checkpoint afterwards.
    if (stopping_) break;
    checkpointWanted_ = false;
    // The request is cleared even without a usable connection; otherwise the wait would return at
    // once and the loop would spin holding the mutex.
    if (rc != SQLITE_OK) continue;
    // Unlocked while the disk works, so a commit's hook need not wait; a request made meanwhile
    // gives another round.
    lock.unlock();
    int result =
        sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    std::string message = result == SQLITE_OK ? "" : sqlite3_errmsg(conn);
    lock.lock();
    if (result == SQLITE_OK) {
      ++checkpointsDone_;
      checkpointError_.clear();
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

void Database::Close() {
  if (closed_) return;
  // closed_ must still be false here, or CommitPending would refuse. A store that failed to open
  // is not ready and writes nothing.
  if (ready_) CommitPending(true);
  closed_ = true;
  StopCheckpointer();
  if (ready_ && wal_) {
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // On success, closing may again remove the log, as SQLite does by default; after a failure the
    // log stays for the next open.
    if (rc == SQLITE_OK)
      sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    else
      log_.Error("could not checkpoint " + file_.string() + " at close: " + sqlite3_errmsg(db_));
  }
  // sqlite3_close refuses while prepared statements remain.
  FinalizeStatements();
  sqlite3_close(db_);
  db_ = nullptr;
  // The folder lock goes last, so another instance cannot open the database while it is closing.
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

// Drops uncommitted changes. Checkpointing on close is still off from TryOpen, so committed data
// stays in the log for the next open. The destructor's Close then returns at once.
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

}  // namespace brickfield
