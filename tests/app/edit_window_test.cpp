// The record edit window on both back ends: opened by a double-click in the employee search,
// edited and saved as a clerk does it, checked against the database and the search grid.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "app/app_windows.h"
#include "app/demo_data.h"
#include "app/history.h"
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
    // Every text the program passes to message or ask, in order, so a test can count what the
    // clerk was shown and search it for a phrase.
    std::vector<std::string> said;
    // Replies for ask, used front first; a test fills it just before the action that is expected
    // to ask.
    std::deque<host::Answer> answers;
    void message(std::string_view, std::string_view text) override { said.emplace_back(text); }
    // Records the question like a message, then hands out the next queued answer. With the queue
    // empty it answers no, so an unplanned question still gets a definite reply and still shows up
    // in said.
    host::Answer ask(std::string_view, std::string_view text, std::string_view, std::string_view,
                     std::string_view) override {
        said.emplace_back(text);
        if (answers.empty()) return host::Answer::no;
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    // Row counts and sent queries are not checked by these tests, so these notices are dropped.
    void rows_retrieved(const host::Control&, long, bool) override {}
    void query_sent(const host::Control&, std::string_view) override {}
};

// Parameterised over the back end, as the TRQ05 macros at the end instantiate it. Each test starts
// with the employee search open and its row 3 loaded in the edit window.
class EditWindow : public trq05_test::SqlcaBackendTest {
  protected:
    // The order matters. The base setup comes first, and a skipped back end returns before db() is
    // touched. Next come the schema, twelve demo records and the program's own connection. The
    // clerk is installed before any window opens, so anything the windows say or ask reaches it.
    void SetUp() override {
        SqlcaBackendTest::SetUp();
        if (IsSkipped()) return;
        app::create_schema(db());
        app::DemoOptions o;
        // The read-only test's search expects exactly these 12 rows back.
        o.records = 12;
        app::generate_demo(db(), o);
        connect_sqlca();
        host::set_frontend(&m_clerk);
        open_record();
    }
    // Opens the employee search and row 3 of its grid in the edit window, as a clerk does.
    void open_record() {
        host::application().open(app::global::w_main);
        // A null window means the search did not open. An ASSERT in this helper returns only from
        // the helper, not from the calling test.
        m_search = windows::open_search_window("w_05_search_jbxx");
        ASSERT_NE(m_search, nullptr);
        // Row 3: a record in the middle of the grid.
        host::double_click_row(grid(), 3);
        ASSERT_TRUE(app::global::w_05_zginfo_edit_new.is_valid());
        // The key of the opened record, used by stored() and change_elsewhere() to find the same
        // row.
        m_record = edit().record_number();
        // Confirms that the window holds the record of grid row 3, compared by the 编号 key column.
        ASSERT_EQ(grid().getitemstring(3, "编号").value_or(""), m_record);
    }
    // Windows close while the clerk is still the frontend. A question about unsaved changes gets
    // the empty queue's no, so they are discarded rather than saved.
    void TearDown() override {
        host::application().close_all();
        host::set_frontend(nullptr);
        SqlcaBackendTest::TearDown();
    }

    // The search's result grid. The reference dynamic_cast throws std::bad_cast if dw_result is
    // some other kind of control.
    host::DataGrid& grid() {
        return dynamic_cast<host::DataGrid&>(*m_search->find_control("dw_result"));
    }
    // The global handle of the edit window; it is only usable while the handle is valid.
    app::w_05_zginfo_edit_new& edit() { return *app::global::w_05_zginfo_edit_new; }
    // Types the text and leaves the field, as tabbing out does, so the field's leave handling
    // runs. A disabled field throws host::ActionRefused, as the key column does.
    void type(std::string_view column, std::string_view text) {
        host::type_and_leave(*edit().field_control(column), text);
    }
    // Saves through the button, as a clerk would. Tests that need the result code call wf_save()
    // instead.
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
    // Picks one column by its schema index; a missing record gives an empty Value.
    Value stored(std::string_view column) {
        const auto row = stored();
        return row.empty() ? Value{} : row.at(app::column_index(column));
    }
    std::string stored_text(std::string_view column) { return app::value_text(stored(column)); }
    // Runs an UPDATE or DELETE whose single ? is bound to the record key, on a fresh connection,
    // standing in for another user. Exactly one row must be affected.
    void change_elsewhere(const std::string& sql) {
        const Value key{m_record};
        EXPECT_EQ(open_another()->execute_params(sql, std::span<const Value>{&key, 1}), 1);
    }

    Clerk m_clerk;
    host::Window* m_search = nullptr;
    std::string m_record;
};

// One field for each table column, the key 编号 disabled, the name loaded from the database and the
// key in the title.
TEST_P(EditWindow, ShowsEveryColumnWithTheKeyReadOnly) {
    EXPECT_EQ(edit().fields().size(), app::baseinfo_columns().size());
    EXPECT_FALSE(edit().field_control("编号")->enabled());
    EXPECT_EQ(edit().field_control("姓名")->text(), stored_text("姓名"));
    EXPECT_NE(edit().title().find(m_record), std::string::npos);
    EXPECT_THROW(type("编号", "X"), host::ActionRefused);
}

