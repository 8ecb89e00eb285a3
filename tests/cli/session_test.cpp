/*
 * Tests cli::Session, which reads a script line by line from an input stream and writes its
 * results to an output stream. The script's lines choose a panel or container class, act on its
 * controls with type, click, pick, list, panel-at and reset, and print state with show or value. A
 * failing line prints "error: line N: ..." and the run goes on, but run then returns false. The
 * database tests create the schema and insert rows before connect_sqlca, and only then run the
 * script, so the panels and the search window can read those rows.
 */
#include "cli/session.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "app/globals.h"
#include "app/schema.h"
#include "support/sqlca_backend.h"

namespace {

struct Run {
    bool ok;
    std::string out;
};

// Each call makes a fresh Session, so no chosen panel, container or position carries over from one
// script to the next.
Run run(const std::string& script) {
    std::ostringstream out;
    cli::Session session{out};
    std::istringstream in{script};
    const bool ok = session.run(in);
    return {ok, out.str()};
}

TEST(Session, TypeKeepsTheRestOfTheLineExactly) {
    const auto r =
        run("panel uo_05_search_jbxx_name\n"
            "type sle_value   a  b   \n"
            "click cbx_like\n"
            "show\n"
            "type sle_value\n"
            "show\r\n");
    EXPECT_TRUE(r.ok);
    // Typing nothing at the end keeps the earlier display and sql but drops the flag to 0; the
    // last show ends in CRLF and is still read as show.
    EXPECT_EQ(r.out,
              "display: 包含a  b\n"
              "sql: 姓名 like  '%a  b%'\n"
              "flag: 1\n"
              "display: 包含a  b\n"
              "sql: 姓名 like  '%a  b%'\n"
              "flag: 0\n");
}

TEST(Session, FailedLinesAreReportedAndTheRunGoesOn) {
    const auto r =
        run("# nothing created yet\n"
            "show\n"
            "panel uo_05_search_jbxx_all\n"
            "container uo_05_search_jbxx_name\n"
            "value 1\n"
            "panel uo_05_search_jbxx_sblb\n"
            "click rb_4\n"
            "pick rb_1 x\n"
            "\n"
            "click rb_1\n"
            "show\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out,
              "error: line 2: no panel: use \"panel CLASS\" first\n"
              "error: line 3: no panel class named \"uo_05_search_jbxx_all\"\n"
              "error: line 4: no container class named \"uo_05_search_jbxx_name\"\n"
              "error: line 5: no container: use \"container CLASS\" first\n"
              "error: line 7: radiobutton rb_4 is not visible and cannot be used\n"
              "error: line 8: radiobutton rb_1 has no entries to pick\n"
              "display: 离退休职工\n"
              "sql: (领取补贴类别='TN' or 领取补贴类别='TW')\n"
              "flag: 1\n");
}

TEST(Session, ContainerPositionsValuesAndReset) {
    const auto r =
        run("container uo_05_search_jbxx_all_po\n"
            "value 9\n"
            "type sle_value x\n"
            "panel-at 9\n"
            "type sle_value 王芳\n"
            "value 9\n"
            "panel-at 2\n"
            "click cbx_1\n"
            "value 2\n"
            "reset\n"
            "value 2\n"
            "type em_1 2003年05月\n"
            "value 10\n"
            "panel-at x\n");
    EXPECT_FALSE(r.ok);
    // value prints a position's display, sql, item and valid lines. Position 9 starts empty and
    // invalid, and reset empties position 2 again, after which its em_1 is disabled. Position 10
    // exceeds the container's 9 controls, and a position that is not a whole number is refused.
    EXPECT_EQ(
        r.out,
        "display: \nsql: \nitem: 姓名\nvalid: false\n"
        "error: line 3: no panel chosen: use \"panel-at POSITION\" first\n"
        "display: 等于王芳\nsql: 姓名_配偶 ='王芳'\nitem: 姓名\nvalid: true\n"
        "display: 未离/退休职工\nsql: 离退休时间_配偶 Is Null\nitem: 离/退休时间\nvalid: true\n"
        "display: \nsql: \nitem: 离/退休时间\nvalid: false\n"
        "error: line 12: editmask em_1 is disabled and cannot be used\n"
        "error: line 13: Array bounds exceeded: control 10 of 9 in uo_05_search_jbxx_all_po\n"
        "error: line 14: a position must be a whole number, not \"x\"\n");
}

TEST(Session, AByteOrderMarkAtTheStartIsSkipped) {
    // Only at the start of the script: further on it is part of the line.
    const auto r =
        run("\xEF\xBB\xBFpanel uo_05_search_jbxx_sblb\r\n"
            "click rb_1\r\n"
            "show\r\n"
            "\xEF\xBB\xBFshow\r\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out,
              "display: 离退休职工\n"
              "sql: (领取补贴类别='TN' or 领取补贴类别='TW')\n"
              "flag: 1\n"
              "error: line 4: unknown action \"\xEF\xBB\xBFshow\"\n");
}

TEST(Session, AreasReadTheSameUnderACommaDecimalLocale) {
    // A desktop front end takes the locale from the environment; the panels must not.
    const std::string saved_c = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        // Under CI a missing locale fails the test instead of skipping it.
        if (std::getenv("CI") != nullptr) FAIL() << "the locale de_DE.UTF-8 is missing";
        GTEST_SKIP() << "the locale de_DE.UTF-8 is missing; scripts/setup generates it";
    }
    const std::locale saved_cpp = std::locale::global(std::locale("de_DE.UTF-8"));
    const auto r =
        run("panel uo_05_search_jbxx_jzmjytjgt\n"
            "pick ddlb_1 >\n"
            "type em_1 60\n"
            "pick ddlb_2 <=\n"
            "type em_2 90.5\n"
            "show\n");
    std::locale::global(saved_cpp);
    std::setlocale(LC_ALL, saved_c.c_str());
    EXPECT_TRUE(r.ok) << r.out;
    // 90.5 typed under that locale still reads as 90.5: the display shows two places, while the
    // sql keeps the typed text.
    EXPECT_EQ(r.out,
              "display: >60.00<=90.50\n"
              "sql: (核定面积>'60') and (核定面积<='90.5')\n"
              "flag: 1\n");
}

