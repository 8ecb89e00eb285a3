#pragma once

// The two search windows. They are one window class: the same controls, functions and scripts,
// each window with its own data (title, criterion container, result list, positions, control
// order and the filter every query of the window carries).

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/uo_datagrid.h"
#include "app/w_05_print_setup.h"
#include "criteria/criterion_container.h"
#include "host/controls.h"
#include "host/datagrid.h"
#include "host/grid/list_definition.h"
#include "host/window.h"

namespace windows {

struct Rect {
    int x, y, width, height;
};

// What sets one search window apart from the other.
struct SearchWindowDesign {
    std::string_view class_name;
    std::string_view title;
    std::unique_ptr<criteria::CriterionContainer> (*make_container)(host::UserObject* parent);
    const host::grid::ListDefinition& (*result_list)();
    Rect value_rect;
    int value_taborder;
    Rect result_rect;
    int result_taborder;
    // Appended to the list's SELECT when the window opens and on Refresh ("" for none).
    std::string_view base_filter;
    // The condition text every Find starts with.
    std::string_view find_start;
    // The control list, by control name.
    std::vector<std::string_view> control_order;
};

class SearchWindow : public host::Window, public app::ConditionSource {
  public:
    explicit SearchWindow(const SearchWindowDesign& design);
    ~SearchWindow() override;

    // Makes the panel at position `index` the current item.
    void wf_setlistboxitem(long index);
    // Commits the current panel's condition into the chosen-conditions list.
    void wf_setsqlwhere();

    [[nodiscard]] const SearchWindowDesign& design() const { return m_design; }
    // The container of the criterion panels.
    [[nodiscard]] criteria::CriterionContainer& value() const { return *m_value; }
    // Panel position of the current item.
    [[nodiscard]] long current_item() const { return ins_ll_oldindex; }
    // The chosen conditions (item, display value) of the Find that selected the rows now in
    // dw_result; none after Refresh, a Find without conditions and when the window opens.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> result_conditions()
        const override {
        return m_result_conditions;
    }

    app::uo_datagrid dw_result{this, "dw_result"};
    host::PictureButton cb_refresh{this, "cb_refresh"};
    host::PictureButton cb_find{this, "cb_find"};
    host::PictureButton cb_print{this, "cb_print"};
    host::PictureButton cb_saveas{this, "cb_saveas"};
    host::PictureButton cb_exit{this, "cb_exit"};
    host::DataGrid dw_item{this, "dw_item"};
    host::StaticText st_item_have{this, "st_item_have"};
    host::ListBox lb_item{this, "lb_item"};

  private:
    std::unique_ptr<criteria::CriterionContainer> m_value;

  public:
    criteria::CriterionContainer& uo_value;
    host::GroupBox gb_1{this, "gb_1"};

  private:
    void set_up_controls();
    void set_up_scripts();
    // The number of panels, N: list position k shows panel N − k + 1.
    [[nodiscard]] long panel_count() const;
    // The SELECT of Refresh and of a Find without conditions: the list's own plus the filter.
    [[nodiscard]] std::string base_select() const;
    void retrieve_with(const std::string& sql);

    const SearchWindowDesign& m_design;
    long ins_ll_oldindex = 1;
    std::string ins_old_sqlselect;
    std::vector<std::pair<std::string, std::string>> m_result_conditions;
};

// The employee search over the employee's own columns.
class w_05_search_jbxx final : public SearchWindow {
  public:
    w_05_search_jbxx();
};

// The spouse search over the spouse's columns; only records that name a spouse.
class w_05_search_pojbxx final : public SearchWindow {
  public:
    w_05_search_pojbxx();
};

// Opens a search window by class name as a sheet of the application's frame, as the host
// application does; nullptr for an unknown name.
host::Window* open_search_window(std::string_view class_name);

}  // namespace windows
