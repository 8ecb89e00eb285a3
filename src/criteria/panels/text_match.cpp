/*
 * Builds the text-match criterion panels. Each concrete class passes one fixed design to
 * TextMatchPanel, whose constructor lays out a label, an edit and a wildcard checkbox, all shifted
 * down by the design's offset. A click on the checkbox and a modification of the edit both call
 * uo_setvalue. That call hands the column, the typed text and the checkbox state to the ancestor's
 * write_text_condition, so the condition is rebuilt from the current input on either event.
 */
#include "criteria/panels/text_match.h"

namespace criteria {

// m_design keeps a reference, so the design must outlive the panel; every design in this file is a
// namespace-scope constexpr object with static storage. The member controls already exist here,
// listed after the ancestor's ten, so only their look and events are set.
TextMatchPanel::TextMatchPanel(host::UserObject* parent, const TextMatchDesign& design)
    : uo_find_parent(parent, std::string{design.class_name}, std::string{design.item_name}),
      m_design{design} {
    resize(745, 564);
    // The offset d moves label, edit and checkbox down together: for name_design (d 4) the label
    // sits at y 48, the edit at 172 and the checkbox at 328.
    label_like(cbx_like, "使用通配符", 27, 324 + design.d, 402, 60);
    label_like(st_2, std::string{design.label}, 27, 44 + design.d, 402, 48);
    sle_value.move(27, 168 + design.d);
    sle_value.set_taborder(10);  // the wildcard box keeps 0: the Tab key skips it
    sle_value.resize(663, 84);
    sle_value.set_textcolor(window_text);

    cbx_like.on_clicked = [this] { uo_setvalue(); };
    sle_value.on_modified = [this] { uo_setvalue(); };
}

// Example: column 姓名, text " abc " and the box clear give flag 1, the display 等于abc and a fragment
// comparing 姓名 with abc by =; a text of only blanks changes just the flag, to 0.
void TextMatchPanel::uo_setvalue() {
    write_text_condition(m_design.column, sle_value.text(), cbx_like.checked());
}

namespace {
// class, item name, label, column, vertical offset
constexpr TextMatchDesign name_design{"uo_05_search_jbxx_name", "姓名", "职工姓名：", "姓名", 4};
constexpr TextMatchDesign gzdw_design{"uo_05_search_jbxx_gzdw", "工作单位", "工作单位：",
                                      "工作单位", 8};
constexpr TextMatchDesign sfzh_design{"uo_05_search_jbxx_sfzh", "身份证号", "身份证号：",
                                      "身份证号", 0};
constexpr TextMatchDesign fczh_design{"uo_05_search_jbxx_fczh", "房产证号", "房产证号：",
                                      "房产证号", 16};
constexpr TextMatchDesign jtzz_design{"uo_05_search_jbxx_jtzz", "家庭住址", "家庭住址：",
                                      "家庭住址", 4};
constexpr TextMatchDesign flbh_design{"uo_05_search_jbxx_flbh", "分类编号", "分类编号：",
                                      "分类编号", 16};
// The _po designs keep the item name, label and offset of their plain counterparts and differ in
// the class name and in the column, which carries the _配偶 suffix.
constexpr TextMatchDesign name_po_design{"uo_05_search_jbxx_name_po", "姓名", "配偶姓名：",
                                         "姓名_配偶", 4};
constexpr TextMatchDesign sfzh_po_design{"uo_05_search_jbxx_sfzh_po", "身份证号", "身份证号：",
                                         "身份证号_配偶", 0};
constexpr TextMatchDesign jtzz_po_design{"uo_05_search_jbxx_jtzz_po", "家庭住址", "家庭住址：",
                                         "家庭住址_配偶", 4};
constexpr TextMatchDesign gzdw_po_design{"uo_05_search_jbxx_gzdw_po", "工作单位", "工作单位：",
                                         "工作单位_配偶", 8};
constexpr TextMatchDesign fczh_po_design{"uo_05_search_jbxx_fczh_po", "房产证号", "房产证号：",
                                         "房产证号_配偶", 16};
}  // namespace

// Each concrete panel only picks its design; the class name it reports comes from that design.
uo_05_search_jbxx_name::uo_05_search_jbxx_name(host::UserObject* p)
    : TextMatchPanel(p, name_design) {}
uo_05_search_jbxx_gzdw::uo_05_search_jbxx_gzdw(host::UserObject* p)
    : TextMatchPanel(p, gzdw_design) {}
uo_05_search_jbxx_sfzh::uo_05_search_jbxx_sfzh(host::UserObject* p)
    : TextMatchPanel(p, sfzh_design) {}
uo_05_search_jbxx_fczh::uo_05_search_jbxx_fczh(host::UserObject* p)
    : TextMatchPanel(p, fczh_design) {}
uo_05_search_jbxx_jtzz::uo_05_search_jbxx_jtzz(host::UserObject* p)
    : TextMatchPanel(p, jtzz_design) {}
uo_05_search_jbxx_flbh::uo_05_search_jbxx_flbh(host::UserObject* p)
    : TextMatchPanel(p, flbh_design) {}
uo_05_search_jbxx_name_po::uo_05_search_jbxx_name_po(host::UserObject* p)
    : TextMatchPanel(p, name_po_design) {}
uo_05_search_jbxx_sfzh_po::uo_05_search_jbxx_sfzh_po(host::UserObject* p)
    : TextMatchPanel(p, sfzh_po_design) {}
uo_05_search_jbxx_jtzz_po::uo_05_search_jbxx_jtzz_po(host::UserObject* p)
    : TextMatchPanel(p, jtzz_po_design) {}
uo_05_search_jbxx_gzdw_po::uo_05_search_jbxx_gzdw_po(host::UserObject* p)
    : TextMatchPanel(p, gzdw_po_design) {}
uo_05_search_jbxx_fczh_po::uo_05_search_jbxx_fczh_po(host::UserObject* p)
    : TextMatchPanel(p, fczh_po_design) {}

}  // namespace criteria
