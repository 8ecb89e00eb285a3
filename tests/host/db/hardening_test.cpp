// Hostile statements, typed values and database faults on both back ends: the query guard,
// quoting that survives the server's settings, bound parameters, exact decimals, streams that
// share a connection, interrupting, and running out of memory.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/db/transaction.h"
#include "support/backends.h"
#include "support/row_collector.h"

// Allocations above this many bytes fail (0: none fail), so that a test can make a value too
// big to hold without holding a gigabyte.
namespace {
// Every allocation on every thread reads this limit, including the interrupting thread in the
// interrupt test. A relaxed load is enough because only the number matters, not its ordering
// against other memory.
std::atomic<std::size_t> g_refuse_above{0};
}  // namespace

// A request strictly larger than the limit throws before malloc is tried. With the limit at
// 20,000,000, a 30,000,000-byte buffer throws bad_alloc while a 5-byte one succeeds. A zero-byte
// request gets one byte, so each call returns a distinct non-null pointer.
void* operator new(std::size_t n) {
    const std::size_t limit = g_refuse_above.load(std::memory_order_relaxed);
    if (limit != 0 && n > limit) throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Array allocations forward to the single form, so the same limit governs them.
void* operator new[](std::size_t n) {
    return ::operator new(n);
}
// The nothrow form turns both the refusal and a malloc failure into nullptr, as callers of the
// nothrow form expect.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return ::operator new(n, std::nothrow);
}
// Every replaced delete goes through one call that is never inlined: GCC's
// -Wmismatched-new-delete otherwise sees free() meet a pointer from operator new in the
// inlined test factories, although both are replaced together here.
[[gnu::noinline]] static void release(void* p) noexcept {
    std::free(p);
}
// Every form, sized or nothrow, ignores its extra argument and frees with free(), matching the
// malloc in the replaced operator new.
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}

namespace {

using host::Cursor;
using host::Date;
using host::Decimal;
using host::Transaction;
using host::db::DbError;
using host::db::Value;
using trq05_test::BackendTest;

// Adds to the back-end fixture a loader for a large table and a reader that turns a stream's
// failure into a returned value, so a test can check the error after keeping the rows read before
// it.
class Hardening : public BackendTest {
  protected:
    // A table of n rows (a = 0..n-1) with a 200-character text each, enough that the server is
    // still sending when a reader pauses.
    void make_wide_table(int n) {
        // The two values in each row line up by position with the column names passed to the bulk
        // loader. The tests read w only after finish() has been called.
        db().execute("CREATE TABLE w (a INTEGER, s VARCHAR(300))");
        const std::array<std::string, 2> cols{"a", "s"};
        auto load = db().bulk_load("w", cols);
        // With 100,000 rows this is about 20 MB of text, far more than one fetch takes in.
        const std::string text(200, 'x');
        for (int i = 0; i < n; ++i) {
            const std::array<Value, 2> row{std::int64_t{i}, text};
            load->add_row(row);
        }
        load->finish();
    }

