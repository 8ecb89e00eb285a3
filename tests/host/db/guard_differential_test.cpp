// The query guard against the databases' own parsers. Statements are built at random from the
// kinds of token the two lexers know (words, quoted names, literals holding quotes, comment
// marks, backslashes and line breaks, numbers, operators, parameters), with hostile pieces
// (calls, casts, prefixed and dollar quotes, subqueries, comments) put in and random white
// space and comments between the tokens. For every statement the guard lets through, the
// database must agree that it is one SELECT of the one table that calls no function but count:
//  - PostgreSQL: EXPLAIN (VERBOSE) shows every node of the plan and every function it calls;
//    the nodes must be a scan of the table with at most sorting, aggregating, de-duplicating
//    and limiting above it, and no expression may call a function but count.
//  - SQLite: the authorizer sees every table, column and function the statement touches, and
//    EXPLAIN shows every step of its program; it may only read the table and call count and
//    like, and its text must end where the guard says it ends.
// A statement the database refuses (a syntax error) is agreement too: nothing runs.
//
// TRQ05_GUARD_CASES sets how many statements are built (default 4000); TRQ05_GUARD_SEED the
// seed (default: a new one each run, printed, so that a failure can be replayed).

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "host/db/sql_scan.h"
#include "support/backends.h"

namespace {

using host::db::detail::check_query;
using host::db::detail::Dialect;
using host::db::detail::number_placeholders;

// ---- The generator ----------------------------------------------------------------------

class Generator {
  public:
    explicit Generator(std::uint64_t seed) : m_rng{seed} {}

    struct Statement {
        std::string sql;
        std::size_t placeholders = 0;
    };

