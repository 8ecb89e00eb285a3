/*
 * Builds both search windows from one design table: the constructor orders the controls by the
 * design's names, lays them out and attaches the scripts. Choosing an item in lb_item shows its
 * panel in uo_value. Leaving that panel (focus on lb_item, a click in dw_item, or Find) commits
 * its condition into a dw_item row keyed by column A, through wf_setsqlwhere. Find appends column
 * C of every row to the SELECT saved when dw_result was constructed, and Refresh empties dw_item
 * and the panels. ins_ll_oldindex holds the panel position that the next commit reads.
 */
#include "windows/search_window.h"

#include "app/app_windows.h"
#include "app/globals.h"
#include "criteria/containers.h"
#include "host/frontend.h"
#include "host/grid/colour_codes.h"
#include "host/services.h"
#include "listdefs/listdefs.h"

namespace windows {

namespace {

using host::colour_code::button_face;
using host::colour_code::window_text;

// The picture that set_up_button gives to all five command buttons.
const std::string button_picture = "Images\\button\\yellow.bmp";

// The application background colour as the runtime stores a colour, its fraction dropped.
host::Colour window_backcolor() {
    return host::colour_from(app::gl_windowbackcolor);
}

// Instantiated once per container type, so that the design can hold a plain function pointer; the
// new container is parented to the window passed in.
template <class C>
std::unique_ptr<criteria::CriterionContainer> make(host::UserObject* parent) {
    return std::make_unique<C>(parent);
}

// Moves the control and then sizes it, both in the runtime's units.
void place(host::Control& c, const Rect& r) {
    c.move(r.x, r.y);
    c.resize(r.width, r.height);
}

// All five buttons start at x 3264 with size 320×92; only y, text, tip and tab order differ.
// on_resize later moves them together.
void set_up_button(host::PictureButton& b, const char* text, const char* tip, int y, int taborder) {
    b.set_text(text);
    b.set_tiptext(tip);
    b.set_picturename(button_picture);
    place(b, {3264, y, 320, 92});
    b.set_taborder(taborder);
}

// The empty base_filter makes the list retrieve with its own SELECT on construction and lets
// Refresh append nothing. find_start is an always-true condition, so each chosen condition can
// simply be appended as " and (…)".
const SearchWindowDesign employee_design{
    "w_05_search_jbxx",
    "职工基本信息查询",
    &make<criteria::uo_05_search_jbxx_all>,
    &listdefs::d_05_search_jbxx,
    {795, 92, 722, 568},
    20,
    {27, 720, 3557, 1236},
    20,
    "",
    "where ('1'='1')",
    {"dw_result", "cb_refresh", "cb_find", "cb_print", "cb_saveas", "cb_exit", "dw_item",
     "st_item_have", "lb_item", "uo_value", "gb_1"},
};

// base_filter begins with a space so it can follow the saved SELECT directly. find_start repeats
// the same condition, so every Find also keeps to records that name a spouse.
const SearchWindowDesign spouse_design{
    "w_05_search_pojbxx",
    "配偶基本信息查询",
    &make<criteria::uo_05_search_jbxx_all_po>,
    &listdefs::d_05_search_pojbxx,
    {773, 80, 759, 556},
    70,
    {32, 724, 3547, 1276},
    40,
    " where (姓名_配偶 <> '' ) AND ( 姓名_配偶  is not null ) ",
    "where (姓名_配偶 <> '' ) AND ( 姓名_配偶  is not null ) ",
    {"dw_result", "uo_value", "cb_refresh", "cb_find", "cb_print", "cb_saveas", "cb_exit",
     "dw_item", "st_item_have", "lb_item", "gb_1"},
};

}  // namespace

// m_value is declared before uo_value, so the container exists when the reference binds to it. The
// name has to be set before the lookup because "uo_value" is one of the names in control_order.
// The list built here decides the control-list order, which settles ties between equal tab orders.
SearchWindow::SearchWindow(const SearchWindowDesign& design)
    : host::Window(std::string{design.class_name}),
      m_value{design.make_container(this)},
      uo_value{*m_value},
      m_design{design} {
    uo_value.set_name("uo_value");
    std::vector<host::Control*> order;
    for (const auto name : design.control_order) order.push_back(find_control(name));
    order_controls(order);
    set_up_controls();
    set_up_scripts();
}

SearchWindow::~SearchWindow() = default;

// The window is 3662×2140 units. Several controls share a tab order (30 for cb_find, cb_exit and
// dw_item; 50 for cb_print and cb_saveas), so those are reached in control-list order.
void SearchWindow::set_up_controls() {
    set_title(std::string{m_design.title});
    Style s;
    s.type = host::WindowType::child;
    s.titlebar = s.controlmenu = s.minbox = s.maxbox = s.resizable = s.center = true;
    set_style(s);
    resize(3662, 2140);
    set_backcolor(button_face);

    dw_result.set_dataobject(m_design.result_list());
    place(dw_result, m_design.result_rect);
    dw_result.set_taborder(m_design.result_taborder);

    set_up_button(cb_refresh, "刷新(&R)", "刷新窗口数据", 196, 60);
    set_up_button(cb_find, "查找(&F)", "按条件查找数据", 80, 30);
    set_up_button(cb_print, "打印(&P)", "打印本页数据", 312, 50);
    set_up_button(cb_saveas, "另存(&S)", "保存查询结果", 428, 50);
    set_up_button(cb_exit, "关闭(&E)", "关闭本窗口", 544, 30);
    // Enter in a value field hands its condition over and then searches.
    set_default_button(&cb_find);

    dw_item.set_dataobject(listdefs::d_public_forfind_list());
    place(dw_item, {2121, 160, 1093, 512});
    dw_item.set_taborder(30);

    st_item_have.set_text("查找项目");
    st_item_have.set_textcolor(8388608);
    st_item_have.set_border(host::Border::box);
    place(st_item_have, {2121, 92, 1093, 76});

    lb_item.set_textcolor(window_text);
    place(lb_item, {50, 104, 690, 536});
    lb_item.set_taborder(20);

    place(uo_value, m_design.value_rect);
    uo_value.set_taborder(m_design.value_taborder);

    gb_1.set_text("自定义查询条件");
    gb_1.set_textcolor(window_text);
    place(gb_1, {23, 32, 1545, 648});
    gb_1.set_taborder(10);
}

void SearchWindow::set_up_scripts() {
    // ---- construction ----
    dw_result.on_constructor = [this] {
        dw_result.ib_clickheaderorder = true;
        ins_old_sqlselect = dw_result.getsqlselect();
        if (m_design.base_filter.empty()) {
            dw_result.retrieve();
            return;
        }
        dw_result.setsqlselect(base_select());
        dw_result.settransobject(app::sqlca);
        dw_result.retrieve();
    };
    // Starts on the last panel, n. Because on_open fills lb_item in reverse, list position 1
    // belongs to panel n.
    uo_value.on_constructor = [this] {
        uo_value.set_backcolor(window_backcolor());
        const long n = panel_count();
        uo_value.panel(n).set_visible(true);
        ins_ll_oldindex = n;
    };
    st_item_have.on_constructor = [this] { st_item_have.set_backcolor(host::rgb(228, 240, 253)); };
    gb_1.on_constructor = [this] { gb_1.set_backcolor(window_backcolor()); };

    on_open = [this] {
        set_backcolor(window_backcolor());
        // Adds tags from panel N down to 1, so list position k holds the tag of panel N−k+1. For
        // example, with N = 4, positions 1–4 hold panels 4, 3, 2, 1.
        for (long i = panel_count(); i >= 1; --i) lb_item.additem(uo_value.panel(i).tag());
    };

    // Below 3100 units wide the controls keep their places. At the designed width of 3662 the
    // buttons go to x 3312 and dw_item to 2162. From 1900 units high, dw_result reaches to 30
    // units above the bottom edge.
    on_resize = [this](int newwidth, int newheight) {
        if (newwidth >= 3100) {
            dw_result.set_width(newwidth - 40);
            cb_find.set_x(newwidth - 350);
            cb_refresh.set_x(cb_find.x());
            cb_print.set_x(cb_find.x());
            cb_saveas.set_x(cb_find.x());
            cb_exit.set_x(cb_find.x());
            dw_item.set_x(newwidth - 1500);
            st_item_have.set_x(newwidth - 1500);
        }
        if (newheight >= 1900) dw_result.set_height(newheight - dw_result.y() - 30);
    };

    // ---- the condition editor ----
    lb_item.on_selectionchanged = [this](int index) {
        // Converts a list position to a panel position with the same N−k+1 mapping.
        wf_setlistboxitem(panel_count() - index + 1);
    };
    // Commits the current panel's condition when focus arrives on the list.
    lb_item.on_getfocus = [this] { wf_setsqlwhere(); };
    dw_item.on_clicked = [this](long row) -> long {
        wf_setsqlwhere();
        if (row < 1) return 2;
        return 0;
    };
    // Highlights only the focused row, then finds the list item matching that row's A text. The
    // panel is switched only when that item is not already selected, which keeps the list, the
    // grid and the shown panel in step.
    dw_item.on_rowfocuschanged = [this](long) {
        const long ll_getrow = dw_item.getrow();
        if (ll_getrow < 1) return;
        dw_item.selectrow(0, false);
        dw_item.selectrow(ll_getrow, true);
        const auto str = dw_item.getitemstring(ll_getrow, "A");
        if (!str) return;
        const long ll_found = lb_item.finditem(*str, 1);
        if (ll_found > 0 && ll_found != lb_item.selectedindex()) {
            lb_item.selectitem(ll_found);
            wf_setlistboxitem(panel_count() - ll_found + 1);
        }
    };

    // Delete on a chosen condition removes it and empties its panel, as emptying the panel and
    // leaving it would.
    dw_item.on_deletekey = [this](long row) {
        // Rows outside 1..rowcount are ignored. Every panel whose tag matches the item is reset,
        // not just the first one.
        if (row < 1 || row > dw_item.rowcount()) return;
        const std::string item = dw_item.getitemstring(row, "A").value_or("");
        for (long i = 1; i <= panel_count(); ++i) {
            if (uo_value.panel(i).tag() == item) uo_value.of_reset_panel(i);
        }
        dw_item.deleterow(row);
    };

    // ---- the commands ----
    cb_find.on_clicked = [this] {
        // If the commit fails, nothing is searched and dw_result stays as it was. The conditions
        // are recorded before the empty check, so a Find with no conditions leaves
        // m_result_conditions empty.
        if (!wf_setsqlwhere()) return;
        std::string sql_where{m_design.find_start};
        m_result_conditions.clear();
        for (long ll_row = 1; ll_row <= dw_item.rowcount(); ++ll_row) {
            m_result_conditions.emplace_back(dw_item.getitemstring(ll_row, "A").value_or(""),
                                             dw_item.getitemstring(ll_row, "B").value_or(""));
        }
        if (dw_item.rowcount() < 1) {
            // No chosen condition: every record of the window, with the panels as they are.
            retrieve_with(base_select());
            return;
        }
        // For example, rows whose C values are X and Y give the saved SELECT followed by
        // find_start, " and (X)" and " and (Y)".
        dw_result.reset();
        for (long ll_row = 1; ll_row <= dw_item.rowcount(); ++ll_row) {
            sql_where += " and (" + dw_item.getitemstring(ll_row, "C").value_or("") + ")";
        }
        retrieve_with(ins_old_sqlselect + sql_where);
    };
    // Resets the grid, every panel and the recorded conditions; ins_ll_oldindex keeps its value.
    cb_refresh.on_clicked = [this] {
        dw_item.reset();
        uo_value.of_reset();
        m_result_conditions.clear();
        retrieve_with(base_select());
    };
    // Opens the shared print-setup window only when its reference is not valid, then hands it
    // dw_result.
    cb_print.on_clicked = [this] {
        auto& var = app::global::w_05_print_setup;
        if (!var.is_valid()) host::application().open(var);
        var->wf_setprintdata(dw_result);
    };
    cb_saveas.on_clicked = [this] { dw_result.saveas(); };
    cb_exit.on_clicked = [this] { close(); };
    // A missing 编号 becomes an empty string. The edit window is opened as a layered sheet of the
    // frame only when its reference is not valid. Every path returns 0.
    dw_result.on_doubleclicked = [this](long row) -> long {
        if (row < 1) return 0;
        const std::string ls_zgbh = dw_result.getitemstring(row, "编号").value_or("");
        auto& var = app::global::w_05_zginfo_edit_new;
        if (!var.is_valid()) {
            app::w_main* frame = app::global::w_main.get();
            if (frame == nullptr) return 0;  // no frame to open the sheet in
            host::application().open_sheet(var, *frame, app::gi_openwindowpos,
                                           host::Arrangement::layered);
            if (!var.is_valid()) return 0;
        }
        var->wf_retrievedata(ls_zgbh);
        return 0;
    };
}

// Hides every panel, then shows the one asked for. The list position is found by inverting the
// mapping: with N = 4, index 3 reads position 2. dw_item scrolls only when that item already has a
// row.
void SearchWindow::wf_setlistboxitem(long index) {
    uo_value.of_setobjectnotvisible();
    uo_value.panel(index).set_visible(true);
    ins_ll_oldindex = index;
    const std::string stext = lb_item.item_text(panel_count() - index + 1);
    const long ll_found = dw_item.find("A='" + stext + "'", 1, dw_item.rowcount());
    if (ll_found > 0) dw_item.scrolltorow(ll_found);
}

// Reads the current panel's value: s3 is the item that column A is searched for, and s1 and s2 go
// to columns 2 and 3. When ret_ab is set, the item's row is updated, or inserted at the current
// panel's position if it has none. When ret_ab is clear, an existing row for the item is removed.
// Returns false only when storing fails.
bool SearchWindow::wf_setsqlwhere() {
    std::string s1, s2, s3;
    bool ret_ab = false;
    uo_value.of_getlastvalue(ins_ll_oldindex, s1, s2, s3, ret_ab);
    const long ll_found = dw_item.find("A='" + s3 + "'", 1, dw_item.rowcount());
    if (ret_ab) {
        long ll_row = ll_found;
        bool stored = true;
        if (ll_found >= 1) {
            stored = dw_item.setitem(ll_found, 2, s1) == 1 && dw_item.setitem(ll_found, 3, s2) == 1;
        } else {
            ll_row = dw_item.insertrow(ins_ll_oldindex);
            stored = ll_row >= 1 && dw_item.setitem(ll_row, 1, s3) == 1 &&
                     dw_item.setitem(ll_row, 2, s1) == 1 && dw_item.setitem(ll_row, 3, s2) == 1;
        }
        if (!stored) {
            // A row left half set would hold another condition than the panel's.
            const std::string reason = dw_item.last_error();
            // An existing row that failed to update is removed as well. A failed insert leaves no
            // row to delete.
            if (ll_row >= 1) dw_item.deleterow(ll_row);
            host::frontend().message(
                "查找", "条件“" + s3 + "”无法放入查找项目列表，已从列表中去掉，本次不查找。原因：" +
                            reason);
            return false;
        }
        dw_item.scrolltorow(ll_row);
    } else if (ll_found > 0) {
        dw_item.deleterow(ll_found);
    }
    return true;
}

// Every control of the container counts as a panel.
long SearchWindow::panel_count() const {
    return static_cast<long>(uo_value.control_count());
}

std::string SearchWindow::base_select() const {
    return ins_old_sqlselect + std::string{m_design.base_filter};
}

// Sets the SQL, then the transaction, then retrieves.
void SearchWindow::retrieve_with(const std::string& sql) {
    dw_result.setsqlselect(sql);
    dw_result.settransobject(app::sqlca);
    dw_result.retrieve();
}

w_05_search_jbxx::w_05_search_jbxx() : SearchWindow(employee_design) {}

w_05_search_pojbxx::w_05_search_pojbxx() : SearchWindow(spouse_design) {}

// The static references keep one window of each class across calls. Without a frame the window
// opens on its own, not as a sheet.
host::Window* open_search_window(std::string_view class_name) {
    static host::WindowRef<w_05_search_jbxx> jbxx;
    static host::WindowRef<w_05_search_pojbxx> pojbxx;
    app::w_main* frame = app::global::w_main.get();
    if (class_name == "w_05_search_jbxx") {
        if (frame == nullptr) return &host::application().open(jbxx);
        return &host::application().open_sheet(jbxx, *frame, app::gi_openwindowpos,
                                               host::Arrangement::original);
    }
    if (class_name == "w_05_search_pojbxx") {
        if (frame == nullptr) return &host::application().open(pojbxx);
        return &host::application().open_sheet(pojbxx, *frame, app::gi_openwindowpos,
                                               host::Arrangement::original);
    }
    return nullptr;
}

}  // namespace windows
