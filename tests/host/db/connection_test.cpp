/*
 * Exercises database connections through the BackendTest fixture, which gives each test an open
 * connection (db()) and helpers such as all_rows, count and expect_refused. Tests declared on
 * Connection run against both SQLite and PostgreSQL; SqliteConnection and PostgresConnection run
 * on one backend only. The tests cover typed column metadata and values, batched fetch and visit
 * over a result set, the guard that lets only one read-only query through select, error kinds and
 * texts, bulk loading, and opening, losing and reconnecting connections. Most tests then check
 * that the connection still works and that no table changed.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <string>
#include <vector>

#include "support/backends.h"

namespace {

using host::Date;
using host::db::ColumnType;
using host::db::DbError;
using host::db::Value;
using trq05_test::BackendTest;

class Connection : public BackendTest {};
// TRQ05_BOTH_BACKENDS instantiates the tests of this fixture once per backend; TRQ05_ONE_BACKEND
// only for the backend it names.
TRQ05_BOTH_BACKENDS(Connection);
class SqliteConnection : public BackendTest {};
TRQ05_ONE_BACKEND(SqliteConnection, sqlite);
class PostgresConnection : public BackendTest {};
TRQ05_ONE_BACKEND(PostgresConnection, postgresql);

TEST_P(Connection, TypedReadsKeepNullsDatesDecimalsAndChinese) {
    db().execute(
        "CREATE TABLE 人员 (编号 INTEGER, 姓名 VARCHAR(40), 面积 NUMERIC(10,2), "
        "系数 DOUBLE PRECISION, 出生日期 DATE);"
        "INSERT INTO 人员 VALUES (1, '张三', 75.0, 0.1, '1980-02-29');"
        "INSERT INTO 人员 VALUES (2, NULL, NULL, NULL, NULL);"
        "INSERT INTO 人员 VALUES (3, 'O''Brien', 75.25, -2.5, '2024-12-31');");
    auto rs = db().select("SELECT 编号, 姓名, 面积, 系数, 出生日期 FROM 人员 ORDER BY 编号");

    // The columns are read before any fetch, so a result set must describe its columns as soon as
    // select returns.
    const auto& cols = rs->columns();
    ASSERT_EQ(cols.size(), 5u);
    const std::array<std::pair<const char*, ColumnType>, 5> want_cols{{
        {"编号", ColumnType::integer},
        {"姓名", ColumnType::text},
        {"面积", ColumnType::decimal},
        {"系数", ColumnType::real},
        {"出生日期", ColumnType::date},
    }};
    for (std::size_t i = 0; i < cols.size(); ++i) {
        EXPECT_EQ(cols[i].name, want_cols[i].first);
        EXPECT_EQ(cols[i].type, want_cols[i].second) << cols[i].name;
    }
    // Length comes from VARCHAR(40) and scale from NUMERIC(10,2); -1 marks a property the column's
    // type does not have, as for INTEGER.
    EXPECT_EQ(cols[1].length, 40);
    EXPECT_EQ(cols[2].scale, 2);
    EXPECT_EQ(cols[0].scale, -1);
    EXPECT_EQ(cols[0].length, -1);

    std::vector<Value> rows;
    // fetch appends the values of up to 2 rows to rows, flat and row after row, and returns how
    // many rows it added: here 2, then 1, then 0, which ends the loop.
    while (rs->fetch(rows, 2) > 0) {
    }
    // Fifteen values for three rows of five; a NULL arrives as an empty Value, and Decimal{7500,
    // 2} is 7500 units at two places, 75.00.
    const std::vector<Value> want{
        std::int64_t{1},
        std::string{"张三"},
        host::Decimal{7500, 2},
        0.1,
        Date{1980, 2, 29},
        std::int64_t{2},
        {},
        {},
        {},
        {},
        std::int64_t{3},
        std::string{"O'Brien"},
        host::Decimal{7525, 2},
        -2.5,
        Date{2024, 12, 31},
    };
    EXPECT_EQ(rows, want);  // 75.0 in particular arrives as 75.00, not the integer 75
    EXPECT_EQ(std::get<host::Decimal>(rows[2]).to_string(), "75.00");
}

// A visit lends each row's values; copied, they are what a fetch gives, row by row.
TEST_P(Connection, VisitingLendsTheValuesAFetchGives) {
    db().execute(
        "CREATE TABLE 人员 (编号 INTEGER, 姓名 VARCHAR(40), 面积 NUMERIC(10,2), "
        "系数 DOUBLE PRECISION, 出生日期 DATE);"
        "INSERT INTO 人员 VALUES (1, '张三', 75.0, 0.1, '1980-02-29');"
        "INSERT INTO 人员 VALUES (2, NULL, NULL, NULL, NULL);"
        "INSERT INTO 人员 VALUES (3, 'a much longer name than fits in place', 75.25, -2.5, "
        "'2024-12-31');");
    const char* sql = "SELECT 编号, 姓名, 面积, 系数, 出生日期 FROM 人员 ORDER BY 编号";
    std::vector<Value> fetched;
    auto a = db().select(sql);
    while (a->fetch(fetched, 2) > 0) {
    }
    // The lent views are converted with value_of, since they are only lent while row runs; the
    // copies can then be compared with what fetch returned.
    struct Collect final : host::db::RowVisitor {
        void row(std::span<const host::db::ValueView> values) override {
            widths.push_back(values.size());
            for (const auto& v : values) got.push_back(host::db::value_of(v));
        }
        std::vector<Value> got;
        std::vector<std::size_t> widths;
    } collect;
    auto b = db().select(sql);
    std::vector<std::size_t> batches;
    while (const std::size_t n = b->visit(collect, 2)) batches.push_back(n);
    EXPECT_EQ(batches, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(collect.widths, (std::vector<std::size_t>{5, 5, 5}));
    EXPECT_EQ(collect.got, fetched);
    EXPECT_EQ(b->visit(collect, 2), 0u);  // stays exhausted
}

// PostgreSQL stores only real dates.
TEST_P(SqliteConnection, DateColumnKeepsTextThatIsNotADate) {
    // Text order puts '2024-02-29' first; the valid one reads back as a Date and the impossible
    // one as the stored string.
    db().execute("CREATE TABLE d (v DATE); INSERT INTO d VALUES ('2024-02-30'), ('2024-02-29');");
    const std::vector<Value> want{Date{2024, 2, 29}, std::string{"2024-02-30"}};
    EXPECT_EQ(all_rows("SELECT v FROM d ORDER BY v"), want);
}

// 20003 rows make the batch sizes below land on both sides of 4096 as well as exactly on and past
// the total.
TEST_P(Connection, BatchesOfAnySizeDeliverEveryRowOnce) {
    const int n = 20003;
    db().execute("CREATE TABLE b (id INTEGER, name VARCHAR(20))");
    {
        const std::array<std::string, 2> cols{"id", "name"};
        auto load = db().bulk_load("b", cols);
        for (int i = 1; i <= n; ++i) {
            const std::array<Value, 2> row{std::int64_t{i}, "名" + std::to_string(i)};
            load->add_row(row);
        }
        // finish commits the load before the reads below; the block then ends the loader.
        load->finish();
    }
    for (const std::size_t max_rows :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{4097},
          static_cast<std::size_t>(n), static_cast<std::size_t>(n) + 10}) {
        SCOPED_TRACE("max_rows " + std::to_string(max_rows));
        auto rs = db().select("SELECT id, name FROM b ORDER BY id");
        std::vector<Value> out;
        std::size_t got = 0, calls = 0;
        while (const std::size_t k = rs->fetch(out, max_rows)) {
            ASSERT_LE(k, max_rows);
            got += k;
            ++calls;
        }
        ASSERT_EQ(got, static_cast<std::size_t>(n));
        // The final fetch that returns 0 is not counted, so calls is the row count divided by
        // max_rows rounded up: with 4096, 20003 rows take 4 full batches and one of 3619, so 5
        // calls.
        EXPECT_EQ(calls, (got + max_rows - 1) / max_rows);
        // out keeps growing across calls, holding two values per row in id order.
        ASSERT_EQ(out.size(), 2 * got);
        for (std::size_t i = 0; i < got; ++i) {
            ASSERT_EQ(out[2 * i], Value{static_cast<std::int64_t>(i + 1)});
            ASSERT_EQ(out[2 * i + 1], Value{"名" + std::to_string(i + 1)});
        }
        EXPECT_EQ(rs->fetch(out, max_rows), 0u);  // stays exhausted
    }
}

TEST_P(Connection, RefusesAnythingButOneQueryAndRunsNothing) {
    db().execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2);");
    // Blank text, a comment alone, a bare semicolon, several statements, writes and table
    // creation, including a write hidden behind a leading comment.
    const std::vector<std::string> refused{
        "",
        "  \n\t ",
        "-- only a comment",
        ";",
        "SELECT 1; SELECT 2",
        "SELECT a FROM t; DELETE FROM t",
        "SELECT a FROM t;\nDROP TABLE t;",
        "INSERT INTO t VALUES (9)",
        "UPDATE t SET a = 0",
        "DELETE FROM t",
        "/* SELECT */ DELETE FROM t",
        "CREATE TABLE x (a INTEGER)",
        "CREATE TABLE x AS SELECT a FROM t",
        "DROP TABLE t",
    };
    for (const std::string& sql : refused) {
        SCOPED_TRACE(sql);
        expect_refused(sql);
        EXPECT_EQ(count("t"), 2);
        // Selecting from x must fail each time, which shows that no refused statement created it.
        EXPECT_THROW((void)db().select("SELECT a FROM x"), DbError) << "table x was created";
    }
}

