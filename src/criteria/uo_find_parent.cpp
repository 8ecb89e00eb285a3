/*
 * Lays out the part every criterion panel shares and writes its condition. The constructor creates
 * six hidden carrier texts and a four-line frame. The first three carriers, being the first
 * declared members, are entries 1 to 3 of the control list, whose tags the write functions set.
 * The constructor event later hides the frame and applies the application background colour.
 */
#include "criteria/uo_find_parent.h"

#include "app/globals.h"
#include "host/services.h"

namespace criteria {

namespace {
// Carriers are hidden, 76 high, and placed at y 1376 or more, below the 776-unit height the panel
// constructor sets.
void carrier(host::StaticText& st, std::string text, int x, int y, int width) {
    st.set_text(std::move(text));
    st.move(x, y);
    st.resize(width, 76);
    st.set_visible(false);
    st.set_backcolor(button_face);
    st.set_textcolor(window_text);
    st.set_border(host::Border::box);
}

void frame_line(host::Line& ln, int bx, int by, int ex, int ey) {
    ln.set_points(bx, by, ex, ey);
    ln.set_thickness(4);
    ln.set_textcolor(window_text);
}
}  // namespace

uo_find_parent::uo_find_parent(host::UserObject* parent, std::string name, std::string item_name)
    : host::UserObject(parent, std::move(name)) {
    resize(1065, 776);
    set_backcolor(button_face);
    set_tag(std::move(item_name));
    carrier(st_displayvalue, "显示值", 530, 1412, 402);
    carrier(st_sqlwhere, "实际值", 530, 1528, 402);
    carrier(st_btrue, "是否有效（1，有效，0，无效）", 530, 1656, 782);
    carrier(st_temp1, "", 1531, 1376, 402);
    carrier(st_temp2, "", 1531, 1492, 402);
    carrier(st_temp3, "", 1536, 1644, 402);
    // The four lines frame x 23 to 690 and y 80 to 568.
    frame_line(ln_1, 23, 96, 690, 96);
    frame_line(ln_2, 23, 532, 690, 532);
    frame_line(ln_3, 23, 80, 23, 568);
    frame_line(ln_4, 690, 80, 690, 568);
}

host::Colour uo_find_parent::window_backcolor() {
    return host::colour_from(app::gl_windowbackcolor);
}

void uo_find_parent::constructor() {
    move(0, 0);
    set_backcolor(window_backcolor());
    ln_1.set_visible(false);
    ln_2.set_visible(false);
    ln_3.set_visible(false);
    ln_4.set_visible(false);
}

void uo_find_parent::write_text_condition(std::string_view column, std::string_view value,
                                          bool contains) {
    // A value of only blanks trims to empty and counts as no value.
    const std::string v = host::trim(value);
    if (v.empty()) {
        write_flag("0");
        return;
    }
    // The flag is written before the display and the fragment, so an observer told of the flag
    // change still reads the previous display and fragment.
    write_flag("1");
    if (contains) {
        write_display("包含" + v);
        write_sql(std::string{column} + " like  '%" + host::double_quotes(v) + "%'");
    } else {
        write_display("等于" + v);
        write_sql(std::string{column} + " ='" + host::double_quotes(v) + "'");
    }
}

void uo_find_parent::label_like(host::Control& c, std::string text, int x, int y, int width,
                                int height) {
    c.set_text(std::move(text));
    c.move(x, y);
    c.resize(width, height);
    c.set_backcolor(button_face);
    c.set_textcolor(window_text);
    // The colour is read when the constructor event runs, not at set-up; the lambda holds a
    // reference to c, the control that owns the slot.
    c.on_constructor = [&c] { c.set_backcolor(window_backcolor()); };
}

}  // namespace criteria
