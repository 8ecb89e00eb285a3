/*
 * Turns a choice of database into a connection of the shared `sqlca` and puts each failure into a
 * clerk's sentence. open_database drops the old connection, makes the demo file when it is asked
 * for, connects so that only existing files are opened, and then checks for the employee table.
 * The *_problem helpers map SQLite's result codes and libpq's text to messages, with one_line
 * folding a server's text of several lines into one.
 */
#include "app/database.h"

#include <exception>
#include <filesystem>
#include <regex>

#include "app/demo_database.h"
#include "app/globals.h"
#include "app/schema.h"

namespace app {

namespace {

// SQLite's primary result codes that a clerk is told about in words of their own.
constexpr long sqlite_busy = 5, sqlite_locked = 6, sqlite_cantopen = 14, sqlite_notadb = 26;

std::string no_table(const std::string& name) {
    return "the database " + name + " holds no employee records (it has no table " +
           std::string{baseinfo_table} + ")";
}

// A problem of the connected database, or "" when it holds the employee records.
std::string check_holds_records(const DatabaseChoice& choice, const std::string& name) {
    // An error while looking for the table is worded like a connection failure: by the SQLite code
    // for a file, and by the error's kind for a server.
    try {
        if (holds_baseinfo_table(*sqlca.connection())) return {};
    } catch (const host::db::DbError& e) {
        if (choice.kind != DatabaseChoice::Kind::postgresql)
            return sqlite_problem(name, e.code(), e.what());
        if (e.kind() == host::db::DbError::Kind::connection) return server_problem(e.what());
        return "cannot read the employee records: " + one_line(e.what());
    }
    // Reached only when the lookup ran and found no table.
    return no_table(name);
}

}  // namespace

DatabaseChoice sqlite_database(const std::string& path) {
    return {DatabaseChoice::Kind::sqlite, path, path};
}

DatabaseChoice postgresql_database(const std::string& conninfo) {
    // Matches "password", optional blanks, "=", and either a single-quoted value with backslash
    // escapes or the following run of non-blanks. "host=db password='a b' user=x" is shown as
    // "PostgreSQL host=db password=… user=x".
    static const std::regex password{R"(password\s*=\s*('([^'\\]|\\.)*'|\S*))"};
    return {DatabaseChoice::Kind::postgresql, conninfo,
            "PostgreSQL " + std::regex_replace(conninfo, password, "password=…")};
}

DatabaseChoice demo_database() {
    DatabaseChoice choice{DatabaseChoice::Kind::demo, {}, {}};
    try {
        choice.location = default_demo_db_path().string();
        choice.display_name = choice.location;
    } catch (const std::exception&) {
        // No home folder: open_database says so.
    }
    return choice;
}

OpenedDatabase open_database(const DatabaseChoice& choice) {
    OpenedDatabase opened;
    // Disconnecting first means a failure below never leaves the earlier database connected.
    sqlca.disconnect();
    std::string path = choice.location;
    if (choice.kind == DatabaseChoice::Kind::demo) {
        try {
            if (path.empty()) path = default_demo_db_path().string();
        } catch (const std::exception& e) {
            opened.problem = std::string{"cannot find the demo database: "} + e.what();
            return opened;
        }
        try {
            if (ensure_demo_database(path)) opened.made_demo = path;
        } catch (const host::db::DbError& e) {
            opened.problem = sqlite_problem(path, e.code(), e.what());
            return opened;
        } catch (const std::exception& e) {
            opened.problem = "the demo database " + path + " could not be made: " + e.what();
            return opened;
        }
    }
    const bool server = choice.kind == DatabaseChoice::Kind::postgresql;
    // Cleared so that no setting of an earlier choice carries over into this connection.
    sqlca.params = {};
    sqlca.params.dbms =
        server ? host::ConnectParams::Dbms::postgresql : host::ConnectParams::Dbms::sqlite;
    sqlca.params.database = path;
    // Opening a file that is not there must not make an empty database of that name.
    sqlca.params.open_mode = host::db::OpenMode::existing;
    sqlca.connect();
    if (sqlca.sqlcode() != 0) {
        opened.problem = server ? server_problem(sqlca.sqlerrtext())
                                : sqlite_problem(path, sqlca.sqldbcode(), sqlca.sqlerrtext());
        sqlca.disconnect();
        return opened;
    }
    opened.notice = sqlca.notice();
    // A server has no path, so its messages say "on the server" where a file's would name the
    // file.
    opened.problem = check_holds_records(choice, server ? std::string{"on the server"} : path);
    if (!opened.problem.empty()) {
        // A refused database reports only its problem, so a success notice is not shown beside it.
        opened.notice.clear();
        sqlca.disconnect();
    }
    return opened;
}

std::string sqlite_problem(const std::string& path, long code, std::string_view text) {
    // Extended result codes keep the primary code in their low byte: 261 & 0xff is 5, which counts
    // as busy.
    const long primary = code & 0xff;
    // "cannot open" becomes "no such file" only when the path is really absent; otherwise the
    // library's own text is given.
    if (primary == sqlite_cantopen && !std::filesystem::exists(path))
        return "there is no database file " + path + " (trq05 demo --db " + path +
               " makes one with demo records)";
    if (primary == sqlite_notadb) return path + " is not a database file";
    if (sqlite_in_use(code))
        return "the database " + path +
               " is in use by another program and cannot be read; try again when it is done";
    return "cannot open the database " + path + ": " + std::string{text};
}

std::string server_problem(std::string_view text) {
    return "cannot connect to the database server: " + one_line(text);
}

bool sqlite_in_use(long code) {
    const long primary = code & 0xff;
    return primary == sqlite_busy || primary == sqlite_locked;
}

std::string one_line(std::string_view text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        // Line breaks, tabs and carriage returns mark a gap: "x\n\ny" gives "x y". No space is
        // added at the start, or before a character that is already a space, and a break at the
        // end is dropped.
        if (c == '\n' || c == '\t' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank && c != ' ') out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace app
