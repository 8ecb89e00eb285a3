/*
 * Converts a database value to the text a host variable receives, and raises the checks of bulk
 * loading and decimal reading as statement errors. text_of visits the value's alternatives: null
 * stays null, integers and doubles become decimal text, dates their ISO form, and decimals their
 * own text.
 */
#include <charconv>
#include <string>

#include "host/db/connection.h"

namespace host::db {

std::optional<std::string> text_of(const ValueView& v) {
    struct Visitor {
        std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }
        std::optional<std::string> operator()(std::int64_t n) const { return std::to_string(n); }
        std::optional<std::string> operator()(double d) const {
            char buf[32];
            // to_chars with no format gives the shortest text that reads back as the same double,
            // without locale effects; for example 0.1 gives "0.1".
            const auto res = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, res.ptr);
        }
        std::optional<std::string> operator()(std::string_view s) const { return std::string{s}; }
        std::optional<std::string> operator()(const Date& d) const { return to_iso(d); }
        std::optional<std::string> operator()(const Decimal& d) const { return d.to_string(); }
    };
    return std::visit(Visitor{}, v);
}

void BulkLoader::check_columns(std::span<const std::string> columns) {
    if (columns.empty()) throw DbError(DbError::Kind::statement, "No columns to load.");
}

void BulkLoader::check_open(bool open) {
    if (!open) throw DbError(DbError::Kind::statement, "The load is already finished.");
}

// A finished load fails first. Otherwise, 3 values for 4 columns reports "The row has 3 values for
// 4 columns."
void BulkLoader::check_row(bool open, std::size_t values, std::size_t columns) {
    check_open(open);
    if (values != columns)
        throw DbError(DbError::Kind::statement, "The row has " + std::to_string(values) +
                                                    " values for " + std::to_string(columns) +
                                                    " columns.");
}

void too_big_for_decimal(const ColumnInfo& col) {
    throw DbError(DbError::Kind::statement, "A value of column " + col.name +
                                                " does not fit an exact decimal of " +
                                                std::to_string(Decimal::max_scale) + " digits.");
}

}  // namespace host::db
