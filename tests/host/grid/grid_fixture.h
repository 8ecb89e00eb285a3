#pragma once

// A small list definition for grid tests: name (text, 5 characters), born (date, shown as
// year and month), area (decimal, 4 places), note (text, hidden).

#include "host/grid/grid.h"

namespace grid_test {

inline const host::grid::ListDefinition& small_list() {
    static const host::grid::ListDefinition d = [] {
        using host::grid::Column;
        using host::grid::ColumnType;
        host::grid::ListDefinition def;
        def.name = "d_small";
        auto add = [&](const char* name, ColumnType type, int size, int x, bool visible,
                       const char* caption) {
            Column c;
            c.name = name;
            c.db_name = name;
            c.type = type;
            if (type == ColumnType::string) c.length = size;
            if (type == ColumnType::decimal) c.scale = size;
            c.x = x;
            c.visible = visible;
            c.format = type == ColumnType::date ? "yyyy年mm月" : "[general]";
            c.header.name = std::string(name) + "_t";
            c.header.text = caption;
            def.columns.push_back(c);
        };
        add("name", ColumnType::string, 5, 300, true, "姓名");
        add("born", ColumnType::date, 0, 600, true, "出生");
        add("area", ColumnType::decimal, 4, 100, true, "面积");
        add("note", ColumnType::string, 100, 900, false, "备注");
        def.detail.background = {
            16777215, "if ( mod( getrow() , 2) =0 , rgb (216 , 233 , 250 )  , 16777215 )"};
        host::grid::TextObject count;
        count.name = "t_2";
        count.expression = "string(rowcount() ) + ' 个 '  ";
        def.summary_texts.push_back(count);
        return def;
    }();
    return d;
}

// Appends a row of (name, born, area, note); an empty text leaves that cell null.
inline long add_row(host::grid::Grid& g, std::string_view name, std::string_view born,
                    std::string_view area, std::string_view note = "") {
    const long r = g.insertrow(0);
    if (!name.empty()) g.setitem(r, 1, name);
    g.setitem(r, 2, born);
    g.setitem(r, 3, area);
    if (!note.empty()) g.setitem(r, 4, note);
    return r;
}

}  // namespace grid_test
