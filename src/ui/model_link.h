#pragma once

// The one place where the view listens to the model: every widget hears its control through a
// ModelLink, so a change in how controls announce their changes is made here alone.

#include <functional>

#include "host/control.h"

namespace ui {

class ModelLink final : private host::Observer {
  public:
    // While the link lives, `on_change` hears every property write of `control`, and
    // `on_destroyed` (when given) hears that the control is going; the link then falls silent.
    ModelLink(host::Control& control, std::function<void(host::Property)> on_change,
              std::function<void()> on_destroyed = {});
    ~ModelLink() override = default;
    ModelLink(const ModelLink&) = delete;
    ModelLink& operator=(const ModelLink&) = delete;

    // Whether the control still exists.
    [[nodiscard]] bool alive() const { return m_alive; }

  private:
    void property_changed(host::Control& c, host::Property p) override;
    void destroyed(host::Control& c) override;

    std::function<void(host::Property)> m_on_change;
    std::function<void()> m_on_destroyed;
    bool m_alive = true;
    host::Subscription m_subscription;
};

}  // namespace ui
