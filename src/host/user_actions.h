#pragma once

// The one road for a person's input. The desktop view, the headless front end and the tests all
// act through these functions, which do what the runtime does when a person acts, and then raise
// the control's events. Every action first moves the focus, as a mouse or the keyboard does:
// the control that loses it raises `modified` (an edit whose text changed) and `losefocus`, the
// one that gains it raises `getfocus`; a control that already has the focus raises none.
//
// An action the runtime would not allow (a hidden or disabled control, a control of a window
// that is not open, an input the control does not take) throws ActionRefused and changes
// nothing. No exception of an event script leaves an event: it is reported and the program goes
// on. Each action is one event boundary: a window closed by its scripts is destroyed when the
// action returns, and the action raises no further event on a window that closed.

#include <string_view>

#include "host/control.h"
#include "host/event.h"

namespace host {

class Window;

// Checkbox: toggles it, then raises `clicked`. Automatic radio button: checks it and clears the
// other radio buttons of its parent, then raises `clicked`. Picture button: raises `clicked`.
// Any other control: only the focus moves (to it, when it takes the focus).
void click(Control& c);
// Edit or edit mask: gives it the focus, then selects all and types `text` (a mask drops what it
// does not admit). Raises no `modified` yet: that comes when the edit is left or on Enter.
void type(Control& c, std::string_view text);
// The edit that has the focus loses it to the window (Tab out of the window's controls):
// `modified` when its text changed since it gained the focus, then `losefocus`.
void leave(Control& c);
// Enter in the edit that has the focus: `modified` when its text changed since it gained the
// focus or since the last Enter, then `clicked` of the window's default button when it has one
// that can be used. The focus stays.
void press_enter(Control& c);
// type, then leave.
void type_and_leave(Control& c, std::string_view text);
// Drop-down list or list box: gives it the focus, selects the entry with exactly this text, then
// raises `selectionchanged` with its position.
void pick(Control& c, std::string_view entry);
void pick_index(Control& c, long index);
// Gives the control the focus (a click on it, or Tab to it).
void focus(Control& c);
// The window's new size, dragged by a person: sets it, then raises `resize` with it.
void resize(Window& w, int newwidth, int newheight);
// The window's close box.
// Closes the window as its close box does: the window and its open sheets are asked first
// (`closequery`), and any of them may keep everything open.
void close(Window& w);

// For controls outside this file (the grid): refuses the action unless `c` can take input now.
void require_usable(const Control& c);
// For controls outside this file: moves the focus of c's window to c as a person's action does,
// raising the events described above. False when the window closed meanwhile: the action must
// then stop and raise nothing more.
bool take_focus(InputControl& c);
// True when c belongs to a window that has been closed (its events must no longer be raised).
[[nodiscard]] bool window_closed(Control& c);

}  // namespace host
