// The search windows end to end, on both databases, driven as a person drives them: opening,
// picking items, typing, clicking the commands and the grids, resizing.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_windows.h"
#include "app/globals.h"
#include "app/schema.h"
#include "host/datagrid.h"
#include "host/db/connection.h"
#include "host/frontend.h"
#include "host/user_actions.h"
#include "listdefs/listdefs.h"
#include "support/sqlca_backend.h"
#include "windows/search_window.h"

namespace {

using trq05_test::Backend;
using windows::SearchWindow;

// The front end of a test: what the program sends and shows is kept, dialogs get the answers
// the test queued.
class RecordingFrontend final : public host::Frontend {
  public:
    // Every SQL statement the program sends, in send order; the first is the one sent when a
    // window opens, so tests compare index 1 or back() for later Finds.
    std::vector<std::string> queries;
    // The text of each message the program shows; tests check it stays empty, check its count, or
    // search it for a phrase.
    std::vector<std::string> messages;
    // One queued answer is used per save dialog, front first; an empty queue makes the dialog
    // return nothing, which the program takes as a cancel.
    std::deque<host::SaveChoice> save_answers;
    long stop_after = -1;  // rows_arriving says stop once this many rows arrived (-1: never)

    // Only the text is kept; the title is dropped.
    void message(std::string_view, std::string_view text) override { messages.emplace_back(text); }
    std::optional<host::SaveChoice> ask_save_file(const host::Control&) override {
        if (save_answers.empty()) return std::nullopt;
        auto c = save_answers.front();
        save_answers.pop_front();
        return c;
    }
    void query_sent(const host::Control&, std::string_view sql) override {
        queries.emplace_back(sql);
    }
    // Retrieval goes on while stop_after is negative or fewer rows have arrived; with stop_after 2
    // and batches of 2, the call after the first batch sees 2 and stops, so two rows stay.
    bool rows_arriving(const host::Control&, long rows) override {
        return stop_after < 0 || rows < stop_after;
    }
};

// 编号, 姓名, 工作单位, 姓名_配偶 (NULL for none), 离退休时间 (NULL for none), 产权证面积
struct Person {
    const char* number;
    const char* name;
    const char* unit;
    // An empty string and nullptr differ here: E2 gets '' and E3 gets NULL, and the spouse filter
    // must exclude both.
    const char* spouse;
    const char* retired;
    // The area is inserted as a bare numeric literal, so it is not quoted; nullptr becomes NULL.
    const char* area;
};

// The rows are chosen for the assertions below: E1, E4, E5 and E6 have a spouse; E3 (88.125) and
// E4 (92.5) are the areas of at least 80; E5 has no area; E6 puts a quote into names.
const Person people[] = {
    {"E1", "王一", "市财政局", "李梅", "2003-05-01", "75.3"},
    {"E2", "张三", "市教育局", "", nullptr, "60"},
    {"E3", "李四", "市财政局", nullptr, "1999-12-01", "88.125"},
    {"E4", "王五", "市卫生局", "赵兰", nullptr, "92.5"},
    {"E5", "赵六", "市财政局", "王芳", nullptr, nullptr},
    {"E6", "O'Brien", "外事办", "Anna", nullptr, "70"},
};

// Each single quote is written twice inside the literal, for example O'Brien becomes 'O''Brien';
// nullptr gives the unquoted word NULL.
std::string quoted_or_null(const char* s) {
    if (s == nullptr) return "NULL";
    std::string out = "'";
    for (const char* p = s; *p; ++p) {
        out += *p;
        if (*p == '\'') out += '\'';
    }
    return out + "'";
}

// Each test runs once per backend and gets a new schema holding the six people before the main
// window opens.
class SearchWindowTest : public trq05_test::SqlcaBackendTest {
  protected:
    void SetUp() override {
        SqlcaBackendTest::SetUp();
        // A skipped backend or a failed base setup leaves no database to write to, so nothing more
        // is done.
        if (IsSkipped() || HasFatalFailure()) return;
        app::create_schema(db());
        for (const auto& p : people) {
            db().execute(
                "INSERT INTO t_05_baseinfo_old (编号, 姓名, 工作单位, 姓名_配偶, 离退休时间, "
                "参加工作时间, 产权证面积) VALUES (" +
                quoted_or_null(p.number) + ", " + quoted_or_null(p.name) + ", " +
                quoted_or_null(p.unit) + ", " + quoted_or_null(p.spouse) + ", " +
                quoted_or_null(p.retired) + ", '1980-07-01', " + (p.area ? p.area : "NULL") + ")");
        }
        // The rows are written through the test's own db() before the program connects, and the
        // recording front end is installed before w_main opens, so that window's statements and
        // messages are recorded.
        connect_sqlca();
        host::set_frontend(&frontend);
        host::application().open(app::global::w_main);
    }
    void TearDown() override {
        // Windows close while the front end is still installed; it is then removed so nothing
        // keeps a pointer to this fixture's member.
        host::application().close_all();
        host::set_frontend(nullptr);
        SqlcaBackendTest::TearDown();
    }

