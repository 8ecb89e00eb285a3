#include "ui/edit_sheet.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

EditSheet::EditSheet(app::w_05_zginfo_edit_new& window, const Scale& scale, QWidget* parent)
    : WindowSheet(window, scale, false, parent), m_edit{&window}, m_form{nullptr} {
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    m_form = new QFormLayout(body);
    m_form->setLabelAlignment(Qt::AlignRight);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    if (windowTitle().isEmpty()) setWindowTitle(QStringLiteral("职工信息"));
    refresh();
    resize(480, 560);
}

void EditSheet::refresh() {
    if (this->window() == nullptr || m_edit->retrievals() == m_shown_retrievals) return;
    m_shown_retrievals = m_edit->retrievals();
    while (m_form->rowCount() > 0) m_form->removeRow(0);
    for (const auto& f : m_edit->fields()) {
        auto* value = new QLineEdit(QString::fromStdString(app::value_text(f.value)));
        value->setReadOnly(true);
        value->setObjectName(QString::fromStdString(f.name));
        m_form->addRow(QString::fromStdString(f.name), value);
    }
}

QString EditSheet::field_text(const QString& name) const {
    const auto* edit = findChild<QLineEdit*>(name);
    return edit != nullptr ? edit->text() : QString{};
}

}  // namespace ui
