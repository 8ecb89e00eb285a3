// The query guard on any text: it never crashes, and a text it lets through reads the same to
// a lexer that nests block comments (PostgreSQL) and one that does not (SQLite): the same
// first word and the same end of the statement.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/db/sql_scan.h"

using namespace host::db::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks how many placeholders the caller binds.
    const std::size_t placeholders = data[0] % 4;
    const std::string_view sql{reinterpret_cast<const char*>(data + 1), size - 1};

    const std::string chars = check_query_characters(sql);
    const QueryCheck pg = check_query(sql, Dialect::postgresql, placeholders);
    const QueryCheck lite = check_query(sql, Dialect::sqlite, placeholders);
    (void)number_placeholders(sql);

    // The character check does not depend on the dialect; a text it refuses, both refuse.
    if (!chars.empty() && (pg.refused.empty() || lite.refused.empty())) std::abort();
    for (const QueryCheck* c : {&pg, &lite}) {
        if (!c->refused.empty()) continue;
        const StatementScan nested = scan_statements(sql, true);
        const StatementScan flat = scan_statements(sql, false);
        if (nested.end != flat.end || nested.first_word != flat.first_word ||
            nested.more != flat.more || nested.end != c->end || !is_single_query(nested))
            std::abort();
        // What is sent holds as many numbered parameters as the caller binds. A '$' the text
        // already had (only inside a literal or quoted name gets past the guard) stays as it is.
        const std::string_view sent = sql.substr(0, c->end);
        const std::string numbered = number_placeholders(sent);
        const auto dollars = [](std::string_view s) {
            std::size_t n = 0;
            for (const char ch : s) n += ch == '$' ? 1 : 0;
            return n;
        };
        if (dollars(numbered) - dollars(sent) != placeholders) std::abort();
    }
    return 0;
}
