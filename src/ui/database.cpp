#include "ui/database.h"

#include <exception>
#include <filesystem>
#include <regex>

#include "app/demo_database.h"
#include "app/globals.h"

namespace ui {

DatabaseChoice sqlite_database(const std::string& path) {
    return {{host::ConnectParams::Dbms::sqlite, path}, path};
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
    if (choice.params.dbms == host::ConnectParams::Dbms::sqlite) {
        // Opening a file that is not there would make an empty database of that name.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(choice.params.database, ec)) {
            return "the file " + choice.params.database + " does not exist";
        }
    }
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
        (void)app::sqlca.connection()->select("SELECT 编号 FROM t_05_baseinfo_old WHERE 1=0");
    } catch (const std::exception& e) {
        app::sqlca.disconnect();
        return e.what();
    }
    return {};
}

}  // namespace ui
