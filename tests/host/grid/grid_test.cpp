/*
 * Tests the in-memory Grid built from small_list, with no database involved. The tests cover
 * storing and reading cells with their null rules, setitem validation by column type, insert and
 * delete with observer notifications, find expressions and search direction, selection, row
 * background colour and summary expressions, and a stable sort that moves selection with the rows.
 */
#include "host/grid/grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/grid/grid_fixture.h"

namespace {

using grid_test::add_row;
using grid_test::small_list;
using host::grid::Grid;

// Records each observer callback as text such as "inserted 1 1", so a whole sequence of events can
// be compared at once.
struct Recorder final : host::grid::GridObserver {
    std::vector<std::string> events;
    void rows_inserted(long f, long n) override { add("inserted", f, n); }
    void rows_removed(long f, long n) override { add("removed", f, n); }
    void rows_changed(long f, long n) override { add("changed", f, n); }
    void rows_reset() override { events.push_back("reset"); }
    void add(const char* what, long f, long n) {
        events.push_back(std::string(what) + " " + std::to_string(f) + " " + std::to_string(n));
    }
};

// Reads one column top to bottom, with a null cell shown as "<null>".
std::vector<std::string> column_texts(const Grid& g, const char* column) {
    std::vector<std::string> out;
    for (long r = 1; r <= g.rowcount(); ++r)
        out.push_back(g.getitemstring(r, column).value_or("<null>"));
    return out;
}

TEST(Grid, CellsRoundTripDigitForDigitWithNulls) {
    Grid g{small_list()};
    add_row(g, "张三", "2003-05-17", "75.3");
    // Name and note are skipped, and born and area are set from empty texts. All four cells end up
    // null.
    add_row(g, "", "", "", "");
    add_row(g, "李四", "1999-12-31", "-0.0001");
    add_row(g, "王五", "1970-01-01", "99999999.9999");
    ASSERT_EQ(g.rowcount(), 4);
    // Column names match regardless of case, so "NAME" and "Area" find name and area.
    EXPECT_EQ(column_texts(g, "NAME"),
              (std::vector<std::string>{"张三", "<null>", "李四", "王五"}));
    EXPECT_EQ(column_texts(g, "born"),
              (std::vector<std::string>{"2003-05-17", "<null>", "1999-12-31", "1970-01-01"}));
    EXPECT_EQ(column_texts(g, "Area"),
              (std::vector<std::string>{"75.3000", "<null>", "-0.0001", "99999999.9999"}));
    EXPECT_EQ(g.display_text(1, 3), "75.3");
    EXPECT_EQ(g.display_text(4, 3), "99999999.9999");
    // The born column's format yyyy年mm月 shows the month only, and a null cell shows as an empty
    // text.
    EXPECT_EQ(g.display_text(1, 2), "2003年05月");
    EXPECT_EQ(g.display_text(2, 2), "");
    EXPECT_EQ(g.display_text(2, 1), "");
    EXPECT_FALSE(g.getitemstring(1, "nosuch"));
    EXPECT_FALSE(g.last_error().empty());
    // Row 5 is past the four rows, so the result is an empty optional as well.
    EXPECT_FALSE(g.getitemstring(5, "name"));
}

TEST(Grid, SetitemRules) {
    Grid g{small_list()};
    const long r = g.insertrow(0);
    struct Case {
        int column;
        const char* text;
        int result;
        const char* stored;  // getitemstring afterwards of that column
    };
    // The cases run in order on one row, so each stored value reflects the earlier cases on that
    // column. For example, "abc" is refused and the decimal stays 1.2345.
    const Case cases[] = {
        {1, "五个汉字啊", 1, "五个汉字啊"},     // 5 characters fit a length of 5
        {1, "六个汉字啊啊", -1, "五个汉字啊"},  // refused, the old value stays
        {1, "", 1, ""},                         // empty text, not null
        {2, "2003-02-30", -1, "<null>"},
        {2, "2003-02-28", 1, "2003-02-28"},
        {2, "", 1, "<null>"},
        {3, "1.23456", -1, "<null>"},  // more places than the column has
        {3, "1.2345", 1, "1.2345"},
        {3, "abc", -1, "1.2345"},
        {5, "x", -1, ""},
        {0, "x", -1, ""},
    };
    // Indexed by column number. The empty entries at 0 and 5 stand for the out-of-range columns,
    // which are never read.
    const char* names[] = {"", "name", "born", "area", "note", ""};
    for (const Case& c : cases) {
        EXPECT_EQ(g.setitem(r, c.column, c.text), c.result) << c.column << " " << c.text;
        if (c.column >= 1 && c.column <= 4) {
            EXPECT_EQ(g.getitemstring(r, names[c.column]).value_or("<null>"), c.stored) << c.text;
        }
    }
    // The grid holds one row, so rows 2 and 0 are both refused.
    EXPECT_EQ(g.setitem(2, 1, "x"), -1);
    EXPECT_EQ(g.setitem(0, 1, "x"), -1);
}

TEST(Grid, InsertDeleteAndObserver) {
    Grid g{small_list()};
    Recorder rec;
    g.set_observer(&rec);
    EXPECT_EQ(g.insertrow(13), 1);  // past the last row appends
    EXPECT_EQ(g.insertrow(0), 2);
    EXPECT_EQ(g.insertrow(1), 1);  // before row 1
    EXPECT_EQ(g.insertrow(-1), -1);
    g.setitem(1, 1, "c");
    // setitem with the value already stored sends no rows_changed, so the events list shows each
    // row changed only once.
    g.setitem(1, 1, "c");  // no change, no news
    g.setitem(2, 1, "a");
    g.setitem(3, 1, "b");
    EXPECT_EQ(column_texts(g, "name"), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(g.deleterow(2), 1);
    // Only two rows remain, so deleting row 3 fails and sends no event.
    EXPECT_EQ(g.deleterow(3), -1);
    EXPECT_EQ(g.deleterow(0), -1);
    EXPECT_EQ(column_texts(g, "name"), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(g.reset(), 1);
    EXPECT_EQ(g.rowcount(), 0);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"inserted 1 1", "inserted 2 1", "inserted 1 1",
                                                    "changed 1 1", "changed 2 1", "changed 3 1",
                                                    "removed 2 1", "reset"}));
}

