#include <gtest/gtest.h>

#include "host/db/sql_scan.h"

namespace {

using host::db::detail::scan_statements;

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
        EXPECT_EQ(std::string_view(c.sql).substr(0, s.end), c.first_statement) << c.sql;
    }
}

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

TEST(SqlScan, QueryShapeNamesWhatItRefuses) {
    using host::db::detail::check_query_shape;
    using host::db::detail::Dialect;
    EXPECT_EQ(check_query_shape("SELECT a FROM t WHERE b = ?", Dialect::sqlite, 1), "");
    EXPECT_NE(check_query_shape("SELECT a FROM t WHERE b = ?", Dialect::sqlite, 0), "");
    EXPECT_NE(check_query_shape("SELECT a FROM t", Dialect::postgresql, 1), "");
    EXPECT_NE(check_query_shape("SELECT pg_sleep(1) FROM t", Dialect::postgresql).find("pg_sleep"),
              std::string::npos);
    EXPECT_NE(check_query_shape("SELECT a FROM t WHERE b = 'x' UNION SELECT c FROM u",
                                Dialect::postgresql)
                  .find("UNION"),
              std::string::npos);
    // A backslash escapes a quote only in PostgreSQL's E'' literal.
    EXPECT_EQ(check_query_shape("SELECT a FROM t WHERE b = E'\\' or f(1) --'", Dialect::postgresql),
              "");
    EXPECT_NE(check_query_shape("SELECT a FROM t WHERE b = E'\\' or f(1) --'", Dialect::sqlite),
              "");
}

}  // namespace
