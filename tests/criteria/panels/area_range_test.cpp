/*
 * Tests the area-range panels. Each has two sides, where an operator drop-down (ddlb_1, ddlb_2)
 * enables a number edit (em_1, em_2). area() makes a fresh panel, drives both sides through host
 * actions and returns the condition read from its carriers. The cases show three things. The
 * display writes numbers with two decimals while the SQL keeps the text as typed. A side counts
 * only with an operator other than 空 and a number holding a digit. The last complete condition
 * lingers with flag 0 once no side counts.
 */
#include "criteria/panels/area_range.h"

#include <gtest/gtest.h>

#include "criteria/panel_fixture.h"
#include "host/user_actions.h"

namespace {

using namespace criteria;
using testing_support::Condition;
using testing_support::condition;
using testing_support::make;

// Picks an operator (nullptr: none) and types a number (nullptr: nothing typed) on each side.
struct Sides {
    const char* op1;
    const char* op2;
    const char* num1;
    const char* num2;
};

// Drives side 1 and then side 2 of a newly made Panel. A null op leaves that side untouched, even
// when a number is given for it.
template <class Panel>
Condition area(const Sides& s) {
    auto p = make<Panel>();
    for (auto [ddlb, em, op, num] : {std::tuple{&p->ddlb_1, &p->em_1, s.op1, s.num1},
                                     std::tuple{&p->ddlb_2, &p->em_2, s.op2, s.num2}}) {
        if (op == nullptr) continue;
        // Switch the side on to type the number, then pick its operator.
        host::pick(*ddlb, "=");
        if (num != nullptr) host::type_and_leave(*em, num);
        host::pick(*ddlb, op);
    }
    return condition(*p);
}

TEST(AreaRange, OneOrTwoSides) {
    using P = uo_05_search_jbxx_zfcqzmj;
    // Worked example: >= with 50.00 gives the display >=50.00 and the SQL (产权证面积>='50.00'). Two
    // sides are joined with and in the SQL and written back to back in the display.
    EXPECT_EQ(area<P>({">=", nullptr, "50.00", nullptr}),
              (Condition{">=50.00", "(产权证面积>='50.00')", "1"}));
    EXPECT_EQ(
        area<P>({">=", "<=", "50.00", "100.00"}),
        (Condition{">=50.00<=100.00", "(产权证面积>='50.00') and (产权证面积<='100.00')", "1"}));
    // Picking 空 on side 2 switches it off, so its 30.00 is ignored.
    EXPECT_EQ(area<P>({"=", "空", "75.00", "30.00"}),
              (Condition{"=75.00", "(产权证面积='75.00')", "1"}));
    EXPECT_EQ(area<P>({"空", "<", "75.00", "80.50"}),
              (Condition{"<80.50", "(产权证面积<'80.50')", "1"}));
    EXPECT_EQ(area<P>({nullptr, ">", nullptr, "60.00"}),
              (Condition{">60.00", "(产权证面积>'60.00')", "1"}));
    // 7.5 is shown as 7.50, but the SQL keeps '7.5'.
    EXPECT_EQ(area<P>({">", nullptr, "7.5", nullptr}),
              (Condition{">7.50", "(产权证面积>'7.5')", "1"}));
    // A spouse panel writes its own column name.
    EXPECT_EQ(area<uo_05_search_jbxx_jzmjytjgt_po>({">=", "<=", "50.00", "100.00"}),
              (Condition{">=50.00<=100.00",
                         "(核定面积_配偶>='50.00') and (核定面积_配偶<='100.00')", "1"}));
}

TEST(AreaRange, NoActiveSideOrAnActiveSideWithoutANumberIsInvalid) {
    using P = uo_05_search_jbxx_zfcqzmj;
    auto p = make<P>();
    host::pick(p->ddlb_1, "=");
    host::type_and_leave(p->em_1, "75");
    host::pick(p->ddlb_1, "空");  // the only side switched off: the last condition stays, invalid
    // 75 is shown as =75.00 while the SQL keeps '75'; the flag is 0 because no side is active.
    EXPECT_EQ(condition(*p), (Condition{"=75.00", "(产权证面积='75')", "0"}));
    EXPECT_THROW(host::type_and_leave(p->em_2, "1"), host::ActionRefused);  // no operator: off
    // An operator picked before any number is typed gives no comparison yet.
    p = make<P>();
    host::pick(p->ddlb_1, ">");
    // The edit opens as soon as an operator is picked, but the condition stays empty until a
    // number is entered.
    EXPECT_TRUE(p->em_1.enabled());
    EXPECT_EQ(condition(*p), (Condition{"", "", "0"}));
    host::type_and_leave(p->em_1, ".");
    // A lone point holds no digit, so the flag stays 0.
    EXPECT_EQ(condition(*p).flag, "0");
    host::type_and_leave(p->em_1, "60");
    EXPECT_EQ(condition(*p), (Condition{">60.00", "(产权证面积>'60')", "1"}));
}

TEST(AreaRange, ASideWithAnOperatorButNoNumberLeavesTheOtherSideTheCondition) {
    using P = uo_05_search_jbxx_zfcqzmj;
    const Condition at_least_80{">=80.00", "(产权证面积>='80')", "1"};
    // Side 1 complete; side 2 given an operator and nothing, a blank, or no digit.
    for (const char* second : {"", " ", "."}) {
        auto p = make<P>();
        host::pick(p->ddlb_1, ">=");
        host::type_and_leave(p->em_1, "80");
        host::pick(p->ddlb_2, "<");
        EXPECT_EQ(condition(*p), at_least_80) << "operator only";
        host::type_and_leave(p->em_2, second);
        EXPECT_EQ(condition(*p), at_least_80) << '"' << second << '"';
        // The number typed later joins the condition.
        host::type_and_leave(p->em_2, "90");
        EXPECT_EQ(condition(*p),
                  (Condition{">=80.00<90.00", "(产权证面积>='80') and (产权证面积<'90')", "1"}));
        // Emptying side 1 leaves side 2.
        host::type_and_leave(p->em_1, "");
        EXPECT_EQ(condition(*p), (Condition{"<90.00", "(产权证面积<'90')", "1"}));
    }
    // The same with the sides the other way round, on a spouse panel.
    auto p = make<uo_05_search_jbxx_jzmjytjgt_po>();
    host::pick(p->ddlb_2, "<=");
    host::type_and_leave(p->em_2, "100");
    host::pick(p->ddlb_1, ">");
    // Side 1 has an operator but no number, so side 2 alone forms the condition.
    EXPECT_EQ(condition(*p), (Condition{"<=100.00", "(核定面积_配偶<='100')", "1"}));
    // Neither side complete: no condition.
    host::type_and_leave(p->em_2, "");
    // Only the flag is checked, since the last display and SQL may linger.
    EXPECT_EQ(condition(*p).flag, "0");
}

// Picking 空 disables the edit but keeps its text. Picking an operator again restores the two-sided
// condition with the old 50.
TEST(AreaRange, SwitchingASideOffKeepsItsNumber) {
    auto p = make<uo_05_search_jbxx_jzmjytjgt>();
    host::pick(p->ddlb_1, ">=");
    host::type_and_leave(p->em_1, "50");
    host::pick(p->ddlb_2, "<");
    host::type_and_leave(p->em_2, "90");
    host::pick(p->ddlb_1, "空");
    EXPECT_FALSE(p->em_1.enabled());
    EXPECT_EQ(p->em_1.text(), "50");
    EXPECT_EQ(condition(*p), (Condition{"<90.00", "(核定面积<'90')", "1"}));
    host::pick(p->ddlb_1, ">=");
    EXPECT_EQ(condition(*p),
              (Condition{">=50.00<90.00", "(核定面积>='50') and (核定面积<'90')", "1"}));
}

// Control positions 12 and 15 hold the two number edits, and the six operators end with 空. Typing
// is refused while no operator is picked.
TEST(AreaRange, ControlsAndItems) {
    auto p = make<uo_05_search_jbxx_jzmjytjgt>();
    EXPECT_EQ(p->tag(), "核定面积(含阳台及公摊)");
    EXPECT_EQ(p->st_2.text(), "核定面积(含阳台及公摊)：");
    EXPECT_EQ(p->ddlb_1.items(), (std::vector<std::string>{"<", "<=", "=", ">=", ">", "空"}));
    EXPECT_FALSE(p->em_1.enabled());
    EXPECT_FALSE(p->em_2.enabled());
    EXPECT_THROW(host::type_and_leave(p->em_1, "5"), host::ActionRefused);
    EXPECT_EQ(&p->control(12), &p->em_1);
    EXPECT_EQ(&p->control(15), &p->em_2);
}

}  // namespace
