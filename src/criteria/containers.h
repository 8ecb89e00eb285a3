/*
 * Declares the two criterion containers: one holds thirteen employee panels and one holds nine
 * spouse panels. Each panel is a member built with the container as its parent. Members are
 * constructed before a constructor body runs, so name_panels in the body sees every panel and
 * renames it by its position. The declaration order is what makes each control name match its
 * member name.
 */
#pragma once

#include <string_view>

#include "criteria/criterion_container.h"
#include "criteria/panels/area_range.h"
#include "criteria/panels/bank.h"
#include "criteria/panels/category.h"
#include "criteria/panels/month_range.h"
#include "criteria/panels/text_match.h"

namespace criteria {

// The employee search's panels. Declared from the highest number down, so control-list
// position 1 holds uo_13 and the last position uo_1 ("姓名").
class uo_05_search_jbxx_all final : public CriterionContainer {
  public:
    // name_panels must stay in the body: called any earlier, the panel members would not yet exist
    // to be named.
    explicit uo_05_search_jbxx_all(host::UserObject* parent = nullptr)
        : CriterionContainer(parent, "uo_05_search_jbxx_all") {
        name_panels();
    }
    // Returns the same text the constructor passes to the base as the object's name.
    [[nodiscard]] std::string_view class_name() const override { return "uo_05_search_jbxx_all"; }

    // Inserting or reordering a member shifts positions and so control names: with 13 panels,
    // position 1 gets uo_(13 − 1 + 1) = uo_13.
    uo_05_search_jbxx_flbh uo_13{this};
    uo_05_search_jbxx_sblb uo_12{this};
    uo_05_search_jbxx_khh uo_11{this};
    uo_05_search_jbxx_fflb uo_10{this};
    uo_05_search_jbxx_jtzz uo_9{this};
    uo_05_search_jbxx_txsj uo_8{this};
    uo_05_search_jbxx_gzsj uo_7{this};
    uo_05_search_jbxx_jzmjytjgt uo_6{this};
    uo_05_search_jbxx_zfcqzmj uo_5{this};
    uo_05_search_jbxx_sfzh uo_4{this};
    uo_05_search_jbxx_gzdw uo_3{this};
    uo_05_search_jbxx_fczh uo_2{this};
    uo_05_search_jbxx_name uo_1{this};
};

// The spouse search's panels, over the spouse's columns.
class uo_05_search_jbxx_all_po final : public CriterionContainer {
  public:
    explicit uo_05_search_jbxx_all_po(host::UserObject* parent = nullptr)
        : CriterionContainer(parent, "uo_05_search_jbxx_all_po") {
        name_panels();
    }
    [[nodiscard]] std::string_view class_name() const override {
        return "uo_05_search_jbxx_all_po";
    }

    // Nine panels here, so position 1 is named uo_9 and position 9 uo_1.
    uo_05_search_jbxx_zfcqzmj_po uo_9{this};
    uo_05_search_jbxx_txsj_po uo_8{this};
    uo_05_search_jbxx_gzsj_po uo_7{this};
    uo_05_search_jbxx_jzmjytjgt_po uo_6{this};
    uo_05_search_jbxx_fczh_po uo_5{this};
    uo_05_search_jbxx_gzdw_po uo_4{this};
    uo_05_search_jbxx_jtzz_po uo_3{this};
    uo_05_search_jbxx_sfzh_po uo_2{this};
    uo_05_search_jbxx_name_po uo_1{this};
};

}  // namespace criteria
