#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/control.h"
#include "host/db/date.h"
#include "host/edit_mask.h"

namespace host {

class StaticText final : public Control {
  public:
    StaticText(UserObject* parent, std::string name)
        : Control(parent, ControlType::statictext, std::move(name)) {}
    [[nodiscard]] Alignment alignment() const { return m_alignment; }
    void set_alignment(Alignment v) { assign(m_alignment, v, Property::alignment); }

  private:
    Alignment m_alignment = Alignment::left;
};

class GroupBox final : public Control {
  public:
    GroupBox(UserObject* parent, std::string name)
        : Control(parent, ControlType::groupbox, std::move(name)) {}
};

// A straight line between two points of its parent, drawn in its text colour.
class Line final : public Control {
  public:
    Line(UserObject* parent, std::string name)
        : Control(parent, ControlType::line, std::move(name)) {}
    void set_points(int begin_x, int begin_y, int end_x, int end_y);
    [[nodiscard]] int begin_x() const { return m_bx; }
    [[nodiscard]] int begin_y() const { return m_by; }
    [[nodiscard]] int end_x() const { return m_ex; }
    [[nodiscard]] int end_y() const { return m_ey; }
    [[nodiscard]] int thickness() const { return m_thickness; }
    void set_thickness(int v) { assign(m_thickness, v, Property::thickness); }

  private:
    int m_bx = 0, m_by = 0, m_ex = 0, m_ey = 0;
    int m_thickness = 4;
};

// What a person clicks: the checkbox, the radio button and the picture button. A click gives
// the control the focus, does what the control does (toggle, check), then raises `clicked`.
class ButtonControl : public InputControl {
  public:
    using InputControl::InputControl;
    std::function<void()> on_clicked;
};

class CheckBox final : public ButtonControl {
  public:
    CheckBox(UserObject* parent, std::string name)
        : ButtonControl(parent, ControlType::checkbox, std::move(name)) {}
    [[nodiscard]] bool checked() const { return m_checked; }
    void set_checked(bool v) { assign(m_checked, v, Property::checked); }

  private:
    bool m_checked = false;
};

class RadioButton final : public ButtonControl {
  public:
    RadioButton(UserObject* parent, std::string name)
        : ButtonControl(parent, ControlType::radiobutton, std::move(name)) {}
    [[nodiscard]] bool checked() const { return m_checked; }
    void set_checked(bool v) { assign(m_checked, v, Property::checked); }
    // An automatic button is checked by a click, which clears the other radio buttons of the
    // same parent; a click on one that is not automatic only raises `clicked`.
    [[nodiscard]] bool automatic() const { return m_automatic; }
    void set_automatic(bool v) { assign(m_automatic, v, Property::automatic); }

  private:
    bool m_checked = false;
    bool m_automatic = true;
};

// A command button with a caption ("查找(&F)": & marks the access key), a tip shown when the
// pointer rests on it, and an optional picture (a file or resource name; "" for none).
class PictureButton final : public ButtonControl {
  public:
    PictureButton(UserObject* parent, std::string name)
        : ButtonControl(parent, ControlType::picturebutton, std::move(name)) {}
    [[nodiscard]] const std::string& tiptext() const { return m_tiptext; }
    void set_tiptext(std::string v) { assign(m_tiptext, std::move(v), Property::tiptext); }
    [[nodiscard]] const std::string& picturename() const { return m_picturename; }
    void set_picturename(std::string v) {
        assign(m_picturename, std::move(v), Property::picturename);
    }

  private:
    std::string m_tiptext;
    std::string m_picturename;
};

// What a person types into. Typing gives the edit the focus and changes its text; `modified` is
// raised when the edit loses the focus, or on Enter, if its text differs from the text it held
// when it gained the focus (or at the last Enter).
class EditControl : public InputControl {
  public:
    using InputControl::InputControl;
    std::function<void()> on_modified;

    [[nodiscard]] Alignment alignment() const { return m_alignment; }
    void set_alignment(Alignment v) { assign(m_alignment, v, Property::alignment); }

    // Whether the text differs from the one the edit held when it gained the focus.
    [[nodiscard]] bool modified_since_focus() const { return text() != m_text_at_focus; }
    // The runtime calls this when it raises `modified` on Enter: the text counts as seen.
    void accept_text() { m_text_at_focus = text(); }
    void focus_gained() override { accept_text(); }

  private:
    Alignment m_alignment = Alignment::left;
    std::string m_text_at_focus;
};

class SingleLineEdit final : public EditControl {
  public:
    SingleLineEdit(UserObject* parent, std::string name)
        : EditControl(parent, ControlType::singlelineedit, std::move(name)) {}
};

class MultiLineEdit final : public EditControl {
  public:
    MultiLineEdit(UserObject* parent, std::string name)
        : EditControl(parent, ControlType::multilineedit, std::move(name)) {}
};

// An edit whose input is shaped by a mask (see edit_mask.h). `text` is what the field holds.
class EditMask final : public EditControl {
  public:
    EditMask(UserObject* parent, std::string name, std::string mask);
    [[nodiscard]] const Mask& mask() const { return m_mask; }
    // Replaces the content by what the mask makes of typed characters (a script's write).
    void set_text(std::string v) override;
    // The content read as a date: the null date when it does not hold a complete, real date.
    [[nodiscard]] std::optional<Date> getdata_date() const { return m_mask.date_of(text()); }

  private:
    Mask m_mask;
};

// The list part shared by the drop-down list and the list box: items, the selected entry
// (1-based; 0 = none) and the runtime's list functions. A pick gives the list the focus, selects
// the entry, then raises `selectionchanged` with its position.
class ListControl : public InputControl {
  public:
    using InputControl::InputControl;
    std::function<void(int index)> on_selectionchanged;

    [[nodiscard]] const std::vector<std::string>& items() const { return m_items; }
    [[nodiscard]] long item_count() const { return static_cast<long>(m_items.size()); }
    // Appends an entry and returns its position.
    long additem(std::string item);
    // Selects entry i (0 selects none); returns i, or -1 when i lies outside the list.
    long selectitem(long i);
    // The first entry at or after `start` whose text equals `text`; 0 when none. Entries before
    // `start` are searched after the end is reached, as a list box does.
    [[nodiscard]] long finditem(const std::string& text, long start) const;
    [[nodiscard]] long selectedindex() const { return m_selected; }
    void reset_items();
    // Text of entry i; "" outside the list.
    [[nodiscard]] std::string item_text(long i) const;
    void set_text(std::string v) override;  // a list's text follows its selection

  private:
    std::vector<std::string> m_items;
    long m_selected = 0;
};

class DropDownListBox final : public ListControl {
  public:
    DropDownListBox(UserObject* parent, std::string name)
        : ListControl(parent, ControlType::dropdownlistbox, std::move(name)) {}
};

class ListBox final : public ListControl {
  public:
    ListBox(UserObject* parent, std::string name)
        : ListControl(parent, ControlType::listbox, std::move(name)) {}
};

}  // namespace host
