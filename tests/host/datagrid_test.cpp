// The grid control's share: focus, the events of a person's clicks and the current row.

#include "host/datagrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/user_actions.h"
#include "host/window.h"
#include "listdefs/listdefs.h"

namespace host {
namespace {

class DataGridTest : public testing::Test {
  protected:
    void SetUp() override {
        grid.set_dataobject(listdefs::d_public_forfind_list());
        for (const char* item : {"姓名", "工作单位", "开户行"}) {
            const long row = grid.insertrow(0);
            grid.setitem(row, 1, item);
        }
        grid.on_getfocus = [this] { events.push_back("getfocus"); };
        grid.on_clicked = [this](long row) -> long {
            events.push_back("clicked " + std::to_string(row));
            return 0;
        };
        grid.on_doubleclicked = [this](long row) -> long {
            events.push_back("doubleclicked " + std::to_string(row));
            return 0;
        };
        grid.on_rowfocuschanged = [this](long row) {
            events.push_back("rowfocuschanged " + std::to_string(row));
        };
    }

    UserObject window{nullptr, "uo_test"};
    DataGrid grid{&window, "dw_item"};
    std::vector<std::string> events;
};

TEST_F(DataGridTest, AClickGivesTheFocusRaisesClickedThenMakesTheRowCurrent) {
    click_row(grid, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"getfocus", "clicked 2", "rowfocuschanged 2"}));
    EXPECT_EQ(grid.getrow(), 2);

    events.clear();
    click_row(grid, 2);  // the focus and the row stay: only the click
    EXPECT_EQ(events, std::vector<std::string>{"clicked 2"});

    events.clear();
    click_row(grid, 9);  // below the last row
    EXPECT_EQ(events, std::vector<std::string>{"clicked 0"});
    EXPECT_EQ(grid.getrow(), 2);

    events.clear();
    double_click_row(grid, 3);
    EXPECT_EQ(events,
              (std::vector<std::string>{"clicked 3", "rowfocuschanged 3", "doubleclicked 3"}));
}

TEST_F(DataGridTest, ScrollToRowRaisesRowFocusChangedOnlyWhenTheRowChanges) {
    EXPECT_EQ(grid.scrolltorow(3), 1);
    EXPECT_EQ(grid.scrolltorow(3), 1);
    EXPECT_EQ(grid.scrolltorow(99), 1);  // limited to the last row: no change
    EXPECT_EQ(events, std::vector<std::string>{"rowfocuschanged 3"});

    // Rows inserted before the current one move it along; deleting it makes the next current.
    grid.insertrow(1);
    EXPECT_EQ(grid.getrow(), 4);
    grid.deleterow(4);
    EXPECT_EQ(grid.getrow(), 3);
    EXPECT_EQ(grid.reset(), 1);
    EXPECT_EQ(grid.getrow(), 0);
    EXPECT_EQ(grid.scrolltorow(1), -1);
}

TEST_F(DataGridTest, AHiddenOrDisabledGridRefusesClicks) {
    grid.set_enabled(false);
    EXPECT_THROW(click_row(grid, 1), ActionRefused);
    grid.set_enabled(true);
    grid.set_visible(false);
    EXPECT_THROW(double_click_row(grid, 1), ActionRefused);
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace host
