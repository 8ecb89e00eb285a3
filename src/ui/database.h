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

// Connects `sqlca` to the chosen database in place of any earlier connection. Returns the reason
// when the database cannot be used, else "": a sentence in Chinese, then, on a line of its own,
// the database's own text where it gives one. A database that cannot be used leaves
// `sqlca` on the database it had (or unconnected when it had none).
[[nodiscard]] std::string connect_database(const DatabaseChoice& choice);

}  // namespace ui
