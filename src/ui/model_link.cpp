/*
 * Adapts the control's observer interface to two optional callbacks, subscribing only after both
 * are stored.
 */
#include "ui/model_link.h"

namespace ui {

ModelLink::ModelLink(host::Control& control, std::function<void(host::Property)> on_change,
                     std::function<void()> on_destroyed)
    : m_on_change{std::move(on_change)}, m_on_destroyed{std::move(on_destroyed)} {
    m_subscription = control.subscribe(*this);
}

void ModelLink::property_changed(host::Control&, host::Property p) {
    if (m_on_change) m_on_change(p);
}

void ModelLink::destroyed(host::Control&) {
    // Cleared before the callback runs, so the callback already sees alive() as false.
    m_alive = false;
    if (m_on_destroyed) m_on_destroyed();
}

}  // namespace ui