    // Reads the rest of a result set; returns the DbError it ends with, if any.
    static std::optional<DbError> drain(host::db::ResultSet& rs, std::vector<Value>& out) {
        try {
            // fetch appends to out and returns how many rows it added, so the loop ends on 0. Rows
            // read before an error stay in out.
            while (rs.fetch(out, 1000) > 0) {
            }
        } catch (const DbError& e) {
            // The error is returned by value, so the caller can still ask for its kind and
            // SQLSTATE after the result set is gone.
            return e;
        }
        return std::nullopt;
    }
};
TRQ05_BOTH_BACKENDS(Hardening);
// Tests that need PostgreSQL's role settings, statement timeout or server activity view use this
// subclass, which is registered for that back end alone.
class PostgresHardening : public Hardening {};
TRQ05_ONE_BACKEND(PostgresHardening, postgresql);

TEST_P(Hardening, TheGuardRefusesCallsWithAndEverythingButOneTablesSelectBeforeRunning) {
    db().execute(
        "CREATE TABLE t (a INTEGER, b VARCHAR(20));"
        "INSERT INTO t VALUES (1, '王伟'), (2, NULL);");
    // Each statement must be refused before it reaches the database. The literal with the embedded
    // NUL uses the length constructor so that all 53 bytes, including the text after the NUL,
    // reach the guard; the plain C-string constructor would keep only the first 28.
    std::vector<std::string> refused{
        "SELECT pg_advisory_lock(1) FROM t",
        "SELECT a FROM t WHERE pg_terminate_backend(1)",
        "SELECT pg_logical_emit_message(true, 'x', 'y') FROM t",
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r",
        "SELECT a FROM t WHERE pg_sleep(100) IS NULL",
        "SELECT dblink_exec('dbname=x', 'DELETE FROM t') FROM t",
        "SELECT lo_export(1, '/tmp/x') FROM t",
        "SELECT pg_file_write('/tmp/x', 'y', false) FROM t",
        "SELECT pg_create_physical_replication_slot('s') FROM t",
        "SELECT pg_backup_start('x') FROM t",
        "SELECT pg_read_file('/etc/passwd') FROM t",
        "SELECT * FROM pragma_optimize(0x02)",
        "SELECT fts3_tokenizer('simple') FROM t",
        "SELECT randomblob(1000000000) FROM t",
        "SELECT a FROM t WHERE b = '' UNION SELECT current_user FROM t",
        "SELECT current_user FROM t",
        "SELECT a FROM t WHERE a IN (SELECT a FROM t)",
        "SELECT \"pg_sleep\"(1) FROM t",
        "SELECT pg_catalog.pg_sleep(1) FROM t",
        "SELECT a FROM t WHERE b = 'x' OR pg_catalog . pg_sleep (1) IS NULL",
        "SELECT a::text FROM t",
        "SELECT a FROM t, t AS u",
        "SELECT a FROM t JOIN t u ON u.a = t.a",
        "SELECT count(a) FROM t",
        "SELECT a FROM t FOR UPDATE",
        "SELECT 1",
        "SELECT a FROM t with (nolock)",
        "SELECT a FROM t WHERE a = ?",
        "SELECT a FROM t WHERE a = $1",
        // Text that one of the two lexers reads differently from the other, or from a lexer
        // that ends "--" at LF only: comments, control characters, prefixed and dollar quotes.
        "SELECT a --x\r, pg_read_file('/etc/hostname') AS leak\nFROM t",
        "SELECT a --x\r, randomblob(1000000000) AS leak\nFROM t",
        "SELECT a /* /* */ , pg_sleep(1) AS x */ FROM t",
        "SELECT a /* x */ FROM t",
        "SELECT a FROM t -- only a comment",
        "SELECT a FROM t WHERE b = E'\\' OR pg_sleep(1) IS NULL --'",
        "SELECT a FROM t WHERE b = e'x'",
        "SELECT a FROM t WHERE b = U&'\\0041'",
        "SELECT a FROM t WHERE b = X'41'",
        "SELECT a FROM t WHERE b = N'x'",
        "SELECT a FROM t WHERE b = $$x$$",
        "SELECT a FROM t WHERE b = $q$x$q$",
        "SELECT a FROM t WHERE a = 1 \\ 2",
        "SELECT a\rFROM t",
        "SELECT a\nFROM t",
        "SELECT a\tFROM t",
        "SELECT a\fFROM t",
        "SELECT a\vFROM t",
        "SELECT [a] FROM t",
        "SELECT `a` FROM t",
        "SELECT a FROM t WHERE a = 1or pg_sleep(1) IS NULL",
        "SELECT a FROM t WHERE a = 0x1",
        "SELECT a FROM t WHERE a !=- 1",
        "SELECT a FROM t WHERE ~a = 1",
        "SELECT a FROM t WHERE a = @a",
        "SELECT a FROM t WHERE b = date '2000-01-01'",
        "SELECT a FROM t WHERE b = \"text\" 'x'",
        "SELECT a FROM t WHERE b SIMILAR TO 'x'",
        "SELECT a FROM t WHERE b = 'unclosed",
        std::string("SELECT a FROM t WHERE b = 'x\0' OR pg_sleep(1) IS NULL", 53),
    };
    // Harmless on PostgreSQL (a syntax error), but not on SQLite.
    const std::vector<std::string> refused_by_sqlite{
        "SELECT * FROM pragma_optimize",
        "SELECT a FROM t WHERE a = :a",
    };
    // The SQLite-only entries are added before the loop, so each back end checks its full list in
    // one pass.
    if (!is_pg()) refused.insert(refused.end(), refused_by_sqlite.begin(), refused_by_sqlite.end());
    for (const std::string& sql : refused) expect_refused(sql);
    if (!is_pg()) {
        const auto stats = all_rows("SELECT name FROM sqlite_schema WHERE name = 'sqlite_stat1'");
        EXPECT_TRUE(stats.empty()) << "ANALYZE ran";
    }

    // The program's own statements, as the grids, the bank list and the panels send them.
    const std::vector<std::pair<std::string, std::size_t>> accepted{
        {"SELECT t.a, t.b FROM t where ('1'='1') and (b like  '%王%')", 1},
        {"SELECT t.a FROM t where (b <> '' ) AND ( b  is not null ) ", 1},
        {"Select distinct b from t ", 2},
        {"SELECT a FROM t where ('1'='1') and (b Is Null)", 1},
        {"SELECT a FROM t WHERE a in (1, 3) and a between 0 and 5 and b >'2000-01-01'", 1},
        {"SELECT count(*) FROM t", 1},
        {"SELECT COUNT ( * ) FROM t WHERE a > 0", 1},
        {"SELECT * FROM t WHERE b = 'pg_sleep(1) with union select' ORDER BY a LIMIT 5", 0},
        {"SELECT \"a\" FROM \"t\" WHERE (a = 1 OR (a = 2 AND NOT (b = 'x')))", 1},
        // Inside a quoted value every character is the value's own.
        {"SELECT a FROM t WHERE b = 'x\r\n\t\\ -- /* $$ E''y' OR b = '王伟'", 1},
        {"SELECT a FROM t WHERE a >= 0.5e0 AND a*2 <= 10 AND b || 'x' != 'y' ", 1},
    };
    // all_rows returns one flat vector and reports its column count, so the expected value count
    // is rows times columns. For example, "Select distinct b" gives the two rows '王伟' and NULL
    // with one column each, which is two values.
    for (const auto& [sql, rows] : accepted) {
        SCOPED_TRACE(sql);
        std::size_t ncols = 0;
        std::vector<Value> got;
        ASSERT_NO_THROW(got = all_rows(sql, &ncols));
        EXPECT_EQ(got.size(), rows * ncols);
    }
}

// A role, a database or the connection's options can turn standard_conforming_strings off;
// quotes doubled in a typed value must still keep it inside its literal.
TEST_P(PostgresHardening, TypedQuotesStayQuotedWhenTheServerWouldTakeBackslashesAsEscapes) {
    // The same base connection string serves the admin session and, with dbname, user and options
    // appended, the role's session.
    const std::string base = std::getenv("TRQ05_TEST_PG");
    auto admin = host::db::open_postgresql(base);
    // Names built from the test's schema give each run its own role and database, and both are
    // dropped at the end.
    const std::string role = schema() + "_clerk";
    const std::string database = schema() + "_db";
    admin->execute("CREATE ROLE " + role + " LOGIN");
    admin->execute("CREATE DATABASE " + database + " OWNER " + role);
    // The setting is turned off for the role, for the database and again in the connection
    // options, so it is off at every level a session could take it from.
    admin->execute("ALTER ROLE " + role + " SET standard_conforming_strings = off");
    admin->execute("ALTER DATABASE " + database + " SET standard_conforming_strings = off");
    {
        // The inner scope closes this connection before the database is dropped.
        auto conn = host::db::open_postgresql(base + " dbname=" + database + " user=" + role +
                                              " options='-cstandard_conforming_strings=off'");
        // The session runs without superuser rights.
        EXPECT_FALSE(conn->superuser());
        conn->execute(
            "CREATE TABLE people (name VARCHAR(40));"
            "INSERT INTO people VALUES ('王伟'), ('李娜'), ('a\\b');");
        // The value typed into a name field, with its quotes doubled as the panels do.
        for (const std::string typed :
             {"\\') or 1=1 --", "\\') union select current_user::varchar, version()::varchar --"}) {
            SCOPED_TRACE(typed);
            std::string doubled;
            for (const char c : typed) {
                doubled += c;
                if (c == '\'') doubled += '\'';
            }
            std::vector<Value> out;
            auto rs = conn->select("SELECT name FROM people where ('1'='1') and (name like  '%" +
                                   doubled + "%')");
            while (rs->fetch(out, 10) > 0) {
            }
            // No stored name contains the typed text, so any row at all means the literal was
            // broken out of.
            EXPECT_TRUE(out.empty()) << out.size() << " rows";
        }
        std::vector<Value> out;
        // The expected value holds only if the backslash is an ordinary character on this
        // connection, both in the INSERT above and in this WHERE.
        conn->select("SELECT name FROM people WHERE name = 'a\\b'")->fetch(out, 10);
        EXPECT_EQ(out, std::vector<Value>{std::string{"a\\b"}});
    }
    // WITH (FORCE) ends any session still attached, so the drop does not wait on it.
    admin->execute("DROP DATABASE " + database + " WITH (FORCE)");
    admin->execute("DROP ROLE " + role);
}

TEST_P(Hardening, BoundParametersCarryQuotesBackslashesAndChineseByteForByte) {
    db().execute("CREATE TABLE p (id INTEGER, name VARCHAR(100), d DATE, m NUMERIC(12,2))");
    // Some names look like placeholders ("?" and "$1"), and one is empty. All of them must bind as
    // plain text.
    const std::vector<std::string> names{
        "王'伟", "back\\slash\\",       "O''Brien \\' --", "?", "它说：\"你好\"",
        "$1",    "'; DROP TABLE p; --", "tab\there",       ""};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Decimal takes an unscaled integer and a number of places, so row 3 stores 303 with 2
        // places, which is 3.03. The date is a leap day.
        const std::array<Value, 4> row{static_cast<std::int64_t>(i), names[i], Date{2024, 2, 29},
                                       Decimal{static_cast<std::int64_t>(i) * 101, 2}};
        EXPECT_EQ(db().execute_params("INSERT INTO p (id, name, d, m) VALUES (?, ?, ?, ?)", row),
                  1);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::array<Value, 1> by_name{names[i]};
        std::vector<Value> out;
        // The quoted '?' is text, not a placeholder, so only one parameter binds. For the name
        // "?", the condition name <> '?' rules the row out, which is why that case expects no
        // rows.
        auto rs =
            db().select("SELECT id, name, d, m FROM p WHERE name = ? AND name <> '?'", by_name);
        while (rs->fetch(out, 10) > 0) {
        }
        const std::vector<Value> want{static_cast<std::int64_t>(i), names[i], Date{2024, 2, 29},
                                      Decimal{static_cast<std::int64_t>(i) * 101, 2}};
        if (names[i] == "?") {
            EXPECT_TRUE(out.empty());
        } else {
            EXPECT_EQ(out, want);
        }
    }

