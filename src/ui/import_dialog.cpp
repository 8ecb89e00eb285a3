/*
 * Previews the import of a CSV or workbook file into a database table and then runs the import.
 * Each change of encoding, sheet, column map, mode or skip setting runs a fresh 20-row preview on
 * the GUI thread and fills the column matches and the sample rows. start_import runs the import on
 * a worker thread while a nested event loop keeps the progress dialog alive. The worker and a
 * timer share progress through a mutex-guarded struct and cancel through an atomic flag. The
 * result is shown as text, with a button that opens the problem report.
 */
#include "ui/import_dialog.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::filesystem::path to_path(const QString& file) {
    return std::filesystem::path{file.toStdString()};
}

const QColor k_error_colour{255, 205, 205};
const QColor k_warning_colour{255, 240, 190};

// A number of seconds as a clerk reads it: 45 秒, 3 分 05 秒.
QString duration_text(double seconds) {
    // Rounds to the nearest second, with 1 as the least. For example, 184.6 becomes 185, shown as
    // 3 分 05 秒 with the seconds padded to two digits, and 0.2 becomes 1 秒.
    const long s = std::max(1L, static_cast<long>(seconds + 0.5));
    if (s >= 60)
        return ImportDialog::tr("%1 分 %2 秒").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return ImportDialog::tr("%1 秒").arg(s);
}

// Builds the line number first, adds the column and the value only when they are present, then the
// reason, and marks warnings at the end.
QString problem_line(const importing::Problem& p) {
    QString where = ImportDialog::tr("第 %1 行").arg(p.line);
    if (!p.column.empty()) where += ImportDialog::tr("「%1」").arg(q(p.column));
    if (!p.value.empty()) where += ImportDialog::tr("（%1）").arg(q(p.value));
    QString line = ImportDialog::tr("%1：%2").arg(where, q(p.reason));
    if (p.warning) line += ImportDialog::tr("（警告）");
    return line;
}

// The progress of the import's thread, read by the dialog's timer.
struct Shared {
    // The worker's progress callback writes progress and the GUI timer copies it, both under lock.
    // cancel is read by the import and set by the GUI thread.
    std::mutex lock;
    importing::Progress progress;  // under the lock
    std::atomic<bool> cancel{false};
};

}  // namespace

