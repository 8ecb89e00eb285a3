#pragma once

// A runtime window drawn as the content of a sheet of the frame. The window belongs to the
// runtime's application; the sheet follows it: the title, the size the scripts give it, and its
// closing (a script that closes the window takes the sheet away). The person's side goes the
// other way through the user-action API: dragging the sheet's edge resizes the window, the
// sheet's close box closes it.

#include <QWidget>

#include "host/window.h"
#include "ui/model_link.h"
#include "ui/scale.h"

namespace ui {

class ControlView;

class WindowSheet : public QWidget {
  public:
    // Draws the window's controls when `draw_controls`; a derived sheet draws it otherwise.
    explicit WindowSheet(host::Window& window, const Scale& scale = {}, bool draw_controls = true,
                         QWidget* parent = nullptr);
    ~WindowSheet() override;

    // The window; nullptr once it is gone.
    [[nodiscard]] host::Window* window() const { return m_link.alive() ? m_window : nullptr; }
    [[nodiscard]] ControlView* view() const { return m_view; }
    [[nodiscard]] const Scale& scale() const { return m_scale; }
    [[nodiscard]] QSize sizeHint() const override;

    // Shows again what the window holds that announces no change of its own; nothing here.
    virtual void refresh() {}

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void window_gone();

    host::Window* m_window;
    Scale m_scale;
    ControlView* m_view = nullptr;
    ModelLink m_link;
};

}  // namespace ui
