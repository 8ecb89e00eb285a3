#pragma once

// Controls, user objects and the view's contract.
//
// Events. A control type declares the events it can raise, and only those, as public slots named
// after the event: `std::function<R(Args...)> on_<event>`. The slot's parameters are the event's
// arguments, its result the event's result (void when the event has none). The object that owns
// the control sets the slot once, with a small lambda:
//
//     cbx_like.on_clicked = [this] { uo_setvalue(); };          // ButtonControl: void()
//     sle_value.on_modified = [this] { uo_setvalue(); };        // EditControl: void()
//     lb_item.on_selectionchanged = [this](int index) { … };    // ListControl: void(int)
//     on_resize = [this](int newwidth, int newheight) { … };    // Window: void(int, int)
//
// A control type with its own events follows the same pattern, e.g. a grid:
//
//     std::function<long(long row)> on_clicked;                 // result: the event's return
//     std::function<void(long row)> on_doubleclicked;
//     std::function<void(long currentrow)> on_rowfocuschanged;
//
// Only the runtime raises an event, always through host::raise_event (event.h), which is the
// event boundary: no exception leaves it, and a window closed inside it is destroyed after the
// outermost event returns. A person's input reaches the slots through user_actions.h; a control
// type that takes input derives from InputControl, so that the actions can give it the focus.
//
// A script's own property write raises no event; it only tells the observers (the view), and
// only when the value really changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Run-time types of the objects the runtime knows (the answer of `typeof`).
enum class ControlType {
    statictext,
    line,
    checkbox,
    radiobutton,
    singlelineedit,
    multilineedit,
    editmask,
    dropdownlistbox,
    listbox,
    groupbox,
    picturebutton,
    datagrid,
    userobject,
    window,
};

std::string_view type_name(ControlType t);

// Colours are whole numbers in the runtime's encoding (rgb: red + 256 green + 65536 blue);
// a null colour is possible when a script assigns one.
using Colour = std::optional<std::int64_t>;

// The typeface of a control's text. The default is the one the application's windows are
// designed in.
struct Font {
    std::string face = "宋体";
    int point_size = 9;
    int weight = 400;   // 400 normal, 700 bold
    int charset = 134;  // 134: GB2312
    bool italic = false;
    bool underline = false;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class Border { none, box, lowered, raised, shadowbox };
enum class Alignment { left, center, right };

// What an observer is told has changed.
enum class Property {
    tag,
    textcolor,
    text,
    visible,
    enabled,
    checked,
    position,  // x, y (and a line's points)
    size,      // width, height
    backcolor,
    font,
    taborder,
    border,
    alignment,
    tiptext,
    picturename,
    thickness,
    automatic,
    items,
    selection,
    focus,  // told to the top object (the window) whose focus owner changed
    title,
    style,  // a window's frame: type, title bar, boxes, resizable, centred, icon
};

// A grid's rows that changed together: rows first .. first + count - 1 (1-based). `reset`: every
// row is gone or new (first 1, count = the new row count).
enum class RowChange { inserted, removed, changed, reset };
struct RowRange {
    RowChange change;
    long first;
    long count;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

class Control;
class InputControl;

// The view's side. Every function has an empty default, so a view overrides what it draws.
class Observer {
  public:
    virtual ~Observer() = default;
    // A property of `c` now holds a different value.
    virtual void property_changed(Control& c, Property p) {
        (void)c;
        (void)p;
    }
    // `c` is being destroyed: only its address and name() may be used. The subscription is
    // already dead; dropping it now is harmless.
    virtual void destroyed(Control& c) { (void)c; }
    // Rows of a grid changed (sent by grid controls only).
    virtual void rows_changed(Control& c, const RowRange& rows) {
        (void)c;
        (void)rows;
    }
};

namespace detail {
struct ObserverList;
}

// One observer's subscription to one control; unsubscribes when destroyed or reset. It may
// outlive the control (it then does nothing).
class [[nodiscard]] Subscription {
  public:
    Subscription() = default;
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void reset();
    [[nodiscard]] bool active() const;

  private:
    friend class Control;
    Subscription(std::weak_ptr<detail::ObserverList> list, std::uint64_t id)
        : m_list{std::move(list)}, m_id{id} {}
    std::weak_ptr<detail::ObserverList> m_list;
    std::uint64_t m_id = 0;
};

class UserObject;

// A control: the properties scripts read and write, a parent, and the `constructor` event that
// every control has.
class Control {
  public:
    Control(UserObject* parent, ControlType type, std::string name);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    [[nodiscard]] ControlType type_of() const { return m_type; }
    [[nodiscard]] const std::string& name() const { return m_name; }
    // The name the owner gives the control (a panel placed as `uo_3` keeps its class name too).
    void set_name(std::string name) { m_name = std::move(name); }
    [[nodiscard]] UserObject* parent() const { return m_parent; }
    // The control at the top of this control's tree: its window, a user object standing alone,
    // or the control itself when it has no parent. The top keeps the focus owner of the tree.
    [[nodiscard]] Control& top();
    // The focus owner of the tree this control heads; nullptr when no control has the focus (or
    // when this control is not a top).
    [[nodiscard]] InputControl* focus_owner() const { return m_focus; }