// Three columns of different kinds change in one save. The database, the window and the search
// grid must all show the new values.
TEST_P(EditWindow, AValidSaveWritesTheChangedColumnsAndShowsThemInTheGrid) {
    const auto before = stored();
    type("姓名", "张三丰");
    type("核定面积", "88.5");
    type("离退休时间", "2020-06-30");
    save();
    // An empty said means the save showed no message and asked nothing.
    EXPECT_TRUE(m_clerk.said.empty()) << m_clerk.said.front();
    EXPECT_EQ(stored_text("姓名"), "张三丰");
    // Stored and shown with the column's four places, so 88.5 comes back as 88.5000. The grid
    // further down shows 88.5 instead.
    EXPECT_EQ(stored_text("核定面积"), "88.5000");
    EXPECT_EQ(stored_text("离退休时间"), "2020-06-30");
    // Copying the three edited columns back from before makes any remaining difference a column
    // the save wrote without being asked.
    auto after = stored();
    for (const auto* c : {"姓名", "核定面积", "离退休时间"}) {
        after[app::column_index(c)] = before[app::column_index(c)];
    }
    EXPECT_EQ(after, before) << "only the changed columns are written";
    // A successful save clears the unsaved-change state.
    EXPECT_FALSE(edit().wf_modified());
    EXPECT_EQ(edit().field_control("核定面积")->text(), "88.5000");
    const auto& e = grid().engine();
    // The definition's index is 0-based and display_text takes 1-based columns, so index 0 becomes
    // column 1.
    const int name_col = static_cast<int>(*e.definition().column_index("姓名")) + 1;
    const int area_col = static_cast<int>(*e.definition().column_index("核定面积")) + 1;
    const int ret_col = static_cast<int>(*e.definition().column_index("离退休时间")) + 1;
    EXPECT_EQ(e.display_text(3, name_col), "张三丰");
    EXPECT_EQ(e.display_text(3, area_col), "88.5");
    // The grid shows dates as year and month only: 2020-06-30 becomes 2020年06月.
    EXPECT_EQ(e.display_text(3, ret_col), "2020年06月");
}

// Each kind of bad input must give exactly one message naming the column and its rule, and must
// write nothing.
TEST_P(EditWindow, ABadFieldOfEveryKindIsNamedAndNothingIsWritten) {
    struct Case {
        const char* column;
        const char* text;
        const char* rule;
    };
    // One character over the 20-character limit for 姓名.
    const std::string long_name(21, 'a');
    // Each case gives the column, the bad text and a fragment of the rule the message must
    // contain. For example, 1990-02-30 has the right shape but is no real date, 1.23456 has five
    // places where 4 are allowed, and 123456789 has nine integer digits where 8 are allowed.
    const Case cases[] = {
        {"出生日期", "1990-02-30", "真实的日期"},    {"出生日期", "1990/02/3x", "YYYY-MM-DD"},
        {"出生日期", "90-2-3", "YYYY-MM-DD"},        {"出生日期", "0000-01-01", "真实的日期"},
        {"核定面积", "1.23456", "4 位小数"},         {"核定面积", "123456789", "8 位整数"},
        {"一次性领取额", "1.005", "2 位小数"},       {"一次性领取额", "1e3", "须为数字"},
        {"月领取额", "12,50", "须为数字"},           {"性别", "男女男", "最多 2 个字"},
        {"姓名", long_name.c_str(), "最多 20 个字"}, {"备注", "\xff\xfe", "无法保存"},
    };
    const auto before = stored();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{c.column} + " " + c.text);
        m_clerk.said.clear();
        // A valid change beside the bad one shows the whole save is refused. stored() staying
        // equal to before proves the new address was not written either.
        type("家庭住址", "一个合法的新地址");  // a valid change beside the bad one
        type(c.column, c.text);
        // 0 is the result for a save refused before anything is written.
        EXPECT_EQ(edit().wf_save(), 0);
        ASSERT_EQ(m_clerk.said.size(), 1u);
        EXPECT_NE(m_clerk.said[0].find(std::string{"「"} + c.column + "」"), std::string::npos)
            << m_clerk.said[0];
        EXPECT_NE(m_clerk.said[0].find(c.rule), std::string::npos) << m_clerk.said[0];
        EXPECT_EQ(stored(), before);
        // Puts the bad column back to its stored text, so the next case begins with only the
        // address change pending.
        type(c.column, app::value_text(before[app::column_index(c.column)]));
    }
}