// SQLite ends a block comment at its first "*/", so the PRAGMA below is its first statement.
TEST_P(SqliteConnection, BlockCommentsDoNotNestSoAStatementAfterOneIsSeen) {
    const std::string sql = "/* /* */ PRAGMA locking_mode = EXCLUSIVE -- */ SELECT 1";
    try {
        auto rs = db().select(sql);
        ADD_FAILURE() << "not refused";
    } catch (const DbError& e) {
        // The kind must be refused, so the guard stops the text before the database runs it,
        // rather than the database failing it.
        EXPECT_EQ(e.kind(), DbError::Kind::refused) << e.what();
    }
}

TEST_P(Connection, QueriesThatWouldWriteFailAndChangeNothing) {
    db().execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2);");
    // Both have a query's shape yet write: a data-modifying WITH and SELECT INTO, which would
    // create x.
    for (const std::string sql :
         {"WITH d AS (DELETE FROM t RETURNING a) SELECT a FROM d", "SELECT a INTO x FROM t"}) {
        SCOPED_TRACE(sql);
        // The error may come from select or from the first fetch; either way it must be a DbError
        // and nothing may change.
        EXPECT_THROW(
            {
                std::vector<Value> out;
                db().select(sql)->fetch(out, 10);
            },
            DbError);
        EXPECT_EQ(count("t"), 2);
        EXPECT_THROW((void)db().select("SELECT a FROM x"), DbError) << "table x was created";
    }
}

