#pragma once

#include <string_view>

#include "criteria/uo_find_parent.h"

namespace criteria {

// What one text-match panel is about: its item, its label, the column its fragment tests and a
// few layout units of vertical offset.
struct TextMatchDesign {
    std::string_view class_name;
    std::string_view item_name;
    std::string_view label;
    std::string_view column;
    int d;
};

// A panel that compares a text column with a typed value: equal to it, or, with the wildcard
// box ticked, containing it ("%" and "_" keep their LIKE meaning).
class TextMatchPanel : public uo_find_parent {
  public:
    TextMatchPanel(host::UserObject* parent, const TextMatchDesign& design);

    void uo_setvalue();
    [[nodiscard]] std::string_view class_name() const override { return m_design.class_name; }

    host::CheckBox cbx_like{this, "cbx_like"};
    host::StaticText st_2{this, "st_2"};
    host::SingleLineEdit sle_value{this, "sle_value"};

  private:
    const TextMatchDesign& m_design;
};

class uo_05_search_jbxx_name final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_name(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_gzdw final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_gzdw(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_sfzh final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_sfzh(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_fczh final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_fczh(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_jtzz final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_jtzz(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_flbh final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_flbh(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_name_po final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_name_po(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_sfzh_po final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_sfzh_po(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_jtzz_po final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_jtzz_po(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_gzdw_po final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_gzdw_po(host::UserObject* parent = nullptr);
};

class uo_05_search_jbxx_fczh_po final : public TextMatchPanel {
  public:
    explicit uo_05_search_jbxx_fczh_po(host::UserObject* parent = nullptr);
};

}  // namespace criteria
