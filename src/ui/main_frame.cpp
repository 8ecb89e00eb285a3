/*
 * Builds the frame window around an MDI workspace and wires up its menus, status bar and hooks.
 * Sheets are kept one per key: open_sheet looks for a subwindow tagged with that key and asks the
 * SheetMaker for content only when none is open. Opening a database, cancelling a retrieve,
 * refreshing lists, resetting column widths and deciding whether to close all go through
 * std::function hooks set from outside; an unset hook makes its entry do nothing. An
 * application-wide event filter lets Alt accelerators on the active sheet's buttons win over the
 * menus'. Import relies on app::sqlca: the menu entry is enabled only while it is connected, and
 * import_file refuses to start while a retrieve's progress is shown.
 */
#include "ui/main_frame.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

#include "app/globals.h"
#include "ui/fonts.h"
#include "ui/import_dialog.h"

namespace ui {

namespace {
// Dynamic property name under which each subwindow records the key it was opened with; sheet()
// compares against it, so two opens with the same key share one sheet.
const char* const k_sheet_key = "trq05_sheet_key";

// The key each search opens under; opening the same search again finds its sheet by this key and
// brings it forward instead of making a second one.
QString search_key(MainFrame::Search which) {
    return which == MainFrame::Search::employee ? QStringLiteral("w_05_search_jbxx")
                                                : QStringLiteral("w_05_search_pojbxx");
}
}  // namespace

MainFrame::MainFrame(QWidget* parent)
    : QMainWindow(parent),
      m_workspace{new QMdiArea(this)},
      m_database{new QLabel(this)},
      m_rows{new QLabel(this)},
      m_said{new QLabel(this)},
      m_progress{new QProgressBar(this)},
      m_cancel{new QPushButton(tr("取消"), this)} {
    setObjectName(QStringLiteral("w_main"));
    setWindowTitle(tr("住房补贴管理"));
    setFont(document_font());
    m_workspace->setObjectName(QStringLiteral("workspace"));
    m_workspace->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_workspace->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_workspace);
    make_menus();

    m_database->setObjectName(QStringLiteral("status_database"));
    m_rows->setObjectName(QStringLiteral("status_rows"));
    m_progress->setObjectName(QStringLiteral("status_progress"));
    m_progress->setMaximumWidth(200);
    m_progress->setTextVisible(true);
    // Paths and names with underscores are read here: the desktop's own font draws them.
    statusBar()->setFont(QApplication::font());
    // Stretch factors 1 and 2 split the spare width on the left of the bar, giving the message
    // label twice the database label's share.
    statusBar()->addWidget(m_database, 1);
    m_said->setObjectName(QStringLiteral("status_said"));
    statusBar()->addWidget(m_said, 2);
    m_cancel->setObjectName(QStringLiteral("status_cancel"));
    m_cancel->setToolTip(tr("停止读取（Esc）"));
    // With no hook set, clicking does nothing.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (cancel_retrieve) cancel_retrieve();
    });
    // The count stands left of the progress and the Cancel button at the right end, so that
    // a count of another width moves neither.
    statusBar()->addPermanentWidget(m_rows);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_cancel);
    // Starts with the no-database text, the row count hidden, and the progress bar and Cancel
    // button hidden.
    set_database_name({});
    set_row_count(std::nullopt);
    clear_progress();

    // While a sheet is active its buttons' accelerators (查找(&F)) win over the menus' (文件(&F));
    // F10 opens the menus.
    qApp->installEventFilter(this);
    // F10 activates the first menu, which keeps the menus reachable from the keyboard once
    // Alt+letter goes to the sheet.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        const auto menus = menuBar()->actions();
        if (!menus.isEmpty()) menuBar()->setActiveAction(menus.front());
    });
}

MainFrame::~MainFrame() {
    qApp->removeEventFilter(this);
}

// Walks the active sheet's descendant buttons in findChildren order and returns the first visible,
// enabled one whose mnemonic equals `keys`. For example, the text 查找(&F) gives Alt+F. Hidden or
// disabled buttons never match, so the menu keeps the key.
QAbstractButton* MainFrame::sheet_button_for(const QKeySequence& keys) const {
    QMdiSubWindow* active = m_workspace->activeSubWindow();
    if (active == nullptr || active->widget() == nullptr) return nullptr;
    for (QAbstractButton* b : active->widget()->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == keys) return b;
    }
    return nullptr;
}