    // One record's change in a transaction: rolled back, then committed.
    const std::array<Value, 2> change{std::string{"新'名\\"}, std::int64_t{0}};
    const std::string update = "UPDATE p SET name = ? WHERE id = ?";
    const std::array<Value, 1> id0{std::int64_t{0}};
    const auto name_of_0 = [&] {
        std::vector<Value> out;
        db().select("SELECT name FROM p WHERE id = ?", id0)->fetch(out, 2);
        return out;
    };
    EXPECT_FALSE(db().in_transaction());
    db().begin();
    EXPECT_TRUE(db().in_transaction());
    EXPECT_EQ(db().execute_params(update, change), 1);
    // While the transaction is open on PostgreSQL, this select is expected to throw.
    if (is_pg()) {
        EXPECT_THROW((void)db().select("SELECT name FROM p"), DbError);
    }
    db().rollback();
    EXPECT_FALSE(db().in_transaction());
    // After the rollback, row 0 has its first name back.
    EXPECT_EQ(name_of_0(), std::vector<Value>{names[0]});
    db().begin();
    EXPECT_EQ(db().execute_params(update, change), 1);
    db().commit();
    EXPECT_EQ(name_of_0(), std::vector<Value>{change[0]});
    const std::array<Value, 2> nobody{std::string{"x"}, std::int64_t{999}};
    // No row has id 999, so the update reports 0 rows and raises no error.
    EXPECT_EQ(db().execute_params(update, nobody), 0);
    // With no transaction open, commit is expected to fail.
    EXPECT_THROW(db().commit(), DbError);
    // Two statements in one call must be rejected as a whole. The count staying at 9 shows that
    // the DELETE never ran.
    EXPECT_THROW(db().execute_params("UPDATE p SET name = 'a'; DELETE FROM p", {}), DbError);
    EXPECT_EQ(count("p"), static_cast<std::int64_t>(names.size()));
}

