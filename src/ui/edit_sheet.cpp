/*
 * Wraps an EditForm in a WindowSheet with no margins, sized to the form's size hint. Closing the
 * sheet hands the typed text over before WindowSheet handles the close, and field_text reads an
 * input by its column name.
 */
#include "ui/edit_sheet.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/edit_form.h"

namespace ui {

EditSheet::EditSheet(app::w_05_zginfo_edit_new& window, const Scale& scale, QWidget* parent)
    : WindowSheet(window, scale, false, parent), m_form{new EditForm(window, this)} {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);
    resize(m_form->sizeHint());
}

void EditSheet::closeEvent(QCloseEvent* e) {
    m_form->hand_over();
    WindowSheet::closeEvent(e);
}

QString EditSheet::field_text(const QString& name) const {
    const QLineEdit* input = m_form->input(name.toStdString());
    return input != nullptr ? input->text() : QString{};
}

}  // namespace ui