    SearchWindow& open(std::string_view name) {
        // Opens the window by name and returns it as a SearchWindow.
        auto* w = dynamic_cast<SearchWindow*>(windows::open_search_window(name));
        EXPECT_NE(w, nullptr);
        return *w;
    }

    // The record numbers a query selects, read past the windows.
    std::set<std::string> numbers_where(const std::string& where) {
        std::set<std::string> out;
        // The statement goes to the database directly through all_rows, bypassing the windows, so
        // it gives the reference set each window result is compared with; each value is read as a
        // string.
        for (const auto& v : all_rows("SELECT 编号 FROM t_05_baseinfo_old " + where))
            out.insert(std::get<std::string>(v));
        return out;
    }
    // The record numbers the result grid holds.
    static std::set<std::string> numbers_in(const SearchWindow& w) {
        std::set<std::string> out;
        // Grid rows are 1-based; a null 编号 is kept as "<null>" so it still appears in the set and
        // cannot equal a real number.
        for (long r = 1; r <= w.dw_result.rowcount(); ++r)
            out.insert(w.dw_result.getitemstring(r, "编号").value_or("<null>"));
        return out;
    }
    // Each condition row as "a|b|c": the item name, the value shown and the SQL fragment, for
    // example "工作单位|等于市财政局|工作单位 ='市财政局'"; a null cell becomes empty.
    static std::vector<std::string> chosen(const SearchWindow& w) {
        std::vector<std::string> rows;
        for (long r = 1; r <= w.dw_item.rowcount(); ++r) {
            rows.push_back(w.dw_item.getitemstring(r, "a").value_or("") + "|" +
                           w.dw_item.getitemstring(r, "b").value_or("") + "|" +
                           w.dw_item.getitemstring(r, "c").value_or(""));
        }
        return rows;
    }
    // The control of that name on the window's visible panel.
    static host::Control& on_panel(const SearchWindow& w, std::string_view name) {
        // The panel is looked up by the current item number, so the control returned belongs to
        // whichever panel is shown now.
        auto* panel = dynamic_cast<host::UserObject*>(&w.value().panel(w.current_item()));
        host::Control* c = panel->find_control(name);
        // A misspelt name fails the test with the name in the error.
        if (c == nullptr) throw std::runtime_error("no control " + std::string{name});
        return *c;
    }

