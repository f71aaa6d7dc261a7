#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace brickfield {

class Log;
class SavedRanges;
class Storage;

/// Names the document kind and its layout; an import refuses any other pair.
inline constexpr std::string_view kSaveExportFormat = "brickfield-save";
inline constexpr int kSaveExportVersion = 1;

/// Writes both stores to `file` as one JSON document: format, version, "exported" (UTC),
/// "prefs" ({key: {"int": n} | {"float": x}}), "saves" ({id: {"format", "value"}}, CBOR rows
/// decoded to JSON) and "checksum", the SHA-256 of the compact dump of every other field.
/// Pending writes are committed first; `file` is replaced only once the whole document is on
/// disk. Returns false after one error line.
bool ExportSave(Storage& storage, const std::filesystem::path& file, Log& log);

enum class ImportResult {
  kImported,
  /// Damaged, foreign or of another version: nothing was changed.
  kFileRefused,
  /// The data folder cannot be used or a running game holds it: nothing was changed.
  kFolderUnusable,
};

/// Checks an exported save in full and only then replaces dataDir/save.db with its values,
/// keeping the current database as save.db.backup-<UTC stamp>. The game must not be running
/// on the folder: its lock is taken as the stores take it. A value outside the range its key
/// registered in `ranges` refuses the file. Logs one line either way.
ImportResult ImportSave(const std::filesystem::path& dataDir, const std::filesystem::path& file,
                        Log& log, const SavedRanges& ranges);

/// `brickfield --export-save FILE`: exit code 0 done, 1 failed (no save, a damaged one:
/// nothing is written then), 2 the data folder is unusable. The document holds what a start
/// would load: a value out of the range its key registered in `ranges` is exported clamped,
/// with the line a start prints. The data folder is left as it was found.
int RunExportSave(const std::filesystem::path& dataDir, const std::filesystem::path& file, Log& log,
                  const SavedRanges& ranges);
/// `brickfield --import-save FILE`: exit code 0 done, 1 file refused, 2 folder unusable.
int RunImportSave(const std::filesystem::path& dataDir, const std::filesystem::path& file, Log& log,
                  const SavedRanges& ranges);

/// The document ExportSave writes, as text, for a running game to hand out (the clipboard).
/// Pending writes are committed first. Returns false with the reason in `problem`.
bool ExportSaveText(Storage& storage, std::string* text, std::string* problem);

/// An export checked in full (format, version, checksum, every value's kind and range),
/// ready to replace the stores of a running game.
struct CheckedSave;

/// Checks an export given as text exactly as ImportSave checks a file; null, with the
/// reason in `problem`, when it is refused.
std::shared_ptr<const CheckedSave> CheckSaveText(std::string_view text, const SavedRanges& ranges,
                                                 std::string* problem);

/// Replaces every value of the open `storage` with `save`'s and commits, for a running game
/// whose scene is unloaded meanwhile. A database in a file is first copied as it stands to
/// save.db.backup-<UTC stamp> beside it (its path in `backup`); when that copy fails nothing
/// is changed. Returns false with the reason in `problem`.
bool ReplaceStores(Storage& storage, const CheckedSave& save, std::filesystem::path* backup,
                   std::string* problem);

/// SHA-256 of `bytes` as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view bytes);

/// Keeps the newest `keep` backups of each kind in `folder` and removes the older ones: the
/// files "Save to a file" writes (backup-<UTC stamp>.json) and the databases an import keeps
/// (save.db.backup-<UTC stamp>); the stamps sort by time. For a folder the player cannot see
/// (the page's); a desktop's data folder is the player's own to tidy.
void PruneBackups(const std::filesystem::path& folder, std::size_t keep);

}  // namespace brickfield
