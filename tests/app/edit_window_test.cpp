// The record edit window on both back ends: opened by a double-click in the employee search,
// edited and saved as a clerk does it, checked against the database and the search grid.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/app_windows.h"
#include "app/demo_data.h"
#include "app/schema.h"
#include "host/datagrid.h"
#include "host/errors.h"
#include "host/frontend.h"
#include "host/user_actions.h"
#include "support/sqlca_backend.h"
#include "windows/search_window.h"

namespace {

using host::db::Value;

// Records what the program says and answers its questions from a queue ("no" when empty).
class Clerk final : public host::Frontend {
  public:
    std::vector<std::string> said;
    std::deque<host::Answer> answers;
    void message(std::string_view, std::string_view text) override { said.emplace_back(text); }
    host::Answer ask(std::string_view, std::string_view text, std::string_view, std::string_view,
                     std::string_view) override {
        said.emplace_back(text);
        if (answers.empty()) return host::Answer::no;
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    void rows_retrieved(const host::Control&, long, bool) override {}
    void query_sent(const host::Control&, std::string_view) override {}
};

class EditWindow : public trq05_test::SqlcaBackendTest {
  protected:
    void SetUp() override {
        SqlcaBackendTest::SetUp();
        if (IsSkipped()) return;
        app::create_schema(db());
        app::DemoOptions o;
        o.records = 12;
        app::generate_demo(db(), o);
        connect_sqlca();
        host::set_frontend(&m_clerk);
        open_record();
    }
    // Opens the employee search and row 3 of its grid in the edit window, as a clerk does.
    void open_record() {
        host::application().open(app::global::w_main);
        m_search = windows::open_search_window("w_05_search_jbxx");
        ASSERT_NE(m_search, nullptr);
        // Row 3: a record in the middle of the grid.
        host::double_click_row(grid(), 3);
        ASSERT_TRUE(app::global::w_05_zginfo_edit_new.is_valid());
        m_record = edit().record_number();
        ASSERT_EQ(grid().getitemstring(3, "编号").value_or(""), m_record);
    }
    void TearDown() override {
        host::application().close_all();
        host::set_frontend(nullptr);
        SqlcaBackendTest::TearDown();
    }

    host::DataGrid& grid() {
        return dynamic_cast<host::DataGrid&>(*m_search->find_control("dw_result"));
    }
    app::w_05_zginfo_edit_new& edit() { return *app::global::w_05_zginfo_edit_new; }
    void type(std::string_view column, std::string_view text) {
        host::type_and_leave(*edit().field_control(column), text);
    }
    void save() { host::click(edit().cb_save); }

    // The stored record, read on the test's own connection.
    std::vector<Value> stored() {
        const Value key{m_record};
        auto rs = db().select("SELECT * FROM t_05_baseinfo_old WHERE 编号 = ?",
                              std::span<const Value>{&key, 1});
        std::vector<Value> row;
        (void)rs->fetch(row, 1);
        return row;
    }
    Value stored(std::string_view column) {
        const auto row = stored();
        return row.empty() ? Value{} : row.at(app::column_index(column));
    }
    std::string stored_text(std::string_view column) { return app::value_text(stored(column)); }
    void change_elsewhere(const std::string& sql) {
        const Value key{m_record};
        EXPECT_EQ(open_another()->execute_params(sql, std::span<const Value>{&key, 1}), 1);
    }

