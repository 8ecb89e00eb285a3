#pragma once

// Connecting the application's transaction `sqlca` for the desktop program.

#include <string>

#include "host/db/transaction.h"

namespace ui {

// Where the desktop program's data are: the connect parameters and the name the status bar shows.
struct DatabaseChoice {
    host::ConnectParams params;
    std::string display_name;
};

// An SQLite file.
[[nodiscard]] DatabaseChoice sqlite_database(const std::string& path);
// A PostgreSQL database; the name shown leaves out a password.
[[nodiscard]] DatabaseChoice postgresql_database(const std::string& conninfo);
// The demo database in the user's data folder, made on first use (5000 records).
[[nodiscard]] DatabaseChoice demo_database();

// Connects `sqlca` to the chosen database, dropping any earlier connection. Returns the reason
// in words when the database cannot be opened (then `sqlca` stays unconnected), else "".
[[nodiscard]] std::string connect_database(const DatabaseChoice& choice);

}  // namespace ui