// Each written form must be stored and shown as 1985-03-07.
TEST_P(EditWindow, DatesAreTakenInTheFormsClerksWriteThem) {
    const char* const forms[] = {"1985/3/7", "1985-3-7", "1985年3月7日", " 1985.03.07 "};
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        // A different date is saved first. Otherwise, from the second form on, the field would
        // already equal the stored value and there would be nothing to save.
        type("出生日期", "1999-12-31");
        save();
        type("出生日期", form);
        save();
        EXPECT_TRUE(m_clerk.said.empty()) << m_clerk.said.front();
        EXPECT_EQ(stored_text("出生日期"), "1985-03-07");
        EXPECT_EQ(edit().field_control("出生日期")->text(), "1985-03-07");
    }
}

// A conflict is found at save time, both for a record changed elsewhere and for one deleted
// elsewhere.
TEST_P(EditWindow, ARecordChangedOrDeletedMeanwhileIsNeverOverwritten) {
    change_elsewhere("UPDATE t_05_baseinfo_old SET 家庭住址 = '别人改的地址' WHERE 编号 = ?");
    type("姓名", "我的修改");
    // No to the reload question keeps the clerk's text on screen and writes nothing.
    m_clerk.answers = {host::Answer::no};  // keep my changes on screen
    EXPECT_EQ(edit().wf_save(), 0);
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_NE(m_clerk.said[0].find("已被他人修改"), std::string::npos);
    // The other user's address survives, the clerk's name is not written, and the field still
    // shows it.
    EXPECT_EQ(stored_text("家庭住址"), "别人改的地址");
    EXPECT_NE(stored_text("姓名"), "我的修改");
    EXPECT_EQ(edit().field_control("姓名")->text(), "我的修改");

    // Yes reloads the record and drops the clerk's edits. wf_save still gives 0, because nothing
    // was written.
    m_clerk.answers = {host::Answer::yes};  // reload
    EXPECT_EQ(edit().wf_save(), 0);
    EXPECT_EQ(edit().field_control("家庭住址")->text(), "别人改的地址");
    EXPECT_FALSE(edit().wf_modified());
    type("姓名", "我的修改");
    // After the reload the window's copy matches the database again, so the same edit now saves
    // and gives 1.
    EXPECT_EQ(edit().wf_save(), 1) << "after the reload the save goes through";
    EXPECT_EQ(stored_text("姓名"), "我的修改");

    m_clerk.said.clear();
    // A record deleted elsewhere is reported in one message with no question asked, and it is not
    // created again.
    change_elsewhere("DELETE FROM t_05_baseinfo_old WHERE 编号 = ?");
    type("姓名", "再改一次");
    EXPECT_EQ(edit().wf_save(), 0);
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_NE(m_clerk.said[0].find("已被他人删除"), std::string::npos);
    EXPECT_TRUE(stored().empty());
}

// Quotes, backslashes, SQL text, wildcards, characters outside the basic plane, full-width spaces
// and edge spaces must come back exactly equal, with nothing trimmed or escaped.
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
        // 1 means the record was found. Reloading then reading the field checks the round trip
        // through the window as well.
        EXPECT_EQ(edit().wf_retrievedata(m_record), 1);
        EXPECT_EQ(edit().field_control("备注")->text(), t);
    }
}

// Values at the limits of each column's digits, and small or negative ones, must keep every digit.
// For example, 0.10 keeps its trailing zero.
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
        // Value is a variant; these columns must come back as host::Decimal, not as a
        // floating-point value.
        ASSERT_TRUE(std::holds_alternative<host::Decimal>(v));
        EXPECT_EQ(std::get<host::Decimal>(v).to_string(), text);
    }
}

// The database itself refuses the name 拒绝: a CHECK constraint on PostgreSQL, a BEFORE UPDATE
// trigger that aborts on SQLite.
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
    // A valid change in the same save must be rolled back with the refused one.
    type("备注", "这一改也不能留下");
    type("姓名", "拒绝");
    // -1 marks a write the database refused, as opposed to 0 for a save stopped before writing.
    EXPECT_EQ(edit().wf_save(), -1);
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_NE(m_clerk.said[0].find("记录保持原样"), std::string::npos);
    EXPECT_EQ(stored(), before);
    // The failed save must not leave a transaction open on the program's connection.
    EXPECT_FALSE(app::sqlca.connection()->in_transaction());
    EXPECT_TRUE(edit().wf_modified()) << "the clerk's input stays to be mended";
    type("姓名", "接受");
    // Once the name is mended, the same pending 备注 change goes through.
    EXPECT_EQ(edit().wf_save(), 1);
    EXPECT_EQ(stored_text("备注"), "这一改也不能留下");
}

