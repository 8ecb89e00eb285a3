#include "host/db/like_escape.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "host/db/sql_scan.h"

namespace host::db::detail {

namespace {

struct Token {
    enum class Kind { word, literal, other } kind;
    std::size_t begin;
    std::size_t end;  // one past the last character
};

bool word_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u >= 0x80;
}

// The end of the quoted text starting at `at` (a doubled quote stays inside); nullopt when it
// does not close.
std::optional<std::size_t> quoted_end(std::string_view sql, std::size_t at) {
    const char q = sql[at];
    for (std::size_t i = at + 1; i < sql.size(); ++i) {
        if (sql[i] != q) continue;
        if (i + 1 < sql.size() && sql[i + 1] == q) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::nullopt;
}

std::optional<std::vector<Token>> tokens_of(std::string_view sql) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '\'' || c == '"') {
            const auto end = quoted_end(sql, i);
            if (!end) return std::nullopt;
            out.push_back({c == '\'' ? Token::Kind::literal : Token::Kind::other, i, *end});
            i = *end;
        } else if (word_char(c)) {
            const std::size_t b = i;
            while (i < sql.size() && word_char(sql[i])) ++i;
            out.push_back({Token::Kind::word, b, i});
        } else if (c == '$' || (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') ||
                   (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*')) {
            return std::nullopt;
        } else {
            out.push_back({Token::Kind::other, i, i + 1});
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string like_without_escape(std::string_view sql) {
    const auto tokens = tokens_of(sql);
    if (!tokens) return std::string{sql};
    const auto text = [&](const Token& t) { return sql.substr(t.begin, t.end - t.begin); };
    const auto is = [&](std::size_t k, std::string_view keyword) {
        return k < tokens->size() && (*tokens)[k].kind == Token::Kind::word &&
               is_keyword(text((*tokens)[k]), keyword);
    };
    std::string out;
    out.reserve(sql.size() + 16);
    std::size_t copied = 0;
    for (std::size_t k = 0; k + 1 < tokens->size(); ++k) {
        if (!is(k, "LIKE") && !is(k, "ILIKE")) continue;
        const Token& pattern = (*tokens)[k + 1];
        // A literal right after a word (E'…', U&'…') is not a plain pattern.
        if (pattern.kind != Token::Kind::literal || pattern.begin == (*tokens)[k].end) continue;
        // Only where the pattern ends the comparison: before ')', AND, OR, ORDER, LIMIT or the
        // end. Anything else (an ESCAPE of its own, an operator joining more to the pattern) is
        // left as written.
        const std::size_t n = k + 2;
        const bool ends = n == tokens->size() ||
                          ((*tokens)[n].kind == Token::Kind::other && text((*tokens)[n]) == ")") ||
                          is(n, "AND") || is(n, "OR") || is(n, "ORDER") || is(n, "LIMIT");
        if (!ends) continue;
        out.append(sql.substr(copied, pattern.end - copied));
        out += " ESCAPE ''";
        copied = pattern.end;
    }
    out.append(sql.substr(copied));
    return out;
}

}  // namespace host::db::detail