TEST_P(Hardening, DecimalsReadBackDigitForDigitAtTheColumnsPlaces) {
    db().execute(
        "CREATE TABLE a (id INTEGER, area NUMERIC(12,4), amount NUMERIC(12,2), "
        "name VARCHAR(10))");
    // A double that is not quite 75.3, as arithmetic in SQLite leaves it, an exact decimal,
    // and the largest amounts.
    const std::vector<std::array<Value, 4>> rows{
        {std::int64_t{1}, 75.30000000000001, 1234.5, std::string{"甲"}},
        {std::int64_t{2}, Decimal{753, 1}, Decimal{123456789012, 2}, std::string{"乙"}},
        {std::int64_t{3}, Decimal{-5, 4}, Decimal{-99999999999, 2}, Value{}},
    };
    for (const auto& r : rows)
        db().execute_params("INSERT INTO a (id, area, amount, name) VALUES (?, ?, ?, ?)", r);
    std::size_t ncols = 0;
    auto rs = db().select("SELECT area, amount, name FROM a ORDER BY id");
    // Scale and length come from the declared column types, NUMERIC(12,4), NUMERIC(12,2) and
    // VARCHAR(10), not from the values.
    const auto& cols = rs->columns();
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].scale, 4);
    EXPECT_EQ(cols[1].scale, 2);
    EXPECT_EQ(cols[2].length, 10);
    ncols = cols.size();
    std::vector<Value> out;
    while (rs->fetch(out, 10) > 0) {
    }
    ASSERT_EQ(out.size(), 3 * ncols);
    const std::vector<std::string> want{"75.3000",       "1234.50", "75.3000",
                                        "1234567890.12", "-0.0005", "-999999999.99"};
    std::vector<std::string> got;
    // Only the first two columns of each row are read, at index r * ncols + c. For example, row
    // 2's amount is out[4].
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 2; ++c)
            got.push_back(std::get<Decimal>(out[r * ncols + c]).to_string());
    EXPECT_EQ(got, want);

    // More digits than an exact decimal holds: delivered as the database writes the value,
    // and the rows go on.
    db().execute(
        "CREATE TABLE huge (id INTEGER, v NUMERIC(30,4)); "
        "INSERT INTO huge VALUES (1, 12345678901234567890.1234), (2, 1.5)");
    std::vector<Value> big;
    auto h = db().select("SELECT v FROM huge ORDER BY id");
    while (h->fetch(big, 10) > 0) {
    }
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0],
              Value{std::string{is_pg() ? "12345678901234567890.1234" : "1.23456789012346e+19"}});
    // The next row is still an exact decimal at the column's 4 places.
    EXPECT_EQ(std::get<Decimal>(big[1]).to_string(), "1.5000");
    EXPECT_EQ(count("a"), 3);
}