TEST(Grid, FindRules) {
    Grid g{small_list()};
    EXPECT_EQ(g.find("name='a'", 1, g.rowcount()), 0);  // empty grid
    for (const char* n : {"a", "b", "O'Ne", "b"}) add_row(g, n, "", "1.5");
    struct Case {
        const char* expr;
        long start, end, expected;
    };
    // find returns the first matching row, 0 for no match and -1 for an expression it cannot use.
    // When start is past end it searches backwards, so "name='b'" from 3 down to 1 gives 2. An end
    // past the last row is accepted. A doubled quote stands for one quote inside a literal.
    const Case cases[] = {
        {"NAME='b'", 1, 4, 2},     {"name='b'", 3, 4, 4},
        {"name='b'", 4, 1, 4},     {"name='b'", 3, 1, 2},
        {"name='zz'", 1, 4, 0},    {"name='O''Ne'", 1, 4, 3},
        {"name='b'", 1, 99, 2},    {"area = 1.5 and name = 'a'", 1, 4, 1},
        {"getrow() = 3", 1, 4, 3}, {"A='O'Ne'", 1, 4, -1},
        {"nosuch='x'", 1, 4, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(g.find(c.expr, c.start, c.end), c.expected) << c.expr;
    EXPECT_NE(g.last_error().find("nosuch"), std::string::npos);
}

TEST(Grid, SelectRowAndDisplayRules) {
    Grid g{small_list()};
    for (int i = 0; i < 3; ++i) add_row(g, "x", "", "");
    EXPECT_EQ(g.selectrow(0, true), 1);
    EXPECT_TRUE(g.isselected(1) && g.isselected(2) && g.isselected(3));
    EXPECT_EQ(g.selectrow(0, false), 1);
    EXPECT_EQ(g.selectrow(2, true), 1);
    EXPECT_FALSE(g.isselected(1));
    EXPECT_TRUE(g.isselected(2));
    EXPECT_EQ(g.selectrow(4, true), -1);
    EXPECT_FALSE(g.isselected(4));
    EXPECT_EQ(g.detail_background(1), 16777215);
    // The background expression gives even rows rgb(216,233,250), packed as red + green*256 +
    // blue*65536. Odd rows keep 16777215.
    EXPECT_EQ(g.detail_background(2), 216 + 233 * 256 + 250 * 65536);
    EXPECT_EQ(g.summary_text(0), "3 个 ");
    // Screen order follows x, so area (100), name (300) and born (600) come in that order, and the
    // hidden note is left out.
    EXPECT_EQ(g.screen_columns(), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(g.eval_colour("rgb(1,0,0)", 1), 1);
    // A malformed colour expression gives an empty optional.
    EXPECT_FALSE(g.eval_colour("rgb(", 1));
    g.reset();
    EXPECT_EQ(g.summary_text(0), "0 个 ");
}

TEST(Grid, SortIsStableNullsFirstGbkOrder) {
    Grid g{small_list()};
    // 张 (zhang) 李 (li) 王 (wang) 安 (an) 赵 (zhao): pinyin order an li wang zhang zhao.
    add_row(g, "张三", "", "2", "1");
    add_row(g, "李四", "2001-01-01", "", "2");
    add_row(g, "", "1999-01-01", "2", "3");
    add_row(g, "王五", "", "-1", "4");
    add_row(g, "安", "2001-01-01", "10", "5");
    add_row(g, "赵六", "2000-06-01", "2", "6");
    add_row(g, "Li", "", "", "7");
    // Ascending puts the null name first, then "Li" before the Chinese names, then 安 李 王 张 赵.
    // Descending reverses this, so nulls come last.
    ASSERT_EQ(g.sort(1, true), 1);
    EXPECT_EQ(column_texts(g, "note"),
              (std::vector<std::string>{"3", "7", "5", "2", "4", "1", "6"}));
    ASSERT_EQ(g.sort(1, false), 1);
    EXPECT_EQ(column_texts(g, "note"),
              (std::vector<std::string>{"6", "1", "4", "2", "5", "7", "3"}));
    // Equal areas keep their current order in both directions.
    ASSERT_EQ(g.sort(3, true), 1);
    EXPECT_EQ(column_texts(g, "note"),
              (std::vector<std::string>{"2", "7", "4", "6", "1", "3", "5"}));
    ASSERT_EQ(g.sort(3, false), 1);
    EXPECT_EQ(column_texts(g, "note"),
              (std::vector<std::string>{"5", "6", "1", "3", "4", "2", "7"}));
    // From 5 6 1 3 4 2 7, the nulls 1 4 7 come first, then 1999 (3) and 2000 (6). The two rows
    // dated 2001-01-01 keep their order, 5 before 2.
    ASSERT_EQ(g.sort(2, true), 1);
    EXPECT_EQ(column_texts(g, "note"),
              (std::vector<std::string>{"1", "4", "7", "3", "6", "5", "2"}));
    EXPECT_EQ(g.sort(9, true), -1);
}

TEST(Grid, SortCarriesSelection) {
    Grid g{small_list()};
    add_row(g, "b", "", "");
    add_row(g, "a", "", "");
    g.selectrow(1, true);
    g.sort(1, true);
    EXPECT_FALSE(g.isselected(1));
    // Row "b" was selected. After the sort puts "a" first, the selection follows "b" to row 2.
    EXPECT_TRUE(g.isselected(2));
}

}  // namespace
