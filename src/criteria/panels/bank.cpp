#include "criteria/panels/bank.h"

#include <optional>
#include <string>

#include "app/globals.h"
#include "app/schema.h"
#include "host/services.h"

namespace criteria {

uo_05_search_jbxx_khh::uo_05_search_jbxx_khh(host::UserObject* parent)
    : uo_find_parent(parent, "uo_05_search_jbxx_khh", "开户行") {
    resize(745, 564);
    label_like(st_2, "开户行：", 27, 60, 402, 48);
    sle_value.move(41, 176);
    sle_value.set_taborder(10);
    sle_value.resize(667, 392);
    sle_value.set_textcolor(window_text);
    sle_value.on_constructor = [this] { fill_banks(); };
    sle_value.on_selectionchanged = [this](int) { uo_setvalue(); };
}

void uo_05_search_jbxx_khh::fill_banks() {
    host::Cursor g_cur{app::sqlca, "Select distinct 货币补贴开户行 from " +
                                       std::string{app::baseinfo_table} + " "};
    g_cur.open();
    std::optional<std::string> str_tmp;
    while (app::sqlca.sqlcode() == 0) {
        g_cur.fetch_into(str_tmp);
        // A record without a bank gives a null row: no entry for it.
        if (app::sqlca.sqlcode() == 0 && str_tmp) sle_value.additem(*str_tmp);
    }
    g_cur.close();
}

// Always equality, and with the name exactly as the list shows it: the entries are the names as
// stored, blanks included, so a name stored with a leading or trailing blank, or one of blanks
// only, finds its own records and no others. Only no selection is no condition.
void uo_05_search_jbxx_khh::uo_setvalue() {
    if (sle_value.selectedindex() < 1) {
        write_flag("0");
        return;
    }
    const std::string v = sle_value.text();
    write_flag("1");
    write_display("等于" + v);
    write_sql("货币补贴开户行 ='" + host::double_quotes(v) + "'");
}

}  // namespace criteria