    RecordingFrontend frontend;
    // The list's SELECT with no WHERE; every expected statement is this text followed by a WHERE
    // clause.
    const std::string jbxx_base = listdefs::d_05_search_jbxx().getsqlselect();
    const std::string pojbxx_base = listdefs::d_05_search_pojbxx().getsqlselect();
    // Compared by exact string equality, so its spacing has to match the spouse window's statement
    // character for character.
    const std::string spouse_filter = " where (姓名_配偶 <> '' ) AND ( 姓名_配偶  is not null ) ";
};

TEST_P(SearchWindowTest, OpensOnEveryRecordWithTheNamePanelCurrent) {
    SearchWindow& w = open("w_05_search_jbxx");
    // Opening sends exactly one statement, the bare SELECT, so every record is shown.
    EXPECT_EQ(frontend.queries, std::vector<std::string>{jbxx_base});
    EXPECT_EQ(numbers_in(w), numbers_where(""));
    EXPECT_EQ(w.lb_item.items(),
              (std::vector<std::string>{"姓名", "房产证号", "工作单位", "身份证号", "产权证面积",
                                        "核定面积(含阳台及公摊)", "参加工作时间", "离/退休时间",
                                        "家庭住址", "发放类别", "开户行", "上报类别", "分类编号"}));
    // At open no list entry is selected, yet the 姓名 panel (13) is current: panels are numbered in
    // reverse of list position, so position p shows panel 14 - p.
    EXPECT_EQ(w.lb_item.selectedindex(), 0);
    EXPECT_EQ(w.current_item(), 13);
    // Exactly one of the thirteen panels is visible.
    for (long p = 1; p <= 13; ++p) EXPECT_EQ(w.value().panel(p).visible(), p == 13) << p;
    EXPECT_EQ(w.title(), "职工基本信息查询");
    EXPECT_EQ(w.width(), 3662);
    EXPECT_EQ(w.control(1).name(), "dw_result");
    EXPECT_EQ(w.control(10).name(), "uo_value");
}

TEST_P(SearchWindowTest, FindSendsTheConditionsInRowOrderAndShowsWhatTheyMatch) {
    SearchWindow& w = open("w_05_search_jbxx");
    // The Find below commits this name condition, because picking another item commits the panel
    // that is shown.
    host::type_and_leave(on_panel(w, "sle_value"), "王");
    host::click(on_panel(w, "cbx_like"));
    host::pick(w.lb_item, "工作单位");
    host::type_and_leave(on_panel(w, "sle_value"), "市财政局");
    host::click(w.cb_find);

    // like is followed by two spaces and the value is wrapped in %; 王一 is the only 王 in 市财政局,
    // since 王五 is in 市卫生局.
    const std::string where = "where ('1'='1') and (姓名 like  '%王%') and (工作单位 ='市财政局')";
    ASSERT_EQ(frontend.queries.size(), 2u);
    EXPECT_EQ(frontend.queries[1], jbxx_base + where);
    EXPECT_EQ(numbers_in(w), numbers_where(where));
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E1"}));

    // The same conditions again: the same statement.
    host::click(w.cb_find);
    // Finding again with unchanged panels adds no second fragment for the same item.
    EXPECT_EQ(frontend.queries.back(), frontend.queries[1]);

    // A quote typed into a value stays inside its literal.
    host::pick(w.lb_item, "姓名");
    // The second click on cbx_like turns the name back into an equality, and the empty unit value
    // removes the unit condition.
    host::click(on_panel(w, "cbx_like"));
    host::type_and_leave(on_panel(w, "sle_value"), "O'Brien");
    host::pick(w.lb_item, "工作单位");
    host::type_and_leave(on_panel(w, "sle_value"), "");
    host::click(w.cb_find);
    EXPECT_EQ(frontend.queries.back(), jbxx_base + "where ('1'='1') and (姓名 ='O''Brien')");
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E6"}));
}

TEST_P(SearchWindowTest, CommitsAddReplaceAndRemoveOneRowPerItem) {
    SearchWindow& w = open("w_05_search_jbxx");
    // Committing an empty panel adds nothing.
    host::pick(w.lb_item, "工作单位");
    // Picking an item with an empty panel commits nothing.
    EXPECT_EQ(w.dw_item.rowcount(), 0);
    // 工作单位 is list position 3, so its panel is 14 - 3 = 11.
    EXPECT_EQ(w.current_item(), 11);  // list position 3 of 13
    EXPECT_TRUE(w.value().panel(11).visible());

    // The typed unit is committed by the click back into the list, which then shows 姓名.
    host::type_and_leave(on_panel(w, "sle_value"), "市财政局");
    host::pick(w.lb_item, "姓名");
    EXPECT_EQ(chosen(w), std::vector<std::string>{"工作单位|等于市财政局|工作单位 ='市财政局'"});
    EXPECT_EQ(w.current_item(), 13);

    // A name is inserted before the row numbered like its panel position (13: at the end).
    host::type_and_leave(on_panel(w, "sle_value"), "王一");
    host::click(w.cb_find);
    EXPECT_EQ(chosen(w), (std::vector<std::string>{"工作单位|等于市财政局|工作单位 ='市财政局'",
                                                   "姓名|等于王一|姓名 ='王一'"}));
    // The row just added becomes the current row of the condition grid.
    EXPECT_EQ(w.dw_item.getrow(), 2);

    // Committing the same item again replaces its row's value and fragment.
    host::type_and_leave(on_panel(w, "sle_value"), "张三");
    host::click(w.cb_find);
    // The name row's value and fragment are replaced in place; no third row is added.
    EXPECT_EQ(w.dw_item.rowcount(), 2);
    EXPECT_EQ(chosen(w)[1], "姓名|等于张三|姓名 ='张三'");

    // Clicking the unit's row commits the name panel, selects the unit's list entry and shows
    // its panel: the row-focus round trip.
    host::click_row(w.dw_item, 1);
    // The list selection follows the clicked condition row: index 3 here, for the unit at list
    // position 3.
    EXPECT_EQ(w.lb_item.selectedindex(), 3);
    EXPECT_EQ(w.current_item(), 11);
    EXPECT_TRUE(w.value().panel(11).visible());
    EXPECT_FALSE(w.value().panel(13).visible());
    EXPECT_TRUE(w.dw_item.isselected(1));
    EXPECT_FALSE(w.dw_item.isselected(2));

    // Clearing the unit and committing removes its row.
    host::type_and_leave(on_panel(w, "sle_value"), "");
    host::click_row(w.dw_item, 5);  // below the last row: a commit, no row change
    EXPECT_EQ(chosen(w), std::vector<std::string>{"姓名|等于张三|姓名 ='张三'"});

    // The last list entry shows the first panel.
    host::pick(w.lb_item, "分类编号");
    // 分类编号 is list position 13, so its panel is 14 - 13 = 1.
    EXPECT_EQ(w.current_item(), 1);
    EXPECT_TRUE(w.value().panel(1).visible());
}

TEST_P(SearchWindowTest, FindRunsALongConditionWholeNeverAnOlderOne) {
    SearchWindow& w = open("w_05_search_jbxx");
    // Longer than the list's declared widths (200 for the display value, 30,000 for the
    // fragment): first with no earlier condition, then replacing one.
    const std::string letters(29995, 'a');
    const std::string quotes(15000, '\'');
    struct Case {
        std::string typed;
        std::string literal;
    };
    const Case cases[] = {{letters, letters}, {quotes, quotes + quotes}};
    for (const Case& c : cases) {
        // Clearing and finding first means the long value is committed with no earlier name
        // condition.
        host::type_and_leave(on_panel(w, "sle_value"), "");
        host::click(w.cb_find);
        host::type_and_leave(on_panel(w, "sle_value"), c.typed);
        host::click(w.cb_find);
        EXPECT_EQ(frontend.queries.back(),
                  jbxx_base + "where ('1'='1') and (姓名 ='" + c.literal + "')");
        // No name matches, so an empty grid shows that the statement ran with the long value
        // rather than an earlier one.
        EXPECT_EQ(w.dw_result.rowcount(), 0);

        // Now a 张三 condition exists, so the long value must replace its row, not leave the 张三
        // fragment in the query.
        host::type_and_leave(on_panel(w, "sle_value"), "张三");
        host::click(w.cb_find);
        EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E2"}));
        host::type_and_leave(on_panel(w, "sle_value"), c.typed);
        host::click(w.cb_find);
        EXPECT_EQ(frontend.queries.back(),
                  jbxx_base + "where ('1'='1') and (姓名 ='" + c.literal + "')");
        EXPECT_EQ(w.dw_result.rowcount(), 0);
        ASSERT_EQ(w.dw_item.rowcount(), 1);
        // The display column keeps the whole typed text even past its declared width.
        EXPECT_EQ(w.dw_item.getitemstring(1, "b"), "等于" + c.typed);
    }
    // Neither length raised a message.
    EXPECT_EQ(frontend.messages, std::vector<std::string>{});
}

TEST_P(SearchWindowTest, AWildcardSearchFindsTheSameRecordsOnBothDatabases) {
    // The backslashes in these C++ literals are single characters in the SQL text, so A1 stores
    // a\b and A6 stores \%x.
    db().execute(
        "INSERT INTO t_05_baseinfo_old (编号, 家庭住址) VALUES ('A1', 'a\\b'), ('A2', '满50%'), "
        "('A3', 'ab_c'), ('A4', 'abxc'), ('A5', 'c:\\dir\\'), ('A6', '\\%x')");
    SearchWindow& w = open("w_05_search_jbxx");
    host::pick(w.lb_item, "家庭住址");
    host::click(on_panel(w, "cbx_like"));
    struct Case {
        const char* typed;
        std::set<std::string> found;
    };
    // A backslash is an ordinary character; % and _ keep their wildcard meaning.
    const Case cases[] = {
        {"\\", {"A1", "A5", "A6"}},
        {"\\%", {"A1", "A5", "A6"}},
        {"%x", {"A4", "A6"}},
        {"50%", {"A2"}},
        {"b_c", {"A3", "A4"}},
        {"\\_", {"A1", "A5", "A6"}},
        {"r\\", {"A5"}},
    };
    for (const Case& c : cases) {
        host::type_and_leave(on_panel(w, "sle_value"), c.typed);
        host::click(w.cb_find);
        EXPECT_EQ(frontend.queries.back(),
                  jbxx_base + "where ('1'='1') and (家庭住址 like  '%" + c.typed + "%')");
        EXPECT_EQ(numbers_in(w), c.found) << c.typed;
    }
}

TEST_P(SearchWindowTest, AStoredNumberNoDecimalHoldsIsShownAsStoredMarkedAndNamed) {
    // Another program wrote a value the column's exact decimals cannot hold. PostgreSQL keeps
    // it only in a column without declared places.
    if (is_pg()) db().execute("ALTER TABLE t_05_baseinfo_old ALTER COLUMN 产权证面积 TYPE NUMERIC");
    db().execute(
        "INSERT INTO t_05_baseinfo_old (编号, 姓名, 产权证面积) VALUES ('E9', '钱九', 1e30)");
    // The text each database gives back for the stored value differs, so the expected text depends
    // on the backend.
    const std::string stored = is_pg() ? "1000000000000000000000000000000" : "1.0e+30";

    SearchWindow& w = open("w_05_search_jbxx");
    EXPECT_EQ(numbers_in(w), numbers_where(""));
    host::type_and_leave(on_panel(w, "sle_value"), "钱九");
    host::click(w.cb_find);
    ASSERT_EQ(numbers_in(w), (std::set<std::string>{"E9"}));
    EXPECT_EQ(w.dw_result.getitemstring(1, "产权证面积"), stored);
    const auto col = w.dw_result.engine().definition().column_index("产权证面积");
    ASSERT_TRUE(col);
    // The engine's column index starts at 0 while display_text counts from 1, hence the + 1; the
    // shown text is the stored text prefixed with ※.
    EXPECT_EQ(w.dw_result.engine().display_text(1, static_cast<int>(*col) + 1), "※" + stored);
    ASSERT_FALSE(frontend.messages.empty());
    const std::string& told = frontend.messages.back();
    // The message names the record number, the column and the stored value.
    EXPECT_NE(told.find("编号 E9 的产权证面积 为 " + stored), std::string::npos) << told;

    // A search that does not show the record says nothing of it.
    frontend.messages.clear();
    host::type_and_leave(on_panel(w, "sle_value"), "王五");
    host::click(w.cb_find);
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E4"}));
    // The message comes only for records the grid shows: E9 is not in this result, so nothing is
    // said.
    EXPECT_EQ(frontend.messages, std::vector<std::string>{});
}

TEST_P(SearchWindowTest, ADatabaseFileReplacedOrDeletedIsNoticedAtTheNextStatement) {
    // The test swaps the database file itself, which only SQLite has.
    if (is_pg()) GTEST_SKIP() << "only SQLite keeps the database in a file of its own";
    SearchWindow& w = open("w_05_search_jbxx");
    const std::string path = params().database;
    const std::string other = path + ".other";
    const auto has = [&](std::string_view text) {
        for (const auto& m : frontend.messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    };

    // Another file with the table moved over it (a restore, `mv`): used from now on, and said.
    {
        // The connection is destroyed when the block closes, before the file is renamed over the
        // one in use.
        auto c = host::db::open_sqlite(other);
        app::create_schema(*c);
        c->execute("INSERT INTO t_05_baseinfo_old (编号, 姓名) VALUES ('N1', '新人')");
    }
    std::filesystem::rename(other, path);
    frontend.messages.clear();
    // The next statement opens the replacement file: its single record is shown and the swap is
    // reported once.
    host::click(w.cb_find);
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"N1"}));
    EXPECT_TRUE(has("已被另一个文件替换，现在使用的是替换后的文件"))
        << testing::PrintToString(frontend.messages);
    frontend.messages.clear();
    host::click(w.cb_find);
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"N1"}));
    // The second Find on the same file is silent.
    EXPECT_EQ(frontend.messages, std::vector<std::string>{});

    // A file without the table in its place is not used: the Find says why.
    host::db::open_sqlite(other)->execute("CREATE TABLE notes (a INTEGER)");
    std::filesystem::rename(other, path);
    host::click(w.cb_find);
    EXPECT_EQ(w.dw_result.rowcount(), 0);
    EXPECT_TRUE(has("新文件中没有表 t_05_baseinfo_old"))
        << testing::PrintToString(frontend.messages);

    // Deleted: said so at every statement, with nothing read from the unlinked file.
    std::filesystem::remove(path);
    frontend.messages.clear();
    host::click(w.cb_find);
    EXPECT_EQ(w.dw_result.rowcount(), 0);
    // After deletion each Find shows no rows and reports the missing file.
    EXPECT_TRUE(has("已被删除或移走")) << testing::PrintToString(frontend.messages);
}