    Clerk m_clerk;
    host::Window* m_search = nullptr;
    std::string m_record;
};

TEST_P(EditWindow, ShowsEveryColumnWithTheKeyReadOnly) {
    EXPECT_EQ(edit().fields().size(), app::baseinfo_columns().size());
    EXPECT_FALSE(edit().field_control("编号")->enabled());
    EXPECT_EQ(edit().field_control("姓名")->text(), stored_text("姓名"));
    EXPECT_NE(edit().title().find(m_record), std::string::npos);
    EXPECT_THROW(type("编号", "X"), host::ActionRefused);
}

TEST_P(EditWindow, AValidSaveWritesTheChangedColumnsAndShowsThemInTheGrid) {
    const auto before = stored();
    type("姓名", "张三丰");
    type("核定面积", "88.5");
    type("离退休时间", "2020-06-30");
    save();
    EXPECT_TRUE(m_clerk.said.empty()) << m_clerk.said.front();
    EXPECT_EQ(stored_text("姓名"), "张三丰");
    EXPECT_EQ(stored_text("核定面积"), "88.5000");
    EXPECT_EQ(stored_text("离退休时间"), "2020-06-30");
    auto after = stored();
    for (const auto* c : {"姓名", "核定面积", "离退休时间"}) {
        after[app::column_index(c)] = before[app::column_index(c)];
    }
    EXPECT_EQ(after, before) << "only the changed columns are written";
    EXPECT_FALSE(edit().wf_modified());
    EXPECT_EQ(edit().field_control("核定面积")->text(), "88.5000");
    const auto& e = grid().engine();
    const int name_col = static_cast<int>(*e.definition().column_index("姓名")) + 1;
    const int area_col = static_cast<int>(*e.definition().column_index("核定面积")) + 1;
    const int ret_col = static_cast<int>(*e.definition().column_index("离退休时间")) + 1;
    EXPECT_EQ(e.display_text(3, name_col), "张三丰");
    EXPECT_EQ(e.display_text(3, area_col), "88.5");
    EXPECT_EQ(e.display_text(3, ret_col), "2020年06月");
}

TEST_P(EditWindow, ABadFieldOfEveryKindIsNamedAndNothingIsWritten) {
    struct Case {
        const char* column;
        const char* text;
        const char* rule;
    };
    const std::string long_name(21, 'a');
    const Case cases[] = {
        {"出生日期", "1990-02-30", "真实的日期"}, {"出生日期", "1990/02/03", "YYYY-MM-DD"},
        {"出生日期", "1990-2-3", "YYYY-MM-DD"},   {"核定面积", "1.23456", "4 位小数"},
        {"核定面积", "123456789", "8 位整数"},    {"一次性领取额", "1.005", "2 位小数"},
        {"一次性领取额", "1e3", "须为数字"},      {"月领取额", "12,50", "须为数字"},
        {"性别", "男女男", "最多 2 个字"},        {"姓名", long_name.c_str(), "最多 20 个字"},
        {"备注", "\xff\xfe", "无法保存"},
    };
    const auto before = stored();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{c.column} + " " + c.text);
        m_clerk.said.clear();
        type("家庭住址", "一个合法的新地址");  // a valid change beside the bad one
        type(c.column, c.text);
        EXPECT_EQ(edit().wf_save(), 0);
        ASSERT_EQ(m_clerk.said.size(), 1u);
        EXPECT_NE(m_clerk.said[0].find(std::string{"「"} + c.column + "」"), std::string::npos)
            << m_clerk.said[0];
        EXPECT_NE(m_clerk.said[0].find(c.rule), std::string::npos) << m_clerk.said[0];
        EXPECT_EQ(stored(), before);
        type(c.column, app::value_text(before[app::column_index(c.column)]));
    }
}

TEST_P(EditWindow, ARecordChangedOrDeletedMeanwhileIsNeverOverwritten) {
    change_elsewhere("UPDATE t_05_baseinfo_old SET 家庭住址 = '别人改的地址' WHERE 编号 = ?");
    type("姓名", "我的修改");
    m_clerk.answers = {host::Answer::no};  // keep my changes on screen
    EXPECT_EQ(edit().wf_save(), 0);
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_NE(m_clerk.said[0].find("已被他人修改"), std::string::npos);
    EXPECT_EQ(stored_text("家庭住址"), "别人改的地址");
    EXPECT_NE(stored_text("姓名"), "我的修改");
    EXPECT_EQ(edit().field_control("姓名")->text(), "我的修改");

    m_clerk.answers = {host::Answer::yes};  // reload
    EXPECT_EQ(edit().wf_save(), 0);
    EXPECT_EQ(edit().field_control("家庭住址")->text(), "别人改的地址");
    EXPECT_FALSE(edit().wf_modified());
    type("姓名", "我的修改");
    EXPECT_EQ(edit().wf_save(), 1) << "after the reload the save goes through";
    EXPECT_EQ(stored_text("姓名"), "我的修改");

    m_clerk.said.clear();
    change_elsewhere("DELETE FROM t_05_baseinfo_old WHERE 编号 = ?");
    type("姓名", "再改一次");
    EXPECT_EQ(edit().wf_save(), 0);
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_NE(m_clerk.said[0].find("已被他人删除"), std::string::npos);
    EXPECT_TRUE(stored().empty());
}