// The program's queries hold no comment and no line break, so a query that does is refused
// rather than read one way by the guard and another by the server.
TEST_P(Connection, AcceptsOneQueryWithQuotesAndTrailingSemicolonButNoComment) {
    db().execute("CREATE TABLE one (a INTEGER); INSERT INTO one VALUES (1);");
    // Doubled quotes, a semicolon or comment marks and a line break inside a literal, a trailing
    // semicolon and surrounding blanks are all accepted, and the literal comes back as one value.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"SELECT 'O''Brien' FROM one", "O'Brien"},
        {"SELECT 'a;b' FROM one", "a;b"},
        {"SELECT 'x' FROM one;", "x"},
        {"  select 'x' from one ;  ", "x"},
        {"SELECT '-- /* x */\n' FROM one", "-- /* x */\n"},
        {"SELECT 'with (select pg_sleep(1))' FROM one WHERE a = 1", "with (select pg_sleep(1))"},
    };
    for (const auto& [sql, want] : cases) {
        SCOPED_TRACE(sql);
        std::vector<Value> rows;
        ASSERT_NO_THROW(rows = all_rows(sql));
        EXPECT_EQ(rows, std::vector<Value>{want});
    }
    // A comment anywhere outside a literal is refused, and so is a line break, even one that only
    // trails the semicolon.
    for (const char* sql :
         {"SELECT 'x' FROM one; -- done", "SELECT 'x' FROM one -- ; DELETE FROM t",
          "SELECT 'x' FROM one /* ; DELETE FROM t */", "-- the name\nSELECT '张三' FROM one",
          "  select 'x' from one ;  \n"})
        expect_refused(sql);
}

