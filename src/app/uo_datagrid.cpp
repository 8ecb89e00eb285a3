#include "app/uo_datagrid.h"

#include "app/globals.h"
#include "host/frontend.h"

namespace app {

uo_datagrid::uo_datagrid(host::UserObject* parent, std::string name)
    : host::DataGrid(parent, std::move(name)) {}

void uo_datagrid::constructor() {
    settransobject(sqlca);
    host::DataGrid::constructor();
}

void uo_datagrid::header_clicked(int column) {
    if (!ib_clickheaderorder || !has_dataobject()) return;
    const bool ascending = !(sorted_column() == column && sorted_ascending());
    sort(column, ascending);
}

void uo_datagrid::retrieve_failed(const std::string& reason) {
    // The database's own text follows on a line of its own, for whoever looks into it.
    host::frontend().message("查询", "数据库没有执行这次查询。\n" + reason);
}

}  // namespace app
