/*
 * Tests pin down the SQL scanning helpers. scan_statements finds where the first statement ends
 * and whether the text is a single query. number_placeholders rewrites bare question marks as
 * numbered parameters. check_query_shape and check_query_characters return an empty string for
 * text they accept and a reason otherwise. In every table, semicolons, question marks and keywords
 * inside quoted literals, quoted names, dollar-quoted bodies or comments must not count as code,
 * so these cases fix exactly where the scanner treats text as SQL.
 */
#include <gtest/gtest.h>

#include "host/db/sql_scan.h"

namespace {

using host::db::detail::scan_statements;

// Each case gives the expected single-query verdict and the text of the first statement. s.end is
// an offset into the original text that leaves out the semicolon and the blanks before it, so
// "select 1 ;  " yields "select 1".
TEST(SqlScan, CountsStatementsPastQuotesAndComments) {
    struct Case {
        const char* sql;
        bool single_query;
        const char* first_statement;
    };
    const Case cases[] = {
        {"SELECT 1", true, "SELECT 1"},
        {"select 1 ;  ", true, "select 1"},
        {"SELECT ';' AS a", true, "SELECT ';' AS a"},
        {"SELECT 'O''Brien; x'", true, "SELECT 'O''Brien; x'"},
        {"SELECT E'\\'; DROP TABLE t; '", true, "SELECT E'\\'; DROP TABLE t; '"},
        {"SELECT \"a;b\" FROM t", true, "SELECT \"a;b\" FROM t"},
        {"SELECT $$;$$, $q$ ; $$ $q$", true, "SELECT $$;$$, $q$ ; $$ $q$"},
        {"SELECT 1 /* ; /* nested ; */ still ; */", true, "SELECT 1"},
        {"-- a; b\nSELECT 1 -- c; d", true, "-- a; b\nSELECT 1"},
        {"(SELECT 1) UNION (SELECT 2)", true, "(SELECT 1) UNION (SELECT 2)"},
        {"WITH a AS (SELECT 1) SELECT * FROM a", true, "WITH a AS (SELECT 1) SELECT * FROM a"},
        {"SELECT 1; SELECT 2", false, "SELECT 1"},
        {"SELECT 1;;DELETE FROM t", false, "SELECT 1"},
        {"DELETE FROM t", false, "DELETE FROM t"},
        {"SELECTx", false, "SELECTx"},
        {"", false, ""},
        {" ; -- nothing", false, ""},
    };
    for (const Case& c : cases) {
        const auto s = scan_statements(c.sql);
        EXPECT_EQ(host::db::detail::is_single_query(s), c.single_query) << c.sql;
        // substr(0, s.end) holds only while end never passes the text's length, which every case
        // here meets.
        EXPECT_EQ(std::string_view(c.sql).substr(0, s.end), c.first_statement) << c.sql;
    }
}

// Numbers count only the marks that get replaced. In the third case, the '?' literal and the "?"
// name come first, yet the real placeholder still becomes $1. Multibyte UTF-8 names around a mark
// pass through unchanged.
TEST(SqlScan, PlaceholdersAreNumberedOutsideLiteralsNamesAndComments) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT a FROM t WHERE b = ?", "SELECT a FROM t WHERE b = $1"},
        {"UPDATE t SET a = ?, b = ? WHERE c = ?", "UPDATE t SET a = $1, b = $2 WHERE c = $3"},
        {"SELECT '?' FROM t WHERE \"?\" = ? -- ?\n", "SELECT '?' FROM t WHERE \"?\" = $1 -- ?\n"},
        {"SELECT a FROM t WHERE b = E'\\'?' AND c = ? /* ? */",
         "SELECT a FROM t WHERE b = E'\\'?' AND c = $1 /* ? */"},
        {"SELECT a FROM t WHERE b = $$?$$ AND c = ?", "SELECT a FROM t WHERE b = $$?$$ AND c = $1"},
        {"SELECT 名 FROM 表 WHERE 编号 = ?", "SELECT 名 FROM 表 WHERE 编号 = $1"},
    };
    for (const auto& [sql, want] : cases)
        EXPECT_EQ(host::db::detail::number_placeholders(sql), want) << sql;
}

