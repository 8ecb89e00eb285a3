#pragma once

// The one place where the view listens to the model: every widget hears its control through a
// ModelLink, so a change in how controls announce their changes is made here alone.

#include <functional>

#include "host/control.h"

namespace ui {

class ModelLink {
  public:
    // While the link lives, `on_change` hears every property write of `control`. The control
    // must outlive the link.
    ModelLink(host::Control& control, std::function<void(host::Property)> on_change);
    ~ModelLink();
    ModelLink(const ModelLink&) = delete;
    ModelLink& operator=(const ModelLink&) = delete;

  private:
    host::Control* m_control;
};

}  // namespace ui
