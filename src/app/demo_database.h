#pragma once

// The demo database the program opens when it is given no other: an SQLite file of demo
// records in the user's data folder. Also builds new demo database files for `trq05 demo`.

#include <cstddef>
#include <filesystem>

#include "app/demo_data.h"
#include "host/db/connection.h"

namespace app {

// $XDG_DATA_HOME/trq05/demo.sqlite, or $HOME/.local/share/trq05/demo.sqlite when
// XDG_DATA_HOME is unset, empty or relative. Throws std::runtime_error when HOME is unset too.
[[nodiscard]] std::filesystem::path default_demo_db_path();

// Whether the database holds the employee-record table, by a statement that reads no row.
// Throws host::db::DbError when the database fails for another reason (locked, connection
// lost).
[[nodiscard]] bool holds_baseinfo_table(host::db::Connection& conn);

// Makes sure `path` is a database that holds the employee-record table: when the file is
// missing, is no database or lacks the table, builds one with demo records (creating its
// folder) as build_demo_database does, and replaces the file. Returns whether it built one.
// Throws host::db::DbError when the file cannot be read (for example while it is locked).
bool ensure_demo_database(const std::filesystem::path& path, std::size_t records = 5000);
bool ensure_demo_database(const std::filesystem::path& path, const DemoOptions& options);

// Builds a new database of demo records at `path`, which must not exist. The database is built
// in a temporary file beside it (`path` + ".building-" + the process id) and renamed into place
// once complete, so `path` never names a half-filled database. The temporary file and its
// journals are removed when the build fails, and also when SIGINT, SIGTERM or SIGHUP stops the
// process meanwhile. Throws std::runtime_error when `path` exists (before or after the build),
// and what generate_demo throws.
void build_demo_database(const std::filesystem::path& path, const DemoOptions& options);

}  // namespace app
