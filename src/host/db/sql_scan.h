#pragma once

// A light lexical look at SQL text, enough to tell how many statements it holds and what kind
// the first one is, without running anything. It knows quoted literals ('O''Brien', E'\''),
// quoted identifiers, dollar quoting and both comment forms, so a ';' inside any of them does
// not end a statement. Block comments nest as in PostgreSQL unless nested_comments is false
// (SQLite, where a block comment ends at its first "*/").

#include <cstddef>
#include <string>
#include <string_view>

namespace host::db::detail {

struct StatementScan {
    std::string_view first_word;  // the first word of the first statement, past any '('
    std::size_t end = 0;          // where the first statement's text ends (before its ';')
    bool empty = true;            // no statement at all: blanks, comments, lone ';'
    bool more = false;            // another statement follows the first
};

[[nodiscard]] StatementScan scan_statements(std::string_view sql, bool nested_comments = true);

// ASCII case-insensitive comparison of a word with an upper-case keyword.
[[nodiscard]] bool is_keyword(std::string_view word, std::string_view upper_keyword);

// True when the text is exactly one statement that starts with SELECT or WITH.
[[nodiscard]] inline bool is_single_query(const StatementScan& s) {
    return !s.empty && !s.more &&
           (is_keyword(s.first_word, "SELECT") || is_keyword(s.first_word, "WITH"));
}

enum class Dialect { sqlite, postgresql };

// Checks that the first statement of `sql` (up to `end`, see scan_statements) has the one shape
// the program sends to read data:
//   SELECT [DISTINCT | ALL] columns FROM table [WHERE ...] [ORDER BY ...] [LIMIT n [OFFSET n]]
// with no function call but count(*), no type cast, no subquery, no WITH, no UNION and no
// niladic function (CURRENT_USER and the like) anywhere outside a literal, and exactly
// `placeholders` parameters written as '?'. Returns why the text is refused, or "" when it may
// run. The database's own parser still has the last word; this only keeps out what could act
// beyond the read (locks, signals, files, settings, long-running loops).
[[nodiscard]] std::string check_query_shape(std::string_view sql, Dialect dialect,
                                            std::size_t placeholders = 0);

// Checks the characters of a query the program is about to run, before anything else looks at
// it. The program's own queries are written from words, numbers, quoted values ('...') and
// quoted names ("..."), blanks and a few operators. Outside a quoted value this refuses every
// character and form on which the SQLite and PostgreSQL lexers disagree or which could hide text
// from the checks that follow: comments ("--", "/*"), control characters (line breaks, tabs, CR,
// form feed, vertical tab), backslashes, dollar quotes, prefixed literals (E'', U&'', X'', B'',
// N''), bracketed or back-quoted names, named parameters, operators other than
// + - * / % < > = <= >= <> != ||, a number run into a word, and an unclosed quote. A NUL
// character is refused anywhere. Returns why, or "" when the text may go on.
[[nodiscard]] std::string check_query_characters(std::string_view sql);

struct QueryCheck {
    std::string refused;  // why the query may not run; empty when it may
    std::size_t end = 0;  // where the query's text ends (before a final ';')
};

// The whole guard for a query: the characters, exactly one statement, and the shape.
[[nodiscard]] QueryCheck check_query(std::string_view sql, Dialect dialect,
                                     std::size_t placeholders = 0);

// PostgreSQL numbers its parameters: each '?' outside literals, quoted names and comments
// becomes $1, $2, ... in turn.
[[nodiscard]] std::string number_placeholders(std::string_view sql);

}  // namespace host::db::detail