// The third argument is checked against the placeholders. One ? with 1 passes, one ? with 0 is
// refused, and no ? with 1 is refused.
TEST(SqlScan, QueryShapeNamesWhatItRefuses) {
    using host::db::detail::check_query_shape;
    using host::db::detail::Dialect;
    EXPECT_EQ(check_query_shape("SELECT a FROM t WHERE b = ?", Dialect::sqlite, 1), "");
    EXPECT_NE(check_query_shape("SELECT a FROM t WHERE b = ?", Dialect::sqlite, 0), "");
    EXPECT_NE(check_query_shape("SELECT a FROM t", Dialect::postgresql, 1), "");
    // The reason names what was refused, so a caller can show the function or keyword.
    EXPECT_NE(check_query_shape("SELECT pg_sleep(1) FROM t", Dialect::postgresql).find("pg_sleep"),
              std::string::npos);
    EXPECT_NE(check_query_shape("SELECT a FROM t WHERE b = 'x' UNION SELECT c FROM u",
                                Dialect::postgresql)
                  .find("UNION"),
              std::string::npos);
    // A backslash escapes a quote only in PostgreSQL's E'' literal: the shape alone reads it
    // as the server does, and the whole guard refuses it before that.
    EXPECT_EQ(check_query_shape("SELECT a FROM t WHERE b = E'\\' or f(1) --'", Dialect::postgresql),
              "");
    // Under SQLite's rules the backslash escapes nothing, so the literal closes right after it and
    // "or f(1)" followed by a comment is read as code.
    EXPECT_NE(check_query_shape("SELECT a FROM t WHERE b = E'\\' or f(1) --'", Dialect::sqlite),
              "");
    // check_query runs the whole guard; its refused member is non-empty for both dialects, in line
    // with check_query_characters refusing the E' prefix below.
    for (const Dialect d : {Dialect::sqlite, Dialect::postgresql}) {
        EXPECT_NE(
            host::db::detail::check_query("SELECT a FROM t WHERE b = E'\\' or f(1) --'", d).refused,
            "");
    }
}

// Outside a quoted value only words, numbers, blanks, quoted names and a few operators pass;
// what the reason names is the first thing that does not.
TEST(SqlScan, QueryCharactersOutsideQuotesAreTheProgramsOwnOnly) {
    using host::db::detail::check_query_characters;
    struct Case {
        const char* sql;
        // Must appear somewhere within the returned reason, not equal it.
        const char* reason_holds;  // "" when the text passes
    };
    // Inside a quoted value, comment marks, a backslash, $$ and CR LF all pass, and a trailing
    // semicolon passes. Outside quotes, control characters are reported as \xNN, and a number
    // running into a letter or second point is reported with the text read so far, as in "1o" or
    // "1.5.".
    const Case cases[] = {
        {"SELECT t.a, t.b FROM t where ('1'='1') and (b like  '%王%')", ""},
        {"SELECT a FROM t where (b <> '' ) AND ( b  is not null ) ", ""},
        {"SELECT count(*) FROM t WHERE a >= 1.5 AND a <= .5e-3 AND b != 'x' || 'y'", ""},
        {"SELECT \"a\"\"b\" FROM t WHERE b = 'it''s -- /* \\ $$ \r\n'", ""},
        {"SELECT a FROM t WHERE b = ? AND c = ?;", ""},
        {"SELECT a --x\r, pg_read_file('/etc/hostname') AS leak\nFROM t", "comment"},
        {"SELECT a/**/FROM t", "comment"},
        {"SELECT a FROM t WHERE a =--1\n1", "comment"},
        {"SELECT a FROM t WHERE a =/* */1", "comment"},
        {"SELECT a\rFROM t", "\\x0D"},
        {"SELECT a\nFROM t", "\\x0A"},
        {"SELECT a\tFROM t", "\\x09"},
        {"SELECT a\fFROM t", "\\x0C"},
        {"SELECT a\vFROM t", "\\x0B"},
        {"SELECT a\x7f FROM t", "\\x7F"},
        {"SELECT a FROM t WHERE b = E'x'", "prefix (E')"},
        {"SELECT a FROM t WHERE b = U&'x'", "operator \"&\""},
        {"SELECT a FROM t WHERE b = x'41'", "prefix (x')"},
        {"SELECT a FROM t WHERE b = 1'x'", "prefix (1')"},
        {"SELECT a FROM t WHERE b = $$x$$", "\"$\""},
        {"SELECT a$b FROM t", "\"$\""},
        {"SELECT a FROM t WHERE b = \\", "\"\\\""},
        {"SELECT [a] FROM t", "\"[\""},
        {"SELECT `a` FROM t", "operator \"`\""},
        {"SELECT a FROM t WHERE a = :x", "\":\""},
        {"SELECT a FROM t WHERE a = 1or b = 1", "\"1o\""},
        {"SELECT a FROM t WHERE a = 1.5.5", "\"1.5.\""},
        {"SELECT a FROM t WHERE a = 0x10", "\"0x\""},
        {"SELECT a FROM t WHERE a = 1e", "\"1e\""},
        {"SELECT a FROM t WHERE a =- 1", "operator \"=-\""},
        {"SELECT a FROM t WHERE a == 1", "operator \"==\""},
        {"SELECT a FROM t WHERE a # 1", "operator \"#\""},
        {"SELECT a FROM t WHERE b = 'x", "not closed"},
        {"SELECT a FROM \"t", "not closed"},
    };
    for (const Case& c : cases) {
        const std::string why = check_query_characters(c.sql);
        // An empty reason_holds means the text must pass. Otherwise the reason must contain it,
        // and the failure message shows the reason.
        if (*c.reason_holds == '\0') {
            EXPECT_EQ(why, "") << c.sql;
        } else {
            EXPECT_NE(why.find(c.reason_holds), std::string::npos) << c.sql << " -> " << why;
        }
    }
    // The explicit length keeps the text after the embedded NUL, where a plain const char* would
    // stop. A NUL must be refused even inside a quoted value.
    EXPECT_NE(check_query_characters(std::string_view{"SELECT 'a\0' FROM t", 19}), "");
}

}  // namespace
