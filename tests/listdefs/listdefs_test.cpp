/*
 * Checks the generated list definitions for the employee search, the spouse list and the
 * chosen-conditions list, both as plain data and as a host Grid interprets them. The tests read
 * columns, headers, bands and summary texts straight from each definition. Through a Grid they
 * check the screen column order, the expressions it evaluates (row count, alternating row colour,
 * header colour) and its editing rules: find, insertrow, setitem and getitemstring, including the
 * width limits.
 */
#include "listdefs/listdefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/grid/grid.h"

namespace {

using host::grid::Grid;
using host::grid::ListDefinition;

// Column names in definition order, so that a whole column list can be compared in one assertion.
std::vector<std::string> names(const ListDefinition& d) {
    std::vector<std::string> out;
    for (const auto& c : d.columns) out.push_back(c.name);
    return out;
}

// The SELECT lists every column qualified by its table and ends in a space after the FROM clause,
// so a WHERE can be appended directly; the conditions list has no SQL at all, so its select is the
// empty string.
TEST(ListDefs, TheEmployeeSelectIsSqlThatWhereCanFollow) {
    const auto& d = listdefs::d_05_search_jbxx();
    EXPECT_EQ(d.getsqlselect(),
              "SELECT t_05_baseinfo_old.编号, t_05_baseinfo_old.姓名, t_05_baseinfo_old.职务职称, "
              "t_05_baseinfo_old.身份证号, t_05_baseinfo_old.房产证号, t_05_baseinfo_old.家庭住址, "
              "t_05_baseinfo_old.参加工作时间, t_05_baseinfo_old.离退休时间, "
              "t_05_baseinfo_old.产权证面积, t_05_baseinfo_old.核定面积, "
              "t_05_baseinfo_old.未达标面积, t_05_baseinfo_old.一次性领取额, "
              "t_05_baseinfo_old.曾发金额, t_05_baseinfo_old.分类编号 FROM t_05_baseinfo_old ");
    EXPECT_EQ(listdefs::d_public_forfind_list().getsqlselect(), "");
}

TEST(ListDefs, EmployeeColumnsOnScreen) {
    const auto& d = listdefs::d_05_search_jbxx();
    const Grid g{d};
    std::vector<std::string> shown;
    // screen_columns() gives 1-based column numbers, hence c - 1 to index the definition's
    // columns.
    for (const int c : g.screen_columns())
        shown.push_back(d.columns[static_cast<std::size_t>(c - 1)].header.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"分类编号", "姓名", "身份证号", "参加工作时间",
                                               "离退休时间", "职务职称", "房产证号", "家庭住址",
                                               "产权证面积", "核定面积", "未达标面积",
                                               "一次性领取额", "原审核金额"}));
    // A header keeps its own name and caption, so the caption on screen is checked separately from
    // the column's name.
    EXPECT_EQ(d.columns[12].header.name, "原审核金额_t");
    EXPECT_EQ(d.columns[1].header.name, "姓名_t");
    // Column 0 is hidden together with its header, which is why it is missing from the screen list
    // above.
    EXPECT_FALSE(d.columns[0].visible);
    EXPECT_FALSE(d.columns[0].header.visible);
    // Expressions stay as the source text here; only the Grid evaluates them.
    EXPECT_EQ(d.columns[7].visible_expression, "if ( isnull( 离退休时间 ) , 0 ,  1)");
    EXPECT_EQ(d.columns[6].format, "yyyy年mm月");
    EXPECT_EQ(d.columns[8].scale, 4);
    EXPECT_EQ(d.columns[11].scale, 2);
    EXPECT_EQ(d.columns[5].length, 60);
    // Even rows get the light blue and odd rows white, chosen by mod(getrow(), 2).
    EXPECT_EQ(d.columns[1].background.expression,
              "if ( mod( getrow() , 2) =0 , rgb (216 , 233 , 250 )  , 16777215 )");
    EXPECT_EQ(d.header.height, 72);
    EXPECT_EQ(d.header.background.expression, "rgb( 32 , 156 , 255)");
    EXPECT_EQ(d.summary.height, 84);
    ASSERT_EQ(d.summary_texts.size(), 2u);
    EXPECT_EQ(d.summary_texts[0].text, "合 计：");
    EXPECT_EQ(d.summary_texts[1].name, "t_3");
    // An empty grid shows the count 0; rows alternate white and light blue.
    EXPECT_EQ(g.summary_text(0), "合 计：");
    // The second summary text evaluates to the row count, 0 for an empty grid.
    EXPECT_EQ(g.summary_text(1), "0");
    EXPECT_EQ(g.detail_background(1), 16777215);
    // rgb packs red + green*256 + blue*65536: 216 + 59648 + 16384000 = 16444864 for even row 2.
    EXPECT_EQ(g.detail_background(2), 216 + 233 * 256 + 250 * 65536);
    // 32 + 39936 + 16711680 = 16751648 for the header band.
    EXPECT_EQ(g.header_background(), 32 + 156 * 256 + 255 * 65536);
}

