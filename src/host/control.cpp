/*
 * Keeps the runtime's control tree: a control joins its parent's list when built and leaves it
 * when destroyed, and the top of each tree records the focus owner. Property setters report real
 * changes to observers through a shared ObserverList, which subscriptions hold only weakly, so
 * they go inert once the control lets it go. UserObject gives 1-based access to its list and
 * checks reorderings, and run_constructors raises the constructor events children first.
 */
#include "host/control.h"

#include <algorithm>
#include <utility>

#include "host/errors.h"
#include "host/event.h"

namespace host {

std::string_view type_name(ControlType t) {
    switch (t) {
        case ControlType::statictext:
            return "statictext";
        case ControlType::line:
            return "line";
        case ControlType::checkbox:
            return "checkbox";
        case ControlType::radiobutton:
            return "radiobutton";
        case ControlType::singlelineedit:
            return "singlelineedit";
        case ControlType::multilineedit:
            return "multilineedit";
        case ControlType::editmask:
            return "editmask";
        case ControlType::dropdownlistbox:
            return "dropdownlistbox";
        case ControlType::listbox:
            return "listbox";
        case ControlType::groupbox:
            return "groupbox";
        case ControlType::picturebutton:
            return "picturebutton";
        case ControlType::datagrid:
            return "datagrid";
        case ControlType::userobject:
            return "userobject";
        case ControlType::window:
            return "window";
    }
    return "unknown";
}

namespace detail {
struct ObserverList {
    std::vector<std::pair<std::uint64_t, Observer*>> entries;
    // Ids start at 1 and are never reused, so 0 marks an empty Subscription and a stale id never
    // matches a later subscription.
    std::uint64_t next_id = 1;

