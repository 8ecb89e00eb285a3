/*
 * Builds the model's view as a child widget at construction; the destructor deletes that widget
 * while m_model still exists.
 */
#include "ui/model_host.h"

#include "ui/control_view.h"

namespace ui {

ModelHost::ModelHost(std::unique_ptr<host::Control> model, const Scale& scale, QWidget* parent)
    : QWidget(parent), m_model{std::move(model)} {
    m_view = ControlView::create(*m_model, this, scale);
}

ModelHost::~ModelHost() {
    delete m_view->widget();
}

}  // namespace ui
