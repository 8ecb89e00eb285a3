/*
 * Builds the desktop form of the record edit window from the schema's baseinfo columns: one
 * QLineEdit for each column the window has a field control for, placed in one of three group
 * boxes. Typed text reaches the window only through the host user actions, via hand_over on
 * editingFinished and before saving or closing. The window's state comes back through the Observer
 * callbacks, which refresh each input's text and read-only state and the title. m_inputs maps
 * field controls to inputs; when the window itself is destroyed, m_window becomes null, every
 * action returns early, and the form closes and deletes itself. The constructor also sets the
 * window's on_history hook, and the destructor clears it.
 */
#include "ui/edit_form.h"

#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/schema.h"
#include "app/w_05_zginfo_edit_new.h"
#include "host/user_actions.h"
#include "ui/main_frame.h"

namespace ui {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The values index the forms array and match the order of the group titles in the constructor.
enum Group { employee, spouse, subsidy };

// The suffix is checked first, so a spouse column stays in 配偶 even when its kind is area or
// amount.
Group group_of(const app::ColumnDef& c) {
    if (ends_with(c.name, "_配偶")) return spouse;
    if (c.kind == app::ColumnKind::area || c.kind == app::ColumnKind::amount) return subsidy;
    for (const std::string_view s :
         {"分类编号", "领取补贴类别", "货币补贴开户行", "货币补贴账号"}) {
        if (c.name == s) return subsidy;
    }
    return employee;
}

// Spouse columns drop the suffix so that the 配偶 group shows the same labels as 职工; "姓名_配偶" becomes
// "姓名".
QString label_of(const app::ColumnDef& c) {
    std::string_view name = c.name;
    if (ends_with(name, "_配偶")) name.remove_suffix(std::string_view{"_配偶"}.size());
    return qs(name);
}

}  // namespace