// A file counts as CSV when its suffix is csv or txt in any case; anything else is taken as a
// workbook. The encoding choice is enabled only for CSV and the sheet only for workbooks. The
// refresh at the end builds the first preview.
ImportDialog::ImportDialog(const QString& file, host::db::Connection* connection, QWidget* parent)
    : QDialog(parent),
      m_file{to_path(file)},
      m_connection{connection},
      m_source{new QLabel(this)},
      m_encoding{new QComboBox(this)},
      m_sheet{new QLineEdit(this)},
      m_mode{new QComboBox(this)},
      m_map{new QLineEdit(this)},
      m_choose_map{new QPushButton(tr("选择(&C)…"), this)},
      m_clear_map{new QPushButton(tr("不用"), this)},
      m_skip_bad{new QCheckBox(tr("跳过有问题的行(&S)"), this)},
      m_matches{new QTableWidget(this)},
      m_rows{new QTableWidget(this)},
      m_rows_note{new QLabel(this)},
      m_message{new QLabel(this)},
      m_open_report{new QPushButton(tr("打开问题报告(&R)"), this)},
      m_import{new QPushButton(tr("导入(&I)"), this)},
      m_close{new QPushButton(tr("取消"), this)} {
    setObjectName(QStringLiteral("import_dialog"));
    setWindowTitle(tr("导入记录"));
    setModal(true);
    const QString suffix = QFileInfo(file).suffix().toLower();
    m_csv = suffix == QStringLiteral("csv") || suffix == QStringLiteral("txt");

    m_source->setObjectName(QStringLiteral("import_source"));
    m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_source->setWordWrap(true);
    m_encoding->setObjectName(QStringLiteral("import_encoding"));
    m_encoding->addItem(tr("自动"));
    m_encoding->addItem(QStringLiteral("UTF-8"));
    m_encoding->addItem(QStringLiteral("GBK"));
    m_encoding->setEnabled(m_csv);
    m_encoding->setToolTip(tr("文件的编码；“自动”按文件内容判断（只用于 CSV 文件）"));
    m_sheet->setObjectName(QStringLiteral("import_sheet"));
    m_sheet->setEnabled(!m_csv);
    m_sheet->setPlaceholderText(m_csv ? QString{} : tr("第一个工作表"));
    m_sheet->setToolTip(tr("要导入的工作表的名称；不填时导入第一个工作表"));
    m_map->setObjectName(QStringLiteral("import_map"));
    m_map->setReadOnly(true);
    m_map->setPlaceholderText(tr("不用：按列名或列表标题对应"));
    m_map->setToolTip(
        tr("列对照文件：每行写“文件中的标题 = 列名”，说明其他标题对应哪一列；# 开头的行是注释"));
    m_choose_map->setObjectName(QStringLiteral("import_choose_map"));
    m_clear_map->setObjectName(QStringLiteral("import_clear_map"));
    m_clear_map->setEnabled(false);
    m_mode->setObjectName(QStringLiteral("import_mode"));
    m_mode->addItem(tr("追加：只存入新记录，编号已有的算错"));
    m_mode->addItem(tr("更新：编号已有的更新，其余新增"));
    m_mode->addItem(tr("替换：先删除表中全部记录，再存入"));
    m_skip_bad->setObjectName(QStringLiteral("import_skip_bad"));
    m_skip_bad->setToolTip(
        tr("存入没有问题的行，有问题的行写入问题报告；不选时只要有一行有错就什么也不存入"));

    m_matches->setObjectName(QStringLiteral("import_matches"));
    m_matches->setColumnCount(3);
    m_matches->setHorizontalHeaderLabels({tr("文件中的标题"), tr("表中的列"), tr("依据")});
    m_matches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_matches->verticalHeader()->hide();
    m_matches->horizontalHeader()->setStretchLastSection(true);
    m_rows->setObjectName(QStringLiteral("import_rows"));
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->verticalHeader()->hide();
    // Rows one line high: more of the file in view.
    for (QTableWidget* t : {m_matches, m_rows})
        t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 8);
    m_rows_note->setObjectName(QStringLiteral("import_rows_note"));
    m_rows_note->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("import_message"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_open_report->setObjectName(QStringLiteral("import_open_report"));
    m_open_report->hide();
    m_import->setObjectName(QStringLiteral("import_start"));
    // Enter in the sheet's field shows that sheet; it never starts the import unseen.
    for (QPushButton* b : {m_choose_map, m_clear_map, m_open_report, m_import, m_close})
        b->setAutoDefault(false);
    m_close->setObjectName(QStringLiteral("import_close"));

    auto* choices = new QFormLayout;
    choices->addRow(tr("文件："), m_source);
    choices->addRow(tr("编码(&E)："), m_encoding);
    choices->addRow(tr("工作表(&W)："), m_sheet);
    auto* map_row = new QHBoxLayout;
    map_row->addWidget(m_map, 1);
    map_row->addWidget(m_choose_map);
    map_row->addWidget(m_clear_map);
    choices->addRow(tr("列对照文件："), map_row);
    choices->addRow(tr("方式(&M)："), m_mode);
    choices->addRow(QString{}, m_skip_bad);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_open_report);
    buttons->addStretch(1);
    buttons->addWidget(m_import);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(new QLabel(tr("列的对应："), this));
    layout->addWidget(m_matches, 2);
    layout->addWidget(
        new QLabel(tr("前几行，按存入的样子显示（红色：有错，不能存入；黄色：提醒）："), this));
    layout->addWidget(m_rows, 3);
    layout->addWidget(m_rows_note);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    resize(960, 660);

    connect(m_encoding, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_skip_bad, &QCheckBox::toggled, this, [this] { refresh(); });
    // editingFinished also fires when focus leaves the field. The modified flag makes only a real
    // edit run a new preview, and it is cleared so the next focus loss does not repeat it.
    connect(m_sheet, &QLineEdit::editingFinished, this, [this] {
        if (m_sheet->isModified()) {
            m_sheet->setModified(false);
            refresh();
        }
    });
    connect(m_choose_map, &QPushButton::clicked, this, [this] { choose_map(); });
    connect(m_clear_map, &QPushButton::clicked, this, [this] {
        m_map->clear();
        m_clear_map->setEnabled(false);
        refresh();
    });
    connect(m_import, &QPushButton::clicked, this, [this] { start_import(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Does nothing until an import has produced a report.
    connect(m_open_report, &QPushButton::clicked, this, [this] {
        if (m_result && m_result->report)
            QDesktopServices::openUrl(QUrl::fromLocalFile(q(m_result->report->string())));
    });
    refresh();
}

ImportDialog::~ImportDialog() = default;

QString ImportDialog::message_text() const {
    return m_message->text();
}

// The combo indices map as 0 automatic (left at the default), 1 UTF-8 and 2 GBK. A sheet name is
// ignored for CSV files, and the mode's index 0, like any unknown index, means append.
importing::ImportOptions ImportDialog::options() const {
    importing::ImportOptions o;
    if (m_encoding->currentIndex() == 1) o.source.encoding = importing::Encoding::utf8;
    if (m_encoding->currentIndex() == 2) o.source.encoding = importing::Encoding::gbk;
    const QString sheet = m_sheet->text().trimmed();
    if (!m_csv && !sheet.isEmpty()) o.source.sheet = sheet.toStdString();
    if (!m_map->text().isEmpty()) o.map_file = to_path(m_map->text());
    o.mode = m_mode->currentIndex() == 1   ? importing::Mode::update
             : m_mode->currentIndex() == 2 ? importing::Mode::replace
                                           : importing::Mode::append;
    o.skip_bad = m_skip_bad->isChecked();
    return o;
}

// The chooser opens in the import file's folder, or in the folder of the current map file once one
// is set.
void ImportDialog::choose_map() {
    QFileDialog ask(this, tr("选择列对照文件"),
                    m_map->text().isEmpty() ? q(m_file.parent_path().string())
                                            : QFileInfo(m_map->text()).absolutePath(),
                    tr("列对照文件 (*.txt *.map *.conf);;所有文件 (*)"));
    ask.setObjectName(QStringLiteral("import_map_dialog"));
    ask.setFileMode(QFileDialog::ExistingFile);
    if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return;
    m_map->setText(ask.selectedFiles().front());
    m_clear_map->setEnabled(true);
    refresh();
}

void ImportDialog::set_message(const QString& text, bool trouble) {
    m_message->setText(text);
    m_message->setStyleSheet(trouble ? QStringLiteral("color: #b00000;") : QString{});
}

// The preview runs synchronously under a wait cursor and reads at most 20 rows. The connection may
// be null. Import is enabled only for a preview that is ok with a connection present.
void ImportDialog::refresh() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_preview = importing::preview_import(m_file, options(), 20, m_connection);
    QApplication::restoreOverrideCursor();

    QString source = q(m_file.string());
    // With no file kind in the preview, only the path is shown.
    if (!m_preview.kind.empty()) {
        if (m_csv) {
            source += QStringLiteral("\n") + q(m_preview.source_description);
        } else {
            const QString sheet = m_sheet->text().trimmed();
            source += QStringLiteral("\n") +
                      tr("%1 工作簿，%2")
                          .arg(q(m_preview.kind), sheet.isEmpty() ? tr("第一个工作表")
                                                                  : tr("工作表「%1」").arg(sheet));
        }
    }
    m_source->setText(source);
    fill_matches();
    fill_rows();
    // A new preview hides any previous import's report button.
    m_open_report->hide();
    if (!m_preview.ok()) {
        set_message(q(m_preview.message) + QStringLiteral("\n") + tr("没有写入任何记录。"), true);
    } else if (m_connection == nullptr) {
        set_message(tr("未打开数据库：请先用“文件→打开数据库”或“连接服务器”打开数据库，再导入。"),
                    true);
    } else {
        set_message({}, false);
    }
    m_import->setEnabled(m_preview.ok() && m_connection != nullptr);
}

// Unmatched headings are greyed in all three cells. The last column stretches again after the
// resize to contents.
void ImportDialog::fill_matches() {
    m_matches->setRowCount(static_cast<int>(m_preview.matches.size()));
    int r = 0;
    for (const auto& m : m_preview.matches) {
        auto* heading = new QTableWidgetItem(q(m.heading));
        auto* column = new QTableWidgetItem(m.column.empty() ? tr("（不导入）") : q(m.column));
        auto* how = new QTableWidgetItem(m.column.empty() ? tr("没有对应的列") : q(m.how));
        if (m.column.empty()) {
            for (auto* item : {heading, column, how}) item->setForeground(QBrush(Qt::gray));
        }
        m_matches->setItem(r, 0, heading);
        m_matches->setItem(r, 1, column);
        m_matches->setItem(r, 2, how);
        ++r;
    }
    m_matches->resizeColumnsToContents();
    m_matches->horizontalHeader()->setStretchLastSection(true);
}

// The columns are the line number, the effect on the table, one per preview column, then the
// problems. With 3 preview columns there are 6, and the problems sit at index 5.
void ImportDialog::fill_rows() {
    const auto& p = m_preview;
    QStringList headings{tr("行号"), tr("存入")};
    for (const auto& c : p.columns) headings << q(c);
    headings << tr("问题");
    m_rows->clear();
    m_rows->setColumnCount(static_cast<int>(headings.size()));
    m_rows->setHorizontalHeaderLabels(headings);
    m_rows->setRowCount(static_cast<int>(p.rows.size()));
    std::size_t bad = 0;
    int r = 0;
    for (const auto& row : p.rows) {
        if (row.bad) ++bad;
        auto* line = new QTableWidgetItem(QString::number(row.line));
        if (row.bad) line->setBackground(k_error_colour);
        m_rows->setItem(r, 0, line);
        // What the row does to the table: a new record, an update, or nothing (an append of a
        // record the table holds).
        QString does;
        // The effect stays empty when the database was not checked or the check failed.
        if (p.database_checked && p.database_problem.empty()) {
            const auto mode = options().mode;
            // In replace mode every row is new, and so is a row not in the table. A row already in
            // the table is an update in update mode, and otherwise is only marked as existing.
            does = !row.in_table || mode == importing::Mode::replace ? tr("新增")
                   : mode == importing::Mode::update                 ? tr("更新")
                                                                     : tr("已有");
        }
        m_rows->setItem(r, 1, new QTableWidgetItem(does));
        QStringList problems;
        for (const auto& whole : row.problems) problems << q(whole);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const auto& cell = row.cells[c];
            auto* item = new QTableWidgetItem(cell.stored ? q(*cell.stored) : QString{});
            if (!cell.problem.empty()) {
                item->setBackground(cell.warning ? k_warning_colour : k_error_colour);
                QString tip = q(cell.problem);
                // An error, or a warning with a file value, shows that file value above the
                // problem.
                if (!cell.warning || !cell.found.empty())
                    tip = tr("文件中的值：%1\n%2").arg(q(cell.found), tip);
                item->setToolTip(tip);
                // A cell that cannot be stored shows what the file holds.
                if (!cell.warning) item->setText(q(cell.found));
                // The reasons mostly name their column already.
                const QString column = q(p.columns[c]);
                const QString reason = q(cell.problem);
                // The column name is put in front of the reason unless the reason already contains
                // it in the same brackets.
                problems << (reason.contains(tr("「%1」").arg(column))
                                 ? reason
                                 : tr("「%1」：%2").arg(column, reason));
            } else if (cell.stored && q(cell.found).trimmed() != q(*cell.stored)) {
                item->setToolTip(tr("文件中的值：%1").arg(q(cell.found)));
            }
            m_rows->setItem(r, static_cast<int>(c) + 2, item);
        }
        auto* said = new QTableWidgetItem(problems.join(tr("；")));
        if (!problems.isEmpty()) said->setToolTip(problems.join(QStringLiteral("\n")));
        m_rows->setItem(r, static_cast<int>(p.columns.size()) + 2, said);
        ++r;
    }
    m_rows->resizeColumnsToContents();
    // Caps every column at 260 px so a long cell or problem text cannot widen the table past use.
    for (int c = 0; c < m_rows->columnCount(); ++c)
        m_rows->setColumnWidth(c, std::min(m_rows->columnWidth(c), 260));

    QString note;
    if (p.ok()) {
        // more_rows tells the sample from the whole file. Bad rows are counted only among the rows
        // shown.
        note = p.more_rows ? tr("显示文件的前 %1 行；其余的行导入时同样检查。").arg(p.rows.size())
                           : tr("文件共有 %1 行记录。").arg(p.rows.size());
        if (bad > 0) note += QStringLiteral(" ") + tr("其中 %1 行有错（红色）。").arg(bad);
    }
    if (!p.database_problem.empty())
        note +=
            QStringLiteral(" ") + tr("无法查对数据库中已有的记录：%1").arg(q(p.database_problem));
    m_rows_note->setText(note);
}

