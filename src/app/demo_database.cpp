#include "app/demo_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/schema.h"
#include "host/db/temp_files.h"

namespace app {
namespace {

// SQLite's companion files of a database file.
constexpr std::array<const char*, 4> k_companions{"", "-journal", "-wal", "-shm"};

void remove_quietly(const std::filesystem::path& p) {
    std::error_code ignored;
    std::filesystem::remove(p, ignored);
}

void remove_with_companions(const std::filesystem::path& p) {
    for (const char* suffix : k_companions)
        remove_quietly(std::filesystem::path(p.string() + suffix));
}

bool usable(const std::filesystem::path& path) {
    try {
        auto conn = host::db::open_sqlite(path.string(), host::db::OpenMode::existing);
        return holds_baseinfo_table(*conn);
    } catch (const host::db::DbError& e) {
        // A missing file, or one that is no database, holds no table; any other
        // failure (a lock, no permission) is the caller's to report.
        if (!std::filesystem::exists(path) || (e.code() & 0xff) == SQLITE_NOTADB) return false;
        throw;
    }
}

std::filesystem::path temporary_for(const std::filesystem::path& path) {
    // Unique per process, so that two programs starting at once do not share a half-built file.
    std::filesystem::path temp = path;
    temp += ".building-" + std::to_string(::getpid());
    return temp;
}

// Builds the database in `temp` and renames it to `path`. When `path` has appeared meanwhile:
// without `replace` that is an error; with it, a usable database there (another process built
// it first) is kept and false returned, anything else is replaced.
bool build_and_rename(const std::filesystem::path& path, const std::filesystem::path& temp,
                      const DemoOptions& options, bool replace) {
    remove_with_companions(temp);
    // Removed, with its companions, when a signal stops the build.
    std::vector<std::filesystem::path> names;
    for (const char* suffix : k_companions) names.emplace_back(temp.string() + suffix);
    const host::TemporaryFileGuard guard{names};
    try {
        {
            auto conn = host::db::open_sqlite(temp.string());
            generate_demo(*conn, options);
        }  // closed, so that nothing of it is left in a journal
        if (std::filesystem::exists(path)) {
            if (!replace) {
                throw std::runtime_error("the file " + path.string() +
                                         " appeared while the demo database was being built");
            }
            if (usable(path)) {
                // Another process finished first; keep its database.
                remove_with_companions(temp);
                return false;
            }
        }
        std::filesystem::rename(temp, path);
    } catch (...) {
        remove_with_companions(temp);
        throw;
    }
    return true;
}

}  // namespace

std::filesystem::path default_demo_db_path() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg != '\0' && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            throw std::runtime_error(
                "cannot place the demo database: neither XDG_DATA_HOME nor HOME is set");
        }
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / "trq05" / "demo.sqlite";
}

bool holds_baseinfo_table(host::db::Connection& conn) {
    const std::string sql = "SELECT " + std::string(baseinfo_columns().front().name) + " FROM " +
                            std::string(baseinfo_table) + " WHERE 1 = 0";
    try {
        std::vector<host::db::Value> none;
        (void)conn.select(sql)->fetch(none, 1);
        return true;
    } catch (const host::db::DbError& e) {
        // PostgreSQL says undefined_table; SQLite says so in its text.
        if (e.sqlstate() == "42P01" || std::string_view{e.what()}.starts_with("no such table"))
            return false;
        throw;
    }
}

bool ensure_demo_database(const std::filesystem::path& path, std::size_t records) {
    DemoOptions options;
    options.records = records;
    return ensure_demo_database(path, options);
}

bool ensure_demo_database(const std::filesystem::path& path, const DemoOptions& options) {
    if (std::filesystem::exists(path) && usable(path)) return false;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    return build_and_rename(path, temporary_for(path), options, true);
}

void build_demo_database(const std::filesystem::path& path, const DemoOptions& options) {
    if (std::filesystem::exists(path)) {
        throw std::runtime_error("the file " + path.string() + " exists already");
    }
    build_and_rename(path, temporary_for(path), options, false);
}

}  // namespace app