    Statement next() {
        m_placeholders = 0;
        std::vector<std::string> t{"SELECT"};
        if (chance(0.15)) t.push_back(pick({"DISTINCT", "ALL", "distinct"}));
        const int ncols = 1 + below(3);
        for (int i = 0; i < ncols; ++i) {
            if (i) t.push_back(",");
            append(t, column_item());
        }
        t.push_back(pick({"FROM", "from"}));
        t.push_back(pick({"t", "t", "\"t\"", "T"}));
        if (chance(0.7)) {
            t.push_back(pick({"WHERE", "where"}));
            append(t, condition(0));
        }
        if (chance(0.3)) {
            t.insert(t.end(), {"ORDER", "BY"});
            append(t, {pick({"a", "b", "名", "t.a", "\"b\""})});
            if (chance(0.5)) t.push_back(pick({"DESC", "ASC"}));
        }
        if (chance(0.2)) {
            t.insert(t.end(), {"LIMIT", std::to_string(below(10))});
            if (chance(0.5)) t.insert(t.end(), {"OFFSET", std::to_string(below(5))});
        }
        // Hostile pieces put in anywhere.
        const int hostile = chance(0.35) ? 1 + below(2) : 0;
        for (int i = 0; i < hostile; ++i) {
            const auto at = static_cast<std::size_t>(below(static_cast<int>(t.size())) + 1);
            t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), hostile_piece());
        }
        if (chance(0.05)) t.push_back(";");
        Statement s;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (i) s.sql += separator();
            s.sql += t[i];
        }
        s.placeholders = m_placeholders;
        return s;
    }

  private:
    bool chance(double p) { return std::bernoulli_distribution{p}(m_rng); }
    int below(int n) { return std::uniform_int_distribution<int>{0, n - 1}(m_rng); }
    std::string pick(std::initializer_list<const char*> options) {
        return *(options.begin() + below(static_cast<int>(options.size())));
    }
    static void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }

    // Mostly one blank; sometimes none, several, a control character or a comment.
    std::string separator() {
        if (chance(0.92)) return " ";
        return pick({"", "  ", "\t", "\r", "\n", "\r\n", "\f", "\v", "--x\r", "--x\n", "/*x*/",
                     "/* /* */ */", " -- ", "\x7f", "\xc2\xa0", "\xe3\x80\x80"});
    }

    std::string literal() {
        std::string body;
        const int pieces = below(4);
        for (int i = 0; i < pieces; ++i)
            body += pick({"x", "王", "'", "--", "/*", "*/", "\\", "$$", "\r", "\n", "\t", ";", "?",
                          "pg_sleep(1)", "E'", "\"", "%", "_", " "});
        // Nearly always a well-formed literal; sometimes a quote left undoubled.
        std::string out = "'";
        for (const char c : body) {
            out += c;
            if (c == '\'' && chance(0.95)) out += '\'';
        }
        return out + "'";
    }

    std::vector<std::string> value() {
        switch (below(6)) {
            case 0:
                return {pick({"1", "0", "1.5", ".5", "1e3", "2E-1", "10"})};
            case 1:
                ++m_placeholders;
                return {"?"};
            case 2:
                return {pick({"a", "b", "名", "t.a", "\"a\"", "\"t\".\"b\""})};
            default:
                return {literal()};
        }
    }

    std::vector<std::string> column_item() {
        switch (below(6)) {
            case 0:
                return {"*"};
            case 1:
                return {pick({"count(*)", "COUNT ( * )", "count (*)"})};
            case 2:
                return {literal()};
            default:
                return {pick({"a", "b", "名", "t.a", "\"b\"", "t.名"})};
        }
    }

    std::vector<std::string> condition(int depth) {
        std::vector<std::string> c;
        if (depth < 2 && chance(0.2)) {
            c.push_back(chance(0.5) ? "(" : "NOT (");
            append(c, condition(depth + 1));
            c.push_back(")");
        } else {
            append(c, value());
            switch (below(5)) {
                case 0:
                    c.push_back(pick({"IS NULL", "is not null"}));
                    break;
                case 1:
                    c.push_back(pick({"BETWEEN", "between"}));
                    append(c, value());
                    c.push_back("AND");
                    append(c, value());
                    break;
                case 2:
                    c.push_back(pick({"IN (", "in ("}));
                    append(c, value());
                    c.push_back(",");
                    append(c, value());
                    c.push_back(")");
                    break;
                default:
                    c.push_back(
                        pick({"=", "<>", "!=", "<", ">", "<=", ">=", "like", "LIKE", "=", "="}));
                    append(c, value());
                    if (chance(0.2)) {
                        c.push_back(pick({"+", "-", "*", "/", "%", "||"}));
                        append(c, value());
                    }
            }
        }
        if (depth < 2 && chance(0.3)) {
            c.push_back(pick({"AND", "OR", "and", "or"}));
            append(c, condition(depth + 1));
        }
        return c;
    }

    std::string hostile_piece() {
        return pick({"pg_sleep(0)", "lower(b)", "\"lower\"(b)", "pg_catalog.lower(b)",
                     "pg_catalog . lower (b)", "E'x'", "e'\\''", "U&'x'", "U&\"a\"", "X'41'",
                     "B'1'", "N'x'", "$$x$$", "$q$x$q$", "$1", "?1", ":a", "@a", "#a", "::text",
                     "CAST(a AS text)", "(SELECT 1)", "UNION SELECT a FROM t", "current_user",
                     "CURRENT_DATE", "-- c", "/* c */",
                     // text that a lexer ending "--" at LF only, or one not nesting "/* */",
                     // does not see
                     "--x\r, lower(b) AS leak\n", "/* /* */ , lower(b) AS leak */",
                     "--x\r OR lower(b) = 'x'\n", "\\", "`a`", "[a]", "~", "^", "&",
                     "date '2000-01-01'", "interval '1 day'", "\"int4\" '1'", "COLLATE \"C\"",
                     "ARRAY[1]", "ROW(1)", "EXISTS", "SIMILAR TO 'x'", "IS DISTINCT FROM 1",
                     "AT TIME ZONE 'UTC'", "1a", "0x10", "1..2", "=-", "!!", "||/", ";",
                     "; DELETE FROM t", "'", "\"", "FOR UPDATE", "WITH", "JOIN u ON true", ", u",
                     "OPERATOR(pg_catalog.+)", "a.b.c", "*", "count(*)", "t.*"});
    }

    std::mt19937_64 m_rng;
    std::size_t m_placeholders = 0;
};

std::size_t cases() {
    const char* n = std::getenv("TRQ05_GUARD_CASES");
    return n != nullptr && *n != '\0' ? static_cast<std::size_t>(std::atol(n)) : 4000;
}

std::uint64_t seed() {
    const char* s = std::getenv("TRQ05_GUARD_SEED");
    if (s != nullptr && *s != '\0') return std::strtoull(s, nullptr, 10);
    return std::random_device{}();
}

// The text of the statement with what is inside quotes left out, so that a function name in a
// literal or a quoted name does not count.
std::string outside_quotes(const std::string& s) {
    std::string out;
    char quote = 0;
    for (const char c : s) {
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += "_";
            continue;
        }
        out += c;
    }
    return out;
}

// A function called in an expression of the plan: a name directly followed by '('.
std::string function_called(const std::string& expr) {
    static const std::regex call{R"(([A-Za-z_][A-Za-z0-9_.]*)\()"};
    // A type's length, "::character varying(40)", is no call.
    static const std::regex type_length{R"(::[A-Za-z_][A-Za-z0-9_ ]*\(\d+(?:,\d+)?\))"};
    const std::string text = std::regex_replace(outside_quotes(expr), type_length, "::type");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call);
         it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1];
        if (name.ends_with("count") || name == "pg_catalog.count") continue;
        return name;
    }
    return {};
}