TEST_P(SearchWindowTest, FindWithoutConditionsAndRefreshShowEveryRecordAgain) {
    SearchWindow& w = open("w_05_search_jbxx");
    host::type_and_leave(on_panel(w, "sle_value"), "李四");
    host::click(w.cb_find);
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E3"}));

    // The last condition removed: Find shows every record, not the old result.
    host::type_and_leave(on_panel(w, "sle_value"), "");
    host::click(w.cb_find);
    // An empty value removes the only condition, so Find sends the bare SELECT again instead of
    // keeping the E3 result.
    EXPECT_EQ(w.dw_item.rowcount(), 0);
    EXPECT_EQ(frontend.queries.back(), jbxx_base);
    EXPECT_EQ(numbers_in(w), numbers_where(""));

    // Refresh drops the conditions, clears the panels and keeps the current item.
    host::type_and_leave(on_panel(w, "sle_value"), "王五");
    host::click(w.cb_find);
    EXPECT_EQ(w.dw_result.rowcount(), 1);
    host::click(w.cb_refresh);
    EXPECT_EQ(w.dw_item.rowcount(), 0);
    EXPECT_EQ(on_panel(w, "sle_value").text(), "");
    EXPECT_EQ(w.current_item(), 13);
    EXPECT_EQ(frontend.queries.back(), jbxx_base);
    // Refresh shows all six people again.
    EXPECT_EQ(w.dw_result.rowcount(), 6);
}