TEST_P(Connection, StatementErrorsCarryTheDatabasesText) {
    try {
        (void)db().select("SELECT 编号 FROM 不存在的表");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        // A missing table is a statement error, and its message must contain the table's name.
        EXPECT_EQ(e.kind(), DbError::Kind::statement);
        EXPECT_NE(std::string{e.what()}.find("不存在的表"), std::string::npos) << e.what();
        if (is_pg()) {
            // PostgreSQL reports undefined_table as a SQLSTATE, and SQLite reports its result
            // code.
            EXPECT_EQ(e.sqlstate(), "42P01");
        } else {
            EXPECT_EQ(e.code(), SQLITE_ERROR);
        }
    }
    db().execute("CREATE TABLE u (a INTEGER PRIMARY KEY)");
    db().execute("INSERT INTO u VALUES (1)");
    try {
        // The second insert repeats the primary key; on SQLite the code is the extended one for a
        // primary key constraint.
        db().execute("INSERT INTO u VALUES (1)");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::statement);
        EXPECT_NE(std::string{e.what()}.find(is_pg() ? "duplicate key" : "UNIQUE"),
                  std::string::npos)
            << e.what();
        if (is_pg()) {
            EXPECT_EQ(e.sqlstate(), "23505");
        } else {
            EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
        }
    }
    EXPECT_EQ(count("u"), 1);  // and the connection still works
}

TEST_P(Connection, ErrorWhileReadingRowsIsReportedAndTheConnectionRecovers) {
    // Table t holds 100 numbers; the query fails at row 50, so at most the 49 rows before it can
    // arrive, in batches of 10.
    make_numbers_table(100);
    std::vector<Value> out;
    try {
        // Row 50 fails: PostgreSQL divides by zero; SQLite's LIKE (SQLite gives null for a
        // division by zero) takes no escape of two characters.
        auto rs = db().select(is_pg() ? "SELECT 100 / (a - 50) FROM t ORDER BY a"
                                      : "SELECT CASE WHEN a = 50 THEN ('x' LIKE a ESCAPE 'ab') "
                                        "ELSE a END FROM t ORDER BY a");
        while (rs->fetch(out, 10) > 0) {
        }
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::statement);
        EXPECT_STRNE(e.what(), "");
    }
    EXPECT_LT(out.size(), 50u);
    // After the failed read the connection still takes a write: 100 rows plus this one.
    db().execute("INSERT INTO t VALUES (0)");
    EXPECT_EQ(count("t"), 101);

    // The same through a visit: the rows before the error are lent, whole, then it is thrown.
    struct Count final : host::db::RowVisitor {
        void row(std::span<const host::db::ValueView> values) override {
            EXPECT_EQ(values.size(), 1u);
            ++rows;
        }
        std::size_t rows = 0;
    } visited;
    try {
        // WHERE a > 0 leaves out the row 0 just added, so the rows read are those of the first
        // query.
        auto rs = db().select(is_pg() ? "SELECT 100 / (a - 50) FROM t WHERE a > 0 ORDER BY a"
                                      : "SELECT CASE WHEN a = 50 THEN ('x' LIKE a ESCAPE 'ab') "
                                        "ELSE a END FROM t WHERE a > 0 ORDER BY a");
        while (rs->visit(visited, 10) > 0) {
        }
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::statement);
    }
    // The visitor saw fewer than 50 rows, each of one column, and the table is still 101 rows.
    EXPECT_LT(visited.rows, 50u);
    EXPECT_EQ(count("t"), 101);
}

TEST_P(Connection, ResultSetDestroyedEarlyLeavesTheConnectionUsable) {
    // Enough rows that the server is still sending when the reader gives up.
    const int n = 100000;
    db().execute("CREATE TABLE t (a INTEGER)");
    {
        const std::array<std::string, 1> cols{"a"};
        auto load = db().bulk_load("t", cols);
        for (int i = 0; i < n; ++i) {
            const std::array<Value, 1> row{std::int64_t{i}};
            load->add_row(row);
        }
        load->finish();
    }
    {
        // Two open at once, read in turns, both abandoned half way.
        auto first = db().select("SELECT a FROM t ORDER BY a");
        auto second = db().select("SELECT a FROM t ORDER BY a DESC");
        std::vector<Value> a, b;
        ASSERT_EQ(first->fetch(a, 3), 3u);
        ASSERT_EQ(second->fetch(b, 2), 2u);
        ASSERT_EQ(first->fetch(a, 1), 1u);
        // Ascending from 0, the fourth value is 3; descending from n - 1, the second is n - 2.
        EXPECT_EQ(a.back(), Value{std::int64_t{3}});
        EXPECT_EQ(b.back(), Value{std::int64_t{n - 2}});
    }
    // Writes work again, on this connection and on another one (no lock or read-only
    // transaction is left behind).
    db().execute("INSERT INTO t VALUES (-1)");
    // The insert through a second connection would fail if an abandoned read still held a lock.
    open_another()->execute("INSERT INTO t VALUES (-2)");
    EXPECT_EQ(count("t"), n + 2);
    {
        // One abandoned before its first fetch, then one read to the end.
        auto unread = db().select("SELECT a FROM t");
    }
    // The last read sees all n rows plus the two inserted, so n + 2 values in one column.
    EXPECT_EQ(all_rows("SELECT a FROM t ORDER BY a").size(), static_cast<std::size_t>(n + 2));
}

