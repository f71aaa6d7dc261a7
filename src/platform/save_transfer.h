#pragma once

#include <filesystem>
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

/// `brickfield --export-save FILE`: exit code 0 done, 1 failed, 2 the data folder is unusable.
int RunExportSave(const std::filesystem::path& dataDir, const std::filesystem::path& file,
                  Log& log);
/// `brickfield --import-save FILE`: exit code 0 done, 1 file refused, 2 folder unusable.
int RunImportSave(const std::filesystem::path& dataDir, const std::filesystem::path& file, Log& log,
                  const SavedRanges& ranges);

/// SHA-256 of `bytes` as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace brickfield
