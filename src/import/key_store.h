#pragma once

// The 编号 an import has met: those the table holds already (with the values an update's edit
// history records as the old ones) and those of the file's rows read so far, each with the line
// it was first on. They live in a scratch SQLite database of their
// own (a private file that SQLite removes as soon as it is opened, so nothing stays behind
// however the process ends) with a small page cache, so that the memory an import takes does
// not grow with the number of rows; the operating system's file cache keeps the lookups fast.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "host/db/connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace importing {

class KeyStore {
  public:
    // Throws SourceError when the scratch database cannot be made.
    KeyStore();
    ~KeyStore();
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;

    // A 编号 the table holds (before any row of the file is read), with the values of its record
    // an update needs to know (for the edit history), if any.
    void add_stored(std::string_view key, std::span<const host::db::Value> values = {});
    // The values given with a 编号 the table holds; empty when none were.
    [[nodiscard]] std::vector<host::db::Value> stored_values(std::string_view key);

    struct Seen {
        std::size_t first_line = 0;  // the line a row of the file had it first; 0: not before
        bool stored = false;         // the table holds it
    };
    // Records `key` as on `line` of the file (when it is new to the file) and tells where it was
    // met before. Throws SourceError when the scratch database fails (no room left).
    Seen insert(std::string_view key, std::size_t line);

    // How many 编号 the table and the file hold together.
    [[nodiscard]] std::size_t size() const { return m_size; }

  private:
    void fail(const char* what) const;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_find = nullptr;
    sqlite3_stmt* m_mark = nullptr;
    sqlite3_stmt* m_values = nullptr;
    std::size_t m_size = 0;
};

}  // namespace importing