// A hot standby, or a server set to default_transaction_read_only = on, takes the searches and
// refuses every write with SQLSTATE 25006; SQLite refuses the same way on a read-only file
// (here a read-only connection, since the tests may run as root, who writes any file).
TEST_P(EditWindow, ASaveToAReadOnlyDatabaseSaysSoAndSearchesStillRead) {
    // Windows close and the program disconnects before it reconnects as read-only.
    host::application().close_all();
    app::sqlca.disconnect();
    if (is_pg()) {
        auto p = params();
        // The server option goes at the front of the existing options='…' part, so options='A'
        // becomes options='-cdefault_transaction_read_only=on A'. The ASSERT needs that part to be
        // present.
        const std::string options = "options='";
        const auto at = p.database.find(options);
        ASSERT_NE(at, std::string::npos);
        p.database.insert(at + options.size(), "-cdefault_transaction_read_only=on ");
        app::sqlca.params = p;
        app::sqlca.connect();
        ASSERT_EQ(app::sqlca.sqlcode(), 0) << app::sqlca.sqlerrtext();
    } else {
        connect_sqlca();
        // query_only makes SQLite refuse every write on this connection while reads go on.
        app::sqlca.connection()->execute("PRAGMA query_only = ON");
    }
    open_record();
    const auto before = stored();
    type("姓名", "只读库上的修改");
    save();
    // A single message, worded for the back end, with no question.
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
    // The search finds all twelve demo records and says nothing.
    host::click(*m_search->find_control("cb_find"));
    EXPECT_EQ(grid().rowcount(), 12);
    EXPECT_TRUE(m_clerk.said.empty()) << m_clerk.said.front();
}