TEST(ListDefs, SpouseColumns) {
    const auto& d = listdefs::d_05_search_pojbxx();
    EXPECT_EQ(names(d), (std::vector<std::string>{"姓名_配偶", "身份证号_配偶", "参加工作时间_配偶",
                                                  "离退休时间_配偶", "工作单位_配偶", "职称_配偶",
                                                  "房产证号_配偶", "家庭住址_配偶", "编号"}));
    EXPECT_EQ(d.columns[0].header.text, "姓名配偶");
    EXPECT_EQ(d.columns[0].header.name, "姓名_配偶_t");
    EXPECT_EQ(d.columns[4].header.text, "工作单位");
    EXPECT_TRUE(d.columns[3].visible_expression.empty());
    EXPECT_EQ(d.columns[1].y, 8);
    EXPECT_EQ(d.columns[1].height, 68);
    EXPECT_EQ(d.summary.height, 100);
    Grid g{d};
    // Three rows inserted, so the count text below reads 3, with the list's unit and a trailing
    // space.
    g.insertrow(0);
    g.insertrow(0);
    g.insertrow(0);
    EXPECT_EQ(g.summary_text(0), "合计");
    EXPECT_EQ(g.summary_text(1), "3 个 ");
}

TEST(ListDefs, ChosenConditionsList) {
    const auto& d = listdefs::d_public_forfind_list();
    EXPECT_EQ(names(d), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(d.columns[0].header.text, "  条件名");
    EXPECT_EQ(d.columns[1].header.text, "  条件值");
    EXPECT_EQ(d.columns[2].length, 30000);
    EXPECT_FALSE(d.columns[2].visible);
    EXPECT_EQ(d.detail.background.expression, "RGB(228,240,253)");
    EXPECT_EQ(d.detail.background.value, 67108864);
    EXPECT_EQ(d.columns[0].background.value, 536870912);
    Grid g{d};
    // On an empty grid find returns 0 (no match), not an error.
    EXPECT_EQ(g.find("A='姓名'", 1, g.rowcount()), 0);
    // Asking for position 13 on an empty grid still yields row 1.
    const long r = g.insertrow(13);
    EXPECT_EQ(r, 1);
    // setitem returns 1 on success; columns are addressed by 1-based number.
    EXPECT_EQ(g.setitem(r, 1, "姓名"), 1);
    EXPECT_EQ(g.setitem(r, 2, "张三"), 1);
    EXPECT_EQ(g.setitem(r, 3, "姓名 like '张%'"), 1);
    // The find expression and getitemstring name the columns in upper case while the definition
    // names them a to d, so lookups by name ignore case.
    EXPECT_EQ(g.find("A='姓名'", 1, g.rowcount()), 1);
    EXPECT_EQ(g.getitemstring(1, "C"), "姓名 like '张%'");
    // Column d was never set, so the item reads back as false.
    EXPECT_FALSE(g.getitemstring(1, "D"));
    // The cell resolves to the detail band's RGB(228,240,253): 228 + 61440 + 16580608 = 16642276.
    EXPECT_EQ(g.column_background(1, 1), 228 + 240 * 256 + 253 * 65536);
    // A 61-character display name is refused with -1, unlike columns b and c below.
    EXPECT_EQ(g.setitem(r, 1, std::string(61, 'x')), -1);
    // The display value and the fragment are kept whole beyond their declared widths.
    EXPECT_EQ(g.setitem(r, 2, std::string(201, 'x')), 1);
    EXPECT_EQ(g.setitem(r, 3, std::string(30001, 'x')), 1);
    EXPECT_EQ(g.getitemstring(1, "C"), std::string(30001, 'x'));
}

}  // namespace
