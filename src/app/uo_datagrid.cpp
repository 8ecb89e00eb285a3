/*
 * A data grid bound to the shared sqlca transaction object that sorts on header clicks and reports
 * failed queries and inexact values in message boxes.
 */
#include "app/uo_datagrid.h"

#include "app/globals.h"
#include "host/frontend.h"

namespace app {

uo_datagrid::uo_datagrid(host::UserObject* parent, std::string name)
    : host::DataGrid(parent, std::move(name)) {}

void uo_datagrid::constructor() {
    // Binds the transaction object before the base constructor runs.
    settransobject(sqlca);
    host::DataGrid::constructor();
}

void uo_datagrid::header_clicked(int column) {
    if (!ib_clickheaderorder || !has_dataobject()) return;
    // A click on the column already sorted ascending sorts it descending; any other click sorts
    // ascending.
    const bool ascending = !(sorted_column() == column && sorted_ascending());
    sort(column, ascending);
}

void uo_datagrid::retrieve_failed(const std::string& reason) {
    // The database's own text follows on a line of its own, for whoever looks into it.
    host::frontend().message("查询", "数据库没有执行这次查询。\n" + reason);
}

// Lists at most five values, naming each row by its 编号 when the grid has that column, else by row
// number; v.column is 1-based, hence the minus one.
void uo_datagrid::values_not_exact(const std::vector<host::grid::UnfitValue>& values) {
    const auto& def = engine().definition();
    const bool numbered = def.column_index("编号").has_value();
    std::string list;
    for (std::size_t i = 0; i < values.size() && i < 5; ++i) {
        const auto& v = values[i];
        if (i > 0) list += "；";
        const std::string number = numbered ? getitemstring(v.row, "编号").value_or("") : "";
        list += numbered ? "编号 " + number + " 的" : "第 " + std::to_string(v.row) + " 行的";
        list += def.columns[static_cast<std::size_t>(v.column - 1)].name + " 为 " + v.text;
    }
    if (values.size() > 5) list += "；等等";
    host::frontend().message(
        "查询", "数据库中有数值超出本程序能精确表示的范围，已按数据库中的原样显示，并以“" +
                    std::string{host::grid::k_unfit_mark} + "”标出，不计入合计：" + list + "。");
}

}  // namespace app
