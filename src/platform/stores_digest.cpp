/*
 * Hashes the stored prefs and saves, so that equal contents give equal digests from the same
 * starting hash. Database::Digest runs one ordered query per table and HashRows feeds in the rows.
 * They come from SQLite and not from the maps in memory, so uncommitted changes do not count.
 */
#include <sqlite3.h>

#include <string>

#include "platform/database.h"
#include "platform/fnv1a.h"
#include "platform/stores.h"

namespace brickfield {

namespace {

// Every row the statement gives, column by column with each value's type; SQLITE_DONE when
// all were read.
int HashRows(sqlite3_stmt* stmt, Fnv1a& hash) {
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
      const int type = sqlite3_column_type(stmt, column);
      // The type goes in first, so an integer 1 and a float 1.0 differ, and a NULL is its type
      // alone.
      hash.Add(static_cast<std::int64_t>(type));
      if (type == SQLITE_INTEGER) {
        hash.Add(static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
      } else if (type == SQLITE_FLOAT) {
        hash.Add(sqlite3_column_double(stmt, column));
      } else if (type != SQLITE_NULL) {
        // A zero-length blob comes back as a null pointer and counts as empty bytes.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        hash.Add(std::string_view(
            bytes, bytes ? static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)) : 0));
      }
    }
  }
  return rc;
}

}  // namespace

bool Database::Digest(Fnv1a& hash, std::string_view skipSave, std::string* error) {
  struct Query {
    const char* sql;
    bool skips;
  };
  const Query queries[] = {
      {"SELECT key, kind, value FROM prefs ORDER BY key", false},
      {"SELECT id, format, payload FROM saves WHERE id IS NOT ?1 ORDER BY id", true},
  };
  for (const Query& q : queries) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, q.sql, -1, &stmt, nullptr);
    // With NULL bound, IS NOT keeps every row, as no id is NULL; <> would keep none.
    if (rc == SQLITE_OK && q.skips)
      rc = skipSave.empty()
               ? sqlite3_bind_null(stmt, 1)
               : sqlite3_bind_text(stmt, 1, skipSave.data(), static_cast<int>(skipSave.size()),
                                   SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = HashRows(stmt, hash);
    sqlite3_finalize(stmt);
    // A failed prepare or bind also ends here; the hash may already hold some rows.
    if (rc != SQLITE_DONE) {
      if (error) *error = sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

bool Storage::Digest(Fnv1a& hash, std::string_view skipSave, std::string* error) {
  return db_->Digest(hash, skipSave, error);
}

}  // namespace brickfield