TEST_P(Connection, BulkLoadCommitsOnFinishAndDiscardsOtherwise) {
    db().execute(
        "CREATE TABLE 补贴 (编号 INTEGER, 货币补贴开户行 VARCHAR(200), 金额 NUMERIC(12,2), "
        "系数 DOUBLE PRECISION, 发放日期 DATE)");
    const std::array<std::string, 5> cols{"编号", "货币补贴开户行", "金额", "系数", "发放日期"};
    // The values include tabs, line breaks, carriage returns, backslashes and the text \N, an
    // empty string beside NULLs, decimals with their scale, small doubles and dates, all of which
    // must arrive unchanged.
    const std::vector<std::vector<Value>> rows{
        {std::int64_t{1}, std::string{"中国银行\t东城支行"}, host::Decimal{123450, 2}, 0.25,
         Date{2023, 1, 31}},
        {std::int64_t{2}, std::string{"line\nbreak\r\nand \\ backslash \\N"}, {}, 1e-7, {}},
        {std::int64_t{3}, {}, host::Decimal{7500, 2}, -3.0, Date{1999, 12, 31}},
        {std::int64_t{4}, std::string{""}, host::Decimal{0, 2}, {}, Date{2000, 2, 29}},
    };
    {
        auto load = db().bulk_load("补贴", cols);
        for (const auto& r : rows) load->add_row(r);
        load->finish();
    }
    std::vector<Value> want;
    for (const auto& r : rows) want.insert(want.end(), r.begin(), r.end());
    const std::string query =
        "SELECT 编号, 货币补贴开户行, 金额, 系数, 发放日期 FROM 补贴 ORDER BY 编号";
    EXPECT_EQ(all_rows(query), want);

    {
        auto load = db().bulk_load("补贴", cols);
        load->add_row(rows[0]);
        load->add_row(rows[1]);
    }  // no finish(): discarded
    EXPECT_EQ(all_rows(query), want);
    db().execute("INSERT INTO 补贴 (编号) VALUES (5)");
    // The insert works after the discarded load: four loaded rows plus this one.
    EXPECT_EQ(count("补贴"), 5);
}

// A query that would change a setting for the session is refused, and the setting stays.
TEST_P(PostgresConnection, SettingsAQueryChangesDoNotOutliveIt) {
    db().execute("CREATE TABLE one (a INTEGER, d DATE); INSERT INTO one VALUES (1, '2024-05-06');");
    // With false as its last argument, set_config would change the setting for the whole session;
    // the guard refuses the query.
    EXPECT_THROW((void)all_rows("SELECT set_config('DateStyle', 'German', false) FROM one"),
                 DbError);
    const std::vector<Value> want{Date{2024, 5, 6}};
    // The date still reads as the same Date, so the session's date style is unchanged.
    EXPECT_EQ(all_rows("SELECT d FROM one"), want);
}

// SQLite runs such a query inside the open transaction and leaves it open.
TEST_P(PostgresConnection, QueryInsideAnOpenTransactionIsRefusedAndEndsNothing) {
    db().execute("CREATE TABLE t (a INTEGER)");
    // BEGIN leaves a transaction open with row 1 inserted but not committed.
    db().execute("BEGIN; INSERT INTO t VALUES (1)");
    try {
        auto rs = db().select("SELECT a FROM t");
        ADD_FAILURE() << "not refused";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::refused) << e.what();
    }
    // Committing the same transaction keeps both rows, so the refused select neither committed nor
    // rolled it back.
    db().execute("INSERT INTO t VALUES (2); COMMIT");
    EXPECT_EQ(count("t"), 2);
}

