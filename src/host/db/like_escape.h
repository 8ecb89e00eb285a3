#pragma once

#include <string>
#include <string_view>

namespace host::db::detail {

// PostgreSQL takes a backslash in a LIKE pattern as an escape character; SQLite has none unless
// the statement names one. So that one condition finds the same rows on both, every
// `LIKE 'pattern'` (and ILIKE) of a PostgreSQL statement whose pattern is a plain literal and
// which names no escape of its own gets ESCAPE '' (no escape character): a backslash is then an
// ordinary character, while % and _ stay wildcards. Text the scan cannot read with certainty
// (comments, dollar quotes, an unclosed literal) is returned unchanged.
[[nodiscard]] std::string like_without_escape(std::string_view sql);

}  // namespace host::db::detail
