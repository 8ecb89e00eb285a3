#pragma once

// The check of one field of an employee record: whether a text can be stored in a column of
// t_05_baseinfo_old, and the value it stores. The edit window checks a clerk's typing with it,
// and an import checks every cell of a file with it, so both accept and refuse the same texts
// with the same words.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/db/connection.h"
#include "host/db/date.h"

namespace app {

struct ColumnDef;

// Characters of UTF-8 text; nullopt when it is not valid UTF-8 or holds a NUL (which no
// database text can hold).
[[nodiscard]] std::optional<std::size_t> utf8_length(std::string_view s);

// A date written as a clerk writes one: 1985-03-07, 1985-3-7, 1985/3/7, 1985.3.7 or
// 1985年3月7日 (blanks around it allowed); nullopt when it is none of these or no real day.
[[nodiscard]] std::optional<host::Date> parse_clerk_date(std::string_view text);

// Places after the point of a decimal column (4 for areas, 2 for amounts).
[[nodiscard]] int decimal_scale(const ColumnDef& c);

// Why `text` cannot be stored in column `c`, in words for a clerk, the column named in 「」;
// nullopt when it can, with the value to store in *out (null for an empty text).
[[nodiscard]] std::optional<std::string> check_field(const ColumnDef& c, std::string_view text,
                                                     host::db::Value& out);

// The same for a date a spreadsheet holds as a date cell, and for a number it holds as a
// number cell (the shortest text that reads back as the same double, as spreadsheets show it).
[[nodiscard]] std::optional<std::string> check_date_field(const ColumnDef& c, const host::Date& d,
                                                          host::db::Value& out);

}  // namespace app
