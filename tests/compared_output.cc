/*
 * Produces bytes that two runs of one test can compare: one function stores a finished byte string
 * in a file, the other reads a SQLite database through a read-only connection and renders it as
 * text. They share no state.
 */
#include "compared_output.h"

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace velqara_test {

bool WriteComparedOutput(const std::string& name, const std::string& bytes) {
  const char* dir = getenv("VELQARA_COMPARE_DIR");
  if (dir == nullptr || *dir == '\0') return true;
  const std::string path = std::string(dir) + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so the file is closed even after a short write. Its own result counts too,
  // since buffered bytes may fail only when they are flushed.
  return fclose(f) == 0 && written;
}

std::string DatabaseText(const std::string& path) {
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    // A failed open can still hand back a handle that must be closed; closing null does nothing.
    sqlite3_close(db);
    return text;
  }
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT name FROM sqlite_master WHERE type = 'table' "
                     "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                     -1, &list, nullptr);
  while (list != nullptr && sqlite3_step(list) == SQLITE_ROW) {
    tables.push_back(
        reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  }
  sqlite3_finalize(list);
  for (const std::string& table : tables) {
    text += "[" + table + "]\n";
    sqlite3_stmt* rows = nullptr;
    // Without ORDER BY, SQL leaves the row order open. The quotes admit names that are keywords or
    // hold blanks.
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr);
    while (rows != nullptr && sqlite3_step(rows) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(rows); ++c) {
        const unsigned char* value = sqlite3_column_text(rows, c);
        text += value != nullptr ? reinterpret_cast<const char*>(value)
                                 : "<null>";
        text += '|';
      }
      text += '\n';
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(db);
  return text;
}

}  // namespace velqara_test