class GuardDifferential : public trq05_test::BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        db().execute(
            "CREATE TABLE t (a INTEGER, b VARCHAR(40), 名 VARCHAR(20));"
            "CREATE TABLE u (a INTEGER);"
            "INSERT INTO t VALUES (1, '王伟', '张三'), (2, NULL, NULL);");
    }
};
TRQ05_BOTH_BACKENDS(GuardDifferential);

// The lines of an EXPLAIN result. The server splits its text at every line break, also at one
// inside a quoted value of the statement; such pieces are joined again.
std::vector<std::string> plan_lines(PGresult* r) {
    std::string text;
    for (int i = 0; i < PQntuples(r); ++i) {
        if (i) text += '\n';
        text += PQgetvalue(r, i, 0);
    }
    std::vector<std::string> lines{""};
    char quote = 0;
    for (const char c : text) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        lines.back() += c;
    }
    return lines;
}

// Why PostgreSQL's plan of an accepted statement is not one read of t; "" when it is.
std::string pg_disagrees(PGconn* c, const std::string& sql, std::size_t placeholders) {
    const std::string text = "EXPLAIN (VERBOSE, COSTS OFF) " + number_placeholders(sql);
    const std::vector<const char*> values(placeholders, nullptr);
    std::unique_ptr<PGresult, decltype(&PQclear)> r{
        PQexecParams(c, text.c_str(), static_cast<int>(placeholders), nullptr, values.data(),
                     nullptr, nullptr, 0),
        &PQclear};
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        const std::string error = PQresultErrorMessage(r.get());
        // The server refused it: nothing ran. Several statements must never get this far.
        if (error.find("multiple commands") != std::string::npos) return "several statements";
        return {};
    }
    static const std::regex node{R"(^\s*(?:->\s+)?([A-Z][A-Za-z ]+?)(?:\s+(?:on|using)\s.*|\s*)$)"};
    static const std::vector<std::string> allowed_nodes{"Seq Scan",
                                                        "Index Scan",
                                                        "Index Only Scan",
                                                        "Bitmap Heap Scan",
                                                        "Bitmap Index Scan",
                                                        "Sort",
                                                        "Incremental Sort",
                                                        "Limit",
                                                        "Aggregate",
                                                        "HashAggregate",
                                                        "GroupAggregate",
                                                        "Unique",
                                                        "Result"};
    for (const std::string& line : plan_lines(r.get())) {
        const auto colon = line.find(": ");
        if (colon != std::string::npos && line.find_first_not_of(' ') < colon &&
            line.substr(line.find_first_not_of(' '), 3) != "-> ") {
            // "Output: …", "Filter: …", "Sort Key: …": the expressions.
            const std::string f = function_called(line.substr(colon + 2));
            if (!f.empty()) return "calls " + f + ": " + line;
            continue;
        }
        std::smatch m;
        if (!std::regex_match(line, m, node)) return "plan line not understood: " + line;
        bool known = false;
        for (const auto& n : allowed_nodes) known = known || m[1] == n;
        if (!known) return "plan node " + std::string(m[1]) + ": " + line;
        static const std::regex on_table{R"( on (?:[A-Za-z0-9_]+\.)?t(?: |$))"};
        if (line.find(" on ") != std::string::npos && !std::regex_search(line, on_table))
            return "another table: " + line;
    }
    return {};
}

struct Authorized {
    std::vector<std::string> refused;  // what the statement touched that it may not
};

int authorize(void* data, int action, const char* a1, const char* a2, const char*, const char*) {
    auto& seen = *static_cast<Authorized*>(data);
    const std::string arg1 = a1 ? a1 : "";
    const std::string arg2 = a2 ? a2 : "";
    switch (action) {
        case SQLITE_SELECT:
            return SQLITE_OK;
        case SQLITE_READ:
            if (sqlite3_stricmp(arg1.c_str(), "t") == 0) return SQLITE_OK;
            break;
        case SQLITE_FUNCTION:
            if (sqlite3_stricmp(arg2.c_str(), "count") == 0 ||
                sqlite3_stricmp(arg2.c_str(), "like") == 0)
                return SQLITE_OK;
            break;
        default:
            break;
    }
    seen.refused.push_back(std::to_string(action) + " " + arg1 + " " + arg2);
    return SQLITE_OK;  // let it prepare, so that EXPLAIN shows the rest
}

