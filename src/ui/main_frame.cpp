#include "ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "ui/fonts.h"

namespace ui {

namespace {
const char* const k_sheet_key = "trq05_sheet_key";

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
      m_progress{new QProgressBar(this)},
      m_cancel{new QPushButton(QStringLiteral("取消"), this)} {
    setObjectName(QStringLiteral("w_main"));
    setWindowTitle(QStringLiteral("住房补贴管理"));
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
    statusBar()->addWidget(m_database, 1);
    m_cancel->setObjectName(QStringLiteral("status_cancel"));
    m_cancel->setToolTip(QStringLiteral("停止读取（Esc）"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (cancel_retrieve) cancel_retrieve();
    });
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_cancel);
    statusBar()->addPermanentWidget(m_rows);
    set_database_name({});
    set_row_count(std::nullopt);
    clear_progress();
}

void MainFrame::make_menus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    QAction* open = file->addAction(QStringLiteral("打开数据库(&O)…"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] { ask_for_database(); });
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("退出(&X)"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* search = menuBar()->addMenu(QStringLiteral("查询(&Q)"));
    QAction* employee = search->addAction(QStringLiteral("职工基本信息查询(&J)"));
    employee->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    connect(employee, &QAction::triggered, this, [this] { open_search(Search::employee); });
    QAction* spouse = search->addAction(QStringLiteral("配偶基本信息查询(&P)"));
    spouse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    connect(spouse, &QAction::triggered, this, [this] { open_search(Search::spouse); });

    QMenu* window = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    connect(window->addAction(QStringLiteral("层叠(&C)")), &QAction::triggered, m_workspace,
            &QMdiArea::cascadeSubWindows);
    connect(window->addAction(QStringLiteral("平铺(&T)")), &QAction::triggered, m_workspace,
            &QMdiArea::tileSubWindows);
    connect(window->addAction(QStringLiteral("全部关闭(&A)")), &QAction::triggered, m_workspace,
            &QMdiArea::closeAllSubWindows);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    connect(help->addAction(QStringLiteral("关于(&A)")), &QAction::triggered, this, [this] {
        QMessageBox::about(this, QStringLiteral("关于"),
                           QStringLiteral("住房补贴管理 — 职工与配偶基本信息查询\n版本 %1")
                               .arg(QApplication::applicationVersion()));
    });
}

void MainFrame::set_search_maker(Search which, SheetMaker make) {
    (which == Search::employee ? m_employee : m_spouse) = std::move(make);
}

QMdiSubWindow* MainFrame::open_search(Search which) {
    const SheetMaker& make = which == Search::employee ? m_employee : m_spouse;
    if (!make) return nullptr;
    return open_sheet(search_key(which), make);
}

QMdiSubWindow* MainFrame::sheet(const QString& key) const {
    for (QMdiSubWindow* s : m_workspace->subWindowList()) {
        if (s->property(k_sheet_key).toString() == key) return s;
    }
    return nullptr;
}

QMdiSubWindow* MainFrame::open_sheet(const QString& key, const SheetMaker& make) {
    if (QMdiSubWindow* open = sheet(key)) {
        if (open->isMinimized()) open->showNormal();
        m_workspace->setActiveSubWindow(open);
        return open;
    }
    QWidget* content = make ? make() : nullptr;
    if (content == nullptr) return nullptr;
    QMdiSubWindow* s = m_workspace->addSubWindow(content);
    s->setAttribute(Qt::WA_DeleteOnClose);
    s->setProperty(k_sheet_key, key);
    s->setWindowTitle(content->windowTitle());
    s->show();
    m_workspace->setActiveSubWindow(s);
    return s;
}

void MainFrame::ask_for_database() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开数据库"), QString{},
        QStringLiteral("SQLite 数据库 (*.sqlite *.sqlite3 *.db);;所有文件 (*)"));
    if (!file.isEmpty()) open_database_file(file);
}

bool MainFrame::open_database_file(const QString& file) {
    if (!open_database) return false;
    const QString reason = open_database(file);
    if (!reason.isEmpty()) {
        set_database_name({});
        report_database_error(file, reason);
        return false;
    }
    set_database_name(file);
    return true;
}

void MainFrame::report_database_error(const QString& database, const QString& reason) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("打开数据库"),
                        QStringLiteral("无法打开数据库 %1。").arg(database), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("database_error"));
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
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
    m_database->setText(name.isEmpty() ? QStringLiteral("未打开数据库")
                                       : QStringLiteral("数据库：%1").arg(name));
}

void MainFrame::set_row_count(std::optional<long> rows) {
    m_rows->setText(rows ? QStringLiteral("行数：%1").arg(*rows) : QString{});
    m_rows->setVisible(rows.has_value());
}

void MainFrame::set_progress(long rows_read, std::optional<long> total) {
    if (total && *total > 0) {
        m_progress->setRange(0, static_cast<int>(std::min<long>(*total, INT32_MAX)));
        m_progress->setValue(static_cast<int>(std::min<long>(rows_read, *total)));
        m_progress->setFormat(QStringLiteral("读取 %v / %m 行"));
    } else {
        m_progress->setRange(0, 0);  // busy: the end is not known
        m_progress->setFormat(QStringLiteral("读取 %1 行").arg(rows_read));
    }
    m_progress->show();
    m_cancel->show();
}

void MainFrame::clear_progress() {
    m_progress->hide();
    m_cancel->hide();
}

QString MainFrame::database_text() const {
    return m_database->text();
}
QString MainFrame::row_count_text() const {
    return m_rows->text();
}
bool MainFrame::progress_shown() const {
    return !m_progress->isHidden();
}

void MainFrame::closeEvent(QCloseEvent* event) {
    if (may_close && !may_close()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace ui
