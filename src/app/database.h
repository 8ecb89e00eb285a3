#pragma once

// Opening the session's database into `sqlca`, one routine for both front ends: the demo
// database is made on a first start, a database without the employee table is refused, and a
// failure is told in a clerk's words rather than the database library's.

#include <string>
#include <string_view>

namespace app {

// Where the session's data are.
struct DatabaseChoice {
    enum class Kind { sqlite, postgresql, demo };
    Kind kind = Kind::demo;
    std::string location;      // the file, or the libpq connection string
    std::string display_name;  // the name shown to the clerk (a password left out)
};

// An SQLite file; opening it never makes an empty database of that name.
[[nodiscard]] DatabaseChoice sqlite_database(const std::string& path);
// A PostgreSQL database.
[[nodiscard]] DatabaseChoice postgresql_database(const std::string& conninfo);
// The demo database in the user's data folder, made on first use (5000 records).
[[nodiscard]] DatabaseChoice demo_database();

struct OpenedDatabase {
    std::string problem;    // why the database cannot be used, in words; empty when connected
    std::string notice;     // a warning beside success (connected as a superuser), or empty
    std::string made_demo;  // the demo database file made by this start, or empty
};

// Connects `sqlca` to the chosen database, dropping any earlier connection. On a problem
// `sqlca` stays unconnected.
[[nodiscard]] OpenedDatabase open_database(const DatabaseChoice& choice);

// What went wrong with the SQLite file `path` (the library's code and text), for a person.
[[nodiscard]] std::string sqlite_problem(const std::string& path, long code, std::string_view text);
// What went wrong reaching a PostgreSQL server.
[[nodiscard]] std::string server_problem(std::string_view text);
// SQLite's "busy" and "locked": the file is in use by another program.
[[nodiscard]] bool sqlite_in_use(long code);
// A message of several lines (libpq's) as one.
[[nodiscard]] std::string one_line(std::string_view text);

}  // namespace app
