/*
 * Tests the two criterion containers through the user's actions: typing, clicking and picking go
 * through host so each panel's own handlers fill its carriers. of_getlastvalue then reads the
 * display text, SQL fragment, item name and flag from the panel at a position. of_reset empties
 * conditions and inputs, and of_setobjectnotvisible hides panels. value() packs the four
 * out-parameters into one comparable Value, and expect_placement walks a container's positions
 * from 1 upward. The bank test needs app::sqlca connected before the container is made, because
 * the bank list is filled while the container is built.
 */
#include <gtest/gtest.h>

#include "app/globals.h"
#include "app/schema.h"
#include "criteria/containers.h"
#include "criteria/panel_fixture.h"
#include "host/user_actions.h"
#include "support/sqlca_backend.h"

namespace {

using namespace criteria;
using testing_support::make;

// Bundles the four out-parameters of of_getlastvalue so one reading can be compared with == and
// printed by gtest on failure; valid defaults to false, which matches an untouched panel.
struct Value {
    std::string display, sql, item;
    bool valid = false;
    friend bool operator==(const Value&, const Value&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Value& v) {
        return os << "{" << v.display << " | " << v.sql << " | " << v.item << " | " << v.valid
                  << "}";
    }
};

// Reads one position into a fresh Value. Positions start at 1; position 0 and one past the count
// throw host::RuntimeError rather than return an empty Value, as a test below checks.
Value value(const CriterionContainer& c, long position) {
    Value v;
    c.of_getlastvalue(position, v.display, v.sql, v.item, v.valid);
    return v;
}

// One expected entry per container position: the panel's control name, its class name and the item
// name the panel reports.
struct Placement {
    const char* control;
    const char* panel_class;
    const char* item;
};

// The count is checked with ASSERT first, so the loop never asks for a position that does not
// exist. position then runs 1, 2, ... in step with the list, and SCOPED_TRACE tags each failure
// with it. Every panel must start hidden and report only its item name, with empty display and SQL
// and valid false.
void expect_placement(const CriterionContainer& c, std::initializer_list<Placement> expected) {
    ASSERT_EQ(c.control_count(), expected.size());
    long position = 1;
    for (const auto& e : expected) {
        SCOPED_TRACE(position);
        const host::UserObject& panel = c.panel(position);
        EXPECT_EQ(panel.name(), e.control);
        EXPECT_EQ(panel.class_name(), e.panel_class);
        EXPECT_FALSE(panel.visible());
        EXPECT_EQ(value(c, position), (Value{"", "", e.item, false}));
        ++position;
    }
}

// Position 1 holds uo_13 and the last position holds uo_1, so positions run opposite to the
// numbers in the control names. The spouse container does the same with nine panels.
TEST(Containers, PanelsStandInControlListOrderAllHiddenAndEmpty) {
    auto all = make<uo_05_search_jbxx_all>();
    expect_placement(*all, {{"uo_13", "uo_05_search_jbxx_flbh", "分类编号"},
                            {"uo_12", "uo_05_search_jbxx_sblb", "上报类别"},
                            {"uo_11", "uo_05_search_jbxx_khh", "开户行"},
                            {"uo_10", "uo_05_search_jbxx_fflb", "发放类别"},
                            {"uo_9", "uo_05_search_jbxx_jtzz", "家庭住址"},
                            {"uo_8", "uo_05_search_jbxx_txsj", "离/退休时间"},
                            {"uo_7", "uo_05_search_jbxx_gzsj", "参加工作时间"},
                            {"uo_6", "uo_05_search_jbxx_jzmjytjgt", "核定面积(含阳台及公摊)"},
                            {"uo_5", "uo_05_search_jbxx_zfcqzmj", "产权证面积"},
                            {"uo_4", "uo_05_search_jbxx_sfzh", "身份证号"},
                            {"uo_3", "uo_05_search_jbxx_gzdw", "工作单位"},
                            {"uo_2", "uo_05_search_jbxx_fczh", "房产证号"},
                            {"uo_1", "uo_05_search_jbxx_name", "姓名"}});
    auto po = make<uo_05_search_jbxx_all_po>();
    expect_placement(*po, {{"uo_9", "uo_05_search_jbxx_zfcqzmj_po", "产权证面积"},
                           {"uo_8", "uo_05_search_jbxx_txsj_po", "离/退休时间"},
                           {"uo_7", "uo_05_search_jbxx_gzsj_po", "参加工作时间"},
                           {"uo_6", "uo_05_search_jbxx_jzmjytjgt_po", "核定面积(含阳台及公摊)"},
                           {"uo_5", "uo_05_search_jbxx_fczh_po", "房产证号"},
                           {"uo_4", "uo_05_search_jbxx_gzdw_po", "工作单位"},
                           {"uo_3", "uo_05_search_jbxx_jtzz_po", "家庭住址"},
                           {"uo_2", "uo_05_search_jbxx_sfzh_po", "身份证号"},
                           {"uo_1", "uo_05_search_jbxx_name_po", "姓名"}});
    // The name panel is position 13 in one container and 9 in the other, yet both give the same
    // item name.
    EXPECT_EQ(value(*po, 9).item, value(*all, 13).item);
    EXPECT_EQ(all->text(), "none");
    EXPECT_THROW(value(*all, 14), host::RuntimeError);
    EXPECT_THROW(value(*all, 0), host::RuntimeError);
}

// The flag is the panel's st_btrue tag, and only spaces are trimmed before it must equal exactly
// 1. So " 1 " is valid, while "\t1" and "11" are not.
TEST(Containers, ReadsTheCarriersAndTheTrimmedFlag) {
    auto all = make<uo_05_search_jbxx_all>();
    all->uo_1.set_visible(true);
    host::type_and_leave(all->uo_1.sle_value, "张三");
    EXPECT_EQ(value(*all, 13), (Value{"等于张三", "姓名 ='张三'", "姓名", true}));
    // Clearing the text leaves the last display and SQL in place and only turns the flag off, so a
    // caller must check valid before using the fragment.
    host::type_and_leave(all->uo_1.sle_value, "");
    EXPECT_EQ(value(*all, 13), (Value{"等于张三", "姓名 ='张三'", "姓名", false}));
    for (auto [flag, valid] :
         {std::pair{" 1 ", true}, std::pair{"1", true}, std::pair{"0", false}, std::pair{"", false},
          std::pair{"11", false}, std::pair{"\t1", false}}) {
        // Setting the tag directly bypasses the panel's handlers, which isolates how
        // of_getlastvalue reads the flag.
        all->uo_1.st_btrue.set_tag(flag);
        EXPECT_EQ(value(*all, 13).valid, valid) << '"' << flag << '"';
    }
}

TEST(Containers, ResetEmptiesEveryConditionAndInputButKeepsTheRest) {
    auto all = make<uo_05_search_jbxx_all>();
    for (long i = 1; i <= 13; ++i) all->control(i).set_visible(true);
    host::type_and_leave(all->uo_1.sle_value, "张三");
    host::click(all->uo_1.cbx_like);
    host::click(all->uo_12.rb_2);
    host::click(all->uo_8.cbx_1);  // month edits disabled
    host::pick(all->uo_5.ddlb_1, ">=");
    host::type_and_leave(all->uo_5.em_1, "50");
    // A tag on a spare carrier is also cleared by the reset, as checked below.
    all->uo_13.st_temp2.set_tag("spare");

    all->of_reset();

    for (long i = 1; i <= 13; ++i) {
        // Each position keeps only its item name, so the expected Value reuses the item that was
        // read back.
        EXPECT_EQ(value(*all, i), (Value{"", "", value(*all, i).item, false})) << i;
        EXPECT_TRUE(all->control(i).visible());
    }
    EXPECT_EQ(all->uo_13.st_temp2.tag(), "");
    EXPECT_EQ(all->uo_1.sle_value.text(), "");
    EXPECT_FALSE(all->uo_1.cbx_like.checked());
    EXPECT_TRUE(all->uo_12.rb_2.checked());  // radio buttons keep their state
    EXPECT_FALSE(all->uo_8.cbx_1.checked());
    EXPECT_FALSE(all->uo_8.em_1.enabled());  // enabled states are untouched
    EXPECT_FALSE(all->uo_8.em_2.enabled());
    EXPECT_EQ(all->uo_5.ddlb_1.text(), "");
    // The operator list keeps all six entries; only the shown text is cleared.
    EXPECT_EQ(all->uo_5.ddlb_1.item_count(), 6);
    EXPECT_EQ(all->uo_5.em_1.text(), "");
    EXPECT_TRUE(all->uo_5.em_1.enabled());
    EXPECT_EQ(all->uo_12.st_2.text(), "上报类别：");  // labels keep their text
    EXPECT_EQ(all->uo_13.tag(), "分类编号");          // item names stay

    // After the reset a side whose field is still on but shows no operator takes no part.
    host::pick(all->uo_5.ddlb_2, "<");
    host::type_and_leave(all->uo_5.em_2, "90");
    // Worked number: 90 is shown as <90.00, but the SQL keeps the text as typed, '90'.
    EXPECT_EQ(value(*all, 9), (Value{"<90.00", "(产权证面积<'90')", "产权证面积", true}));
    // A checked radio button gives its condition again only when clicked.
    host::click(all->uo_12.rb_2);
    // Position 2 is uo_12. Clicking its rb_2 again fires the handler and refills the condition
    // that the reset cleared.
    EXPECT_TRUE(value(*all, 2).valid);
    // Ticking and unticking the box makes the months editable again.
    host::click(all->uo_8.cbx_1);
    host::click(all->uo_8.cbx_1);
    EXPECT_TRUE(all->uo_8.em_1.enabled());
}

// The same reset on the nine-panel spouse container, covering the text panel uo_1, the area panel
// uo_9 and the month edit on uo_7.
TEST(Containers, SpouseContainerResetsToo) {
    auto po = make<uo_05_search_jbxx_all_po>();
    for (long i = 1; i <= 9; ++i) po->control(i).set_visible(true);
    host::type_and_leave(po->uo_1.sle_value, "王芳");
    host::pick(po->uo_9.ddlb_1, ">");
    host::type_and_leave(po->uo_9.em_1, "60");
    host::type_and_leave(po->uo_7.em_1, "2003年05月");
    po->of_reset();
    for (long i = 1; i <= 9; ++i) EXPECT_FALSE(value(*po, i).valid) << i;
    EXPECT_EQ(po->uo_1.sle_value.text(), "");
    EXPECT_EQ(po->uo_7.em_1.text(), "");
    // Neither side shows an operator now: a number typed into the field still on is no condition.
    host::type_and_leave(po->uo_9.em_1, "70");
    // uo_9 is position 1 here. With no operator shown on either side, the typed 70 gives no
    // display, no SQL and an invalid flag.
    EXPECT_EQ(value(*po, 1), (Value{"", "", "产权证面积", false}));
}

// of_setobjectnotvisible hides all thirteen panels, including one that was shown.
TEST(Containers, HidingEveryPanelLeavesItBlank) {
    auto all = make<uo_05_search_jbxx_all>();
    all->uo_3.set_visible(true);
    all->of_setobjectnotvisible();
    for (long i = 1; i <= 13; ++i) EXPECT_FALSE(all->control(i).visible());
}

// Gives the test a database reached through app::sqlca; TRQ05_BOTH_BACKENDS instantiates it once
// for each backend.
class ContainerBank : public trq05_test::SqlcaBackendTest {};

TEST_P(ContainerBank, ResetKeepsTheBankListAndSelectsNothing) {
    app::create_schema(db());
    db().execute(
        "INSERT INTO t_05_baseinfo_old (编号, 货币补贴开户行) VALUES ('1', '招商银行'), ('2', "
        "'中国银行')");
    // The bank list is loaded while the container is made, so the connection must exist before
    // make and may be dropped right after it.
    connect_sqlca();
    auto all = make<uo_05_search_jbxx_all>();
    // The reset below runs with no connection, yet the two loaded banks stay listed.
    app::sqlca.disconnect();
    all->uo_11.set_visible(true);
    host::pick(all->uo_11.sle_value, "中国银行");
    // Position 3 is uo_11 in this container.
    EXPECT_TRUE(value(*all, 3).valid);
    all->of_reset();
    EXPECT_EQ(all->uo_11.sle_value.item_count(), 2);
    // A selected index of 0 means no entry is selected after the reset.
    EXPECT_EQ(all->uo_11.sle_value.selectedindex(), 0);
    EXPECT_EQ(all->uo_11.sle_value.text(), "");
    EXPECT_EQ(value(*all, 3), (Value{"", "", "开户行", false}));
}

TRQ05_BOTH_BACKENDS(ContainerBank);

}  // namespace
