#include "criteria/panels/area_range.h"

#include <algorithm>
#include <array>
#include <utility>

#include "host/services.h"

namespace criteria {

namespace {

// The comparison operators, used in the fragment as written, and the item that switches a side
// off.
constexpr std::array<std::string_view, 5> comparisons{"<", "<=", "=", ">=", ">"};
constexpr std::string_view side_off = "空";

bool is_operator(std::string_view op) {
    return std::find(comparisons.begin(), comparisons.end(), op) != comparisons.end();
}

bool has_digit(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void fill_operators(host::DropDownListBox& ddlb) {
    for (auto item : comparisons) ddlb.additem(std::string{item});
    ddlb.additem(std::string{side_off});
    ddlb.set_textcolor(window_text);
}

struct Side {
    std::string op;
    std::string value;
    bool active;
};

}  // namespace

AreaRangePanel::AreaRangePanel(host::UserObject* parent, const AreaRangeDesign& design)
    : uo_find_parent(parent, std::string{design.class_name}, std::string{design.item_name}),
      m_design{design} {
    resize(727, 588);
    label_like(st_2, std::string{design.label}, 37, 52, 727, 48);
    ddlb_1.move(37, 168);
    ddlb_1.set_taborder(20);
    em_1.set_taborder(10);
    ddlb_2.set_taborder(10);
    em_2.set_taborder(30);
    ddlb_1.resize(242, 424);
    em_1.move(288, 168);
    em_1.resize(347, 84);
    ddlb_2.move(37, 320);
    ddlb_2.resize(242, 416);
    em_2.move(288, 320);
    em_2.resize(347, 84);
    em_1.set_textcolor(window_text);
    em_2.set_textcolor(window_text);
    em_1.set_enabled(false);
    em_2.set_enabled(false);
    fill_operators(ddlb_1);
    fill_operators(ddlb_2);
    // A side is switched on by an operator and off by "空" (or no choice); the number it holds
    // stays either way.
    for (const auto& side : {std::pair{&ddlb_1, &em_1}, std::pair{&ddlb_2, &em_2}}) {
        host::DropDownListBox* ddlb = side.first;
        host::EditMask* em = side.second;
        ddlb->on_selectionchanged = [this, ddlb, em](int) {
            em->set_enabled(!(ddlb->text() == side_off || ddlb->text().empty()));
            of_setvalue();
        };
        em->on_modified = [this] { of_setvalue(); };
    }
}

void AreaRangePanel::of_setvalue() {
    // A side takes part when its list shows a comparison operator, its number field is on and
    // holds a number. A side with an operator but no number yet is left out, so the other,
    // complete side stays the condition rather than the whole panel falling silent.
    const auto side = [](const host::DropDownListBox& ddlb, const host::EditMask& em) {
        return Side{ddlb.text(), em.text(),
                    is_operator(ddlb.text()) && em.enabled() && has_digit(em.text())};
    };
    const Side side1 = side(ddlb_1, em_1);
    const Side side2 = side(ddlb_2, em_2);
    if (!side1.active && !side2.active) {
        write_flag("0");
        return;
    }
    const std::string column{m_design.column};
    const auto part = [](const Side& s) {
        return s.op + host::format_number(host::to_real(s.value), "0.00");
    };
    const auto comparison = [&column](const Side& s) {
        return "(" + column + s.op + "'" + s.value + "')";
    };
    write_flag("1");
    if (side1.active && side2.active) {
        write_display(part(side1) + part(side2));
        write_sql(comparison(side1) + " and " + comparison(side2));
    } else {
        const Side& s = side1.active ? side1 : side2;
        write_display(part(s));
        write_sql(comparison(s));
    }
}

namespace {
constexpr AreaRangeDesign zfcqzmj_design{"uo_05_search_jbxx_zfcqzmj", "产权证面积", "产权证面积：",
                                         "产权证面积"};
constexpr AreaRangeDesign jzmj_design{"uo_05_search_jbxx_jzmjytjgt", "核定面积(含阳台及公摊)",
                                      "核定面积(含阳台及公摊)：", "核定面积"};
constexpr AreaRangeDesign zfcqzmj_po_design{"uo_05_search_jbxx_zfcqzmj_po", "产权证面积",
                                            "产权证面积：", "产权证面积_配偶"};
constexpr AreaRangeDesign jzmj_po_design{"uo_05_search_jbxx_jzmjytjgt_po", "核定面积(含阳台及公摊)",
                                         "核定面积(含阳台及公摊)：", "核定面积_配偶"};
}  // namespace

uo_05_search_jbxx_zfcqzmj::uo_05_search_jbxx_zfcqzmj(host::UserObject* p)
    : AreaRangePanel(p, zfcqzmj_design) {}
uo_05_search_jbxx_jzmjytjgt::uo_05_search_jbxx_jzmjytjgt(host::UserObject* p)
    : AreaRangePanel(p, jzmj_design) {}
uo_05_search_jbxx_zfcqzmj_po::uo_05_search_jbxx_zfcqzmj_po(host::UserObject* p)
    : AreaRangePanel(p, zfcqzmj_po_design) {}
uo_05_search_jbxx_jzmjytjgt_po::uo_05_search_jbxx_jzmjytjgt_po(host::UserObject* p)
    : AreaRangePanel(p, jzmj_po_design) {}

}  // namespace criteria
