/*
 * Builds the radio-button category panels from constant designs. CategoryPanel lays out three
 * buttons in its constructor and wires each click to uo_setvalue. A panel with four buttons hands
 * its rb_4 over through add_fourth, which can only run from its own constructor because rb_4
 * exists only after the base is built. uo_setvalue reads the first count buttons and writes the
 * flag, display text and SQL of each checked button.
 */
#include "criteria/panels/category.h"

namespace criteria {

CategoryPanel::CategoryPanel(host::UserObject* parent, const CategoryDesign& design)
    : uo_find_parent(parent, std::string{design.class_name}, std::string{design.item_name}),
      m_design{design} {
    resize(745, 564);
    label_like(st_2, std::string{design.caption}, 27, 68, 402, 48);
    set_up(rb_1, design.options[0]);
    set_up(rb_2, design.options[1]);
    set_up(rb_3, design.options[2]);
    // Slot 3 stays null until add_fourth runs; three-button designs never read it, since count
    // bounds the loops.
    m_buttons = {&rb_1, &rb_2, &rb_3, nullptr};
}

void CategoryPanel::set_up(host::RadioButton& rb, const CategoryOption& option) {
    label_like(rb, std::string{option.button_text}, option.x, option.y, option.width, 60);
    rb.on_clicked = [this] { uo_setvalue(); };
}

// The fourth button is still labelled and wired before it may be hidden, so its slot is never
// null.
void CategoryPanel::add_fourth(host::RadioButton& rb_4) {
    set_up(rb_4, m_design.options[3]);
    if (!m_design.fourth_offered) {
        rb_4.set_visible(false);
        rb_4.set_enabled(false);
        rb_4.set_automatic(false);
    }
    m_buttons[3] = &rb_4;
}

void CategoryPanel::uo_setvalue() {
    const auto n = static_cast<std::size_t>(m_design.count);
    bool choice = false;
    // No checked button among the first count means no condition, flag "0".
    for (std::size_t i = 0; i < n; ++i) choice = choice || m_buttons[i]->checked();
    if (!choice) {
        write_flag("0");
        return;
    }
    write_flag("1");
    // Each checked button writes its display and SQL in button order.
    for (std::size_t i = 0; i < n; ++i) {
        if (m_buttons[i]->checked()) {
            write_display(std::string{m_design.options[i].display});
            write_sql(std::string{m_design.options[i].sql});
        }
    }
}

namespace {

// The reached predicate is shared by the fourth option of both four-button panels.
constexpr std::string_view reached_sql =
    "(领取补贴类别='TY' or 领取补贴类别='ZY' or 领取补贴类别='NY')";

// ZN/ZW records split between options 1 and 3 by 月领取额: an amount of 0 falls in the first option,
// and an amount > 0 in the third.
constexpr CategoryDesign fflb_design{
    "uo_05_search_jbxx_fflb",
    "发放类别",
    "发放类别：",
    4,
    {{{55, 144, 576, "仅有一次性发放职工", "仅有一次性发放职工",
       "(领取补贴类别='TN' or 领取补贴类别='TW') or ((领取补贴类别='ZN' "
       "or 领取补贴类别='ZW') and 月领取额=0)"},
      {55, 240, 521, "仅有按月发放职工", "仅有按月发放职工",
       "(领取补贴类别='NN' or 领取补贴类别='NW')"},
      {55, 328, 635, "一次性 + 按月发放", "一次性发放+按月发放",
       "((领取补贴类别='ZN' or 领取补贴类别='ZW') and 月领取额>0)"},
      {55, 412, 635, "已达标职工", "已达标职工", reached_sql}}},
    true};

// count is 4 but fourth_offered is false: the reached button is set up, then hidden.
constexpr CategoryDesign sblb_design{
    "uo_05_search_jbxx_sblb",
    "上报类别",
    "上报类别：",
    4,
    {{{41, 144, 576, "离退休职工", "离退休职工", "(领取补贴类别='TN' or 领取补贴类别='TW')"},
      {41, 240, 576, "工龄满25年无房职工", "工龄满25年无房职工",
       "(领取补贴类别='ZN' and 月领取额= 0)"},
      {41, 328, 686, "无房新职工2004年后工作", "无房新职工2004年后工作", "( 领取补贴类别='NN'  )"},
      {41, 412, 635, "已达标职工", "已达标职工", reached_sql}}},
    false};

// '_Y%' tests the second letter: 'TY' and 'ZY' match it, and 'TN' does not.
constexpr CategoryDesign zflb_design{
    "uo_05_search_jbxx_zflb",
    "住房类别",
    "住房类别：",
    3,
    {{{69, 156, 379, "已达标户", "已达标户", "领取补贴类别 like  '_Y%'"},
      {69, 268, 466, "未达标户", "未达标户", "领取补贴类别 like  '_W%'"},
      {69, 384, 466, "无房户", "无房户", "领取补贴类别 like  '_N%'"},
      {}}},
    false};

// Only the first letter counts: 'NN' and 'NW' both match 'N%'.
constexpr CategoryDesign zglb_design{
    "uo_05_search_jbxx_zglb",
    "职工类别",
    "职工类别：",
    3,
    {{{69, 152, 379, "新职工", "新职工", "领取补贴类别 like  'N%'"},
      {69, 264, 466, "在职老职工", "在职老职工", "领取补贴类别 like  'Z%'"},
      {69, 380, 466, "离/退休职工", "离/退休职工", "领取补贴类别 like  'T%'"},
      {}}},
    false};

}  // namespace

// rb_4 is constructed only after CategoryPanel's constructor has finished, so it is handed over
// here.
uo_05_search_jbxx_fflb::uo_05_search_jbxx_fflb(host::UserObject* p)
    : CategoryPanel(p, fflb_design) {
    add_fourth(rb_4);
}
uo_05_search_jbxx_sblb::uo_05_search_jbxx_sblb(host::UserObject* p)
    : CategoryPanel(p, sblb_design) {
    add_fourth(rb_4);
}
// Three-button designs skip add_fourth; their options[3] is empty and is never read.
uo_05_search_jbxx_zflb::uo_05_search_jbxx_zflb(host::UserObject* p)
    : CategoryPanel(p, zflb_design) {}
uo_05_search_jbxx_zglb::uo_05_search_jbxx_zglb(host::UserObject* p)
    : CategoryPanel(p, zglb_design) {}

}  // namespace criteria
