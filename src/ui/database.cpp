#include "ui/database.h"

#include <cstdio>

#include "app/database.h"
#include "app/demo_database.h"
#include "app/globals.h"

namespace ui {

DatabaseChoice sqlite_database(const std::string& path) {
    // Opening a file that is not there must not make an empty database of that name.
    host::ConnectParams params{host::ConnectParams::Dbms::sqlite, path};
    params.open_mode = host::db::OpenMode::existing;
    return {params, path};
}

DatabaseChoice postgresql_database(const std::string& conninfo) {
    const auto app_choice = app::postgresql_database(conninfo);
    return {{host::ConnectParams::Dbms::postgresql, conninfo}, app_choice.display_name};
}

DatabaseChoice demo_database() {
    const auto path = app::default_demo_db_path();
    if (app::ensure_demo_database(path))
        std::fprintf(stderr, "trq05: made the demo database %s\n", path.string().c_str());
    return sqlite_database(path.string());
}

namespace {

// Opens the chosen database into `sqlca` through the application's one routine. The reason a
// database cannot be used comes as a Chinese sentence for the clerk, with the routine's own
// words (the same as the runner's) as the detail line.
std::string open_into_sqlca(const host::ConnectParams& params) {
    const bool server = params.dbms == host::ConnectParams::Dbms::postgresql;
    const auto opened = app::open_database(server ? app::postgresql_database(params.database)
                                                  : app::sqlite_database(params.database));
    if (opened.problem.empty()) return {};
    return std::string{server ? "无法连接数据库。\n" : "无法打开数据库。\n"} + opened.problem;
}

}  // namespace

std::string connect_database(const DatabaseChoice& choice) {
    // A database that cannot be used leaves the program on the database it had: the earlier
    // one is connected again.
    const bool had = app::sqlca.connected();
    const host::ConnectParams previous = app::sqlca.params;
    std::string reason = open_into_sqlca(choice.params);
    if (!reason.empty() && had) (void)open_into_sqlca(previous);
    return reason;
}

}  // namespace ui
