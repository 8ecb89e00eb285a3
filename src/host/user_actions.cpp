/*
 * Carries out a person's actions on controls. Each action opens an EventScope, casts the control
 * to the kind it needs and checks it with require_usable, then moves the focus, changes the
 * control and raises its events. move_focus is the step they share: it raises the losing control's
 * modified and losefocus, then the gaining control's getfocus. After each event it checks
 * window_closed, so nothing further is raised on a window that a script closed. A control that
 * does not fit the action throws ActionRefused before the action changes anything.
 */
#include "host/user_actions.h"

#include <string>

#include "host/controls.h"
#include "host/errors.h"
#include "host/window.h"

namespace host {

namespace {

std::string describe(const Control& c) {
    return std::string{type_name(c.type_of())} + " " + c.name();
}

ListControl& as_list(Control& c) {
    auto* list = dynamic_cast<ListControl*>(&c);
    if (list == nullptr) throw ActionRefused(describe(c) + " has no entries to pick");
    return *list;
}

EditControl& as_edit(Control& c) {
    auto* edit = dynamic_cast<EditControl*>(&c);
    if (edit == nullptr) throw ActionRefused(describe(c) + " does not take typed text");
    return *edit;
}

// leave and press_enter only act on the edit that already holds the focus.
EditControl& focused_edit(Control& c) {
    EditControl& edit = as_edit(c);
    if (!edit.has_focus()) throw ActionRefused(describe(c) + " does not have the focus");
    return edit;
}

// The focus of `top` moves from its owner to `to` (nullptr: to the window itself).
bool move_focus(Control& top, InputControl* to) {
    InputControl* from = top.focus_owner();
    // When the focus is already there, no event is raised.
    if (from == to) return true;
    // The new owner is recorded before any event runs, so scripts of the losing control already
    // see the focus moved.
    set_focus_owner(top, to);
    if (from != nullptr) {
        from->focus_lost();
        // modified is raised only by an edit whose text changed since it gained the focus; its
        // text is accepted before the script runs.
        if (auto* edit = dynamic_cast<EditControl*>(from); edit && edit->modified_since_focus()) {
            edit->accept_text();
            raise_event(edit->on_modified);
        }
        if (window_closed(top)) return false;
        raise_event(from->on_losefocus);
        if (window_closed(top)) return false;
    }
    // A script of the control that lost the focus may have put it elsewhere.
    if (to == nullptr || top.focus_owner() != to) return true;
    to->focus_gained();
    raise_event(to->on_getfocus);
    return !window_closed(top);
}

}  // namespace

bool window_closed(Control& c) {
    // A control whose top is not a Window never counts as closed.
    const auto* w = dynamic_cast<const Window*>(&c.top());
    return w != nullptr && !w->is_open();
}

void require_usable(const Control& c) {
    // The checks run in this order, so the first failing one names the reason: a closed window,
    // then a hidden control, then a disabled one.
    if (window_closed(const_cast<Control&>(c))) {
        throw ActionRefused(describe(c) + " belongs to a window that is not open");
    }
    if (!c.shown()) throw ActionRefused(describe(c) + " is not visible and cannot be used");
    if (!c.usable()) throw ActionRefused(describe(c) + " is disabled and cannot be used");
}

bool take_focus(InputControl& c) {
    return move_focus(c.top(), &c);
}

void click(Control& c) {
    EventScope action;
    require_usable(c);
    if (auto* input = dynamic_cast<InputControl*>(&c)) {
        // If the window closed while the focus was moving, nothing more happens. Controls that
        // take no input skip the focus move.
        if (!take_focus(*input)) return;
    }
    if (auto* box = dynamic_cast<CheckBox*>(&c)) {
        box->set_checked(!box->checked());
    } else if (auto* radio = dynamic_cast<RadioButton*>(&c);
               radio != nullptr && radio->automatic()) {
        if (radio->parent() != nullptr) {
            // Every other checked radio button under the same parent is cleared, whether or not it
            // is automatic. A radio button with no parent only checks itself.
            for (Control* sibling : radio->parent()->controls()) {
                auto* other = dynamic_cast<RadioButton*>(sibling);
                if (other != nullptr && other != radio && other->checked())
                    other->set_checked(false);
            }
        }
        radio->set_checked(true);
    }
    // clicked comes after the state change, so the script sees the new checked value.
    if (auto* button = dynamic_cast<ButtonControl*>(&c)) raise_event(button->on_clicked);
}

void type(Control& c, std::string_view text) {
    EventScope action;
    // The kind is checked before usability, so a hidden control that is not an edit is refused as
    // not taking text.
    EditControl& edit = as_edit(c);
    require_usable(c);
    if (!take_focus(edit)) return;
    edit.set_text(std::string{text});  // an edit mask keeps only what its mask admits
}

void leave(Control& c) {
    EventScope action;
    EditControl& edit = focused_edit(c);
    require_usable(c);
    // Passing nullptr hands the focus to the window, which raises modified and losefocus but no
    // getfocus.
    move_focus(edit.top(), nullptr);
}

void press_enter(Control& c) {
    EventScope action;
    EditControl& edit = focused_edit(c);
    require_usable(c);
    if (edit.modified_since_focus()) {
        edit.accept_text();
        raise_event(edit.on_modified);
        if (window_closed(c)) return;
    }
    // Then the window's default button is pressed; the focus stays in the edit.
    auto* window = dynamic_cast<Window*>(&c.top());
    auto* button =
        window != nullptr ? dynamic_cast<ButtonControl*>(window->default_button()) : nullptr;
    // A default button that is hidden or disabled is skipped without an error.
    if (button != nullptr && button->shown() && button->usable()) raise_event(button->on_clicked);
}

void type_and_leave(Control& c, std::string_view text) {
    EventScope action;
    type(c, text);
    // leave runs only if type left the focus on c; a script may have moved it or closed the
    // window.
    if (!window_closed(c) && c.has_focus()) leave(c);
}

void pick_index(Control& c, long index) {
    EventScope action;
    ListControl& list = as_list(c);
    require_usable(c);
    // Entries are numbered from 1 to item_count, so 0 is refused.
    if (index < 1 || index > list.item_count()) {
        throw ActionRefused(describe(c) + " has no entry " + std::to_string(index));
    }
    if (!take_focus(list)) return;
    list.selectitem(index);
    raise_event(list.on_selectionchanged, static_cast<int>(index));
}

void pick(Control& c, std::string_view entry) {
    ListControl& list = as_list(c);
    // The search starts at entry 1, and a result of 0 or less means no entry has this text. pick
    // opens no scope of its own; pick_index opens it.
    const long i = list.finditem(std::string{entry}, 1);
    if (i <= 0) throw ActionRefused(describe(c) + " has no entry \"" + std::string{entry} + "\"");
    pick_index(c, i);
}

void focus(Control& c) {
    EventScope action;
    auto* input = dynamic_cast<InputControl*>(&c);
    if (input == nullptr) throw ActionRefused(describe(c) + " cannot take the focus");
    require_usable(c);
    // The result does not matter here, because nothing follows the focus move.
    take_focus(*input);
}

void resize(Window& w, int newwidth, int newheight) {
    EventScope action;
    if (!w.is_open()) throw ActionRefused("window " + w.name() + " is not open");
    w.resize(newwidth, newheight);
    raise_event(w.on_resize, newwidth, newheight);
}

void close(Window& w) {
    EventScope action;
    if (!w.is_open()) throw ActionRefused("window " + w.name() + " is not open");
    // Sheets are asked in the order they were opened. The first answer of 1 stops everything, and
    // the later sheets and the window itself are not asked.
    for (Window* sheet : application().sheets_of(w)) {
        if (raise_event(sheet->on_closequery) == 1) return;
    }
    if (raise_event(w.on_closequery) == 1) return;
    application().close(w);
}

}  // namespace host