TEST_P(EditWindow, QuotesBackslashesAndCjkTextAreStoredByteForByte) {
    const std::string tricky[] = {
        "O'Brien \\ \"q\" '' \\\\",
        "王小明 𠮷野家 ％_% 　全角空格",
        " leading and trailing ",
        "line\\nnot a break; DROP TABLE t_05_baseinfo_old; --",
    };
    for (const auto& t : tricky) {
        SCOPED_TRACE(t);
        type("备注", t);
        type("家庭住址", t);
        save();
        EXPECT_TRUE(m_clerk.said.empty());
        EXPECT_EQ(stored(("备注")), Value{t});
        EXPECT_EQ(stored(("家庭住址")), Value{t});
        EXPECT_EQ(edit().wf_retrievedata(m_record), 1);
        EXPECT_EQ(edit().field_control("备注")->text(), t);
    }
}

TEST_P(EditWindow, AmountsAndAreasAreStoredDigitForDigit) {
    const std::pair<const char*, const char*> values[] = {
        {"一次性领取额", "9999999999.99"},
        {"曾发金额", "-0.01"},
        {"月领取额", "0.10"},
        {"核定面积", "12345678.1234"},
        {"产权证面积", "0.0001"},
        {"未达标面积", "-99999999.9999"},
    };
    for (const auto& [column, text] : values) type(column, text);
    save();
    EXPECT_TRUE(m_clerk.said.empty());
    for (const auto& [column, text] : values) {
        SCOPED_TRACE(column);
        const auto v = stored(column);
        ASSERT_TRUE(std::holds_alternative<host::Decimal>(v));
        EXPECT_EQ(std::get<host::Decimal>(v).to_string(), text);
    }
}

