/*
 * Tests drive Transaction and Cursor against real backends and check a status kept on the
 * transaction. sqlcode is 0 on success, 100 when no rows remain and -1 on failure. sqlerrtext
 * holds the reason, with sqlstate or sqldbcode from the backend. The fixture creates and fills a
 * table through db(), then copies params() into the Transaction and connects it. Each Cursor is
 * bound to that transaction and reports only through it, so the status must be read after every
 * call. notice() carries warnings such as a reconnect or a superuser login.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/db/transaction.h"
#include "support/backends.h"
#include "support/row_collector.h"

namespace {

using host::Cursor;
using host::Transaction;
using host::db::Value;
using trq05_test::BackendTest;

class Sqlca : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        // Skipped or already failed setups stop here, before any table or connection exists.
        if (IsSkipped() || HasFatalFailure()) return;
        // The rows put a null in several columns, a doubled quote, a leap day and 1e20 into the
        // data, so the fetch tests can check each one's text form.
        db().execute(
            "CREATE TABLE 住户 (编号 INTEGER, 姓名 VARCHAR(40), 面积 NUMERIC(10,2), "
            "系数 DOUBLE PRECISION, 登记日期 DATE);"
            "INSERT INTO 住户 VALUES (1, '李四', 75.0, 0.1, '2024-02-29');"
            "INSERT INTO 住户 VALUES (2, NULL, 60.5, 1e20, NULL);"
            "INSERT INTO 住户 VALUES (3, 'O''Brien', NULL, NULL, '1990-01-01');");
        // Connecting after the table is filled means every test starts connected, and the ASSERT
        // ends a test whose connect failed.
        trans.params = params();
        trans.connect();
        ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    }

    Transaction trans;
};
// Sqlca's tests are instantiated through TRQ05_BOTH_BACKENDS. The PostgresSqlca subclass is
// limited to postgresql for the reconnect test, since an SQLite file cannot lose its session.
TRQ05_BOTH_BACKENDS(Sqlca);
class PostgresSqlca : public Sqlca {};
TRQ05_ONE_BACKEND(PostgresSqlca, postgresql);

// The sequence checks the following. A fetch before open gives -1 with a fixed message. A null
// column arrives as nullopt and overwrites "stale". Every fetch after the last row keeps giving
// 100 rather than -1. A second close gives -1. Reopening starts again at the first row.
TEST_P(Sqlca, FetchGivesZeroPerRowThenHundredAndMinusOneWhenNotOpen) {
    Cursor c(trans, "SELECT 姓名 FROM 住户 ORDER BY 编号");
    std::optional<std::string> into{"untouched"};
    c.fetch_into(into);
    EXPECT_EQ(trans.sqlcode(), -1);
    EXPECT_EQ(trans.sqlerrtext(), "The cursor is not open.");

    c.open();
    ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    ASSERT_EQ(c.columns().size(), 1u);
    EXPECT_EQ(c.columns()[0].name, "姓名");
    const std::vector<std::optional<std::string>> want{"李四", std::nullopt, "O'Brien"};
    for (const auto& w : want) {
        into = "stale";
        c.fetch_into(into);
        ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
        EXPECT_EQ(into, w);
    }
    for (int i = 0; i < 2; ++i) {
        c.fetch_into(into);
        EXPECT_EQ(trans.sqlcode(), 100);
    }
    c.close();
    EXPECT_EQ(trans.sqlcode(), 0);
    c.close();
    EXPECT_EQ(trans.sqlcode(), -1);
    c.fetch_into(into);
    EXPECT_EQ(trans.sqlcode(), -1);

    c.open();  // a closed cursor opens again from the first row
    c.fetch_into(into);
    EXPECT_EQ(trans.sqlcode(), 0);
    EXPECT_EQ(into, "李四");
}

// NUMERIC(10,2) keeps its two decimals (75.00), a double gives 0.1 and 1e+20, and a date gives
// year-month-day. The loop stops at the first non-zero code and then requires 100, so an error
// cannot pass as the end of rows.
TEST_P(Sqlca, FetchIntoGivesEachTypeAsText) {
    const std::vector<std::pair<std::string, std::vector<std::optional<std::string>>>> cases{
        {"编号", {"1", "2", "3"}},
        {"面积", {"75.00", "60.50", std::nullopt}},
        {"系数", {"0.1", "1e+20", std::nullopt}},
        {"登记日期", {"2024-02-29", std::nullopt, "1990-01-01"}},
    };
    for (const auto& [column, want] : cases) {
        SCOPED_TRACE(column);
        Cursor c(trans, "SELECT " + column + " FROM 住户 ORDER BY 编号");
        c.open();
        ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
        std::vector<std::optional<std::string>> got;
        for (std::optional<std::string> into;;) {
            c.fetch_into(into);
            if (trans.sqlcode() != 0) break;
            got.push_back(into);
        }
        EXPECT_EQ(trans.sqlcode(), 100);
        EXPECT_EQ(got, want);
    }
}

// With three rows and batches of two, the results are 2 rows with code 0, then 1 row with code 0,
// then 0 rows with code 100: a short batch still succeeds. Rows reach the collector as typed
// values, with an empty Value for null.
TEST_P(Sqlca, VisitBatchLendsAGridItsRowsInSlices) {
    const std::vector<Value> want{std::int64_t{1}, host::Date{2024, 2, 29}, std::int64_t{2}, {},
                                  std::int64_t{3}, host::Date{1990, 1, 1}};
    trq05_test::RowCollector lent;
    Cursor d(trans, "SELECT 编号, 登记日期 FROM 住户 ORDER BY 编号");
    EXPECT_EQ(d.visit_batch(lent, 2), 0u);
    EXPECT_EQ(trans.sqlcode(), -1);  // not open
    d.open();
    ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    for (const auto& [rows, code] :
         {std::pair{std::size_t{2}, 0L}, {std::size_t{1}, 0L}, {std::size_t{0}, 100L}}) {
        EXPECT_EQ(d.visit_batch(lent, 2), rows);
        EXPECT_EQ(trans.sqlcode(), code);
    }
    EXPECT_EQ(lent.got, want);
}

// open refuses a DELETE, and fetching from that cursor gives -1. A missing table is named in the
// reason, with SQLSTATE 42P01 on PostgreSQL and SQLITE_ERROR on SQLite. The last query shows that
// success clears sqldbcode and sqlerrtext, and its count of 3 shows the DELETE never ran.
TEST_P(Sqlca, RefusedAndFailingStatementsSetMinusOneWithTheReason) {
    {
        Cursor c(trans, "DELETE FROM 住户");
        c.open();
        EXPECT_EQ(trans.sqlcode(), -1);
        EXPECT_FALSE(trans.sqlerrtext().empty());
        std::optional<std::string> into;
        c.fetch_into(into);
        EXPECT_EQ(trans.sqlcode(), -1);
    }
    {
        Cursor c(trans, "SELECT 姓名 FROM 没有这张表");
        c.open();
        EXPECT_EQ(trans.sqlcode(), -1);
        EXPECT_NE(trans.sqlerrtext().find("没有这张表"), std::string::npos) << trans.sqlerrtext();
        if (is_pg()) {
            EXPECT_EQ(trans.sqlstate(), "42P01");
        } else {
            EXPECT_EQ(trans.sqldbcode(), SQLITE_ERROR);
        }
    }
    Cursor c(trans, "SELECT count(*) FROM 住户");
    c.open();
    std::optional<std::string> n;
    c.fetch_into(n);
    EXPECT_EQ(trans.sqlcode(), 0);
    EXPECT_EQ(trans.sqldbcode(), 0);
    EXPECT_EQ(trans.sqlerrtext(), "");
    EXPECT_EQ(n, "3");  // nothing was deleted
}

// Disconnecting with a cursor open succeeds, and that cursor can neither fetch nor reopen
// afterwards.
TEST_P(Sqlca, DisconnectClosesOpenCursors) {
    Cursor c(trans, "SELECT 编号 FROM 住户");
    c.open();
    ASSERT_EQ(trans.sqlcode(), 0);
    trans.disconnect();
    EXPECT_EQ(trans.sqlcode(), 0);
    EXPECT_FALSE(trans.connected());
    std::optional<std::string> into;
    c.fetch_into(into);
    EXPECT_EQ(trans.sqlcode(), -1);
    c.open();
    EXPECT_EQ(trans.sqlcode(), -1);
    EXPECT_EQ(trans.sqlerrtext(), "Not connected to a database.");
    trans.disconnect();  // not connected: still a success
    EXPECT_EQ(trans.sqlcode(), 0);
}

// An SQLite file cannot go away under its connection. After the server ended the session,
// the next statement connects again, runs, and leaves a notice for the user.
TEST_P(PostgresSqlca, LostConnectionIsMadeAgainByTheNextStatementWithANotice) {
    // At least one session, this test's own, must be ended on the server before the next open
    // reconnects.
    EXPECT_GE(terminate_sessions(), 1);
    Cursor c(trans, "SELECT 编号 FROM 住户 ORDER BY 编号");
    c.open();
    ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    EXPECT_NE(trans.notice().find("lost"), std::string::npos) << trans.notice();
    std::optional<std::string> into;
    c.fetch_into(into);
    EXPECT_EQ(trans.sqlcode(), 0);
    EXPECT_EQ(into, "1");
    Cursor again(trans, "SELECT 编号 FROM 住户");
    again.open();
    EXPECT_EQ(trans.sqlcode(), 0);
    // The reconnect notice appears only on the statement that reconnected.
    EXPECT_EQ(trans.notice(), "");  // said once
}

// The tests connect as the server's superuser, which a clerk's program should not.
TEST_P(Sqlca, ConnectingAsASuperuserLeavesAWarning) {
    // SetUp's connect left this notice; SQLite has no server users, so its notice stays empty.
    if (is_pg()) {
        EXPECT_NE(trans.notice().find("superuser"), std::string::npos) << trans.notice();
    } else {
        EXPECT_EQ(trans.notice(), "");
    }
}

TEST_P(Sqlca, WritesGoThroughBoundParametersInATransactionAndSetTheStatus) {
    // The name holds a quote and a backslash; reading it back at the end shows the bound value
    // arrived unchanged.
    const std::array<Value, 2> change{std::string{"王'五\\"}, std::int64_t{1}};
    trans.begin();
    ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    // execute_params returns the rows affected, 1 here, and returns -1 on failure, as for the
    // missing table below.
    EXPECT_EQ(trans.execute_params("UPDATE 住户 SET 姓名 = ? WHERE 编号 = ?", change), 1);
    EXPECT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    trans.commit();
    EXPECT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    EXPECT_EQ(trans.execute_params("UPDATE 没有这张表 SET a = ?", change), -1);
    EXPECT_EQ(trans.sqlcode(), -1);
    EXPECT_NE(trans.sqlerrtext().find("没有这张表"), std::string::npos) << trans.sqlerrtext();
    trans.rollback();  // none open
    EXPECT_EQ(trans.sqlcode(), -1);
    Cursor c(trans, "SELECT 姓名 FROM 住户 WHERE 编号 = 1");
    c.open();
    std::optional<std::string> name;
    c.fetch_into(name);
    EXPECT_EQ(name, std::get<std::string>(change[0]));
}

// A default-constructed Transaction was never connected: open gives the fixed reason, and
// visit_batch returns no rows with -1.
TEST(SqlcaNotConnected, CursorsFailWithAClearReason) {
    Transaction trans;
    Cursor c(trans, "SELECT 1");
    c.open();
    EXPECT_EQ(trans.sqlcode(), -1);
    EXPECT_EQ(trans.sqlerrtext(), "Not connected to a database.");
    trq05_test::RowCollector out;
    EXPECT_EQ(c.visit_batch(out, 10), 0u);
    EXPECT_EQ(trans.sqlcode(), -1);
}

TEST(SqlcaNotConnected, UnreachableDatabaseGivesMinusOneAndTheReason) {
    using Dbms = host::ConnectParams::Dbms;
    // One SQLite path lies in a directory that does not exist. The PostgreSQL port is 1, with
    // connect_timeout bounding the wait.
    const std::vector<host::ConnectParams> cases{
        {Dbms::sqlite, "/nonexistent-trq05-dir/sub/x.db"},
        {Dbms::postgresql, "host=127.0.0.1 port=1 dbname=x user=postgres connect_timeout=5"},
    };
    for (const auto& p : cases) {
        SCOPED_TRACE(p.database);
        Transaction trans;
        trans.params = p;
        trans.connect();
        EXPECT_EQ(trans.sqlcode(), -1);
        EXPECT_FALSE(trans.sqlerrtext().empty());
        EXPECT_FALSE(trans.connected());
        // After a failed connect, a cursor reports the not-connected reason rather than the
        // connect error.
        Cursor c(trans, "SELECT 1");
        c.open();
        EXPECT_EQ(trans.sqlcode(), -1);
        EXPECT_EQ(trans.sqlerrtext(), "Not connected to a database.");
    }
}

}  // namespace
