/*
 * Tests the bank panel. Its drop-down is filled with the distinct non-null bank names in
 * t_05_baseinfo_old when the panel is made, and picking one writes an equality condition. The
 * fixture builds the schema, inserts rows with a null, duplicates, blank-padded names and a quote,
 * and connects app::sqlca before each test makes a panel. numbers_of runs a fragment and returns
 * the matching record numbers. An offline case shows that a failed connection gives an empty list
 * and reports no script error.
 */
#include "criteria/panels/bank.h"

#include <gtest/gtest.h>

#include "app/globals.h"
#include "app/schema.h"
#include "criteria/panel_fixture.h"
#include "host/user_actions.h"
#include "support/sqlca_backend.h"

namespace {

using criteria::uo_05_search_jbxx_khh;
using testing_support::Condition;
using testing_support::condition;
using testing_support::make;

class BankPanel : public trq05_test::SqlcaBackendTest {
  protected:
    void SetUp() override {
        SqlcaBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        app::create_schema(db());
        // Rows 1, 4 and 8 differ only by a trailing blank, which tests exact comparison. Row 3 is
        // null and row 7 is all blanks.
        db().execute(
            "INSERT INTO t_05_baseinfo_old (编号, 姓名, 货币补贴开户行) VALUES "
            "('1', '张三', '中国工商银行'), ('2', '李四', '中国建设银行'), ('3', '王五', NULL), "
            "('4', '赵六', '中国工商银行'), ('5', '钱七', ' 交通银行 '), ('6', '孙八', 'O''Neil "
            "Bank'), ('7', '周九', '  '), ('8', '吴十', '中国工商银行 ')");
        connect_sqlca();
    }
    // The record numbers a panel's fragment selects.
    std::vector<std::string> numbers_of(const std::string& fragment) {
        std::vector<std::string> out;
        for (const auto& v : all_rows("SELECT 编号 FROM t_05_baseinfo_old where ('1'='1') and (" +
                                      fragment + ") ORDER BY 编号"))
            out.push_back(std::get<std::string>(v));
        return out;
    }
};

TEST_P(BankPanel, ListsEachBankOnceInTheDatabasesOrderWithoutNull) {
    auto p = make<uo_05_search_jbxx_khh>();
    std::vector<std::string> expected;
    // The expected list comes from the same distinct query and keeps the database's order,
    // dropping only the null.
    for (const auto& v : all_rows("Select distinct 货币补贴开户行 from t_05_baseinfo_old ")) {
        if (!host::db::is_null(v)) expected.push_back(std::get<std::string>(v));
    }
    EXPECT_EQ(p->sle_value.items(), expected);
    // Six entries: the null is dropped and the duplicate collapsed, but blank-padded and all-blank
    // names stay.
    EXPECT_EQ(p->sle_value.items().size(), 6U);
    EXPECT_EQ(p->sle_value.text(), "");
    // Before any pick every carrier is empty, the flag included.
    EXPECT_EQ(condition(*p), (Condition{"", "", ""}));
}

TEST_P(BankPanel, PickingABankComparesItAsStored) {
    auto p = make<uo_05_search_jbxx_khh>();
    host::pick(p->sle_value, "中国工商银行");
    EXPECT_EQ(condition(*p),
              (Condition{"等于中国工商银行", "货币补贴开户行 ='中国工商银行'", "1"}));
    // Row 8, with its trailing blank, is not matched.
    EXPECT_EQ(numbers_of(p->control(2).tag()), (std::vector<std::string>{"1", "4"}));

    // Names stored with blanks are shown and compared with them: each finds its own records.
    struct Case {
        const char* entry;
        const char* display;
        const char* sql;
        std::vector<std::string> numbers;
    };
    // The quote in O'Neil Bank is doubled in the SQL but shown single in the display.
    const Case cases[] = {
        {"中国工商银行 ", "等于中国工商银行 ", "货币补贴开户行 ='中国工商银行 '", {"8"}},
        {" 交通银行 ", "等于 交通银行 ", "货币补贴开户行 =' 交通银行 '", {"5"}},
        {"  ", "等于  ", "货币补贴开户行 ='  '", {"7"}},
        {"O'Neil Bank", "等于O'Neil Bank", "货币补贴开户行 ='O''Neil Bank'", {"6"}},
    };
    for (const Case& c : cases) {
        host::pick(p->sle_value, c.entry);
        EXPECT_EQ(condition(*p), (Condition{c.display, c.sql, "1"})) << c.entry;
        EXPECT_EQ(numbers_of(p->control(2).tag()), c.numbers) << c.entry;
    }
}

TRQ05_BOTH_BACKENDS(BankPanel);

TEST(BankPanelOffline, AnUnreachableDatabaseGivesAnEmptyListAndNoError) {
    // A path that cannot be opened makes connect fail, which the non-zero sqlcode confirms.
    app::sqlca.params = {host::ConnectParams::Dbms::sqlite, "/nonexistent-folder/none.sqlite"};
    app::sqlca.connect();
    ASSERT_NE(app::sqlca.sqlcode(), 0);
    std::string reported;
    // The handler catches any script error raised while the panel is made and is cleared before
    // the checks.
    host::set_script_error_handler([&](const std::string& m) { reported = m; });
    auto p = make<uo_05_search_jbxx_khh>();
    host::set_script_error_handler(nullptr);
    EXPECT_TRUE(p->sle_value.items().empty());
    EXPECT_EQ(reported, "");
    // With an empty list there is nothing to pick, so the action is refused.
    EXPECT_THROW(host::pick(p->sle_value, "中国工商银行"), host::ActionRefused);
    EXPECT_EQ(condition(*p), (Condition{"", "", ""}));
}

}  // namespace