TEST_P(SearchWindowTest, AnAreaSideWithAnOperatorButNoNumberKeepsTheOtherSide) {
    SearchWindow& w = open("w_05_search_jbxx");
    host::pick(w.lb_item, "产权证面积");
    host::pick(on_panel(w, "ddlb_1"), ">=");
    host::type_and_leave(on_panel(w, "em_1"), "80");
    // An operator with no number is ignored; only the >= 80 side becomes a fragment, shown with
    // two decimals as >=80.00.
    host::pick(on_panel(w, "ddlb_2"), "<");  // and no number typed
    host::click(w.cb_find);
    EXPECT_EQ(chosen(w), std::vector<std::string>{"产权证面积|>=80.00|(产权证面积>='80')"});
    EXPECT_EQ(frontend.queries.back(), jbxx_base + "where ('1'='1') and ((产权证面积>='80'))");
    EXPECT_EQ(numbers_in(w), numbers_where("where 产权证面积 >= 80"));
    // E3 (88.125) and E4 (92.5) are at least 80; E5 has no area, so it is not matched.
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E3", "E4"}));

    // A committed side stays when the other side is given an operator afterwards.
    host::pick(on_panel(w, "ddlb_2"), "<=");
    host::click(w.cb_find);
    EXPECT_EQ(chosen(w), std::vector<std::string>{"产权证面积|>=80.00|(产权证面积>='80')"});
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E3", "E4"}));

    // The second number given: both sides.
    host::type_and_leave(on_panel(w, "em_2"), "90");
    host::click(w.cb_find);
    // With <= 90 as well, E4 (92.5) drops out and only E3 remains.
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E3"}));
}

