/*
 * Drives text-match criteria panels through simulated user actions and checks the condition each
 * panel builds. condition(*p) returns the shown text, the SQL fragment, and a flag that is "1" for
 * a usable value and "0" otherwise. Typing into sle_value and leaving it, or clicking cbx_like,
 * rebuilds the condition, so every check reads the state left by the actions before it.
 */
#include "criteria/panels/text_match.h"

#include <gtest/gtest.h>

#include "criteria/panel_fixture.h"
#include "host/user_actions.h"

namespace {

using namespace criteria;
using testing_support::Condition;
using testing_support::condition;
using testing_support::make;

TEST(TextMatch, EqualityThenContainsThenEqualityAgain) {
    auto p = make<uo_05_search_jbxx_name>();
    // Blanks around the value are dropped and the inner one kept; with cbx_like unchecked the
    // fragment uses = with no space before the quote.
    host::type_and_leave(p->sle_value, "  张 三  ");
    EXPECT_EQ(condition(*p), (Condition{"等于张 三", "姓名 ='张 三'", "1"}));
    // Checking cbx_like gives a like fragment with % on both sides and two spaces after like; a
    // second click restores the equality form.
    host::click(p->cbx_like);
    EXPECT_EQ(condition(*p), (Condition{"包含张 三", "姓名 like  '%张 三%'", "1"}));
    host::click(p->cbx_like);
    EXPECT_EQ(condition(*p), (Condition{"等于张 三", "姓名 ='张 三'", "1"}));
}

TEST(TextMatch, EmptyOrBlankValueIsInvalidAndKeepsTheStaleCondition) {
    auto p = make<uo_05_search_jbxx_gzdw>();
    host::click(p->cbx_like);  // empty edit
    EXPECT_EQ(condition(*p), (Condition{"", "", "0"}));
    host::type_and_leave(p->sle_value, "市财政局");
    // ASCII blanks trim to nothing, so the flag drops to 0 while the previous value's text and
    // like fragment stay.
    host::type_and_leave(p->sle_value, "   ");
    EXPECT_EQ(condition(*p), (Condition{"包含市财政局", "工作单位 like  '%市财政局%'", "0"}));
}

TEST(TextMatch, TabsAndFullWidthBlanksAreValues) {
    auto p = make<uo_05_search_jbxx_jtzz>();
    // U+3000 blanks are not trimmed, so they count as a value.
    host::type_and_leave(p->sle_value, "\u3000\u3000");
    EXPECT_EQ(condition(*p), (Condition{"等于\u3000\u3000", "家庭住址 ='\u3000\u3000'", "1"}));
}

TEST(TextMatch, QuotesAreDoubledInTheFragmentOnlyAndWildcardsStay) {
    auto p = make<uo_05_search_jbxx_name>();
    host::type_and_leave(p->sle_value, "O'Brien");
    EXPECT_EQ(condition(*p), (Condition{"等于O'Brien", "姓名 ='O''Brien'", "1"}));
    host::click(p->cbx_like);
    EXPECT_EQ(condition(*p), (Condition{"包含O'Brien", "姓名 like  '%O''Brien%'", "1"}));
    // The quote is doubled, so the rest of the text stays inside the literal; _ and % reach the
    // pattern unescaped.
    host::type_and_leave(p->sle_value, "张_%'; drop table t_05_baseinfo_old; --");
    EXPECT_EQ(p->control(2).tag(), "姓名 like  '%张_%''; drop table t_05_baseinfo_old; --%'");
}

TEST(TextMatch, EveryMemberNamesItsItemLabelAndColumn) {
    struct Member {
        std::unique_ptr<TextMatchPanel> panel;
        const char* item;
        const char* label;
        const char* column;
        int d;
    };
    // d moves the three controls down together: with d = 16, st_2 sits at 60, sle_value at 184 and
    // cbx_like at 340.
    Member members[] = {
        {make<uo_05_search_jbxx_name>(), "姓名", "职工姓名：", "姓名", 4},
        {make<uo_05_search_jbxx_gzdw>(), "工作单位", "工作单位：", "工作单位", 8},
        {make<uo_05_search_jbxx_sfzh>(), "身份证号", "身份证号：", "身份证号", 0},
        {make<uo_05_search_jbxx_fczh>(), "房产证号", "房产证号：", "房产证号", 16},
        {make<uo_05_search_jbxx_jtzz>(), "家庭住址", "家庭住址：", "家庭住址", 4},
        {make<uo_05_search_jbxx_flbh>(), "分类编号", "分类编号：", "分类编号", 16},
        {make<uo_05_search_jbxx_name_po>(), "姓名", "配偶姓名：", "姓名_配偶", 4},
        {make<uo_05_search_jbxx_sfzh_po>(), "身份证号", "身份证号：", "身份证号_配偶", 0},
        {make<uo_05_search_jbxx_jtzz_po>(), "家庭住址", "家庭住址：", "家庭住址_配偶", 4},
        {make<uo_05_search_jbxx_gzdw_po>(), "工作单位", "工作单位：", "工作单位_配偶", 8},
        {make<uo_05_search_jbxx_fczh_po>(), "房产证号", "房产证号：", "房产证号_配偶", 16},
    };
    for (auto& m : members) {
        SCOPED_TRACE(m.panel->class_name());
        EXPECT_EQ(m.panel->tag(), m.item);
        EXPECT_EQ(m.panel->st_2.text(), m.label);
        EXPECT_EQ(m.panel->st_2.y(), 44 + m.d);
        EXPECT_EQ(m.panel->cbx_like.y(), 324 + m.d);
        EXPECT_EQ(m.panel->sle_value.y(), 168 + m.d);
        EXPECT_EQ(m.panel->cbx_like.text(), "使用通配符");
        // control(11) and control(13) must be the checkbox and the edit, and control(2)'s tag
        // holds the built fragment.
        EXPECT_EQ(&m.panel->control(11), &m.panel->cbx_like);
        EXPECT_EQ(&m.panel->control(13), &m.panel->sle_value);
        host::type_and_leave(m.panel->sle_value, "X");
        EXPECT_EQ(m.panel->control(2).tag(), std::string{m.column} + " ='X'");
    }
}

}  // namespace
