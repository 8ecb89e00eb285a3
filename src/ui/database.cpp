#include "ui/database.h"

#include <exception>
#include <regex>

#include "app/demo_database.h"
#include "app/globals.h"
#include "app/schema.h"

namespace ui {

DatabaseChoice sqlite_database(const std::string& path) {
    // Opening a file that is not there must not make an empty database of that name.
    host::ConnectParams params{host::ConnectParams::Dbms::sqlite, path};
    params.open_mode = host::db::OpenMode::existing;
    return {params, path};
}

DatabaseChoice postgresql_database(const std::string& conninfo) {
    static const std::regex password{R"(password\s*=\s*('([^'\\]|\\.)*'|\S*))"};
    return {{host::ConnectParams::Dbms::postgresql, conninfo},
            "PostgreSQL " + std::regex_replace(conninfo, password, "password=…")};
}

DatabaseChoice demo_database() {
    const auto path = app::default_demo_db_path();
    (void)app::ensure_demo_database(path);
    return sqlite_database(path.string());
}

std::string connect_database(const DatabaseChoice& choice) {
    app::sqlca.disconnect();
    app::sqlca.params = choice.params;
    try {
        app::sqlca.connect();
    } catch (const std::exception& e) {
        app::sqlca.disconnect();
        return e.what();
    }
    if (app::sqlca.sqlcode() != 0) {
        std::string reason = app::sqlca.sqlerrtext();
        app::sqlca.disconnect();
        return reason.empty() ? "the database refused the connection" : reason;
    }
    // A file that is no database, or a database without the employee table, is found out now
    // rather than at the first search.
    try {
        if (app::holds_baseinfo_table(*app::sqlca.connection())) return {};
    } catch (const std::exception& e) {
        app::sqlca.disconnect();
        return e.what();
    }
    app::sqlca.disconnect();
    return "the database holds no employee records (it has no table " +
           std::string{app::baseinfo_table} + ")";
}

}  // namespace ui