// Closing, switching records and closing the frame each ask about unsaved changes, and each answer
// is obeyed.
TEST_P(EditWindow, UnsavedChangesAreAskedAboutOnCloseAndOnTheNextRecord) {
    struct Case {
        host::Answer answer;
        bool closed;
        const char* stored_name;
    };
    const std::string original = stored_text("姓名");
    // Cancel keeps the window open with nothing saved. No closes it and discards. Yes saves first,
    // then closes.
    const Case cases[] = {
        {host::Answer::cancel, false, original.c_str()},
        {host::Answer::no, true, original.c_str()},
        {host::Answer::yes, true, "已保存"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A case whose answer closed the window leaves it to be opened again here.
        if (!app::global::w_05_zginfo_edit_new.is_valid()) host::double_click_row(grid(), 3);
        m_clerk.said.clear();
        // Only the yes case types 已保存, so the stored name proves that case saved.
        type("姓名", c.answer == host::Answer::yes ? "已保存" : "未保存");
        m_clerk.answers = {c.answer};
        host::click(edit().cb_close);
        ASSERT_EQ(m_clerk.said.size(), 1u);
        EXPECT_NE(m_clerk.said[0].find("未保存的修改"), std::string::npos);
        EXPECT_EQ(app::global::w_05_zginfo_edit_new.is_valid(), !c.closed);
        EXPECT_EQ(stored_text("姓名"), c.stored_name);
        // Puts the name back, so the open window holds no change from this case.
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
    // Double-clicking another row with changes pending asks. Cancel keeps the same record and the
    // typed name.
    host::double_click_row(grid(), 4);
    EXPECT_EQ(edit().record_number(), m_record);
    EXPECT_EQ(edit().field_control("姓名")->text(), "未保存");
    m_clerk.answers = {host::Answer::no};
    // No discards the changes and loads row 4's record.
    host::double_click_row(grid(), 4);
    EXPECT_EQ(edit().record_number(), grid().getitemstring(4, "编号").value_or(""));

    // The close box asks as 关闭 does; so does closing the frame the window is a sheet of.
    type("姓名", "未保存");
    m_clerk.said.clear();
    m_clerk.answers = {host::Answer::cancel};
    // The window's close box asks once, as 关闭 does, and cancel keeps it open.
    host::close(edit());
    EXPECT_EQ(m_clerk.said.size(), 1u);
    EXPECT_TRUE(app::global::w_05_zginfo_edit_new.is_valid());
    m_clerk.answers = {host::Answer::cancel};
    // Closing the main frame asks about the edit window's change, and cancel keeps both windows.
    host::close(*app::global::w_main);
    EXPECT_TRUE(app::global::w_main.is_valid());
    EXPECT_TRUE(app::global::w_05_zginfo_edit_new.is_valid());
    m_clerk.answers = {host::Answer::no};
    host::close(edit());
    EXPECT_FALSE(app::global::w_05_zginfo_edit_new.is_valid());
}

// The server connection lost before a save: the save connects again, goes through, and says so
// itself; the next search has nothing more to say about it.
TEST_P(EditWindow, AConnectionMadeAgainIsToldAtTheSaveThatMadeIt) {
    // SQLite has no server session to end.
    if (!is_pg()) GTEST_SKIP() << "only a server connection can be lost";
    type("姓名", "重连之后");
    // Ends the server sessions, the program's own connection among them, while an edit is pending.
    EXPECT_GE(terminate_sessions(), 1);
    m_clerk.said.clear();
    // The save reconnects by itself and still returns 1.
    EXPECT_EQ(edit().wf_save(), 1);
    // True if any message so far contains the text.
    const auto told = [&](std::string_view text) {
        for (const auto& m : m_clerk.said)
            if (m.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(told("已重新连接")) << testing::PrintToString(m_clerk.said);
    EXPECT_EQ(stored_text("姓名"), "重连之后");
    m_clerk.said.clear();
    host::click(*m_search->find_control("cb_find"));
    // The reconnect was reported once, at the save, so the search adds nothing.
    EXPECT_EQ(m_clerk.said, std::vector<std::string>{});
}

// wf_changes() gives a draft of column and typed-text pairs that can be reapplied to the same
// record later.
TEST_P(EditWindow, UnsavedChangesKeptAsADraftStandAgainWhenTheRecordIsReopened) {
    const std::string name = stored_text("姓名");
    const std::string address = stored_text("家庭住址");
    // Nothing typed yet, so the draft is empty.
    EXPECT_TRUE(edit().wf_changes().empty());
    type("家庭住址", "幸福路 1 号 'A'");
    type("核定面积", "61.5");
    // The text is kept as typed, 61.5, not as the stored 61.5000.
    const auto draft = edit().wf_changes();
    EXPECT_EQ(draft, (std::vector<std::pair<std::string, std::string>>{
                         {"家庭住址", "幸福路 1 号 'A'"}, {"核定面积", "61.5"}}));
    // The program ends without saving (the changes are dropped), then opens the draft.
    m_clerk.answers = {host::Answer::no};
    // No discards the changes, so the draft is the only copy left.
    host::close(edit());
    ASSERT_FALSE(app::global::w_05_zginfo_edit_new.is_valid());
    // Reopens the record and applies the draft on top of the stored values.
    ASSERT_NE(app::reopen_with_changes(m_record, draft), nullptr);
    EXPECT_EQ(edit().record_number(), m_record);
    EXPECT_EQ(edit().field_control("家庭住址")->text(), "幸福路 1 号 'A'");
    EXPECT_EQ(edit().field_control("姓名")->text(), name);
    // Applied draft values count as unsaved changes.
    EXPECT_TRUE(edit().wf_modified());
    EXPECT_EQ(stored_text("家庭住址"), address) << "a draft is not saved until 保存";
    save();
    EXPECT_EQ(stored_text("家庭住址"), "幸福路 1 号 'A'");

    // A record gone meanwhile, or a column that no longer exists, opens nothing.
    m_clerk.answers = {};
    // Null for an unknown record or for a draft column the table lacks.
    EXPECT_EQ(app::reopen_with_changes("no such record", draft), nullptr);
    EXPECT_EQ(app::reopen_with_changes(m_record, {{"no such column", "x"}}), nullptr);
}

// The edit history the saves leave.

// Runs a program the project did not write (sqlite3, psql) and returns its exit status.
int run_tool(const std::vector<std::string>& argv) {
    // posix_spawnp needs a null-terminated array of char*. The strings stay owned by argv, which
    // outlives the call.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // The program is looked up on PATH and gets this process's environment. A failed spawn gives
    // -1.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal also gives -1; otherwise the result is its exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Adds the history tests to the edit-window setup.
class EditHistory : public EditWindow {
  protected:
    // Runs SQL with the back end's own command-line client, as an administrator would.
    int admin_sql(const std::string& sql) {
        if (is_pg())
            return run_tool(
                {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", params().database, "-c", sql});
        return run_tool({"sqlite3", "-bail", params().database, sql});
    }
    // Entries in the order each_entry hands them over.
    std::vector<app::history::Entry> entries() {
        std::vector<app::history::Entry> out;
        app::history::each_entry(db(), [&](const app::history::Entry& e) { out.push_back(e); });
        return out;
    }
};

// Two saves: the first changes two columns, the second empties a third.
TEST_P(EditHistory, ASaveWritesOneEntryPerChangedColumnInOneChain) {
    const std::string old_name = stored_text("姓名");
    const std::string old_amount = stored_text("一次性领取额");
    type("姓名", "张三丰");
    type("一次性领取额", "12345.60");
    save();
    ASSERT_TRUE(m_clerk.said.empty()) << m_clerk.said.front();
    // Emptying the field makes the value null, recorded as a missing new_value.
    type("月领取额", "");
    save();
    const auto all = entries();
    ASSERT_EQ(all.size(), 3u) << "one entry per changed column, none twice";
    // The order of the two entries from one save is not fixed, so they are told apart by column.
    const auto& name = all[0].column == "姓名" ? all[0] : all[1];
    const auto& amount = all[0].column == "姓名" ? all[1] : all[0];
    EXPECT_EQ(name.record, m_record);
    EXPECT_EQ(name.old_value, old_name);
    EXPECT_EQ(name.new_value, "张三丰");
    EXPECT_EQ(amount.old_value, old_amount);
    // The history keeps the text as typed, 12345.60, trailing zero included.
    EXPECT_EQ(amount.new_value, "12345.60") << "digit for digit";
    EXPECT_EQ(all[2].column, "月领取额");
    EXPECT_EQ(all[2].new_value, std::nullopt);
    // Entries from one save share a save id; a different save gets a new one.
    EXPECT_EQ(all[0].save_id, all[1].save_id);
    EXPECT_NE(all[0].save_id, all[2].save_id);
    for (const auto& e : all) {
        EXPECT_EQ(e.origin, "program");
        EXPECT_EQ(e.os_user, app::history::os_login_name());
        EXPECT_EQ(e.host, app::history::machine_name());
        EXPECT_EQ(e.program_version, std::string{app::history::program_version()});
        EXPECT_EQ(e.changed_at.size(), 27u) << e.changed_at;
        EXPECT_EQ(e.changed_at.back(), 'Z');
        // Only PostgreSQL reports a database user.
        EXPECT_EQ(e.db_user.has_value(), is_pg());
    }
    // Each entry's prev_hash is the entry_hash of the one before it.
    EXPECT_EQ(all[1].prev_hash, all[0].entry_hash);
    EXPECT_EQ(all[2].prev_hash, all[1].entry_hash);
    const auto v = app::history::verify(db());
    EXPECT_TRUE(v.intact) << v.why;
    EXPECT_EQ(v.entries, 3);
}

// A refused save leaves no entry. A history that cannot be written stops the save.
TEST_P(EditHistory, ASaveThatFailsWritesNoEntryAndAnUnwritableHistoryFailsTheSave) {
    // Refused by someone else's change: nothing written, no entry.
    change_elsewhere("UPDATE t_05_baseinfo_old SET 家庭住址 = '别人改的地址' WHERE 编号 = ?");
    // The baseline is counted after the outside change, which may leave entries of its own.
    const auto outside = static_cast<std::int64_t>(entries().size());
    type("姓名", "我的修改");
    EXPECT_EQ(edit().wf_save(), 0);
    // count() is given by the base fixture.
    EXPECT_EQ(count("t_05_baseinfo_history"), outside);

    // Without its history no save goes through.
    m_clerk.answers = {host::Answer::no};
    // The queued no answers any question the reload asks about the pending name.
    ASSERT_EQ(edit().wf_retrievedata(m_record), 1);
    // With the history table renamed, no entry can be appended.
    db().execute(is_pg() ? "ALTER TABLE t_05_baseinfo_history RENAME TO gone"
                         : "ALTER TABLE t_05_baseinfo_history RENAME TO gone");
    m_clerk.said.clear();
    const auto before = stored();
    type("姓名", "我的修改");
    // The write fails as a whole: -1, one message naming both the history and the unchanged
    // record, and the input kept.
    EXPECT_EQ(edit().wf_save(), -1);
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_NE(m_clerk.said[0].find("修改记录无法写入"), std::string::npos) << m_clerk.said[0];
    EXPECT_NE(m_clerk.said[0].find("记录保持原样"), std::string::npos);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(edit().wf_modified());
}

// Two threads, each on its own connection, append 25 saves of two changes each. The chain must
// come out unbroken, with 2 × 2 × 25 = 100 entries.
TEST_P(EditHistory, ConcurrentSavesKeepOneChain) {
    constexpr int saves = 25;
    const auto writer = [&](int who) {
        auto conn = open_another();
        for (int i = 0; i < saves; ++i) {
            const std::string id = app::history::new_save_id();
            const std::vector<app::history::Change> changes{
                {m_record, "备注", std::to_string(who), std::to_string(i)},
                {m_record, "姓名", "a", "b"}};
            conn->begin();
            // Each save appends inside its own transaction, committed before the next begins.
            app::history::append(*conn, id, changes, app::history::Origin::import);
            conn->commit();
        }
    };
    std::thread a{writer, 1};
    std::thread b{writer, 2};
    a.join();
    b.join();
    const auto v = app::history::verify(db());
    EXPECT_TRUE(v.intact) << "entry " << v.bad_seq << ": " << v.why;
    EXPECT_EQ(v.entries, 2 * 2 * saves);
}

// Three saves leave entries 1 to 3, then outside clients alter and delete entry 2.
TEST_P(EditHistory, VerifyFindsAnEntryAlteredOrRemovedByTheDatabasesOwnClient) {
    for (const char* name : {"甲", "乙", "丙"}) {
        type("姓名", name);
        save();
    }
    ASSERT_TRUE(app::history::verify(db()).intact);
    // The file's owner (SQLite) or the table's owner (PostgreSQL) can change anything.
    const std::string unguard = is_pg() ? "" : "DROP TRIGGER t_05_baseinfo_history_no_update; ";
    ASSERT_EQ(
        admin_sql(unguard + "UPDATE t_05_baseinfo_history SET new_value = '丁' WHERE seq = 2"), 0);
    auto v = app::history::verify(db());
    EXPECT_FALSE(v.intact);
    EXPECT_EQ(v.bad_seq, 2);
    // Altered content is reported at the altered entry itself.
    EXPECT_NE(v.why.find("content"), std::string::npos) << v.why;

    // With the original value back, the chain verifies again.
    ASSERT_EQ(admin_sql("UPDATE t_05_baseinfo_history SET new_value = '乙' WHERE seq = 2"), 0);
    EXPECT_TRUE(app::history::verify(db()).intact) << "put back, it matches again";
    const std::string undelete = is_pg() ? "" : "DROP TRIGGER t_05_baseinfo_history_no_delete; ";
    // Deleting entry 2 is found at entry 3, whose predecessor is missing.
    ASSERT_EQ(admin_sql(undelete + "DELETE FROM t_05_baseinfo_history WHERE seq = 2"), 0);
    v = app::history::verify(db());
    EXPECT_FALSE(v.intact);
    EXPECT_EQ(v.bad_seq, 3);
    EXPECT_NE(v.why.find("missing"), std::string::npos) << v.why;
}

// The database itself computes 0.1 + 0.2. On SQLite it keeps the inexact double, while the numeric
// column on PostgreSQL holds 0.3000.
TEST_P(EditHistory, ARecordWithAnInexactStoredNumberIsSavedAndItsOldValueKept) {
    ASSERT_EQ(admin_sql("UPDATE t_05_baseinfo_old SET 产权证面积 = 0.1 + 0.2 WHERE 编号 = '" +
                        m_record + "'"),
              0);
    ASSERT_EQ(edit().wf_retrievedata(m_record), 1);
    // Shown rounded to the column's four places.
    EXPECT_EQ(edit().field_control("产权证面积")->text(), "0.3000") << "the column's places";
    type("姓名", "改名");
    // A record holding an inexact number still saves a change to another column.
    EXPECT_EQ(edit().wf_save(), 1) << (m_clerk.said.empty() ? "" : m_clerk.said.front());
    EXPECT_EQ(stored_text("姓名"), "改名");
    type("产权证面积", "0.3");
    EXPECT_EQ(edit().wf_save(), 1) << (m_clerk.said.empty() ? "" : m_clerk.said.front());
    const auto all = entries();
    ASSERT_FALSE(all.empty());
    const auto& area = all.back();
    EXPECT_EQ(area.column, "产权证面积");
    // The old value is kept as the database held it, so SQLite's full digits are recorded.
    EXPECT_EQ(area.old_value, is_pg() ? "0.3000" : "0.30000000000000004");
    EXPECT_EQ(area.new_value, "0.3000");
    EXPECT_EQ(stored_text("产权证面积"), "0.3000");
}

// Each fixture runs once on each back end.
TRQ05_BOTH_BACKENDS(EditWindow);
TRQ05_BOTH_BACKENDS(EditHistory);

// PostgreSQL's own guards: the trigger that records other clients' changes, the clerk role's
// grants, and a COMMIT whose reply never came.
class EditHistoryPg : public EditHistory {
  protected:
    // A login role of this test with the README's grants; dropped afterwards.
    std::string make_role(const std::string& suffix, const std::string& history_grants) {
        // The role is named after the test's schema plus the suffix and is remembered for
        // TearDown.
        const std::string role = schema() + "_" + suffix;
        m_roles.push_back(role);
        // The role gets schema usage, read and update on the records, and the given grants on the
        // history.
        db().execute("CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA " + schema() + " TO " +
                     role + "; GRANT SELECT, UPDATE ON t_05_baseinfo_old TO " + role + "; GRANT " +
                     history_grants + " ON t_05_baseinfo_history TO " + role);
        return role;
    }
    // Each role's objects and the role itself are dropped. A failure is recorded but does not stop
    // the rest of the cleanup or the base teardown.
    void TearDown() override {
        for (const auto& role : m_roles) {
            try {
                db().execute("DROP OWNED BY " + role + "; DROP ROLE " + role);
            } catch (const host::db::DbError& e) {
                ADD_FAILURE() << e.what();
            }
        }
        EditHistory::TearDown();
    }
    std::vector<std::string> m_roles;
};

// On PostgreSQL a trigger records a change from another client as an outside change.
TEST_P(EditHistoryPg, AnUpdateByAnotherClientIsRecordedAsMadeOutsideTheProgram) {
    const std::string before = stored_text("月领取额");
    // One statement changing two columns yields two entries that share a save id.
    ASSERT_EQ(admin_sql("UPDATE t_05_baseinfo_old SET 月领取额 = 123.40, 备注 = 'psql' "
                        "WHERE 编号 = '" +
                        m_record + "'"),
              0);
    auto all = entries();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].column, "月领取额");
    // An empty stored text is recorded as a missing old value.
    EXPECT_EQ(all[0].old_value, before == "" ? std::nullopt : std::optional{before});
    EXPECT_EQ(all[0].new_value, "123.40");
    EXPECT_EQ(all[1].column, "备注");
    for (const auto& e : all) {
        EXPECT_EQ(e.origin, "outside");
        EXPECT_EQ(e.program_version, schema()) << "the client's application_name";
        EXPECT_EQ(e.db_user, "postgres");
        EXPECT_EQ(e.save_id, all[0].save_id);
    }
    // The program's own save is recorded once, as the program's.
    m_clerk.answers = {host::Answer::yes};
    ASSERT_EQ(edit().wf_retrievedata(m_record), 1);
    type("月领取额", "99.99");
    EXPECT_EQ(edit().wf_save(), 1);
    all = entries();
    // The program's own save adds one entry, not a second one marked outside.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].origin, "program");
    EXPECT_EQ(all[2].old_value, "123.40");
    const auto v = app::history::verify(db());
    EXPECT_TRUE(v.intact) << v.why;
}

// A clerk role may only read and add history entries.
TEST_P(EditHistoryPg, TheClerkRoleCanAddEntriesButNeverChangeOrRemoveThem) {
    type("姓名", "甲");
    save();
    // Only SELECT and INSERT on the history.
    const std::string clerk = make_role("clerk", "SELECT, INSERT");
    const std::string base = params().database;
    // Runs psql as the given role by appending user= to the connection string.
    const auto as = [&](const std::string& role, const std::string& sql) {
        return run_tool(
            {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", base + " user=" + role, "-c", sql});
    };
    // Update, delete and truncate each fail, so psql exits non-zero.
    EXPECT_NE(as(clerk, "UPDATE t_05_baseinfo_history SET new_value = 'x'"), 0);
    EXPECT_NE(as(clerk, "DELETE FROM t_05_baseinfo_history"), 0);
    EXPECT_NE(as(clerk, "TRUNCATE t_05_baseinfo_history"), 0);
    // An entry it adds gets its place in the chain and its author from the trigger.
    EXPECT_EQ(as(clerk,
                 "INSERT INTO t_05_baseinfo_history (seq, save_id, origin, 编号, column_name, "
                 "changed_at, prev_hash, entry_hash, db_user) VALUES (1, 's', 'import', 'x', "
                 "'姓名', 'then', 'forged', 'forged', 'someone')"),
              0);
    // Even a role granted UPDATE and DELETE is refused unless it owns the table.
    const std::string other = make_role("other", "SELECT, INSERT, UPDATE, DELETE, TRUNCATE");
    EXPECT_NE(as(other, "UPDATE t_05_baseinfo_history SET new_value = 'x'"), 0);
    EXPECT_NE(as(other, "DELETE FROM t_05_baseinfo_history"), 0);
    EXPECT_NE(as(other, "TRUNCATE t_05_baseinfo_history"), 0);
    // The program's entry and the clerk's insert make two. The seq of 2 and the clerk as db_user
    // show the trigger set them in place of the 1 and 'someone' that were inserted.
    const auto all = entries();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].new_value, "甲");
    EXPECT_EQ(all[1].seq, 2);
    EXPECT_EQ(all[1].db_user, clerk);
    const auto v = app::history::verify(db());
    EXPECT_TRUE(v.intact) << v.why;
}

// The commit reaches the server but its reply is lost. The save finds that it went through and
// reports it as saved.
TEST_P(EditHistoryPg, ACommitWhoseReplyWasLostIsReportedAsSaved) {
    type("姓名", "提交了");
    host::db::lose_next_commit_reply();
    EXPECT_EQ(edit().wf_save(), 1);
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_NE(m_clerk.said[0].find("修改已经保存"), std::string::npos) << m_clerk.said[0];
    EXPECT_EQ(stored_text("姓名"), "提交了");
    EXPECT_FALSE(edit().wf_modified());
    // The next save is the clerk's own, not a conflict with it.
    m_clerk.said.clear();
    type("姓名", "又改了");
    EXPECT_EQ(edit().wf_save(), 1);
    EXPECT_TRUE(m_clerk.said.empty()) << m_clerk.said.front();
    EXPECT_EQ(stored_text("姓名"), "又改了");
}

// The commit never reaches the server. The save gives -1, keeps the input, and a retry saves it.
TEST_P(EditHistoryPg, ACommitLostOnTheWayIsReportedAsNotSaved) {
    const auto before = stored();
    type("姓名", "没提交");
    host::db::lose_next_commit();
    EXPECT_EQ(edit().wf_save(), -1);
    ASSERT_EQ(m_clerk.said.size(), 1u);
    EXPECT_NE(m_clerk.said[0].find("修改没有保存"), std::string::npos) << m_clerk.said[0];
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(edit().wf_modified()) << "the clerk's input stays to be saved again";
    m_clerk.said.clear();
    EXPECT_EQ(edit().wf_save(), 1);
    EXPECT_TRUE(m_clerk.said.empty()) << m_clerk.said.front();
    EXPECT_EQ(stored_text("姓名"), "没提交");
}

// These tests need a PostgreSQL server.
TRQ05_ONE_BACKEND(EditHistoryPg, postgresql);

}  // namespace
