/*
 * Gives the two criterion containers their shared services over their panels. It sets the
 * container's fixed size and look, hides every panel at construction, and renames panels by
 * position. It reads a panel's condition back from the tags of its first three controls and its
 * own tag, and resets a panel's inputs by control type. panel() is the one checked gate from a
 * control-list position to a panel.
 */
#include "criteria/criterion_container.h"

#include "criteria/uo_find_parent.h"
#include "host/controls.h"
#include "host/errors.h"
#include "host/services.h"

namespace criteria {

// The fixed size fits the panels stacked on one spot; derived constructors add the panels
// afterwards.
CriterionContainer::CriterionContainer(host::UserObject* parent, std::string name)
    : host::UserObject(parent, std::move(name)) {
    resize(1019, 724);
    set_backcolor(button_face);
    set_text("none");
}

// Hiding runs before the base constructor part, so no panel shows before the window picks one.
void CriterionContainer::constructor() {
    of_setobjectnotvisible();
    host::UserObject::constructor();
}

// With n = 13: i = 1 is named uo_13 and i = 13 is named uo_1.
void CriterionContainer::name_panels() {
    const auto n = static_cast<long>(control_count());
    for (long i = 1; i <= n; ++i) control(i).set_name("uo_" + std::to_string(n - i + 1));
}

void CriterionContainer::of_setobjectnotvisible() {
    for (long i = 1; i <= static_cast<long>(control_count()); ++i) control(i).set_visible(false);
}

host::UserObject& CriterionContainer::panel(long i) const {
    // A control that is not a panel gives nullptr here, and callers get an error rather than a bad
    // reference.
    auto* p = dynamic_cast<host::UserObject*>(&control(i));
    if (p == nullptr) {
        throw host::RuntimeError("Null object reference: control " + std::to_string(i) +
                                 " is no panel");
    }
    return *p;
}

void CriterionContainer::of_getlastvalue(long al_i, std::string& as_disp, std::string& as_real,
                                         std::string& as_zdlx, bool& ab_bool) const {
    const host::UserObject& p = panel(al_i);
    // Position 1 holds the display text, 2 the SQL fragment and 3 the flag; the item name is the
    // panel's own tag.
    as_disp = p.control(1).tag();
    as_real = p.control(2).tag();
    // Blanks are trimmed first, so " 1 " counts as valid, while "0" or empty does not.
    ab_bool = host::trim(p.control(3).tag()) == "1";
    as_zdlx = p.tag();
}

void CriterionContainer::of_reset() {
    for (long j = 1; j <= static_cast<long>(control_count()); ++j) of_reset_panel(j);
}

void CriterionContainer::of_reset_panel(long j) {
    // Only the child controls lose their tags; the panel's own tag, the item name, is kept.
    const host::UserObject& p = panel(j);
    for (long i = 1; i <= static_cast<long>(p.control_count()); ++i) {
        host::Control& x = p.control(i);
        x.set_tag("");
        switch (x.type_of()) {
            case host::ControlType::editmask:
            case host::ControlType::multilineedit:
            case host::ControlType::singlelineedit:
                x.set_text("");
                break;
            case host::ControlType::dropdownlistbox:
                // Lists go back to item 0, not to a blank text.
                static_cast<host::DropDownListBox&>(x).selectitem(0);
                break;
            case host::ControlType::checkbox:
                static_cast<host::CheckBox&>(x).set_checked(false);
                break;
            default:
                break;  // labels, radio buttons, lines and the rest keep their state
        }
    }
}

}  // namespace criteria