// While one result set is still streaming, others and a write run at once on the same
// connection, and every one reads its own rows.
TEST_P(Hardening, StreamsShareTheConnectionWithoutReadingEachOtherAhead) {
    const int n = 100000;
    make_wide_table(n);
    // The alias lets PostgreSQL's activity view find this statement.
    auto first = db().select("SELECT a AS stream_marker, s FROM w ORDER BY a");
    std::vector<Value> a;
    ASSERT_EQ(first->fetch(a, 5), 5u);
    // The descending order yields 2, 1, 0, so the single fetch takes 2.
    auto second = db().select("SELECT a FROM w WHERE a < 3 ORDER BY a DESC");
    std::vector<Value> b;
    ASSERT_EQ(second->fetch(b, 1), 1u);
    // A third statement in between: the bank list, then an edit window's load and save.
    EXPECT_EQ(all_rows("SELECT DISTINCT a FROM w WHERE a < 2").size(), 2u);
    const std::array<Value, 2> save{std::string{"saved"}, std::int64_t{n - 1}};
    db().begin();
    EXPECT_EQ(db().execute_params("UPDATE w SET s = ? WHERE a = ?", save), 1);
    db().commit();
    if (is_pg()) {
        // The first query is still running on the server: nothing read its rows ahead.
        auto other = open_another();
        std::vector<Value> active;
        // Splitting the marker with || keeps this query's own text from matching its LIKE pattern,
        // so the only match is the first stream.
        other
            ->select(
                "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND backend_type = "
                "'client backend' AND query "
                "LIKE '%stream_' || 'marker%'")
            ->fetch(active, 1);
        // Exactly one active client backend runs the first stream, so it is still executing on the
        // server.
        EXPECT_EQ(active, std::vector<Value>{std::int64_t{1}});
    }
    // The first stream picks up where it stopped, at a = 5.
    ASSERT_EQ(first->fetch(a, 5), 5u);
    EXPECT_FALSE(drain(*second, b));
    EXPECT_EQ(b, (std::vector<Value>{std::int64_t{2}, std::int64_t{1}, std::int64_t{0}}));
    EXPECT_FALSE(drain(*first, a));
    // Each row adds two values, so n rows give 200,000 values, and the even indexes hold a in
    // order.
    ASSERT_EQ(a.size(), 2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(a[2 * static_cast<std::size_t>(i)], Value{std::int64_t{i}});
    const std::array<Value, 1> last{std::int64_t{n - 1}};
    std::vector<Value> saved;
    db().select("SELECT s FROM w WHERE a = ?", last)->fetch(saved, 1);
    // The committed update is visible while the first stream was still open.
    EXPECT_EQ(saved, std::vector<Value>{std::string{"saved"}});
}

TEST_P(Hardening, AnInterruptedStatementIsAnOrdinaryErrorThatTheNextSurvives) {
    make_wide_table(100000);
    for (const bool from_thread : {false, true}) {
        SCOPED_TRACE(from_thread ? "from another thread" : "between batches");
        auto rs = db().select("SELECT a, s FROM w");
        std::vector<Value> out;
        ASSERT_EQ(rs->fetch(out, 100), 100u);
        if (from_thread) {
            // The thread is joined before draining, so the interrupt has been requested before the
            // next fetch.
            std::thread([&] { db().interrupt(); }).join();
        } else {
            db().interrupt();
        }
        const auto e = drain(*rs, out);
        ASSERT_TRUE(e.has_value()) << "not interrupted";
        EXPECT_EQ(e->kind(), DbError::Kind::statement) << e->what();
        if (is_pg()) {
            EXPECT_EQ(e->sqlstate(), "57014") << e->what();
        }
        // An even count means only whole rows were delivered. Fewer than 200,000 values means the
        // stream stopped before its end. The count of w shows the connection still runs
        // statements.
        EXPECT_EQ(out.size() % 2, 0u);
        EXPECT_LT(out.size(), 200000u);
        EXPECT_EQ(count("w"), 100000);
    }
}

TEST_P(PostgresHardening, AStatementPastItsTimeoutIsStoppedAndTheNextRuns) {
    make_wide_table(100000);
    // At 200 ms, the one-second sleep below outlasts the timeout while the statement is still
    // open.
    db().set_statement_timeout(std::chrono::milliseconds(200));
    auto rs = db().select("SELECT a, s FROM w");
    std::vector<Value> out;
    ASSERT_EQ(rs->fetch(out, 10), 10u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto e = drain(*rs, out);
    ASSERT_TRUE(e.has_value()) << "not stopped";
    EXPECT_EQ(e->sqlstate(), "57014") << e->what();
    // The timeout is raised again so that the count can run.
    db().set_statement_timeout(std::chrono::minutes(1));
    EXPECT_EQ(count("w"), 100000);
}

// The rows a failed batch hands over are exactly as many as it says, each whole.
TEST_P(Hardening, AFailedBatchHoldsExactlyTheRowsItCounts) {
    make_numbers_table(100);
    Transaction trans;
    trans.params = params();
    trans.connect();
    ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    // Each query fails when it reaches a = 50: PostgreSQL divides by zero, and SQLite is given an
    // ESCAPE of two characters. At most the 49 rows before it can arrive.
    Cursor c(trans, is_pg()
                        ? "SELECT a, 100 / (a - 50) FROM t"
                        : "SELECT a, CASE WHEN a = 50 THEN ('x' LIKE a ESCAPE 'ab') END FROM t");
    c.open();
    ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
    trq05_test::RowCollector lent;
    // The collector already holds "kept", which shows the batch appends to what it is given.
    lent.got.emplace_back(std::in_place_type<std::string>, "kept");
    const std::size_t n = c.visit_batch(lent, 100);
    const std::vector<Value>& out = lent.got;
    EXPECT_EQ(trans.sqlcode(), -1);
    EXPECT_FALSE(trans.sqlerrtext().empty());
    EXPECT_LT(n, 50u);
    // Each counted row adds two values after "kept", and its a values run 1 to n.
    ASSERT_EQ(out.size(), 1 + 2 * n);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(out[1 + 2 * i], Value{static_cast<std::int64_t>(i + 1)});
    // After the failure, the same transaction still opens a new cursor, and the count comes back
    // as the text "100".
    Cursor again(trans, "SELECT count(*) FROM t");
    again.open();
    std::optional<std::string> total;
    again.fetch_into(total);
    EXPECT_EQ(total, "100");
}

// A value too big to hold is the statement's error, and the program goes on.
TEST_P(Hardening, AValueTooBigToHoldIsTheStatementsError) {
    // The table gets one value of 30,000,000 characters, above the 20,000,000-byte limit set
    // below, and one small value.
    db().execute(is_pg() ? "CREATE TABLE big (v TEXT); INSERT INTO big VALUES (repeat('x', "
                           "30000000)), ('small')"
                         : "CREATE TABLE big (v TEXT); INSERT INTO big VALUES (printf('%.*c', "
                           "30000000, 'x')), ('small')");
    // While an object of this type lives, allocations over 20,000,000 bytes fail, and the limit
    // goes back to none when it leaves scope. Copying is deleted so that only one object resets
    // the limit.
    struct Refuse {
        Refuse() { g_refuse_above = 20'000'000; }
        ~Refuse() { g_refuse_above = 0; }
        Refuse(const Refuse&) = delete;
        Refuse& operator=(const Refuse&) = delete;
    };
    {
        std::vector<Value> out;
        const Refuse refuse;
        try {
            auto rs = db().select("SELECT v FROM big");
            while (rs->fetch(out, 10) > 0) {
            }
            // Reaching this line means every row arrived without an error.
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbError::Kind::statement);
            EXPECT_NE(std::string{e.what()}.find("memory"), std::string::npos) << e.what();
        }
    }
    Transaction trans;
    trans.params = params();
    trans.connect();
    {
        Cursor c(trans, "SELECT v FROM big");
        c.open();
        ASSERT_EQ(trans.sqlcode(), 0) << trans.sqlerrtext();
        trq05_test::RowCollector lent;
        // The limit starts after open(), so only the fetch meets it.
        const Refuse refuse;
        const std::size_t n = c.visit_batch(lent, 10);
        // Through the Transaction interface the failure is reported as sqlcode -1 instead of
        // thrown, and the one-column rows kept match the count returned.
        EXPECT_EQ(trans.sqlcode(), -1);
        EXPECT_EQ(lent.got.size(), n);
    }
    // With the limit lifted, both rows are still in the table and it can be read.
    EXPECT_EQ(count("big"), 2);
}

}  // namespace
