// The files of an export and an import: written whole or not at all, read with a limit,
// locked, and backed up before they are replaced.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/database.h"
#include "platform/save_transfer.h"
#include "platform/save_transfer_internal.h"
#include "platform/stores.h"
#include "platform/utc_stamp.h"

namespace brickfield {

namespace save_transfer_internal {

namespace {

// WriteAtomically puts this infix into the names it creates and RemoveStaleTemps looks for it, so
// both must go on using the same text.
constexpr std::string_view kTempInfix = ".export-";

// Removes the temporary files an export to `file` left when it was killed.
void RemoveStaleTemps(const fs::path& file) {
  const std::string prefix = file.filename().string() + std::string(kTempInfix);
  std::error_code ec;
  for (fs::directory_iterator it(ParentOf(file), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // mkstemp fills in six characters, so for "a.json" the prefix "a.json.export-" is 14 long and
    // a leftover has exactly 20. The length test spares longer names that merely start the same
    // way, and symlink_status looks at the entry itself, so a link is left alone.
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
        it->symlink_status(ec).type() == fs::file_type::regular) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

// Each file is copied under this suffix and renamed once whole, so a kill during the copy
// never leaves a backup that looks complete; the stores remove what such a kill left.
constexpr std::string_view kPartial = kBackupPartialSuffix;

}  // namespace

// Appends to the whole name instead of replacing an extension: "save.db" with "-wal" gives
// "save.db-wal".
fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  out += std::string(suffix);
  return out;
}

// Reads errno as it stands now, so call it before any other system call can overwrite the value.
std::string Errno() { return std::strerror(errno); }

// Flushes a file's contents, or with `directory` the entries of a folder, which is what makes a
// rename in it durable. The message is built before the close, which could change errno.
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
  // A bare name such as "save.json" has an empty parent, which cannot be opened or listed, so the
  // current folder is named instead.
  fs::path parent = file.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Writes a temporary file beside the target, syncs it, then renames it over the target. Until the
// rename the old file stays untouched, and every failure before that removes the temporary file.
bool WriteAtomically(const fs::path& file, std::string_view text, std::string* error) {
  RemoveStaleTemps(file);
  std::string pattern = file.string() + std::string(kTempInfix) + "XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    *error = Errno();
    return false;
  }
  const fs::path temp = pattern;
  // Callers pass Errno() as the argument, so the reason is captured before the close and the
  // remove here can change errno.
  auto fail = [&](std::string why) {
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove(temp, ec);
    *error = std::move(why);
    return false;
  };
  ::fchmod(fd, 0644);
  // write may take fewer bytes than asked, so each round continues at `done`; a call interrupted
  // by a signal is simply repeated.
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Errno());
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(Errno());
  int rc = ::close(fd);
  // The descriptor is gone even when close reports an error. Clearing it stops `fail` from closing
  // the same number a second time.
  fd = -1;
  if (rc != 0) return fail(Errno());
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail(Errno());
  // The new file is already in place, so a failed sync of the folder is not reported as a failed
  // write.
  std::string ignored;
  SyncPath(ParentOf(file), true, &ignored);
  return true;
}

// weakly_canonical resolves links and dots in the part of a path that exists, so a file not yet
// created can be compared too. A path that cannot be resolved counts as different.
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
  // The size is tested before anything is read, so an oversized file costs no memory.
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

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

// The lock belongs to the open descriptor and lasts until the destructor closes it; the lock file
// itself stays in the folder. O_NOFOLLOW refuses a symbolic link in its place, and LOCK_NB makes a
// held lock fail at once instead of waiting.
bool FolderLock::Take(const fs::path& dir, std::string* problem) {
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

// Tries to fold the WAL into the main file and reports nothing back: on failure the WAL stays, and
// BackUp copies the companions it finds. The file is not created if absent.
void Checkpoint(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  // Closing the last connection normally checkpoints by itself. That is turned off first, so a
  // database that fails quick_check is not altered by the close, and turned on again only after
  // the explicit checkpoint succeeded.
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

fs::path BackupTarget(const fs::path& file) {
  const std::string stamp = UtcStampNow();
  fs::path target;
  std::error_code ec;
  // The first name tried is "save.db.backup-" plus the stamp, then the same with "-2", "-3" and so
  // on. A name is also passed over when a "-wal" or "-shm" file exists for it, since SQLite would
  // pair that file with the new backup.
  for (int n = 1;; ++n) {
    std::string name = ".backup-" + stamp;
    if (n > 1) name.append("-").append(std::to_string(n));
    target = WithSuffix(file, name);
    if (!fs::exists(target, ec) && !fs::exists(WithSuffix(target, "-wal"), ec) &&
        !fs::exists(WithSuffix(target, "-shm"), ec))
      return target;
  }
}

// Works in two passes: every copy is made and synced under its partial name, and only then are
// they renamed. A failure in either pass removes what `made` lists; names already renamed away are
// simply not found.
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

// Copies through SQLite's backup interface, so the source can stay open and content still in its
// WAL is included.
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
      // A page count of -1 copies the whole database in one step. Success is reported as
      // SQLITE_DONE, which is turned into SQLITE_OK for the tests below.
      rc = sqlite3_backup_step(copy, -1);
      sqlite3_backup_finish(copy);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    } else {
      // When the backup cannot start, SQLite leaves the error on the destination connection.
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
  // The contents must reach the disk before the rename, or a power cut could leave the final name
  // on an incomplete file.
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

}  // namespace save_transfer_internal

// Keeps up to `keep` files of each of the two kinds, counted separately. A folder that cannot be
// opened yields no entries, so nothing is removed.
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
    // Removal starts at the front of the name order: with 5 files and `keep` 3, i takes 0 and 1.
    // Adding `keep` to i avoids an unsigned subtraction that could wrap.
    for (std::size_t i = 0; i + keep < list->size(); ++i) std::filesystem::remove((*list)[i], ec);
  }
}

}  // namespace brickfield
