// What the save document format and the export and import to files share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brickfield {

class Database;
class SavedRanges;

namespace save_transfer_internal {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Both parts start as empty objects, so an empty store exports as {} and not as null.
struct Body {
  Json prefs = Json::object();
  Json saves = Json::object();
  // Counts saves that ReadStores skipped; firstLeftOut names the first of them.
  int leftOut = 0;
  std::string firstLeftOut;
};

// isInt decides whether i or f holds the value.
struct PrefEntry {
  std::string key;
  bool isInt = true;
  int i = 0;
  float f = 0;
};
struct SaveEntry {
  std::string id;
  // Keeps the row's encoding, CBOR or JSON, through an import.
  bool cbor = false;
  Json value;
};
struct Plan {
  std::vector<PrefEntry> prefs;
  std::vector<SaveEntry> saves;
};

std::string Quote(std::string_view text);
Json FloatToJson(float f);
Json ExportValue(const Json& v);
bool IsFlat(const Json& v);
bool CheckSaveValue(const Json& v, std::string* problem);
std::string Checksum(const Json& document);
bool CheckDocument(const Json& doc, const SavedRanges& ranges, Plan* plan, std::string* problem);
// BuildStaged compares this with what it reads back.
Body Expected(const Plan& plan);

// The files (save_files.cpp).

// An export of every store of the game is a few kilobytes; anything this large is some
// other file, and is not read into memory.
inline constexpr std::uintmax_t kMaxExportBytes = std::uintmax_t{64} << 20;
/// What the stores keep beside save.db.
inline constexpr std::string_view kCompanions[] = {"-wal", "-shm"};

fs::path WithSuffix(const fs::path& file, std::string_view suffix);
std::string Errno();
bool SyncPath(const fs::path& path, bool directory, std::string* error);
/// "." for a bare file name.
fs::path ParentOf(const fs::path& file);
/// Written beside the target and renamed over it, so an older export survives a failed one.
bool WriteAtomically(const fs::path& file, std::string_view text, std::string* error);
bool SameFile(const fs::path& a, const fs::path& b);
/// Refuses a file larger than any export.
bool ReadWholeFile(const fs::path& file, std::string* text, std::string* problem);

/// The folder lock the stores take, held for the whole import.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
  bool Take(const fs::path& dir, std::string* problem);

 private:
  int fd_ = -1;
};

/// Folds a WAL left by a crash into save.db when the file is sound, so the backup is one
/// self-contained file. A damaged file is left exactly as it is.
void Checkpoint(const fs::path& file);
/// save.db.backup-<UTC stamp>, numbered on when that name (or a companion of it) is taken.
fs::path BackupTarget(const fs::path& file);
/// Copies save.db and whatever companions remain; returns the backup's path.
std::optional<fs::path> BackUp(const fs::path& file, std::string* problem);
/// A consistent copy of an open database through SQLite's backup, which a checkpoint running
/// beside it cannot tear as a copy of the files could.
bool CopyOpenDatabase(Database& db, const fs::path& target, std::string* problem);

}  // namespace save_transfer_internal

}  // namespace brickfield