// Qt sends ShortcutOverride before the shortcut fires. Accepting it stops the menu's shortcut, and
// the same key then arrives as a KeyPress, which clicks the button. Both events go through the
// same lookup, so they agree.
bool MainFrame::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    // Only Alt plus exactly one other key is handled; Alt alone, or Alt combined with Ctrl or
    // Shift, gets the usual handling.
    if (key->modifiers() != Qt::AltModifier || key->key() == Qt::Key_Alt) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Widgets in other top-level windows, such as dialogs, keep their own accelerators.
    if (widget == nullptr || widget->window() != this) return false;
    QAbstractButton* button =
        sheet_button_for(QKeySequence(static_cast<int>(Qt::ALT) | key->key()));
    if (button == nullptr) return false;
    if (e->type() == QEvent::ShortcutOverride) {
        // Taken as a key press rather than as the menu's shortcut.
        e->accept();
        return true;
    }
    button->setFocus(Qt::ShortcutFocusReason);
    button->click();
    return true;
}

void MainFrame::make_menus() {
    QMenu* file = menuBar()->addMenu(tr("文件(&F)"));
    QAction* open = file->addAction(tr("打开数据库(&O)…"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] { ask_for_database(); });
    file->addSeparator();
    m_import = file->addAction(tr("导入(&I)…"));
    m_import->setObjectName(QStringLiteral("action_import"));
    m_import->setStatusTip(tr("从 CSV 文件或 Excel、WPS、LibreOffice 表格导入职工记录"));
    connect(m_import, &QAction::triggered, this, [this] { ask_for_import(); });
    // Importing needs a database to write to.
    connect(file, &QMenu::aboutToShow, this,
            [this] { m_import->setEnabled(app::sqlca.connected()); });
    file->addSeparator();
    QAction* quit = file->addAction(tr("退出(&X)"));
    // Ctrl+Q also where the platform names no key for quitting.
    const QKeySequence quit_keys(QKeySequence::Quit);
    // QKeySequence::Quit can be empty on some platforms; Ctrl+Q stands in then.
    quit->setShortcut(quit_keys.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quit_keys);
    // close() goes through closeEvent, so may_close can keep the frame open.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* search = menuBar()->addMenu(tr("查询(&Q)"));
    QAction* employee = search->addAction(tr("职工基本信息查询(&J)"));
    employee->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    connect(employee, &QAction::triggered, this, [this] { open_search(Search::employee); });
    QAction* spouse = search->addAction(tr("配偶基本信息查询(&P)"));
    spouse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    connect(spouse, &QAction::triggered, this, [this] { open_search(Search::spouse); });

    QMenu* window = menuBar()->addMenu(tr("窗口(&W)"));
    connect(window->addAction(tr("层叠(&C)")), &QAction::triggered, m_workspace,
            &QMdiArea::cascadeSubWindows);
    connect(window->addAction(tr("平铺(&T)")), &QAction::triggered, m_workspace,
            &QMdiArea::tileSubWindows);
    connect(window->addAction(tr("全部关闭(&A)")), &QAction::triggered, m_workspace,
            &QMdiArea::closeAllSubWindows);
    window->addSeparator();
    connect(window->addAction(tr("恢复默认列宽(&D)")), &QAction::triggered, this, [this] {
        if (reset_column_widths) reset_column_widths();
    });

    QMenu* help = menuBar()->addMenu(tr("帮助(&H)"));
    connect(help->addAction(tr("关于(&A)")), &QAction::triggered, this, [this] {
        QMessageBox::about(this, tr("关于"),
                           tr("住房补贴管理 — 职工与配偶基本信息查询\n版本 %1")
                               .arg(QApplication::applicationVersion()));
    });
}

// The window is shrunk to the available size less 20 horizontally and 40 vertically: a 2000x1200
// window on a 1920x1040 area becomes 1900x1000. The frame's top-left is then clamped inside the
// area. The max() keeps each upper bound at or above the lower one when the frame is wider or
// taller than the area, which std::clamp requires.
void fit_within(QWidget& w, const QRect& available) {
    // The window manager's frame needs room of its own around the window.
    static constexpr int kDecoration = 40;
    const QSize room = available.size() - QSize(kDecoration / 2, kDecoration);
    w.resize(w.size().boundedTo(room));
    const QRect frame = w.frameGeometry();
    QPoint at = frame.topLeft();
    at.setX(std::clamp(at.x(), available.left(),
                       std::max(available.left(), available.right() - frame.width())));
    at.setY(std::clamp(at.y(), available.top(),
                       std::max(available.top(), available.bottom() - frame.height())));
    w.move(at);
}

