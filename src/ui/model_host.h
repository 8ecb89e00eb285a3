#pragma once

// A widget that owns a model object (a window, a user object) and draws it. The widgets listen
// to the model, so they go first when the host goes.

#include <memory>

#include <QWidget>

#include "host/control.h"
#include "ui/scale.h"

namespace ui {

class ControlView;

class ModelHost final : public QWidget {
  public:
    // Draws `model` at its scaled place inside this widget; the model's constructor events must
    // have run already.
    explicit ModelHost(std::unique_ptr<host::Control> model, const Scale& scale = {},
                       QWidget* parent = nullptr);
    ~ModelHost() override;

    [[nodiscard]] host::Control& model() const { return *m_model; }
    [[nodiscard]] ControlView* view() const { return m_view; }

  private:
    std::unique_ptr<host::Control> m_model;
    ControlView* m_view = nullptr;
};

}  // namespace ui