// Does nothing without a connection or an ok preview. Replace asks first with "no" as the default
// button, and any answer but the replace button, closing the box included, stops here.
void ImportDialog::start_import() {
    if (m_connection == nullptr || !m_preview.ok()) return;
    const importing::ImportOptions chosen = options();
    if (chosen.mode == importing::Mode::replace) {
        QMessageBox ask(
            QMessageBox::Warning, tr("替换全部记录"),
            tr("“替换”会先删除表中现有的全部记录，再存入文件中的记录。\n确定要替换吗？"),
            QMessageBox::NoButton, this);
        ask.setObjectName(QStringLiteral("import_confirm_replace"));
        QPushButton* yes = ask.addButton(tr("替换(&Y)"), QMessageBox::DestructiveRole);
        QPushButton* no = ask.addButton(tr("不替换(&N)"), QMessageBox::RejectRole);
        yes->setObjectName(QStringLiteral("import_replace_yes"));
        no->setObjectName(QStringLiteral("import_replace_no"));
        ask.setDefaultButton(no);
        ask.exec();
        if (ask.clickedButton() != yes) return;
    }

    // shared, the progress dialog, the loop and the results are locals of this call. The worker is
    // joined before they go out of scope, so the lambdas' references stay valid.
    Shared shared;
    importing::ImportOptions o = chosen;
    o.cancel = &shared.cancel;
    // Runs on the worker thread and overwrites the last progress under the lock.
    o.progress = [&shared](const importing::Progress& p) {
        const std::lock_guard held{shared.lock};
        shared.progress = p;
    };

    // The range 0..1000 is per mille. Auto close and auto reset are off, so the dialog stays until
    // it is hidden below.
    QProgressDialog progress(tr("正在导入…"), tr("取消"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("import_progress"));
    progress.setWindowTitle(tr("导入记录"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    // After a cancel the timer stops updating the label, so this text stays.
    connect(&progress, &QProgressDialog::canceled, &progress, [&shared, &progress] {
        shared.cancel.store(true);
        progress.setLabelText(tr("正在取消，没有写入任何记录…"));
    });

    QEventLoop loop;
    std::optional<importing::ImportResult> outcome;
    std::string failure;
    std::atomic<bool> finished{false};
    // before_import, when set, runs on the worker before the import and gets the cancel flag.
    // Exceptions end up in failure. finished is stored before the queued quit, which runs in the
    // GUI thread's loop.
    std::thread worker([&] {
        try {
            if (before_import) before_import(shared.cancel);
            outcome = importing::run_import(*m_connection, m_file, o);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        finished.store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer tick;
    // Every 200 ms the progress is copied out under the lock. The bar moves only when a time
    // estimate exists; for example, a fraction of 0.375 sets it to 375.
    connect(&tick, &QTimer::timeout, &progress, [&] {
        if (shared.cancel.load()) return;
        importing::Progress p;
        {
            const std::lock_guard held{shared.lock};
            p = shared.progress;
        }
        QString text = tr("已读 %1 行").arg(p.rows_read);
        if (const auto pace = p.rows_per_second())
            text += tr("，每秒 %1 行").arg(static_cast<qulonglong>(*pace));
        if (const auto left = p.seconds_left()) {
            text += tr("，约剩 %1").arg(duration_text(*left));
            progress.setValue(static_cast<int>(*p.fraction * 1000));
        }
        progress.setLabelText(text);
    });
    tick.start(200);
    progress.show();
    // Blocks here while handling events until the worker's queued quit arrives.
    loop.exec();
    // The loop also ends when the program is told to quit (the session ending): the import
    // then stops and writes nothing.
    if (!finished.load()) shared.cancel.store(true);
    worker.join();
    tick.stop();
    progress.hide();

    // No result means run_import threw, so the exception's text is reported as a database error.
    if (!outcome) {
        importing::ImportResult r;
        r.outcome = importing::Outcome::database_error;
        r.message = failure;
        outcome = std::move(r);
    }
    m_result = std::move(outcome);
    show_outcome(*m_result);
}

// The stored total is inserted plus updated, so 7 new and 3 updated give 10. At most five problems
// are listed, indented, and the report path follows when there is one.
void ImportDialog::show_outcome(const importing::ImportResult& r) {
    QStringList lines;
    if (r.ok()) {
        lines << tr("已存入 %1 条记录：新增 %2、更新 %3、删除 %4。")
                     .arg(r.inserted + r.updated)
                     .arg(r.inserted)
                     .arg(r.updated)
                     .arg(r.deleted);
        if (r.rows_bad > 0) lines << tr("有 %1 行有错，没有存入。").arg(r.rows_bad);
        if (r.warnings > 0) lines << tr("有 %1 条提醒（记录已存入）。").arg(r.warnings);
    } else {
        lines << q(r.message);
    }
    const std::size_t shown = std::min<std::size_t>(r.first_problems.size(), 5);
    for (std::size_t i = 0; i < shown; ++i)
        lines << QStringLiteral("  ") + problem_line(r.first_problems[i]);
    if (r.report) lines << tr("全部问题见报告：%1").arg(q(r.report->string()));
    set_message(lines.join(QStringLiteral("\n")), !r.ok());
    m_open_report->setVisible(r.report.has_value());
    if (r.ok()) {
        // Written: a second 导入 would write the records again.
        m_import->setEnabled(false);
        m_close->setText(tr("关闭"));
        // The count sent is the same total of inserted and updated records.
        emit imported(static_cast<qulonglong>(r.inserted + r.updated));
    }
}

}  // namespace ui
