// The edit history's cost: a record save with its history entries against the same save
// without them, and walking the whole chain against plainly reading the same rows.
//   bench_history --db FILE | --pg CONNINFO [--saves N] [--entries N]
// SQLite: FILE is made anew. PostgreSQL: the work happens in a schema of its own
// (trq05_bench_history), dropped first.
// A save is what the edit window does: BEGIN, one UPDATE of two columns whose WHERE compares
// every column of the record as loaded, (the history entries of the two columns,) COMMIT. The
// two kinds alternate so that both see the same disk and server. On PostgreSQL the bench runs
// as a superuser, which may turn the recording trigger off for the saves without history.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/demo_data.h"
#include "app/history.h"
#include "app/schema.h"
#include "host/db/connection.h"

namespace {

using host::db::Value;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<Value> load_record(host::db::Connection& conn, const std::string& key) {
    const Value k{key};
    auto rs = conn.select("SELECT * FROM t_05_baseinfo_old WHERE 编号 = ?", {&k, 1});
    std::vector<Value> row;
    (void)rs->fetch(row, 1);
    return row;
}

// One save of 姓名 and 一次性领取额; with_history adds their two entries.
void save(host::db::Connection& conn, const std::string& key, int n, bool with_history) {
    const auto row = load_record(conn, key);
    const auto columns = app::baseinfo_columns();
    const Value name{"名" + std::to_string(n)};
    const Value amount{host::Decimal{100000 + n, 2}};
    std::string sql = "UPDATE t_05_baseinfo_old SET 姓名 = ?, 一次性领取额 = ? WHERE ";
    std::vector<Value> params{name, amount};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) sql += " AND ";
        sql += columns[i].name;
        if (host::db::is_null(row[i])) {
            sql += " IS NULL";
        } else {
            sql += " = ?";
            params.push_back(row[i]);
        }
    }
    conn.begin();
    // PostgreSQL: the trigger that records other clients' updates is off for the saves without
    // history (it would write their entries), and the same statement runs before either kind.
    if (conn.backend_name() == "postgresql")
        conn.execute(with_history ? "SET LOCAL session_replication_role = origin"
                                  : "SET LOCAL session_replication_role = replica");
    if (conn.execute_params(sql, params) != 1) {
        conn.rollback();
        throw std::runtime_error("the record did not match");
    }
    if (with_history) {
        const std::vector<app::history::Change> changes{
            {key, "姓名", host::db::text_of(host::db::view_of(row[app::column_index("姓名")])),
             std::get<std::string>(name)},
            {key, "一次性领取额", std::nullopt, std::get<host::Decimal>(amount).to_string()}};
        app::history::append(conn, app::history::new_save_id(), changes,
                             app::history::Origin::program);
    }
    conn.commit();
}

}  // namespace

int main(int argc, char** argv) {
    std::string db, pg;
    long saves = 200;
    long entries = 1'000'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--db") db = argv[i + 1];
        if (a == "--pg") pg = argv[i + 1];
        if (a == "--saves") saves = std::strtol(argv[i + 1], nullptr, 10);
        if (a == "--entries") entries = std::strtol(argv[i + 1], nullptr, 10);
    }
    if (db.empty() == pg.empty() || saves < 1 || entries < 1) {
        std::fprintf(
            stderr, "usage: bench_history (--db FILE | --pg CONNINFO) [--saves N] [--entries N]\n");
        return 2;
    }
    try {
        std::unique_ptr<host::db::Connection> conn;
        if (pg.empty()) {
            std::remove(db.c_str());
            conn = host::db::open_sqlite(db);
        } else {
            host::db::open_postgresql(pg)->execute(
                "DROP SCHEMA IF EXISTS trq05_bench_history CASCADE; "
                "CREATE SCHEMA trq05_bench_history");
            conn = host::db::open_postgresql(pg + " options='-csearch_path=trq05_bench_history'");
        }
        app::create_schema(*conn);
        app::DemoOptions o;
        o.records = 1000;
        app::generate_demo(*conn, o);
        const std::string backend{conn->backend_name()};

        // Saves: alternately without and with history, on different records.
        double plain = 0, with = 0;
        for (long n = 0; n < 2 * saves; ++n) {
            char key[16];
            std::snprintf(key, sizeof key, "%08ld", 1 + n % 1000);
            const bool history = n % 2 == 1;
            const auto start = Clock::now();
            save(*conn, key, static_cast<int>(n), history);
            (history ? with : plain) += seconds_since(start);
        }
        std::printf("%s save: %.3f ms without history, %.3f ms with (2 entries): ratio %.2f\n",
                    backend.c_str(), 1000 * plain / static_cast<double>(saves),
                    1000 * with / static_cast<double>(saves), with / plain);

        // The chain grown to `entries` in batches, then walked.
        const auto fill_start = Clock::now();
        long have = saves * 2;
        std::vector<app::history::Change> batch;
        while (have < entries) {
            batch.clear();
            for (long k = 0; k < 500 && have < entries; ++k, ++have) {
                char key[16];
                std::snprintf(key, sizeof key, "%08ld", 1 + have % 1000);
                batch.push_back({key, "月领取额", std::to_string(have) + ".00",
                                 std::to_string(have + 1) + ".00"});
            }
            conn->begin();
            app::history::append(*conn, app::history::new_save_id(), batch,
                                 app::history::Origin::import);
            conn->commit();
        }
        const double fill = seconds_since(fill_start);

        const auto read_start = Clock::now();
        long read = 0;
        app::history::each_entry(*conn, [&](const app::history::Entry&) { ++read; });
        const double plain_read = seconds_since(read_start);

        const auto verify_start = Clock::now();
        const auto v = app::history::verify(*conn);
        const double verify = seconds_since(verify_start);
        std::printf(
            "%s verify: %lld entries %s in %.2f s; reading them alone %.2f s: ratio %.2f "
            "(appending them took %.1f s)\n",
            backend.c_str(), static_cast<long long>(v.entries), v.intact ? "intact" : "BROKEN",
            verify, plain_read, verify / plain_read, fill);
        if (read != v.entries) return 1;
        if (!pg.empty()) conn->execute("DROP SCHEMA trq05_bench_history CASCADE");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_history: %s\n", e.what());
        return 1;
    }
    return 0;
}