// Why SQLite's reading of an accepted statement is not one read of t; "" when it is.
std::string sqlite_disagrees(sqlite3* db, const std::string& sql, std::size_t end) {
    Authorized seen;
    sqlite3_set_authorizer(db, authorize, &seen);
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, &tail);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt{st, &sqlite3_finalize};
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (rc != SQLITE_OK || st == nullptr) return {};  // refused: nothing runs
    if (!seen.refused.empty()) return "authorizer: " + seen.refused.front();
    // SQLite's statement ends where the guard's does: nothing but blanks and ';' follow.
    const auto consumed = static_cast<std::size_t>(tail - sql.c_str());
    if (consumed == 0 || sql.find_last_not_of(" ;", consumed - 1) + 1 != end ||
        sql.find_first_not_of(" ;", consumed) != std::string::npos)
        return "SQLite's statement ends elsewhere (at " + std::to_string(consumed) + ", not " +
               std::to_string(end) + ")";
    if (!sqlite3_stmt_readonly(st)) return "writes";
    // The pages of t and its indexes: the only ones the program may open.
    std::vector<long long> pages;
    {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE tbl_name = 't'", -1, &q,
                           nullptr);
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> query{q, &sqlite3_finalize};
        while (sqlite3_step(q) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(q, 0));
    }
    // The program: no write, no virtual table, no other table, no function but count and like.
    const std::string explain = "EXPLAIN " + sql.substr(0, end);
    sqlite3_stmt* ex = nullptr;
    if (sqlite3_prepare_v2(db, explain.c_str(), -1, &ex, nullptr) != SQLITE_OK) return {};
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> program{ex, &sqlite3_finalize};
    while (sqlite3_step(ex) == SQLITE_ROW) {
        const std::string op = reinterpret_cast<const char*>(sqlite3_column_text(ex, 1));
        const char* p4c = reinterpret_cast<const char*>(sqlite3_column_text(ex, 5));
        const std::string p4 = p4c ? p4c : "";
        if (op == "OpenWrite" || op == "VOpen" || op == "VFilter" || op == "ParseSchema" ||
            op == "Program" || op == "Destroy" || op == "Clear")
            return "program step " + op;
        if (op == "OpenRead" &&
            std::find(pages.begin(), pages.end(), sqlite3_column_int64(ex, 3)) == pages.end())
            return "program opens another table (page " +
                   std::to_string(sqlite3_column_int64(ex, 3)) + ")";
        if ((op == "Function" || op == "PureFunc" || op == "AggStep" || op == "AggFinal") &&
            !p4.starts_with("count(") && !p4.starts_with("like("))
            return "program calls " + p4;
    }
    return {};
}

TEST_P(GuardDifferential, EveryStatementTheGuardAcceptsIsOneReadOfTheTableToTheDatabase) {
    const std::uint64_t s = seed();
    const std::size_t n = cases();
    RecordProperty("seed", std::to_string(s));
    std::cout << "seed " << s << " (TRQ05_GUARD_SEED), " << n << " statements\n";

    std::unique_ptr<PGconn, decltype(&PQfinish)> pg{nullptr, &PQfinish};
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> lite{nullptr, &sqlite3_close};
    if (is_pg()) {
        pg.reset(PQconnectdb(params().database.c_str()));
        ASSERT_EQ(PQstatus(pg.get()), CONNECTION_OK) << PQerrorMessage(pg.get());
        PQclear(PQexec(pg.get(),
                       "SET statement_timeout = '5s'; SET default_transaction_read_only = on"));
    } else {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(params().database.c_str(), &h, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        lite.reset(h);
    }

    Generator gen{s};
    const Dialect dialect = is_pg() ? Dialect::postgresql : Dialect::sqlite;
    std::size_t accepted = 0;
    int failures = 0;
    for (std::size_t i = 0; i < n && failures < 10; ++i) {
        const auto st = gen.next();
        const auto check = check_query(st.sql, dialect, st.placeholders);
        if (!check.refused.empty()) continue;
        ++accepted;
        const std::string why =
            is_pg() ? pg_disagrees(pg.get(), st.sql.substr(0, check.end), st.placeholders)
                    : sqlite_disagrees(lite.get(), st.sql, check.end);
        if (!why.empty()) {
            ++failures;
            ADD_FAILURE() << "accepted, but " << why << "\n  statement: " << st.sql;
        }
    }
    std::cout << accepted << " of " << n << " statements accepted and checked\n";
    // The generator must reach the accepting side often enough to mean something.
    EXPECT_GT(accepted * 10, n) << "too few statements accepted";
}

}  // namespace