TEST_P(SearchWindowTest, EnterInAValueFieldCommitsItsConditionAndFinds) {
    SearchWindow& w = open("w_05_search_jbxx");
    host::Control& name = on_panel(w, "sle_value");
    // type puts text in the field without leaving it, so Enter alone has to commit the condition.
    host::type(name, "李四");
    host::press_enter(name);
    EXPECT_EQ(chosen(w), std::vector<std::string>{"姓名|等于李四|姓名 ='李四'"});
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E3"}));
    EXPECT_TRUE(name.has_focus()) << "the focus stays in the field";
    // Enter again with nothing new searches again; an area side given by Enter does the same.
    const auto sent = frontend.queries.size();
    host::press_enter(name);
    // Enter with nothing changed still sends exactly one new statement.
    EXPECT_EQ(frontend.queries.size(), sent + 1);
    host::type(name, "");
    host::press_enter(name);
    host::pick(w.lb_item, "产权证面积");
    host::pick(on_panel(w, "ddlb_1"), ">");
    host::type(on_panel(w, "em_1"), "90");
    // The area side > 90 is committed and searched by Enter; only E4 (92.5) is above 90.
    host::press_enter(on_panel(w, "em_1"));
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E4"}));
}

TEST_P(SearchWindowTest, DeleteOnAChosenConditionRemovesItAndEmptiesItsPanel) {
    SearchWindow& w = open("w_05_search_jbxx");
    host::pick(w.lb_item, "工作单位");
    host::type_and_leave(on_panel(w, "sle_value"), "市财政局");
    host::pick(w.lb_item, "产权证面积");
    host::pick(on_panel(w, "ddlb_1"), ">=");
    host::type_and_leave(on_panel(w, "em_1"), "80");
    host::click(w.cb_find);
    ASSERT_EQ(w.dw_item.rowcount(), 2);
    // E3 is the only 市财政局 record of at least 80: E1 has 75.3 and E5 has no area.
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E3"}));

    // The unit's row: clicking it shows the unit's panel; Delete removes row and text.
    host::click_row(w.dw_item, 1);
    ASSERT_EQ(w.dw_item.getitemstring(1, "a").value_or(""), "工作单位");
    host::press_delete(w.dw_item);
    EXPECT_EQ(chosen(w), std::vector<std::string>{"产权证面积|>=80.00|(产权证面积>='80')"});
    // Delete removes the condition row and empties the text of the panel it came from.
    EXPECT_EQ(on_panel(w, "sle_value").text(), "");
    host::click(w.cb_find);
    // The emptied panel adds nothing back when Find commits it.
    EXPECT_EQ(chosen(w).size(), 1u) << "the emptied panel adds nothing back";
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E3", "E4"}));

    // The area's row, while another panel is shown: its panel is emptied all the same.
    host::pick(w.lb_item, "姓名");
    host::click_row(w.dw_item, 1);
    // The area's panel is not shown here, yet Delete empties its fields and operators as well.
    host::press_delete(w.dw_item);
    EXPECT_EQ(w.dw_item.rowcount(), 0);
    host::pick(w.lb_item, "产权证面积");
    EXPECT_EQ(on_panel(w, "em_1").text(), "");
    EXPECT_EQ(on_panel(w, "ddlb_1").text(), "");
    host::click(w.cb_find);
    EXPECT_EQ(numbers_in(w), numbers_where(""));
    // Nothing chosen: Delete does nothing.
    host::press_delete(w.dw_item);
    EXPECT_EQ(w.dw_item.rowcount(), 0);
}

TEST_P(SearchWindowTest, TheSpouseWindowCarriesItsFilterInEveryQuery) {
    SearchWindow& w = open("w_05_search_pojbxx");
    // E2 has an empty spouse and E3 a null one; the filter's two tests exclude both.
    const std::set<std::string> with_spouse{"E1", "E4", "E5", "E6"};
    EXPECT_EQ(frontend.queries, std::vector<std::string>{pojbxx_base + spouse_filter});
    EXPECT_EQ(numbers_in(w), with_spouse);
    EXPECT_EQ(w.title(), "配偶基本信息查询");
    // The controls are in a different order than in the other window, where uo_value is tenth.
    EXPECT_EQ(w.control(2).name(), "uo_value");
    // item_text counts from 1: 姓名 is first and 产权证面积 ninth in this list.
    EXPECT_EQ(w.lb_item.item_text(1), "姓名");
    EXPECT_EQ(w.lb_item.item_text(9), "产权证面积");

    host::type_and_leave(on_panel(w, "sle_value"), "李梅");
    host::click(w.cb_find);
    EXPECT_EQ(
        frontend.queries.back(),
        pojbxx_base +
            "where (姓名_配偶 <> '' ) AND ( 姓名_配偶  is not null )  and (姓名_配偶 ='李梅')");
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E1"}));

    // Without conditions, and on Refresh: the filtered records, never the whole table.
    host::type_and_leave(on_panel(w, "sle_value"), "");
    host::click(w.cb_find);
    EXPECT_EQ(numbers_in(w), with_spouse);
    host::click(w.cb_refresh);
    // Refresh sends the filter again, not the bare SELECT.
    EXPECT_EQ(frontend.queries.back(), pojbxx_base + spouse_filter);
    EXPECT_EQ(numbers_in(w), with_spouse);
}

