/*
 * Turns the structured select spec into SQL text and finds columns by grid name first, then by
 * selected name.
 */
#include "host/grid/list_definition.h"

#include "host/grid/expression.h"

namespace host::grid {

std::string ListDefinition::getsqlselect() const {
    if (select.table.empty()) return {};
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < select.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += select.columns[i];
    }
    sql += " FROM ";
    sql += select.table;
    // The trailing blank lets a "where" condition be appended directly, e.g. columns {a, b} on
    // table t give "SELECT a, b FROM t ".
    sql += ' ';
    return sql;
}

std::optional<std::size_t> ListDefinition::column_index(std::string_view wanted) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (same_name(columns[i].name, wanted)) return i;
    }
    // Runs only when no grid name matched, so a grid name wins over an equal selected name.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (same_name(columns[i].db_name, wanted)) return i;
    }
    return std::nullopt;
}

}  // namespace host::grid