    [[nodiscard]] const std::string& tag() const { return m_tag; }
    void set_tag(std::string v);
    [[nodiscard]] const std::string& text() const { return m_text; }
    virtual void set_text(std::string v);
    [[nodiscard]] bool visible() const { return m_visible; }
    void set_visible(bool v);
    [[nodiscard]] bool enabled() const { return m_enabled; }
    void set_enabled(bool v);
    [[nodiscard]] int x() const { return m_x; }
    [[nodiscard]] int y() const { return m_y; }
    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }
    void move(int x, int y);
    void resize(int width, int height);
    void set_x(int v) { move(v, m_y); }
    void set_y(int v) { move(m_x, v); }
    void set_width(int v) { resize(v, m_height); }
    void set_height(int v) { resize(m_width, v); }
    [[nodiscard]] const Colour& backcolor() const { return m_backcolor; }
    void set_backcolor(Colour v);
    [[nodiscard]] const Colour& textcolor() const { return m_textcolor; }
    void set_textcolor(Colour v);
    [[nodiscard]] const Font& font() const { return m_font; }
    void set_font(Font v);
    // Position in the keyboard's tab sequence; 0 leaves the control out of it.
    [[nodiscard]] int taborder() const { return m_taborder; }
    void set_taborder(int v);
    [[nodiscard]] Border border() const { return m_border; }
    void set_border(Border v);

    // Shown on screen: this control and every parent up to the top are visible.
    [[nodiscard]] bool shown() const;
    // Takes input: this control and every parent up to the top are enabled.
    [[nodiscard]] bool usable() const;
    // Whether a click or typing gives this control the focus (see InputControl).
    [[nodiscard]] virtual bool takes_focus() const { return false; }
    // Whether this control is its window's focus owner.
    [[nodiscard]] bool has_focus();

    // The constructor event, run once after the whole object tree is created. The default runs
    // `on_constructor`; user objects with an ancestor script override it.
    virtual void constructor();
    std::function<void()> on_constructor;

    // The view subscribes to hear of changes (see Observer). Several observers may subscribe.
    Subscription subscribe(Observer& observer);

  protected:
    void changed(Property p);
    // For grid controls: tells every observer that these rows changed.
    void rows_changed(const RowRange& rows);
    // Writes the text without telling anyone (a list's text follows its selection).
    void set_text_silently(std::string v) { m_text = std::move(v); }
    // Assigns `v` to `field` and tells the observers when that changed it.
    template <class T>
    void assign(T& field, T v, Property p) {
        if (field == v) return;
        field = std::move(v);
        changed(p);
    }

  private:
    friend class UserObject;
    UserObject* m_parent;
    ControlType m_type;
    std::string m_name;
    std::string m_tag;
    std::string m_text;
    bool m_visible = true;
    bool m_enabled = true;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    Colour m_backcolor;
    Colour m_textcolor;
    Font m_font;
    int m_taborder = 0;
    Border m_border = Border::none;
    InputControl* m_focus = nullptr;
    std::shared_ptr<detail::ObserverList> m_observers;  // made on the first subscription
    friend void set_focus_owner(Control& top, InputControl* c);
};

// A control a person can put the focus on. It raises `getfocus` when it gains the focus and
// `losefocus` when it loses it (never twice in a row). The DataGrid control derives from it too.
class InputControl : public Control {
  public:
    using Control::Control;
    [[nodiscard]] bool takes_focus() const override { return true; }

    std::function<void()> on_getfocus;
    std::function<void()> on_losefocus;

    // Called by the runtime when the control gains or loses the focus, before the event is
    // raised; an edit remembers its text here.
    virtual void focus_gained() {}
    virtual void focus_lost() {}
};

// A user object (and a window): a control that owns an ordered, 1-based control list. Controls
// declared as members register themselves in declaration order, so an ancestor's controls come
// first, then the derived class's own.
class UserObject : public Control {
  public:
    explicit UserObject(UserObject* parent, std::string name,
                        ControlType type = ControlType::userobject);
    ~UserObject() override;

    [[nodiscard]] std::size_t control_count() const { return m_controls.size(); }
    // Entry i (1-based) of the control list; an index outside the list is a run-time error.
    [[nodiscard]] Control& control(long i) const;
    [[nodiscard]] const std::vector<Control*>& controls() const { return m_controls; }
    // The control of that name among this object's controls, nullptr when there is none.
    [[nodiscard]] Control* find_control(std::string_view name) const;

    // The class name of the object (`uo_05_search_jbxx_name`, …).
    [[nodiscard]] virtual std::string_view class_name() const { return "userobject"; }

  protected:
    // Puts the control list in this order, for an object whose control order is data rather
    // than its members' declaration order. `order` must name every control once.
    void order_controls(const std::vector<Control*>& order);

  private:
    friend class Control;
    std::vector<Control*> m_controls;
};

// Records the new focus owner of a top object and tells its observers; raises no event (the
// user actions raise getfocus and the rest around it).
void set_focus_owner(Control& top, InputControl* c);

// Runs the constructor events of an object tree: every control of a user object first, in
// control-list order, then the object's own. The runtime does this once after creating it.
void run_constructors(Control& root);

}  // namespace host