TEST_P(SearchWindowTest, ResizingMovesTheRightColumnAndStretchesTheGrid) {
    SearchWindow& w = open("w_05_search_jbxx");
    host::resize(w, 3200, 2000);
    // At 3200 by 2000 the grid is 40 narrower and 750 shorter than the window, and the buttons sit
    // 350 from its right edge.
    EXPECT_EQ(w.dw_result.width(), 3160);
    EXPECT_EQ(w.dw_result.height(), 1250);
    for (const host::Control* b :
         {&w.cb_find, &w.cb_refresh, &w.cb_print, &w.cb_saveas, &w.cb_exit})
        EXPECT_EQ(b->x(), 2850) << b->name();
    EXPECT_EQ(w.dw_item.x(), 1700);
    EXPECT_EQ(w.st_item_have.x(), 1700);
    EXPECT_EQ(w.dw_item.y(), 160);

    // Below 3100 by 1900 nothing moves: the grid keeps the size it had at 3200 by 2000.
    host::resize(w, 3099, 1899);
    EXPECT_EQ(w.dw_result.width(), 3160);
    EXPECT_EQ(w.dw_result.height(), 1250);
    EXPECT_EQ(w.cb_find.x(), 2850);
    host::resize(w, 3100, 1900);
    // At exactly 3100 by 1900 the layout follows again: 3100 - 40 = 3060 and 1900 - 750 = 1150;
    // the list stays at x 50.
    EXPECT_EQ(w.dw_result.width(), 3060);
    EXPECT_EQ(w.dw_result.height(), 1150);
    EXPECT_EQ(w.lb_item.x(), 50);

    SearchWindow& po = open("w_05_search_pojbxx");
    host::resize(po, 3200, 2000);
    // The spouse window's grid ends up 4 shorter than the other window's at the same height.
    EXPECT_EQ(po.dw_result.height(), 1246);
}

TEST_P(SearchWindowTest, PrintOpensTheSetUpWindowOnceAndHandsItTheGridEachTime) {
    SearchWindow& w = open("w_05_search_jbxx");
    host::click(w.cb_print);
    host::click(w.cb_print);
    ASSERT_TRUE(app::global::w_05_print_setup.is_valid());
    // Both clicks go to one set-up window: two handovers, and the grid it holds is this window's
    // result grid.
    EXPECT_EQ(app::global::w_05_print_setup->handovers(), 2);
    EXPECT_EQ(app::global::w_05_print_setup->print_grid(), &w.dw_result);
    const auto open_windows = host::application().windows();
    EXPECT_EQ(std::count_if(open_windows.begin(), open_windows.end(),
                            [](const host::Window* x) { return x->name() == "w_05_print_setup"; }),
              1);
    // The window lives on after the search window closed, with nothing left to print.
    host::click(w.cb_exit);
    EXPECT_TRUE(app::global::w_05_print_setup.is_valid());
    // Closing the search window clears the grid the set-up window holds, while the set-up window
    // stays open.
    EXPECT_EQ(app::global::w_05_print_setup->print_grid(), nullptr);
}

TEST_P(SearchWindowTest, DoubleClickOpensOneEditWindowAndHandsItEachRecord) {
    SearchWindow& w = open("w_05_search_jbxx");
    // A double click on row 0, which is no record, opens nothing.
    host::double_click_row(w.dw_result, 0);
    EXPECT_FALSE(app::global::w_05_zginfo_edit_new.is_valid());

    const std::string first = *w.dw_result.getitemstring(1, "编号");
    const std::string second = *w.dw_result.getitemstring(2, "编号");
    host::double_click_row(w.dw_result, 1);
    ASSERT_TRUE(app::global::w_05_zginfo_edit_new.is_valid());
    auto& edit = *app::global::w_05_zginfo_edit_new;
    EXPECT_EQ(edit.record_number(), first);
    EXPECT_EQ(edit.frame(), app::global::w_main.get());
    ASSERT_FALSE(edit.fields().empty());
    // The record number is handed on: it is the value of the edit window's first field.
    EXPECT_EQ(app::value_text(edit.fields().front().value), first);

    host::double_click_row(w.dw_result, 2);
    // The second double click reuses the same edit window, which retrieves a second time.
    EXPECT_EQ(&*app::global::w_05_zginfo_edit_new, &edit);
    EXPECT_EQ(edit.record_number(), second);
    EXPECT_EQ(edit.retrievals(), 2);
    // The search window goes on; closing it leaves the edit window open.
    host::click(w.cb_exit);
    EXPECT_TRUE(app::global::w_05_zginfo_edit_new.is_valid());
}