    [[nodiscard]] bool holds(std::uint64_t id) const {
        return std::any_of(entries.begin(), entries.end(),
                           [id](const auto& e) { return e.first == id; });
    }
    // Calls f on every observer subscribed now and still subscribed when its turn comes, so an
    // observer may unsubscribe itself or another one while it is told.
    template <class F>
    void each(F&& f) const {
        // Example: if observer A, told first, resets B's subscription, B is skipped because holds
        // fails; an observer subscribed during the call is not in the copy and waits for the next
        // change.
        const auto snapshot = entries;
        for (const auto& [id, observer] : snapshot) {
            if (holds(id)) f(*observer);
        }
    }
};
}  // namespace detail

Subscription::Subscription(Subscription&& other) noexcept
    : m_list{std::move(other.m_list)}, m_id{std::exchange(other.m_id, 0)} {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The current subscription is dropped first; the self-check keeps a self-move from
        // cancelling itself.
        reset();
        m_list = std::move(other.m_list);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void Subscription::reset() {
    // lock fails once the control's destructor has released the list; reset then only clears the
    // fields.
    if (auto list = m_list.lock()) {
        std::erase_if(list->entries, [this](const auto& e) { return e.first == m_id; });
    }
    m_list.reset();
    m_id = 0;
}

bool Subscription::active() const {
    const auto list = m_list.lock();
    return list != nullptr && list->holds(m_id);
}

Control::Control(UserObject* parent, ControlType type, std::string name)
    : m_parent{parent}, m_type{type}, m_name{std::move(name)} {
    if (m_parent != nullptr) m_parent->m_controls.push_back(this);
}

Control::~Control() {
    // The focus owner is forgotten without an event: a control being destroyed raises none.
    if (Control& t = top(); t.m_focus == this) t.m_focus = nullptr;
    if (m_parent != nullptr) std::erase(m_parent->m_controls, this);
    // The list is taken out and its entries emptied before anyone is told, so an observer that
    // calls reset or active from destroyed finds no entry.
    if (auto list = std::move(m_observers)) {
        auto entries = std::move(list->entries);
        for (const auto& [id, observer] : entries) observer->destroyed(*this);
    }
}

Control& Control::top() {
    Control* c = this;
    while (c->m_parent != nullptr) c = c->m_parent;
    return *c;
}

bool Control::has_focus() {
    return top().focus_owner() == this;
}

Subscription Control::subscribe(Observer& observer) {
    // The list is created on the first subscription only; until then changed and rows_changed
    // return at once.
    if (!m_observers) m_observers = std::make_shared<detail::ObserverList>();
    const std::uint64_t id = m_observers->next_id++;
    m_observers->entries.emplace_back(id, &observer);
    return Subscription{m_observers, id};
}

void Control::changed(Property p) {
    if (!m_observers) return;
    const auto keep = m_observers;  // an observer may drop the last subscription
    keep->each([&](Observer& o) { o.property_changed(*this, p); });
}

void Control::rows_changed(const RowRange& rows) {
    if (!m_observers) return;
    const auto keep = m_observers;
    keep->each([&](Observer& o) { o.rows_changed(*this, rows); });
}

void Control::set_tag(std::string v) {
    assign(m_tag, std::move(v), Property::tag);
}
void Control::set_text(std::string v) {
    assign(m_text, std::move(v), Property::text);
}
void Control::set_visible(bool v) {
    assign(m_visible, v, Property::visible);
}
void Control::set_enabled(bool v) {
    assign(m_enabled, v, Property::enabled);
}
void Control::set_backcolor(Colour v) {
    assign(m_backcolor, v, Property::backcolor);
}
void Control::set_textcolor(Colour v) {
    assign(m_textcolor, v, Property::textcolor);
}
void Control::set_font(Font v) {
    assign(m_font, std::move(v), Property::font);
}
void Control::set_taborder(int v) {
    assign(m_taborder, v, Property::taborder);
}
void Control::set_border(Border v) {
    assign(m_border, v, Property::border);
}

void Control::move(int x, int y) {
    // Both coordinates are checked together: move(10, 20) on a control at (10, 5) sends one
    // position notice, and a move to the current place sends none.
    if (m_x == x && m_y == y) return;
    m_x = x;
    m_y = y;
    changed(Property::position);
}

void Control::resize(int width, int height) {
    if (m_width == width && m_height == height) return;
    m_width = width;
    m_height = height;
    changed(Property::size);
}

bool Control::shown() const {
    // A hidden ancestor makes the control not shown even when its own flag is true.
    for (const Control* c = this; c != nullptr; c = c->parent()) {
        if (!c->visible()) return false;
    }
    return true;
}

bool Control::usable() const {
    for (const Control* c = this; c != nullptr; c = c->parent()) {
        if (!c->enabled()) return false;
    }
    return true;
}

void Control::constructor() {
    if (on_constructor) on_constructor();
}

UserObject::UserObject(UserObject* parent, std::string name, ControlType type)
    : Control(parent, type, std::move(name)) {}

// The controls are members of the derived classes and are gone by now; a control list that
// still names one belongs to an object built by hand, whose controls are told they lost it.
UserObject::~UserObject() {
    // Clearing the back pointers keeps those controls, when destroyed later, from erasing
    // themselves from this object's list or climbing to it in top().
    for (Control* c : m_controls) c->m_parent = nullptr;
}

void set_focus_owner(Control& top, InputControl* c) {
    // Setting the same owner again tells no one; nullptr clears the focus.
    if (top.m_focus == c) return;
    top.m_focus = c;
    top.changed(Property::focus);
}

Control& UserObject::control(long i) const {
    // Example: with 13 controls, control(1) is m_controls[0] and control(13) the last; 0,
    // negatives and 14 throw a RuntimeError naming the index, the count and this object.
    if (i < 1 || static_cast<std::size_t>(i) > m_controls.size()) {
        throw RuntimeError("Array bounds exceeded: control " + std::to_string(i) + " of " +
                           std::to_string(m_controls.size()) + " in " + name());
    }
    return *m_controls[static_cast<std::size_t>(i - 1)];
}

void UserObject::order_controls(const std::vector<Control*>& order) {
    std::vector<Control*> sorted_old = m_controls;
    std::vector<Control*> sorted_new = order;
    // Sorted copies compare equal only when order is a permutation of the current list; a missing,
    // duplicated or foreign pointer throws and leaves the list unchanged.
    std::sort(sorted_old.begin(), sorted_old.end());
    std::sort(sorted_new.begin(), sorted_new.end());
    if (sorted_old != sorted_new) {
        throw RuntimeError("The control order of " + name() + " must name each control once");
    }
    m_controls = order;
}

Control* UserObject::find_control(std::string_view name) const {
    // Searches only this object's direct controls and returns the first of that name.
    const auto it = std::find_if(m_controls.begin(), m_controls.end(),
                                 [&](const Control* c) { return c->name() == name; });
    return it == m_controls.end() ? nullptr : *it;
}

void run_constructors(Control& root) {
    // Recursing into each child before raising the root's event gives a post-order: the innermost
    // controls get their constructor events first and the root last.
    if (auto* uo = dynamic_cast<UserObject*>(&root)) {
        // Copy: a constructor script may not add controls, but iterating a copy is safe anyway.
        const auto children = uo->controls();
        for (Control* c : children) run_constructors(*c);
    }
    // Each constructor is an event of its own: a failing script ends only itself.
    raise_event(std::function<void()>{[&root] { root.constructor(); }});
}

}  // namespace host
