#include "host/db/like_escape.h"

#include <gtest/gtest.h>

namespace {

using host::db::detail::like_without_escape;

TEST(LikeWithoutEscape, NamesNoEscapeOnlyWherePatternIsAPlainLiteralEndingTheComparison) {
    struct Case {
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        // The conditions the search windows write.
        {"SELECT a FROM t where ('1'='1') and (家庭住址 like  '%\\%')",
         "SELECT a FROM t where ('1'='1') and (家庭住址 like  '%\\%' ESCAPE '')"},
        {"SELECT a FROM t WHERE x LIKE 'O''B%' AND y NOT ilike '_\\'",
         "SELECT a FROM t WHERE x LIKE 'O''B%' ESCAPE '' AND y NOT ilike '_\\' ESCAPE ''"},
        {"SELECT a FROM t WHERE x LIKE 'a' OR y LIKE 'b' ORDER BY a",
         "SELECT a FROM t WHERE x LIKE 'a' ESCAPE '' OR y LIKE 'b' ESCAPE '' ORDER BY a"},
        {"SELECT a FROM t WHERE x LIKE 'a' LIMIT 3",
         "SELECT a FROM t WHERE x LIKE 'a' ESCAPE '' LIMIT 3"},
        // An escape of the statement's own, a pattern that is no plain literal, a pattern
        // joined to more: left as written.
        {"SELECT a FROM t WHERE x LIKE 'a!%' ESCAPE '!'",
         "SELECT a FROM t WHERE x LIKE 'a!%' ESCAPE '!'"},
        {"SELECT a FROM t WHERE x LIKE E'a\\\\'", "SELECT a FROM t WHERE x LIKE E'a\\\\'"},
        {"SELECT a FROM t WHERE x LIKE y", "SELECT a FROM t WHERE x LIKE y"},
        {"SELECT a FROM t WHERE x LIKE 'a' || y", "SELECT a FROM t WHERE x LIKE 'a' || y"},
        // LIKE inside a literal or a quoted name is no operator.
        {"SELECT \"like\" FROM t WHERE x = 'like ''a'''",
         "SELECT \"like\" FROM t WHERE x = 'like ''a'''"},
        // Text the scan does not read with certainty is returned unchanged.
        {"SELECT a FROM t WHERE x LIKE 'a' -- c", "SELECT a FROM t WHERE x LIKE 'a' -- c"},
        {"SELECT a FROM t WHERE x LIKE 'a' /* c */", "SELECT a FROM t WHERE x LIKE 'a' /* c */"},
        {"SELECT a FROM t WHERE x LIKE $$a$$", "SELECT a FROM t WHERE x LIKE $$a$$"},
        {"SELECT a FROM t WHERE x LIKE 'a", "SELECT a FROM t WHERE x LIKE 'a"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(like_without_escape(c.sql), c.expected) << c.sql;
}

}  // namespace