void MainFrame::fit_within_screen() {
    // Uses the window's own screen, else the primary screen; with no screen at all nothing
    // changes.
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (s != nullptr) fit_within(*this, s->availableGeometry());
}

// Replaces the maker; an empty function makes the menu entry do nothing again.
void MainFrame::set_search_maker(Search which, SheetMaker make) {
    (which == Search::employee ? m_employee : m_spouse) = std::move(make);
}

QMdiSubWindow* MainFrame::open_search(Search which) {
    const SheetMaker& make = which == Search::employee ? m_employee : m_spouse;
    if (!make) return nullptr;
    return open_sheet(search_key(which), make);
}

// Linear search over the open subwindows; the first one whose key matches wins.
QMdiSubWindow* MainFrame::sheet(const QString& key) const {
    for (QMdiSubWindow* s : m_workspace->subWindowList()) {
        if (s->property(k_sheet_key).toString() == key) return s;
    }
    return nullptr;
}

QMdiSubWindow* MainFrame::open_sheet(const QString& key, const SheetMaker& make) {
    // An open sheet is restored if minimized and activated; `make` is not called.
    if (QMdiSubWindow* open = sheet(key)) {
        if (open->isMinimized()) open->showNormal();
        m_workspace->setActiveSubWindow(open);
        return open;
    }
    // A null maker, or one that returns null, opens nothing.
    QWidget* content = make ? make() : nullptr;
    if (content == nullptr) return nullptr;
    QMdiSubWindow* s = m_workspace->addSubWindow(content);
    // Closing deletes the subwindow and its content, so the key no longer finds it and the next
    // open makes a fresh sheet.
    s->setAttribute(Qt::WA_DeleteOnClose);
    s->setProperty(k_sheet_key, key);
    s->setWindowTitle(content->windowTitle());
    s->show();
    // The workspace centres a sheet larger than itself, which puts its left part (the item
    // list) out of reach to the left: such a sheet starts at the top left and scrolls.
    if (s->x() < 0 || s->y() < 0) s->move(std::max(0, s->x()), std::max(0, s->y()));
    m_workspace->setActiveSubWindow(s);
    return s;
}

void MainFrame::ask_for_database() {
    const QString file =
        QFileDialog::getOpenFileName(this, tr("打开数据库"), QString{},
                                     tr("SQLite 数据库 (*.sqlite *.sqlite3 *.db);;所有文件 (*)"));
    if (!file.isEmpty()) open_database_file(file);
}

void MainFrame::ask_for_import() {
    if (!app::sqlca.connected()) {
        QMessageBox::warning(this, tr("导入记录"), tr("未打开数据库：请先打开数据库，再导入。"));
        return;
    }
    // Remembers the folder of the last chosen file; on the first run the stored value is empty and
    // the dialog picks its own start folder.
    QSettings settings;
    static const QString k_folder = QStringLiteral("import/folder");
    QFileDialog ask(this, tr("导入记录"), settings.value(k_folder).toString(),
                    tr("表格与CSV文件 (*.csv *.txt *.xlsx *.ods *.xls);;所有文件 (*)"));
    ask.setObjectName(QStringLiteral("import_file_dialog"));
    ask.setFileMode(QFileDialog::ExistingFile);
    ask.setAcceptMode(QFileDialog::AcceptOpen);
    // Returns silently on cancel or when no file was chosen.
    if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return;
    const QString file = ask.selectedFiles().front();
    // The folder is saved before the import dialog opens, so it is remembered even if the import
    // never runs.
    settings.setValue(k_folder, QFileInfo(file).absolutePath());
    (void)import_file(file);
}

