/*
 * Screens SQL text before it is run as one SELECT, and rewrites bare '?' placeholders into
 * PostgreSQL's $1, $2 form. check_query runs three passes in order: a character screen, a
 * statement scan that finds where the first statement ends and whether a second follows, and a
 * token-level shape check on the first statement's text alone. scan_statements and tokenize share
 * skip_quoted, dollar_tag and skip_comment, so both agree on where literals, quoted names and
 * comments end. number_placeholders reuses tokenize with PostgreSQL rules, so a '?' inside a
 * literal, quoted name or comment is left as it is.
 */
#include "host/db/sql_scan.h"

#include <initializer_list>
#include <vector>

namespace host::db::detail {

namespace {

bool word_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as word starts, so the bytes of a UTF-8 letter stay inside one
    // word.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}

bool word_char(char c) {
    // '$' may continue a word but never start one.
    return word_start(c) || (c >= '0' && c <= '9') || c == '$';
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Skips a quoted run that starts at sql[i] (the opening quote) and returns the index just past
// the closing quote; a doubled quote stands for one. With backslash escapes (E'...') a
// backslash takes the next character literally.
std::size_t skip_quoted(std::string_view sql, std::size_t i, char quote, bool backslash) {
    ++i;
    while (i < sql.size()) {
        const char c = sql[i];
        if (backslash && c == '\\') {
            // This may step one past the end on a trailing backslash; the loop then stops and
            // sql.size() is returned.
            i += 2;
        } else if (c == quote) {
            // 'it''s' is one run: the doubled quote is stepped over and the search goes on.
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    // An unclosed quote runs to the end of the text.
    return sql.size();
}

// Returns the length of a dollar-quote tag ("$$", "$body$") starting at sql[i], or 0.
std::size_t dollar_tag(std::string_view sql, std::size_t i) {
    std::size_t j = i + 1;
    // "$$" is the empty tag.
    if (j < sql.size() && sql[j] == '$') return 2;
    // "$1" yields 0 because a digit cannot start a word, so positional parameters are never read
    // as tags.
    if (j >= sql.size() || !word_start(sql[j])) return 0;
    while (j < sql.size() && word_char(sql[j]) && sql[j] != '$') ++j;
    // For "$body$x" at i = 0, j stops at the second '$' (index 5) and the length is 5 - 0 + 1 = 6;
    // a tag without its closing '$' yields 0.
    return j < sql.size() && sql[j] == '$' ? j - i + 1 : 0;
}

// Past the comment that starts at i ("--" to the end of the line, or "/* */", which
// PostgreSQL nests); i itself when no comment starts there.
std::size_t skip_comment(std::string_view sql, std::size_t i, bool nested) {
    const std::size_t n = sql.size();
    // Both comment openers need two characters, so a lone final '-' or '/' is not a comment.
    if (i + 1 >= n) return i;
    if (sql[i] == '-' && sql[i + 1] == '-') {
        while (i < n && sql[i] != '\n') ++i;
        return i;
    }
    if (sql[i] != '/' || sql[i + 1] != '*') return i;
    int depth = 1;
    i += 2;
    while (i < n && depth > 0) {
        if (nested && sql[i] == '/' && i + 1 < n && sql[i + 1] == '*') {
            ++depth;
            i += 2;
        } else if (sql[i] == '*' && i + 1 < n && sql[i + 1] == '/') {
            --depth;
            i += 2;
        } else {
            ++i;
        }
    }
    return i;
}

}  // namespace

// upper_keyword must already be upper case; only ASCII a to z are folded, and the lengths must
// match exactly.
bool is_keyword(std::string_view word, std::string_view upper_keyword) {
    if (word.size() != upper_keyword.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper_keyword[i]) return false;
    }
    return true;
}

// While in the first statement, every token moves s.end to its own end, so s.end leaves out
// trailing blanks, comments and semicolons. first_word takes the first word token; leading '('
// tokens are passed over, so "((SELECT" still finds SELECT, while any other first token ends the
// search with no word. Once the first statement is closed, any further token sets s.more and stops
// the loop.
StatementScan scan_statements(std::string_view sql, bool nested_comments) {
    StatementScan s;
    bool in_first = true;   // still inside the first statement
    bool want_word = true;  // the first word has not been seen yet
    std::size_t i = 0;
    const std::size_t n = sql.size();
    auto token = [&](std::size_t from, std::size_t to) {
        if (in_first) {
            s.empty = false;
            s.end = to;
            if (want_word) {
                if (word_start(sql[from])) {
                    s.first_word = sql.substr(from, to - from);
                    want_word = false;
                } else if (sql[from] != '(') {
                    want_word = false;
                }
            }
        } else {
            s.more = true;
        }
    };
    while (i < n && !s.more) {
        const char c = sql[i];
        if (blank(c)) {
            ++i;
        } else if (const std::size_t past = skip_comment(sql, i, nested_comments); past != i) {
            i = past;
        } else if (c == ';') {
            // A ';' before any token does not close the first statement, so ";; SELECT 1" counts
            // as one statement.
            if (!s.empty) in_first = false;
            ++i;
        } else if (c == '\'' || c == '"' || c == '`') {
            const std::size_t to = skip_quoted(sql, i, c, false);
            token(i, to);
            i = to;
        } else if (c == '[') {
            // SQLite's [bracketed identifier].
            std::size_t to = sql.find(']', i);
            // An unclosed bracket runs to the end of the text.
            to = to == std::string_view::npos ? n : to + 1;
            token(i, to);
            i = to;
        } else if (c == '$' && dollar_tag(sql, i) > 0) {
            const std::size_t len = dollar_tag(sql, i);
            const std::string_view tag = sql.substr(i, len);
            // The closing tag must match the opening one exactly, as in "$x$ ... $x$"; without one
            // the literal runs to the end.
            std::size_t to = sql.find(tag, i + len);
            to = to == std::string_view::npos ? n : to + len;
            token(i, to);
            i = to;
        } else if (word_start(c)) {
            std::size_t to = i + 1;
            // E'...' is read with backslash escapes here whatever the dialect.
            if ((c == 'E' || c == 'e') && to < n && sql[to] == '\'') {
                to = skip_quoted(sql, to, '\'', true);
            } else {
                while (to < n && word_char(sql[to])) ++to;
            }
            token(i, to);
            i = to;
        } else {
            // Any other character, such as '(' or an operator, is a one-character token.
            token(i, i + 1);
            ++i;
        }
    }
    return s;
}

}  // namespace host::db::detail

// ---- Tokens, for the query guard and the placeholders --------------------------------------

namespace host::db::detail {

namespace {

struct Token {
    enum class Kind { word, quoted_name, literal, number, placeholder, other_parameter, punct };
    Kind kind;
    std::string_view text;
};

// Splits SQL text into tokens the way the dialect's own lexer does in the respects that
// matter here: what is a literal, a quoted name or a comment, and where a word ends.
std::vector<Token> tokenize(std::string_view sql, Dialect dialect) {
    // The dialect decides comment nesting, E-strings, dollar quotes, backtick and bracket names,
    // and which characters start a named parameter.
    const bool pg = dialect == Dialect::postgresql;
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    auto push = [&](Token::Kind k, std::size_t from, std::size_t to) {
        out.push_back({k, sql.substr(from, to - from)});
        i = to;
    };
    while (i < n) {
        const char c = sql[i];
        if (blank(c)) {
            ++i;
        } else if (const std::size_t past = skip_comment(sql, i, pg); past != i) {
            i = past;
        } else if (c == '\'') {
            push(Token::Kind::literal, i, skip_quoted(sql, i, '\'', false));
        } else if (c == '"' || (!pg && c == '`')) {
            push(Token::Kind::quoted_name, i, skip_quoted(sql, i, c, false));
        } else if (!pg && c == '[') {
            const std::size_t close = sql.find(']', i);
            push(Token::Kind::quoted_name, i, close == std::string_view::npos ? n : close + 1);
        } else if (pg && (c == 'E' || c == 'e') && i + 1 < n && sql[i + 1] == '\'') {
            push(Token::Kind::literal, i, skip_quoted(sql, i + 1, '\'', true));
        } else if (pg && c == '$' && dollar_tag(sql, i) > 0) {
            const std::size_t len = dollar_tag(sql, i);
            const std::size_t close = sql.find(sql.substr(i, len), i + len);
            push(Token::Kind::literal, i, close == std::string_view::npos ? n : close + len);
        } else if (c == '?' && !(i + 1 < n && sql[i + 1] >= '0' && sql[i + 1] <= '9')) {
            push(Token::Kind::placeholder, i, i + 1);
        } else if (c == '?' || c == '$' || (!pg && (c == ':' || c == '@'))) {
            std::size_t to = i + 1;
            while (to < n && word_char(sql[to])) ++to;
            if (to == i + 1) {
                push(Token::Kind::punct, i, to);
            } else {
                push(Token::Kind::other_parameter, i, to);
            }
        } else if ((c >= '0' && c <= '9') ||
                   (c == '.' && i + 1 < n && sql[i + 1] >= '0' && sql[i + 1] <= '9')) {
            std::size_t to = i + 1;
            while (to < n) {
                const char d = sql[to];
                const char prev = sql[to - 1];
                // Word characters, dots and a sign after 'e' are all taken in, so "1e+5" and
                // "12abc" are each one number token.
                if (word_char(d) || d == '.' ||
                    ((d == '+' || d == '-') && (prev == 'e' || prev == 'E'))) {
                    ++to;
                } else {
                    break;
                }
            }
            push(Token::Kind::number, i, to);
        } else if (word_start(c)) {
            std::size_t to = i + 1;
            while (to < n && (pg ? word_char(sql[to]) : word_char(sql[to]) && sql[to] != '$')) ++to;
            push(Token::Kind::word, i, to);
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            // "::" is kept as one token so the shape check can refuse it as a cast.
            push(Token::Kind::punct, i, i + 2);
        } else {
            push(Token::Kind::punct, i, i + 1);
        }
    }
    return out;
}

bool is_any_keyword(std::string_view word, std::initializer_list<std::string_view> keywords) {
    for (const std::string_view k : keywords)
        if (is_keyword(word, k)) return true;
    return false;
}

bool is_word(const Token& t, std::string_view upper_keyword) {
    return t.kind == Token::Kind::word && is_keyword(t.text, upper_keyword);
}

bool is_punct(const Token& t, char c) {
    // Only single-character punctuation matches, so "::" never counts as ':'.
    return t.kind == Token::Kind::punct && t.text.size() == 1 && t.text[0] == c;
}

// Words that may stand before '(' without calling anything.
bool opens_group(std::string_view word) {
    return is_any_keyword(word, {"AND",      "OR",     "NOT",  "IN",   "WHERE", "LIKE", "ILIKE",
                                 "BETWEEN",  "ESCAPE", "CASE", "WHEN", "THEN",  "ELSE", "SELECT",
                                 "DISTINCT", "ALL",    "BY",   "IS",   "ASC",   "DESC"});
}

// Words that call a function, open a subquery or a second source, or write, wherever they are.
bool forbidden_word(std::string_view word) {
    // Each of these is refused wherever it stands as a word token; a quoted name with the same
    // text is not checked here.
    return is_any_keyword(
        word,
        {"WITH", "RECURSIVE", "UNION", "INTERSECT", "EXCEPT", "INTO", "FOR", "JOIN", "VALUES",
         "TABLE", "LATERAL", "RETURNING", "OPERATOR", "CURRENT_USER", "SESSION_USER", "USER",
         "CURRENT_ROLE", "CURRENT_CATALOG", "CURRENT_SCHEMA", "SYSTEM_USER", "CURRENT_DATE",
         "CURRENT_TIME", "CURRENT_TIMESTAMP", "LOCALTIME", "LOCALTIMESTAMP", "RAISE", "PRAGMA",
         "ATTACH",
         // operators written as words that call a function
         "SIMILAR", "GLOB", "REGEXP", "MATCH", "OVERLAPS", "AT", "NORMALIZED", "DOCUMENT", "JSON"});
}

std::string quoted(std::string_view text) {
    std::string s = "\"";
    // Only the first 40 bytes are shown in messages.
    s.append(text.substr(0, 40));
    s += '"';
    return s;
}

}  // namespace

// Returns an empty string when the query is accepted, otherwise the reason. A first pass checks
// every token; a second walks the clauses in order from the FROM found by the first.
std::string check_query_shape(std::string_view sql, Dialect dialect, std::size_t placeholders) {
    const std::string shape =
        "Only a query of the form SELECT [DISTINCT] columns FROM table [WHERE ...] can be run "
        "here";
    const std::vector<Token> t = tokenize(sql, dialect);
    const std::size_t n = t.size();
    if (n == 0 || !is_word(t[0], "SELECT")) return shape + ".";

    // Anywhere: no call but count(*), no cast, no second SELECT or FROM, no forbidden word,
    // only '?' parameters, balanced parentheses.
    std::size_t params = 0;
    int depth = 0;
    std::size_t from = 0;  // index of the FROM at depth 0
    for (std::size_t k = 0; k < n; ++k) {
        const Token& tok = t[k];
        // A word or quoted name directly before '(' is read as a call unless it opens a group.
        const bool next_is_paren = k + 1 < n && is_punct(t[k + 1], '(');
        switch (tok.kind) {
            case Token::Kind::word:
                if (forbidden_word(tok.text))
                    return shape + "; " + quoted(tok.text) + " is not allowed.";
                if (k > 0 && is_keyword(tok.text, "SELECT"))
                    return shape + "; a subquery is not allowed.";
                if (is_keyword(tok.text, "FROM")) {
                    // from is never 0 once set, because t[0] is SELECT; a FROM inside parentheses
                    // is refused as well.
                    if (from != 0 || depth != 0) return shape + "; one FROM only.";
                    from = k;
                }
                if (next_is_paren && !opens_group(tok.text)) {
                    // For "count(*)" the tokens count, (, *, ) put '*' at k + 2 and ')' at k + 3;
                    // a qualified name such as s.count(*) is not let through.
                    const bool count_star = is_keyword(tok.text, "COUNT") && k + 3 < n &&
                                            is_punct(t[k + 2], '*') && is_punct(t[k + 3], ')') &&
                                            !(k > 0 && is_punct(t[k - 1], '.'));
                    if (!count_star)
                        return "A function call (" + quoted(tok.text) +
                               ") cannot be run here; only count(*) can.";
                }
                break;
            case Token::Kind::quoted_name:
                if (next_is_paren)
                    return "A function call (" + quoted(tok.text) + ") cannot be run here.";
                break;
            case Token::Kind::placeholder:
                ++params;
                break;
            case Token::Kind::other_parameter:
                return "Parameters are written as ?, not " + quoted(tok.text) + ".";
            case Token::Kind::punct:
                if (tok.text == "::") return shape + "; a type cast (::) is not allowed.";
                if (is_punct(tok, ';')) return "Only one statement can be run at a time.";
                if (is_punct(tok, '(')) ++depth;
                // A ')' with no open '(' before it is refused at once.
                if (is_punct(tok, ')') && --depth < 0) return shape + "; unbalanced parentheses.";
                break;
            case Token::Kind::literal:
                // A name before a quoted value makes it a typed literal (date '...',
                // "regclass" '...'), which runs the type's input function.
                if (k > 0 && (t[k - 1].kind == Token::Kind::quoted_name ||
                              (t[k - 1].kind == Token::Kind::word && !opens_group(t[k - 1].text))))
                    return shape + "; " + quoted(t[k - 1].text) +
                           " before a quoted value is not allowed.";
                break;
            case Token::Kind::number:
                break;
        }
    }
    if (depth != 0) return shape + "; unbalanced parentheses.";
    // The number of bare '?' tokens must equal the number of values supplied.
    if (params != placeholders)
        return "The query has " + std::to_string(params) + " placeholders for " +
               std::to_string(placeholders) + " values.";

    // The clauses in their order.
    std::size_t k = 1;
    if (k < n && (is_word(t[k], "DISTINCT") || is_word(t[k], "ALL"))) ++k;
    // from == k means no column stands between SELECT [DISTINCT] and FROM, as in "SELECT FROM t"
    // where both are 1.
    if (from == 0 || from == k) return shape + ".";
    k = from + 1;
    auto name = [&] {
        return k < n && (t[k].kind == Token::Kind::word || t[k].kind == Token::Kind::quoted_name);
    };
    if (!name()) return shape + "; FROM names one table.";
    ++k;
    // An optional schema-qualified name, schema.table; a trailing '.' is left unconsumed and
    // refused below.
    if (k + 1 < n && is_punct(t[k], '.')) {
        ++k;
        if (!name()) return shape + "; FROM names one table.";
        ++k;
    }
    // Returns the index of the first ORDER or LIMIT outside any parentheses opened after at, or n
    // when none comes.
    auto clause_end = [&](std::size_t at) {
        int d = 0;
        while (at < n) {
            if (is_punct(t[at], '(')) ++d;
            if (is_punct(t[at], ')')) --d;
            if (d == 0 && (is_word(t[at], "ORDER") || is_word(t[at], "LIMIT"))) break;
            ++at;
        }
        return at;
    };
    if (k < n && is_word(t[k], "WHERE")) {
        const std::size_t end = clause_end(k + 1);
        if (end == k + 1) return shape + "; WHERE needs a condition.";
        k = end;
    }
    if (k + 1 < n && is_word(t[k], "ORDER") && is_word(t[k + 1], "BY")) {
        const std::size_t end = clause_end(k + 2);
        if (end == k + 2) return shape + "; ORDER BY needs a column.";
        k = end;
    }
    // Only a number token is taken after LIMIT and OFFSET; anything else leaves k on LIMIT, which
    // the final check then refuses.
    if (k + 1 < n && is_word(t[k], "LIMIT") && t[k + 1].kind == Token::Kind::number) {
        k += 2;
        if (k + 1 < n && is_word(t[k], "OFFSET") && t[k + 1].kind == Token::Kind::number) k += 2;
    }
    // Every token must have been consumed by one of the clauses.
    if (k != n) return shape + "; " + quoted(t[k].text) + " is not allowed after the table.";
    return {};
}

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// A character of a word as both lexers see it; '$', which PostgreSQL takes into a word and
// SQLite starts a parameter with, is not one.
bool plain_word_char(char c) {
    return word_start(c) || digit(c);
}

bool operator_char(char c) {
    // '`', '@' and '#' count as operator characters, so outside quotes they are refused as unknown
    // operators.
    return std::string_view{"+-*/<>=!%|~^&@#`"}.find(c) != std::string_view::npos;
}

std::string shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters are shown as \x and two upper-case hex digits, so a tab becomes "\x09".
    if (u < 0x20 || u == 0x7f) {
        static constexpr std::string_view hex = "0123456789ABCDEF";
        std::string s = "\\x";
        s += hex[u >> 4];
        s += hex[u & 0xf];
        return s;
    }
    return std::string(1, c);
}

}  // namespace

// A dialect-neutral screen run before any tokenizing; returns an empty string when every character
// is allowed, otherwise the reason. Quotes take only doubled-quote escapes here, and only a plain
// space is allowed as a blank, so a tab or newline outside a quoted value is refused as a control
// character.
std::string check_query_characters(std::string_view sql) {
    const std::size_t n = sql.size();
    if (sql.find('\0') != std::string_view::npos) return "The query text holds a NUL character.";
    std::size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '\'' || c == '"') {
            // A letter (E'', X'', N'', B'') or '&' (U&'') before the quote changes how the
            // quoted text is read on PostgreSQL, SQLite or both.
            if (i > 0 && (plain_word_char(sql[i - 1]) || sql[i - 1] == '&'))
                return "A quoted value written with a prefix (" +
                       std::string{sql.substr(i - 1, 2)} + ") cannot be run here.";
            std::size_t j = i + 1;
            for (;;) {
                if (j >= n) return "A quote in the query is not closed.";
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == ' ') {
            ++i;
        } else if (word_start(c)) {
            // A '$' ends the word and is then refused as a character of its own, so "$1" and "a$b"
            // do not pass.
            ++i;
            while (i < n && plain_word_char(sql[i])) ++i;
        } else if (digit(c) || (c == '.' && i + 1 < n && digit(sql[i + 1]))) {
            const std::size_t start = i;
            // digits [. digits] [e [+-] digits], then neither a word nor another '.'
            while (i < n && digit(sql[i])) ++i;
            if (i < n && sql[i] == '.') {
                ++i;
                while (i < n && digit(sql[i])) ++i;
            }
            // An exponent is taken only with a digit after it; in "1e" the 'e' is left and the
            // number is refused as run into a word.
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < n && (sql[j] == '+' || sql[j] == '-')) ++j;
                if (j < n && digit(sql[j])) {
                    while (j < n && digit(sql[j])) ++j;
                    i = j;
                }
            }
            // The quoted text includes the offending character, as in "1.2." for "1.2.3".
            if (i < n && (plain_word_char(sql[i]) || sql[i] == '.' || sql[i] == '$'))
                return "A number run into a word (" + quoted(sql.substr(start, i + 1 - start)) +
                       ") cannot be run here.";
        } else if (operator_char(c)) {
            std::size_t j = i;
            while (j < n && operator_char(sql[j])) ++j;
            const std::string_view run = sql.substr(i, j - i);
            // Since '-' and '/' are operator characters, a comment opener always shows up inside
            // an operator run.
            if (run.find("--") != std::string_view::npos ||
                run.find("/*") != std::string_view::npos)
                return "A comment cannot be run here.";
            bool known = false;
            for (const std::string_view op :
                 {"+", "-", "*", "/", "%", "<", ">", "=", "<=", ">=", "<>", "!=", "||"})
                known = known || run == op;
            // The whole run must be one known operator, so "=-1" is refused because "=-" is not in
            // the list.
            if (!known) return "The operator " + quoted(run) + " cannot be run here.";
            i = j;
        } else if (c == '(' || c == ')' || c == ',' || c == '.' || c == ';' || c == '?') {
            ++i;
        } else if (u < 0x20 || u == 0x7f) {
            return "A control character (" + shown(c) +
                   ") outside a quoted value cannot be run here.";
        } else {
            return "The character " + quoted(sql.substr(i, 1)) +
                   " outside a quoted value cannot be run here.";
        }
    }
    return {};
}