TEST_P(SearchWindowTest, CaptionClicksSortAscendingThenDescending) {
    SearchWindow& w = open("w_05_search_jbxx");
    // Column numbers follow the order of the saved header: 姓名 is 2 and 产权证面积 9.
    const int name_column = 2;
    host::click_header(w.dw_result, name_column);
    std::vector<std::string> names;
    for (long r = 1; r <= w.dw_result.rowcount(); ++r)
        names.push_back(*w.dw_result.getitemstring(r, "姓名"));
    // Latin letters come before the Chinese characters, which follow their pinyin.
    EXPECT_EQ(names, (std::vector<std::string>{"O'Brien", "李四", "王五", "王一", "张三", "赵六"}));
    EXPECT_EQ(w.dw_result.sorted_column(), name_column);
    EXPECT_TRUE(w.dw_result.sorted_ascending());

    // Clicking the same caption again reverses the order.
    host::click_header(w.dw_result, name_column);
    EXPECT_EQ(*w.dw_result.getitemstring(1, "姓名"), "赵六");
    EXPECT_FALSE(w.dw_result.sorted_ascending());

    // Areas sort by value, the null first.
    host::click_header(w.dw_result, 9);
    EXPECT_EQ(w.dw_result.getitemstring(1, "产权证面积"), std::nullopt);
    EXPECT_EQ(*w.dw_result.getitemstring(2, "产权证面积"), "60.0000");
    EXPECT_EQ(*w.dw_result.getitemstring(6, "产权证面积"), "92.5000");
}

TEST_P(SearchWindowTest, ACancelledRetrieveKeepsItsRowsAndTheNextQueryWorks) {
    SearchWindow& w = open("w_05_search_jbxx");
    // Two-row batches let the front end stop the refresh after its first batch.
    w.dw_result.engine().set_batch_size(2);
    frontend.stop_after = 2;
    host::click(w.cb_refresh);
    EXPECT_EQ(w.dw_result.rowcount(), 2);
    // The two rows already fetched stay in the grid, and the grid records the cancel.
    EXPECT_TRUE(w.dw_result.retrieve_cancelled());

    frontend.stop_after = -1;
    host::type_and_leave(on_panel(w, "sle_value"), "赵六");
    host::click(w.cb_find);
    // The next retrieve clears the cancel flag and gets its full result.
    EXPECT_FALSE(w.dw_result.retrieve_cancelled());
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E5"}));
}

TEST_P(SearchWindowTest, ARefusedQueryIsReportedAndTheWindowKeepsWorking) {
    SearchWindow& w = open("w_05_search_jbxx");
    db().execute("ALTER TABLE t_05_baseinfo_old RENAME TO t_05_moved");
    host::type_and_leave(on_panel(w, "sle_value"), "王一");
    host::click(w.cb_find);
    EXPECT_EQ(w.dw_result.rowcount(), 0);
    // The refused statement gives exactly one message, and it names the missing table.
    ASSERT_EQ(frontend.messages.size(), 1u);
    EXPECT_NE(frontend.messages[0].find("t_05_baseinfo_old"), std::string::npos)
        << frontend.messages[0];

    db().execute("ALTER TABLE t_05_moved RENAME TO t_05_baseinfo_old");
    // The 王一 condition is still committed, so a Find alone shows E1 once the table is back.
    host::click(w.cb_find);
    EXPECT_EQ(numbers_in(w), (std::set<std::string>{"E1"}));
}

TEST_P(SearchWindowTest, SaveAsWritesTheVisibleColumnsOrSaysWhyNot) {
    SearchWindow& w = open("w_05_search_jbxx");
    const auto dir = std::filesystem::temp_directory_path() /
                     ("trq05_save_" + std::to_string(::getpid()) + (is_pg() ? "_pg" : "_lite"));
    std::filesystem::create_directories(dir);
    frontend.save_answers.push_back({dir / "rows.txt", "txt"});
    host::click(w.cb_saveas);
    std::ifstream in(dir / "rows.txt");
    std::string header;
    std::getline(in, header);
    // Three leading bytes, if the file starts with them, and a trailing carriage return are
    // dropped, so only the column names are compared.
    if (header.rfind("\xEF\xBB\xBF", 0) == 0) header.erase(0, 3);
    if (!header.empty() && header.back() == '\r') header.pop_back();
    EXPECT_EQ(header,
              "分类编号\t姓名\t身份证号\t参加工作时间\t离退休时间\t职务职称\t房产证号\t家庭住址\t"
              "产权证面积\t核定面积\t未达标面积\t一次性领取额\t原审核金额");
    long lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    // One line for each of the six records follows the header.
    EXPECT_EQ(lines, 6);

    // A folder that does not exist: a message, and no file.
    frontend.save_answers.push_back({dir / "missing" / "rows.csv", "csv"});
    host::click(w.cb_saveas);
    // A folder that does not exist gives one message, and the folder is not created.
    EXPECT_EQ(frontend.messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // A cancelled dialog saves nothing and says nothing.
    host::click(w.cb_saveas);
    EXPECT_EQ(frontend.messages.size(), 1u);
    std::filesystem::remove_all(dir);
}

// Runs each test above once on each database.
TRQ05_BOTH_BACKENDS(SearchWindowTest);

}  // namespace