// This checks only for a running retrieve; ask_for_import checks the connection, and the dialog
// itself copes with a null connection.
ImportDialog* MainFrame::import_file(const QString& file) {
    // The import writes on the program's connection: not while a list still reads from it (a
    // person's input reaches only 取消 then; this guards the other ways in).
    if (progress_shown()) {
        QMessageBox::information(this, tr("导入记录"),
                                 tr("正在读取查询结果。请等读取结束（或按“取消”）后再导入。"));
        return nullptr;
    }
    auto* dialog = new ImportDialog(file, app::sqlca.connection(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ImportDialog::imported, this, [this, dialog](qulonglong stored) {
        // The property marks that this dialog stored records; a later import in the same dialog
        // overwrites the count with its own.
        dialog->setProperty("trq05_stored", stored);
        show_status(
            tr("已导入 %1 条记录。已打开的查询结果是导入以前的，请按“刷新”或“查找”重新检索。")
                .arg(stored));
    });
    // The lists are read again once the dialog is gone, so that a long read can be cancelled.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        const QVariant stored = dialog->property("trq05_stored");
        // If nothing was stored or there is no hook, nothing is refreshed. The message only
        // appears when at least one list was run again.
        if (!stored.isValid() || !refresh_lists) return;
        if (refresh_lists() > 0)
            show_status(tr("已导入 %1 条记录，已打开的查询已重新检索。").arg(stored.toULongLong()));
    });
    // open() shows the dialog window-modal and returns at once, so this function returns the live
    // dialog.
    dialog->open();
    return dialog;
}

bool MainFrame::open_database_file(const QString& file) {
    // With no hook, it returns false and shows no message.
    if (!open_database) return false;
    const QString reason = open_database(file);
    if (!reason.isEmpty()) {
        // The database in use stays in use, and named.
        report_database_error(file, reason);
        return false;
    }
    // The status bar names the file only when opening succeeded.
    set_database_name(file);
    return true;
}

void MainFrame::report_database_error(const QString& database, const QString& reason) {
    auto* box = new QMessageBox(QMessageBox::Warning, tr("打开数据库"),
                                tr("无法打开数据库 %1。").arg(database), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("database_error"));
    // Plain text, so characters in the reason are shown literally and never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Non-blocking; the box deletes itself when closed.
    box->open();
}

void MainFrame::report_database_notice(const QString& notice) {
    if (notice.isEmpty()) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("数据库"), notice,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("database_notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainFrame::set_database_name(const QString& name) {
    m_database_name = name;
    m_database->setText(name.isEmpty() ? tr("未打开数据库") : tr("数据库：%1").arg(name));
}

// nullopt hides the label. With rows=120 and cancelled it reads 已取消：只读取了 120 行.
void MainFrame::set_row_count(std::optional<long> rows, bool cancelled) {
    m_rows->setText(!rows       ? QString{}
                    : cancelled ? tr("已取消：只读取了 %1 行").arg(*rows)
                                : tr("行数：%1").arg(*rows));
    m_rows->setVisible(rows.has_value());
}

// When the total is known and positive, the range is 0..total (capped at INT32_MAX) and the value
// is capped at the total, so 250 read of 100 shows 100/100. A zero or absent total gives a busy
// bar with range 0..0.
void MainFrame::set_progress(long rows_read, std::optional<long> total) {
    if (total && *total > 0) {
        m_progress->setRange(0, static_cast<int>(std::min<long>(*total, INT32_MAX)));
        m_progress->setValue(static_cast<int>(std::min<long>(rows_read, *total)));
        m_progress->setFormat(tr("读取 %v / %m 行"));
    } else {
        m_progress->setRange(0, 0);  // busy: the end is not known
        m_progress->setFormat(tr("读取 %1 行").arg(rows_read));
    }
    // A busy bar draws no text: the running count stands where the row count does.
    m_rows->setText(tr("正在读取：%1 行").arg(rows_read));
    m_rows->show();
    m_progress->show();
    m_cancel->show();
}

void MainFrame::clear_progress() {
    m_progress->hide();
    m_cancel->hide();
}

void MainFrame::show_status(const QString& text) {
    m_said->setText(text);
    static constexpr int kStandsMs = 30000;
    // The timer's context is the label, so the call is dropped if the label is gone. The label is
    // cleared only if it still shows this text, so a newer message keeps its own full 30 s.
    QTimer::singleShot(kStandsMs, m_said, [label = m_said, text] {
        if (label->text() == text) label->clear();
    });
}

QString MainFrame::status_text() const {
    return m_said->text();
}

QString MainFrame::database_text() const {
    return m_database->text();
}
QString MainFrame::row_count_text() const {
    return m_rows->text();
}
bool MainFrame::progress_shown() const {
    // isHidden reflects only hide()/show(), so the answer holds even while the frame itself is not
    // shown.
    return !m_progress->isHidden();
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // A hook returning false ignores the close; with no hook the frame closes normally.
    if (may_close && !may_close()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace ui
