#pragma once

// A runtime control drawn as a Qt widget. The model stays the one truth: the widget shows the
// control's properties and follows every write to them at once, and a person's input goes to
// the control only through the user-action API (host::click, host::type_and_leave,
// host::pick_index, host::focus), which raises the control's events.

#include <functional>
#include <memory>

#include <QObject>
#include <QPalette>
#include <QWidget>

#include "host/control.h"
#include "ui/model_link.h"
#include "ui/scale.h"

namespace ui {

class ControlView : public QObject {
    Q_OBJECT

  public:
    // Draws `control` as a widget under `parent` at its scaled place and size; a user object
    // comes with the widgets of all its controls. The view belongs to its widget and goes with
    // it; the control must outlive the widget.
    static ControlView* create(host::Control& control, QWidget* parent, const Scale& scale = {});

    // Draws the controls of one type with another view (the grid, a window). The factory makes
    // the view's widget under `parent`.
    using Factory = std::function<ControlView*(host::Control&, QWidget* parent, const Scale&)>;
    static void register_factory(host::ControlType type, Factory factory);

    // The view that draws `control` somewhere under `root` (root included); nullptr when none.
    static ControlView* of(const host::Control& control, const QWidget* root);

    ~ControlView() override;

    [[nodiscard]] host::Control& control() const { return *m_control; }
    [[nodiscard]] QWidget* widget() const { return m_widget; }
    [[nodiscard]] const Scale& scale() const { return m_scale; }

  protected:
    ControlView(host::Control& control, QWidget* widget, const Scale& scale);

    // Shows every property; called once the widget is complete.
    void show_all();
    // Shows one property of the control on the widget. The base shows place, size, visibility,
    // enabled state, colours and font; derived views add text and their own properties.
    virtual void show(host::Property p);
    // Where the control's background and text colours go on this widget.
    [[nodiscard]] virtual QPalette::ColorRole background_role() const { return QPalette::Window; }
    [[nodiscard]] virtual QPalette::ColorRole text_role() const { return QPalette::WindowText; }
    // Makes the control's widget take the focus from the person raise the control's getfocus.
    void raise_getfocus_on_focus_in();

  private:
    void show_colours();

    host::Control* m_control;
    QWidget* m_widget;
    Scale m_scale;
    std::unique_ptr<ModelLink> m_link;
};

// Carries out one person's action on the model. An action the runtime refuses is met with the
// system's beep and changes nothing; nothing thrown leaves the event loop.
void act(const std::function<void()>& action);
// Runs after every action that act() carries out (the desktop draws the windows the scripts
// opened meanwhile); nullptr for none.
void set_action_hook(std::function<void()> hook);

}  // namespace ui
