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

namespace {

// Connects `trans` to the chosen database and checks that it holds the employee table. Returns
// the reason in words when it cannot be used ("" when it can); `trans` is then unconnected.
std::string try_database(host::Transaction& trans, const host::ConnectParams& params) {
    trans.disconnect();
    trans.params = params;
    try {
        trans.connect();
    } catch (const std::exception& e) {
        trans.disconnect();
        return "无法连接数据库。\n" + std::string{e.what()};
    }
    if (trans.sqlcode() != 0) {
        std::string reason = trans.sqlerrtext();
        trans.disconnect();
        return reason.empty() ? "数据库拒绝了连接。" : "无法连接数据库。\n" + reason;
    }
    // A file that is no database, or a database without the employee table, is found out now
    // rather than at the first search.
    try {
        if (app::holds_baseinfo_table(*trans.connection())) return {};
    } catch (const std::exception& e) {
        trans.disconnect();
        return "这个文件不是可以使用的数据库。\n" + std::string{e.what()};
    }
    trans.disconnect();
    return "这个数据库里没有职工信息（没有表 " + std::string{app::baseinfo_table} + "）。";
}

}  // namespace

std::string check_database(const DatabaseChoice& choice) {
    host::Transaction probe;
    std::string reason = try_database(probe, choice.params);
    probe.disconnect();
    return reason;
}

std::string connect_database(const DatabaseChoice& choice) {
    // The chosen database is tried on a connection of its own first: one that cannot be used
    // leaves the program on the database it had.
    if (std::string reason = check_database(choice); !reason.empty()) return reason;
    const bool had = app::sqlca.connected();
    const host::ConnectParams previous = app::sqlca.params;
    std::string reason = try_database(app::sqlca, choice.params);
    if (!reason.empty() && had) (void)try_database(app::sqlca, previous);
    return reason;
}

}  // namespace ui