// The character screen runs first; scan_statements uses nested comments only for PostgreSQL.
// out.end is set from the scan even when the query is refused later.
QueryCheck check_query(std::string_view sql, Dialect dialect, std::size_t placeholders) {
    QueryCheck out;
    out.refused = check_query_characters(sql);
    if (!out.refused.empty()) return out;
    const StatementScan scan = scan_statements(sql, dialect == Dialect::postgresql);
    out.end = scan.end;
    if (scan.empty) {
        out.refused = "The query text holds no statement.";
    } else if (scan.more) {
        out.refused = "Only one statement can be run at a time.";
    } else if (!is_single_query(scan)) {
        out.refused = "Only a query (SELECT) can be run here.";
    } else {
        // Only the first statement's text, up to its last token, reaches the shape check, so a
        // trailing ';' or comment is not seen there.
        out.refused = check_query_shape(sql.substr(0, scan.end), dialect, placeholders);
    }
    return out;
}

// Each bare '?' outside literals, quoted names and comments becomes $1, $2 and so on, in order of
// appearance; "?1" and every other character are copied unchanged.
std::string number_placeholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    std::size_t copied = 0;
    std::size_t number = 0;
    for (const Token& t : tokenize(sql, Dialect::postgresql)) {
        if (t.kind != Token::Kind::placeholder) continue;
        // Token text is a view into sql, so the pointer difference is the placeholder's offset.
        const auto at = static_cast<std::size_t>(t.text.data() - sql.data());
        out.append(sql.substr(copied, at - copied));
        out += '$';
        out += std::to_string(++number);
        // Copying resumes one past the '?', which the "$N" has replaced.
        copied = at + 1;
    }
    out.append(sql.substr(copied));
    return out;
}

}  // namespace host::db::detail