class SessionDb : public trq05_test::SqlcaBackendTest {};

TEST_P(SessionDb, TheBankPanelListsAndPicksFromTheDatabase) {
    app::create_schema(db());
    db().execute(
        "INSERT INTO t_05_baseinfo_old (编号, 货币补贴开户行) VALUES ('1', '中国工商银行'), ('2', "
        "NULL)");
    connect_sqlca();
    const auto r =
        run("panel uo_05_search_jbxx_khh\n"
            "list sle_value\n"
            "pick sle_value 中国工商银行\n"
            "show\n"
            "container uo_05_search_jbxx_all\n"
            "panel-at 3\n"
            "list sle_value\n"
            "pick sle_value 中国工商银行\n"
            "value 3\n"
            "reset\n"
            "list sle_value\n"
            "value 3\n");
    EXPECT_TRUE(r.ok) << r.out;
    // Record 2's NULL bank gives no entry, so each list offers only 中国工商银行. In the container the
    // bank panel sits at position 3, and after reset its value is empty and invalid while its list
    // still offers the entry.
    EXPECT_EQ(r.out,
              "entry: 中国工商银行\n"
              "display: 等于中国工商银行\nsql: 货币补贴开户行 ='中国工商银行'\nflag: 1\n"
              "entry: 中国工商银行\n"
              "display: 等于中国工商银行\nsql: 货币补贴开户行 ='中国工商银行'\nitem: "
              "开户行\nvalid: true\n"
              "entry: 中国工商银行\n"
              "display: \nsql: \nitem: 开户行\nvalid: false\n");
}

TEST_P(SessionDb, DumpHistoryListsTheOpenRecordsChangesNewestFirst) {
    app::create_schema(db());
    // The amount 10.5 appears as 10.50 in the history, and typing nothing after 月领取额 empties it,
    // which the history shows as （空）.
    db().execute("INSERT INTO t_05_baseinfo_old (编号, 姓名, 月领取额) VALUES ('1', '张三', 10.5)");
    connect_sqlca();
    const auto r =
        run("open w_05_search_jbxx\n"
            "click cb_find\n"
            "dblclick dw_result 1\n"
            "type 姓名 李四\n"
            "type 月领取额 \n"
            "click cb_save\n"
            "dump history\n");
    EXPECT_TRUE(r.ok) << r.out;
    const auto amount = r.out.find("history: ");
    ASSERT_NE(amount, std::string::npos) << r.out;
    // Only the first history line is searched for the amount change, so it must be listed first,
    // while the name change may appear on any later line.
    const auto first = r.out.substr(amount, r.out.find('\n', amount) - amount);
    EXPECT_NE(first.find("月领取额: 10.50 → （空）"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("姓名: 张三 → 李四", amount), std::string::npos) << r.out;
}

TRQ05_BOTH_BACKENDS(SessionDb);

}  // namespace