TEST_P(EditWindow, AFailedWriteLeavesTheRecordAsItWas) {
    if (is_pg()) {
        db().execute(
            "ALTER TABLE t_05_baseinfo_old ADD CONSTRAINT no_refused CHECK (姓名 <> '拒绝')");
    } else {
        db().execute(
            "CREATE TRIGGER no_refused BEFORE UPDATE ON t_05_baseinfo_old "
            "WHEN NEW.姓名 = '拒绝' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    const auto before = stored();
    type("备注", "这一改也不能留下");
    type("姓名", "拒绝");
    EXPECT_EQ(edit().wf_save(), -1);
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_NE(m_clerk.said[0].find("记录保持原样"), std::string::npos);
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(app::sqlca.connection()->in_transaction());
    EXPECT_TRUE(edit().wf_modified()) << "the clerk's input stays to be mended";
    type("姓名", "接受");
    EXPECT_EQ(edit().wf_save(), 1);
    EXPECT_EQ(stored_text("备注"), "这一改也不能留下");
}

// A hot standby, or a server set to default_transaction_read_only = on, takes the searches and
// refuses every write with SQLSTATE 25006; SQLite refuses the same way on a read-only file
// (here a read-only connection, since the tests may run as root, who writes any file).
TEST_P(EditWindow, ASaveToAReadOnlyDatabaseSaysSoAndSearchesStillRead) {
    host::application().close_all();
    app::sqlca.disconnect();
    if (is_pg()) {
        auto p = params();
        const std::string options = "options='";
        const auto at = p.database.find(options);
        ASSERT_NE(at, std::string::npos);
        p.database.insert(at + options.size(), "-cdefault_transaction_read_only=on ");
        app::sqlca.params = p;
        app::sqlca.connect();
        ASSERT_EQ(app::sqlca.sqlcode(), 0) << app::sqlca.sqlerrtext();
    } else {
        connect_sqlca();
        app::sqlca.connection()->execute("PRAGMA query_only = ON");
    }
    open_record();
    const auto before = stored();
    type("姓名", "只读库上的修改");
    save();
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_EQ(m_clerk.said[0],
              is_pg() ? "数据库服务器只读（例如只读副本），修改没有保存，记录保持原样。"
                        "请连接主服务器后再保存。"
                      : "数据库文件只读，修改没有保存，记录保持原样。");
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(app::sqlca.connection()->in_transaction());
    EXPECT_TRUE(edit().wf_modified()) << "the clerk's input stays, to be saved on the primary";

    // Searches read as before.
    host::application().close_all();  // asked about the unsaved change: 放弃
    m_clerk.said.clear();
    host::application().open(app::global::w_main);
    m_search = windows::open_search_window("w_05_search_jbxx");
    ASSERT_NE(m_search, nullptr);
    host::click(*m_search->find_control("cb_find"));
    EXPECT_EQ(grid().rowcount(), 12);
    EXPECT_TRUE(m_clerk.said.empty()) << m_clerk.said.front();
}

TEST_P(EditWindow, UnsavedChangesAreAskedAboutOnCloseAndOnTheNextRecord) {
    struct Case {
        host::Answer answer;
        bool closed;
        const char* stored_name;
    };
    const std::string original = stored_text("姓名");
    const Case cases[] = {
        {host::Answer::cancel, false, original.c_str()},
        {host::Answer::no, true, original.c_str()},
        {host::Answer::yes, true, "已保存"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        if (!app::global::w_05_zginfo_edit_new.is_valid()) host::double_click_row(grid(), 3);
        m_clerk.said.clear();
        type("姓名", c.answer == host::Answer::yes ? "已保存" : "未保存");
        m_clerk.answers = {c.answer};
        host::click(edit().cb_close);
        ASSERT_EQ(m_clerk.said.size(), 1u);
        EXPECT_NE(m_clerk.said[0].find("未保存的修改"), std::string::npos);
        EXPECT_EQ(app::global::w_05_zginfo_edit_new.is_valid(), !c.closed);
        EXPECT_EQ(stored_text("姓名"), c.stored_name);
        if (!c.closed) type("姓名", original);
    }
    // Nothing changed: closes without a question.
    host::double_click_row(grid(), 3);
    m_clerk.said.clear();
    host::click(edit().cb_close);
    EXPECT_TRUE(m_clerk.said.empty());
    EXPECT_FALSE(app::global::w_05_zginfo_edit_new.is_valid());

    // Another record while changes are unsaved: 取消 keeps the record and the changes.
    host::double_click_row(grid(), 3);
    type("姓名", "未保存");
    m_clerk.answers = {host::Answer::cancel};
    host::double_click_row(grid(), 4);
    EXPECT_EQ(edit().record_number(), m_record);
    EXPECT_EQ(edit().field_control("姓名")->text(), "未保存");
    m_clerk.answers = {host::Answer::no};
    host::double_click_row(grid(), 4);
    EXPECT_EQ(edit().record_number(), grid().getitemstring(4, "编号").value_or(""));

    // The close box asks as 关闭 does; so does closing the frame the window is a sheet of.
    type("姓名", "未保存");
    m_clerk.said.clear();
    m_clerk.answers = {host::Answer::cancel};
    host::close(edit());
    EXPECT_EQ(m_clerk.said.size(), 1u);
    EXPECT_TRUE(app::global::w_05_zginfo_edit_new.is_valid());
    m_clerk.answers = {host::Answer::cancel};
    host::close(*app::global::w_main);
    EXPECT_TRUE(app::global::w_main.is_valid());
    EXPECT_TRUE(app::global::w_05_zginfo_edit_new.is_valid());
    m_clerk.answers = {host::Answer::no};
    host::close(edit());
    EXPECT_FALSE(app::global::w_05_zginfo_edit_new.is_valid());
}

TEST_P(EditWindow, UnsavedChangesKeptAsADraftStandAgainWhenTheRecordIsReopened) {
    const std::string name = stored_text("姓名");
    const std::string address = stored_text("家庭住址");
    EXPECT_TRUE(edit().wf_changes().empty());
    type("家庭住址", "幸福路 1 号 'A'");
    type("核定面积", "61.5");
    const auto draft = edit().wf_changes();
    EXPECT_EQ(draft, (std::vector<std::pair<std::string, std::string>>{
                         {"家庭住址", "幸福路 1 号 'A'"}, {"核定面积", "61.5"}}));
    // The program ends without saving (the changes are dropped), then opens the draft.
    m_clerk.answers = {host::Answer::no};
    host::close(edit());
    ASSERT_FALSE(app::global::w_05_zginfo_edit_new.is_valid());
    ASSERT_NE(app::reopen_with_changes(m_record, draft), nullptr);
    EXPECT_EQ(edit().record_number(), m_record);
    EXPECT_EQ(edit().field_control("家庭住址")->text(), "幸福路 1 号 'A'");
    EXPECT_EQ(edit().field_control("姓名")->text(), name);
    EXPECT_TRUE(edit().wf_modified());
    EXPECT_EQ(stored_text("家庭住址"), address) << "a draft is not saved until 保存";
    save();
    EXPECT_EQ(stored_text("家庭住址"), "幸福路 1 号 'A'");

    // A record gone meanwhile, or a column that no longer exists, opens nothing.
    m_clerk.answers = {};
    EXPECT_EQ(app::reopen_with_changes("no such record", draft), nullptr);
    EXPECT_EQ(app::reopen_with_changes(m_record, {{"no such column", "x"}}), nullptr);
}

TRQ05_BOTH_BACKENDS(EditWindow);

}  // namespace