// An SQLite file cannot go away under its connection. A session lost in the middle of a
// stream fails that stream as a lost connection; a session lost while idle (a terminated
// backend, a restarted server) is connected again by the next statement, once, which says so.
TEST_P(PostgresConnection, LostConnectionIsReportedAndTheNextStatementReconnects) {
    db().execute("CREATE TABLE t (a INTEGER)");
    {
        const std::array<std::string, 1> cols{"a"};
        auto load = db().bulk_load("t", cols);
        for (int i = 0; i < 200000; ++i) {
            const std::array<Value, 1> row{std::int64_t{i}};
            load->add_row(row);
        }
        load->finish();
    }
    // take_reconnected reports a reconnection once and then clears it.
    EXPECT_FALSE(db().take_reconnected());
    {
        auto rs = db().select("SELECT a FROM t");
        std::vector<Value> out;
        ASSERT_EQ(rs->fetch(out, 10), 10u);
        // The session is ended after the first 10 rows, while the rest of the 200000 rows are
        // still to come.
        EXPECT_GE(terminate_sessions(), 1);
        try {
            while (rs->fetch(out, 1000) > 0) {
            }
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            // A stream broken by a lost session is reported as a connection error, not a statement
            // error.
            EXPECT_EQ(e.kind(), DbError::Kind::connection) << e.what();
            EXPECT_STRNE(e.what(), "");
        }
    }
    EXPECT_EQ(count("t"), 200000);
    // count, the first statement after the loss, reconnected the session and reports it.
    EXPECT_TRUE(db().take_reconnected());
    EXPECT_FALSE(db().take_reconnected());  // said once

    EXPECT_GE(terminate_sessions(), 1);  // now while idle
    // While idle, the next statement reconnects and runs, and the reconnection is reported.
    db().execute("INSERT INTO t VALUES (-1)");
    EXPECT_TRUE(db().take_reconnected());
    EXPECT_EQ(count("t"), 200001);
}

TEST(ConnectionOpen, SqliteCreatesAMissingFileAndMemoryWorks) {
    // The process id keeps the file name apart from other runs; any leftover file is removed
    // first.
    const std::string path = "/tmp/trq05_db_create_" + std::to_string(::getpid()) + ".db";
    std::remove(path.c_str());
    for (const std::string& where : {path, std::string{":memory:"}}) {
        SCOPED_TRACE(where);
        auto conn = host::db::open_sqlite(where);
        EXPECT_EQ(conn->backend_name(), "sqlite");
        conn->execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (7);");
        std::vector<Value> out;
        EXPECT_EQ(conn->select("SELECT a FROM t")->fetch(out, 5), 1u);
        EXPECT_EQ(out, std::vector<Value>{std::int64_t{7}});
    }
    // The file must exist after its connection has been closed.
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);
    std::remove(path.c_str());
}

TEST(ConnectionOpen, ExistingModeOpensOnlyAFileThatIsThere) {
    const std::string path = "/tmp/trq05_db_existing_" + std::to_string(::getpid()) + ".db";
    std::remove(path.c_str());
    try {
        // OpenMode::existing must fail on a missing file, name the path in its error, and create
        // no file.
        auto conn = host::db::open_sqlite(path, host::db::OpenMode::existing);
        ADD_FAILURE() << "opened";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::connection);
        EXPECT_NE(std::string{e.what()}.find(path), std::string::npos) << e.what();
    }
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the file was created";
    host::db::open_sqlite(path)->execute("CREATE TABLE t (a INTEGER)");
    // Once the file exists, the same mode opens it.
    EXPECT_NO_THROW(host::db::open_sqlite(path, host::db::OpenMode::existing));
    std::remove(path.c_str());
}

TEST(ConnectionOpen, UnreachableDatabasesGiveConnectionErrors) {
    const std::string garbage = "/tmp/trq05_db_garbage_" + std::to_string(::getpid()) + ".db";
    if (FILE* f = std::fopen(garbage.c_str(), "w")) {
        std::fputs("this is not an SQLite database, not even close to one....\n", f);
        std::fclose(f);
    }
    // A missing directory, a file that is not SQLite, a closed port and text that is not a
    // connection string each give a connection error with a message.
    const std::vector<std::pair<bool, std::string>> cases{
        {false, "/nonexistent-trq05-dir/sub/x.db"},
        {false, garbage},
        {true, "host=127.0.0.1 port=1 dbname=x user=postgres connect_timeout=5"},
        {true, "this is not a connection string"},
    };
    for (const auto& [pg, where] : cases) {
        SCOPED_TRACE(where);
        try {
            auto conn = pg ? host::db::open_postgresql(where) : host::db::open_sqlite(where);
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbError::Kind::connection);
            EXPECT_STRNE(e.what(), "");
        }
    }
    std::remove(garbage.c_str());
}

}  // namespace
