#include "ui/database.h"

#include <cstdio>

#include "app/database.h"
#include "app/demo_database.h"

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

// The application's one routine opens it, so the desktop tells a failure in the runner's words.
std::string connect_database(const DatabaseChoice& choice) {
    const bool server = choice.params.dbms == host::ConnectParams::Dbms::postgresql;
    return app::open_database(server ? app::postgresql_database(choice.params.database)
                                     : app::sqlite_database(choice.params.database))
        .problem;
}

}  // namespace ui
