#include "ui/model_link.h"

namespace ui {

// A control has one observer today, so a control is drawn by at most one view at a time.
ModelLink::ModelLink(host::Control& control, std::function<void(host::Property)> on_change)
    : m_control{&control} {
    control.observer = [f = std::move(on_change)](host::Control&, host::Property p) { f(p); };
}

ModelLink::~ModelLink() {
    m_control->observer = nullptr;
}

}  // namespace ui