EditForm::EditForm(app::w_05_zginfo_edit_new& window, QWidget* parent)
    : QWidget(parent), m_window{&window} {
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns);
    QFormLayout* forms[3];
    const QString titles[3] = {tr("职工"), tr("配偶"), tr("补贴")};
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(titles[g], this);
        forms[g] = new QFormLayout(box);
        columns->addWidget(box, 1, Qt::AlignTop);
    }
    // Accepts partial input so typing is never blocked: up to four digits, then optionally "-" and
    // up to two digits, twice. "12-3" and an empty field pass; any letter or "/" is rejected.
    const auto date_rx = QRegularExpression(QStringLiteral("^(\\d{0,4}(-\\d{0,2}(-\\d{0,2})?)?)$"));
    for (const auto& c : app::baseinfo_columns()) {
        host::SingleLineEdit* control = window.field_control(c.name);
        // A column the window has no field control for gets no input.
        if (control == nullptr) continue;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(qs(c.name));
        switch (c.kind) {
            case app::ColumnKind::text:
                edit->setMaxLength(c.length);
                break;
            case app::ColumnKind::date:
                edit->setValidator(new QRegularExpressionValidator(date_rx, edit));
                edit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
                break;
            case app::ColumnKind::area:
            case app::ColumnKind::amount: {
                // Twelve digits in all: area gives ^-?\d{0,8}(\.\d{0,4})?$, amount gives
                // ^-?\d{0,10}(\.\d{0,2})?$.
                const int places = c.kind == app::ColumnKind::area ? 4 : 2;
                const auto rx = QRegularExpression(
                    QStringLiteral("^-?\\d{0,%1}(\\.\\d{0,%2})?$").arg(12 - places).arg(places));
                edit->setValidator(new QRegularExpressionValidator(rx, edit));
                edit->setAlignment(Qt::AlignRight);
                break;
            }
        }
        // Wide enough for what the field usually holds: a long text shows its first characters.
        const QFontMetrics fm = edit->fontMetrics();
        // Text fields are sized in units of the width of 中, capped at 12: a 30-character column
        // gets 12, a 5-character one gets 5. Every other kind is sized to the width of
        // "0000-00-00__". Twelve pixels are then added.
        const int wide = c.kind == app::ColumnKind::text
                             ? fm.horizontalAdvance(QStringLiteral("中")) * std::min(c.length, 12)
                             : fm.horizontalAdvance(QStringLiteral("0000-00-00__"));
        edit->setMinimumWidth(wide + 12);
        // Leaving any one input hands over every input that differs, not only this one.
        connect(edit, &QLineEdit::editingFinished, this, [this] { hand_over(); });
        forms[group_of(c)]->addRow(label_of(c), edit);
        m_inputs[control] = edit;
        // Each subscription is kept in m_subscriptions for the form's lifetime, so text and
        // enabled changes of the control come back to show_control.
        m_subscriptions.push_back(control->subscribe(*this));
        // Fills the input from the control's current text and enabled state.
        show_control(*control);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* history_button = new QPushButton(tr("修改记录(&H)"), this);
    history_button->setObjectName(QStringLiteral("cb_history"));
    buttons->addWidget(history_button);
    connect(history_button, &QPushButton::clicked, this, [this] {
        if (m_window == nullptr) return;
        try {
            host::click(m_window->cb_history);
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    });
    // Resetting this hook in the destructor keeps the window from calling into a deleted form.
    window.on_history = [this] { show_history(); };
    auto* save_button = new QPushButton(tr("保存(&S)"), this);
    auto* close_button = new QPushButton(tr("关闭(&C)"), this);
    buttons->addWidget(save_button);
    buttons->addWidget(close_button);
    outer->addLayout(buttons);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(close_button, &QPushButton::clicked, this, [this] { close_record(); });
    auto* shortcut = new QShortcut(QKeySequence::Save, this);
    connect(shortcut, &QShortcut::activated, this, [this] { save(); });
    // Esc closes the record as 关闭 does, asking about unsaved changes.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc acts only while the focus is inside this form, not in other sheets of the workspace.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { close_record(); });
    // The window's own subscription delivers title changes and its destroyed() call.
    m_subscriptions.push_back(window.subscribe(*this));
    setWindowTitle(qs(window.title()));
}

EditForm::~EditForm() {
    if (m_window != nullptr) m_window->on_history = nullptr;
}

void EditForm::show_history() {
    if (m_window == nullptr) return;
    const auto& entries = m_window->history();
    auto* dialog = new QDialog(this);
    // Each call makes a new dialog that deletes itself on close; open() shows it window-modal
    // without blocking.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("history_dialog"));
    dialog->setWindowTitle(tr("修改记录：编号 %1").arg(qs(m_window->record_number())));
    auto* layout = new QVBoxLayout(dialog);
    auto* table = new QTableWidget(static_cast<int>(entries.size()), 5, dialog);
    table->setObjectName(QStringLiteral("history_table"));
    table->setHorizontalHeaderLabels(
        {tr("时间（UTC）"), tr("修改人"), tr("字段"), tr("原值"), tr("新值")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    for (int r = 0; r < static_cast<int>(entries.size()); ++r) {
        const auto& e = entries[static_cast<std::size_t>(r)];
        const std::string cells[5] = {e.changed_at, app::history::who_text(e), e.column,
                                      app::history::value_shown(e.old_value),
                                      app::history::value_shown(e.new_value)};
        for (int c = 0; c < 5; ++c) table->setItem(r, c, new QTableWidgetItem(qs(cells[c])));
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    // An empty history shows a table with no rows and this label under it.
    if (entries.empty()) layout->addWidget(new QLabel(tr("这条记录还没有修改记录。"), dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(900, 400);
    dialog->open();
}

QLineEdit* EditForm::input(const std::string& column) const {
    // Finds the input by the object name the constructor gave it, the column's name; nullptr when
    // there is none.
    return findChild<QLineEdit*>(qs(column));
}

void EditForm::hand_over() {
    if (m_window == nullptr) return;
    for (auto& [control, edit] : m_inputs) {
        const std::string text = edit->text().toStdString();
        // Inputs already equal to their control are skipped, as are controls that are not usable.
        // A failing type_and_leave shows a warning for that field and the loop goes on with the
        // others.
        if (text == control->text() || !control->usable()) continue;
        try {
            host::type_and_leave(*control, text);
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    }
}

void EditForm::save() {
    // Text typed into an input that was never left would otherwise be missing from the save.
    hand_over();
    if (m_window == nullptr) return;
    try {
        host::click(m_window->cb_save);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        return;
    }
    // Saved when nothing differs any more from the record as stored.
    if (m_window != nullptr && !m_window->wf_modified()) {
        // The status is shown only when the form's top-level window is a MainFrame.
        if (auto* frame = qobject_cast<MainFrame*>(window())) frame->show_status(tr("已保存"));
    }
}

void EditForm::close_record() {
    hand_over();
    // With the window gone, there is nothing to ask, so only the widget closes.
    if (m_window == nullptr) {
        close();
        return;
    }
    try {
        // The window decides about unsaved changes; if it closes, destroyed() closes this form.
        host::click(m_window->cb_close);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

void EditForm::show_control(host::Control& c) {
    const auto it = m_inputs.find(&c);
    // Controls without an input, such as the window itself, are ignored here.
    if (it == m_inputs.end()) return;
    QLineEdit* edit = it->second;
    const QString text = qs(c.text());
    // setText only on a real difference, since it resets the cursor position in the input.
    if (edit->text() != text) edit->setText(text);
    edit->setReadOnly(!c.enabled());
}

void EditForm::property_changed(host::Control& c, host::Property p) {
    if (&c == m_window && p == host::Property::title) {
        setWindowTitle(qs(m_window->title()));
        return;
    }
    // Properties other than text and enabled change nothing on the form.
    if (p == host::Property::text || p == host::Property::enabled) show_control(c);
}

void EditForm::destroyed(host::Control& c) {
    // Covers a single field control going away; the window itself is handled below.
    m_inputs.erase(&c);
    if (&c == m_window) {
        // The record window closed (关闭, or the application ends): the form goes with it.
        m_window = nullptr;
        m_inputs.clear();
        close();
        // Deferred deletion, so the form is not deleted while the window's notifying call is still
        // running.
        deleteLater();
    }
}

}  // namespace ui
