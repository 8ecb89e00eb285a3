/*
 * Answers the runtime's front-end calls with Qt dialogs, and registers itself as the runtime's
 * front end for as long as it lives. The three dialogs are held as replaceable callables, and the
 * `Frontend` overrides only convert text and call them. A retrieve runs as `query_sent`, then
 * repeated `rows_arriving`, then `rows_retrieved`. During a retrieve an application-wide event
 * filter, a busy cursor and the status-bar progress are in place; `end_retrieve` removes them. The
 * save dialog proposes a name, folder and format, and records the folder and format chosen in
 * `QSettings` for the next save.
 */
#include "ui/desktop_frontend.h"

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include "host/window.h"
#include "ui/main_frame.h"

namespace ui {

namespace {
// Converts with the view's explicit length, so the view need not be null-terminated.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// How often the event loop runs while rows arrive: often enough that no stall is felt.
constexpr qint64 k_events_every_ms = 40;
}  // namespace

// Built once. The order here is the order of the dialog's filters, and the first entry is the
// fallback when no remembered format matches.
const std::vector<SaveFormatChoice>& save_formats() {
    static const std::vector<SaveFormatChoice> formats{
        {"csv-excel", QT_TRANSLATE_NOOP("ui::DesktopFrontend", "CSV（供 Excel/WPS 打开） (*.csv)"),
         "csv"},
        {"csv", QT_TRANSLATE_NOOP("ui::DesktopFrontend", "CSV（数据交换），UTF-8 编码 (*.csv)"),
         "csv"},
        {"csv-gbk", QT_TRANSLATE_NOOP("ui::DesktopFrontend", "CSV（数据交换），GBK 编码 (*.csv)"),
         "csv"},
        {"csv-records",
         QT_TRANSLATE_NOOP("ui::DesktopFrontend", "CSV（全部列与完整日期，可再导入） (*.csv)"),
         "csv"},
        {"txt", QT_TRANSLATE_NOOP("ui::DesktopFrontend", "文本文件，制表符分隔 (*.txt)"), "txt"},
        {"html", QT_TRANSLATE_NOOP("ui::DesktopFrontend", "HTML 网页 (*.html *.htm)"), "html"},
        {"xlsx", QT_TRANSLATE_NOOP("ui::DesktopFrontend", "Excel 工作簿 (*.xlsx)"), "xlsx"},
    };
    return formats;
}

// Suffixes compare case-insensitively. Example: "a.CSV" with csv stays as it is, "a" becomes
// "a.csv", "page.htm" stays for html, and "a.txt" with csv becomes "a.txt.csv".
QString with_suffix(const QString& path, const SaveFormatChoice& f) {
    const QString suffix = QStringLiteral(".") + QString::fromLatin1(f.suffix);
    if (path.endsWith(suffix, Qt::CaseInsensitive)) return path;
    if (QString::fromLatin1(f.suffix) == QLatin1String("html") &&
        path.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive)) {
        return path;
    }
    return path + suffix;
}

DesktopFrontend::DesktopFrontend(MainFrame& frame) : m_frame{frame} {
    show_message = [this](const QString& title, const QString& text) {
        // The first line says what happened; the lines after it (the database's own text) stand
        // below it as detail.
        const qsizetype cut = text.indexOf(QLatin1Char('\n'));
        // Example: "保存失败\nno such table" shows "保存失败" as the text, with "no such table" as the
        // informative text; plain text format shows any markup literally.
        QMessageBox box(QMessageBox::Information, title, cut < 0 ? text : text.left(cut),
                        QMessageBox::Ok, &m_frame);
        box.setTextFormat(Qt::PlainText);
        if (cut >= 0) box.setInformativeText(text.mid(cut + 1));
        box.exec();
    };
    ask_question = [this](const QString& title, const QString& text, const QString& yes,
                          const QString& no, const QString& cancel) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, &m_frame);
        QAbstractButton* y = box.addButton(yes, QMessageBox::YesRole);
        QAbstractButton* n = box.addButton(no, QMessageBox::NoRole);
        QAbstractButton* c = box.addButton(cancel, QMessageBox::RejectRole);
        box.setDefaultButton(static_cast<QPushButton*>(y));
        box.setEscapeButton(c);
        // Escape and closing the box leave the clicked button as cancel or none, and both return
        // `Answer::cancel`.
        box.exec();
        if (box.clickedButton() == y) return host::Answer::yes;
        if (box.clickedButton() == n) return host::Answer::no;
        return host::Answer::cancel;
    };
    // Uses the title stored by `ask_save_file` just before.
    save_dialog = [this]() -> std::optional<host::SaveChoice> {
        const std::unique_ptr<QFileDialog> dialog = make_save_dialog(m_save_title);
        if (dialog->exec() != QDialog::Accepted) return std::nullopt;
        return chosen_in(*dialog);
    };
    m_frame.cancel_retrieve = [this] { cancel_retrieve(); };
    // From here the runtime's dialogs and progress go through this object.
    host::set_frontend(this);
}

DesktopFrontend::~DesktopFrontend() {
    // A destruction in the middle of a retrieve still removes the filter and restores the cursor;
    // the front end is unregistered only if it is still the current one.
    end_retrieve();
    m_frame.cancel_retrieve = nullptr;
    if (&host::frontend() == this) host::set_frontend(nullptr);
}

namespace {

// The runtime's own status texts that reach a clerk as the detail of a message, in the desktop's
// language.
const char* const runtime_texts[] = {
    QT_TRANSLATE_NOOP("runtime", "Not connected to a database."),
};

QString in_words(const QString& line) {
    // Only a whole line equal to a listed runtime text is translated; any other line is returned
    // unchanged.
    for (const char* t : runtime_texts) {
        if (line == QLatin1String(t)) return QCoreApplication::translate("runtime", t);
    }
    return line;
}

}  // namespace

void DesktopFrontend::message(std::string_view title, std::string_view text) {
    // Each line is checked on its own, so a runtime text that is one line of a longer message is
    // still translated.
    QStringList lines = qs(text).split(QLatin1Char('\n'));
    for (QString& line : lines) line = in_words(line);
    show_message(qs(title), lines.join(QLatin1Char('\n')));
}

void DesktopFrontend::script_error(std::string_view text) {
    show_message(QObject::tr("程序错误"),
                 QObject::tr("这一步没有做完，程序可以继续使用。\n原因：%1").arg(qs(text)));
}

host::Answer DesktopFrontend::ask(std::string_view title, std::string_view text,
                                  std::string_view yes, std::string_view no,
                                  std::string_view cancel) {
    return ask_question(qs(title), qs(text), qs(yes), qs(no), qs(cancel));
}

std::optional<host::SaveChoice> DesktopFrontend::ask_save_file(const host::Control& grid) {
    const auto* window = dynamic_cast<const host::Window*>(&const_cast<host::Control&>(grid).top());
    // The proposed file name uses an empty title when the grid's top is not a window;
    // `make_save_dialog` then falls back to 查询结果.
    m_save_title = window != nullptr ? qs(window->title()) : QString{};
    return save_dialog();
}

namespace {
const char* const kSaveFolder = "save/folder";
const char* const kSaveFormat = "save/format";

// An unknown or missing remembered name (for example, on the first save) yields the first format.
const SaveFormatChoice& format_named(const QString& name) {
    for (const auto& f : save_formats()) {
        if (name == QLatin1String(f.format)) return f;
    }
    return save_formats().front();
}
}  // namespace

std::unique_ptr<QFileDialog> DesktopFrontend::make_save_dialog(const QString& title) const {
    auto dialog = std::make_unique<QFileDialog>(&m_frame, tr("另存为"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& f : save_formats()) filters << tr(f.filter);
    dialog->setNameFilters(filters);
    // The default folder is the user's Documents location until a save has stored another one.
    const QSettings settings;
    const SaveFormatChoice& format = format_named(settings.value(kSaveFormat).toString());
    const QString folder =
        settings
            .value(kSaveFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .toString();
    dialog->setDirectory(folder);
    dialog->selectNameFilter(tr(format.filter));
    dialog->setDefaultSuffix(QString::fromLatin1(format.suffix));
    // The window's title and today's date: 职工基本信息查询-2026-12-12.xlsx.
    const QString base = (title.isEmpty() ? tr("查询结果") : title) + QLatin1Char('-') +
                         QDate::currentDate().toString(Qt::ISODate);
    dialog->selectFile(base + QLatin1Char('.') + QString::fromLatin1(format.suffix));
    QFileDialog* d = dialog.get();
    // Choosing another filter replaces the file name with the base plus the new suffix. The
    // connection has the dialog as its context, so it goes away with the dialog.
    connect(d, &QFileDialog::filterSelected, d, [d, base](const QString& chosen) {
        for (const auto& f : save_formats()) {
            if (chosen != tr(f.filter)) continue;
            d->setDefaultSuffix(QString::fromLatin1(f.suffix));
            d->selectFile(base + QLatin1Char('.') + QString::fromLatin1(f.suffix));
        }
    });
    return dialog;
}

std::optional<host::SaveChoice> DesktopFrontend::chosen_in(const QFileDialog& dialog) const {
    // The format is found by matching the chosen filter against the translated filter texts.
    // Example: "/data/x" with the xlsx filter gives "/data/x.xlsx", and the folder "/data" and
    // format "xlsx" are stored. With no match nothing is stored and nullopt is returned.
    if (dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString filter = dialog.selectedNameFilter();
    for (const auto& f : save_formats()) {
        if (filter != tr(f.filter)) continue;
        const QString path = with_suffix(dialog.selectedFiles().front(), f);
        QSettings settings;
        settings.setValue(kSaveFolder, QFileInfo(path).absolutePath());
        settings.setValue(kSaveFormat, QString::fromLatin1(f.format));
        return host::SaveChoice{path.toStdString(), f.format};
    }
    return std::nullopt;
}

void DesktopFrontend::query_sent(const host::Control&, std::string_view) {
    // Resets the cancel flag and the first-paint flag for this retrieve. The filter and override
    // cursor set here are undone only by `end_retrieve`.
    m_retrieving = true;
    m_cancel = false;
    m_painted_first = false;
    m_frame.set_progress(0);
    m_frame.show_status({});
    // From here to the end of the retrieve a person's input reaches only the Cancel button.
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_since_events.start();
}

bool DesktopFrontend::rows_arriving(const host::Control&, long rows_so_far) {
    // Outside a retrieve the rows keep coming.
    if (!m_retrieving) return true;
    // The first rows are painted at once, then the loop runs every few tens of milliseconds.
    if (!m_painted_first || m_since_events.elapsed() >= k_events_every_ms) {
        m_frame.set_progress(rows_so_far);
        QApplication::processEvents();
        m_painted_first = true;
        m_since_events.restart();
    }
    return !m_cancel;
}

void DesktopFrontend::rows_saved(const host::Control&, const std::filesystem::path& file,
                                 long rows) {
    m_frame.show_status(
        tr("已另存 %1 行到 %2").arg(rows).arg(QString::fromStdString(file.string())));
}

void DesktopFrontend::rows_retrieved(const host::Control&, long rows, bool cancelled) {
    // The retrieve is ended first so that `retrieving()` is false when `on_retrieved` shows the
    // count. A cancelled retrieve with no rows shows no "no records" text.
    end_retrieve();
    if (rows == 0 && !cancelled) m_frame.show_status(tr("没有符合条件的记录"));
    if (on_retrieved) on_retrieved();
}

void DesktopFrontend::end_retrieve() {
    // The guard keeps a second call (for example, from the destructor after `rows_retrieved`) from
    // popping the override cursor twice.
    if (!m_retrieving) return;
    m_retrieving = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    m_frame.clear_progress();
}

bool DesktopFrontend::eventFilter(QObject* watched, QEvent* e) {
    // Every key press is swallowed, and Esc also cancels. Mouse events on non-widgets pass, so
    // that the window can hand them on, while widgets other than the Cancel button lose them.
    // Shortcuts, closing and context menus are swallowed, and everything else (such as painting)
    // passes.
    switch (e->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) cancel_retrieve();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // A click reaches the window first and is handed on to the widget under the
            // pointer: only the widgets are sorted, so that the Cancel button gets its clicks.
            if (!watched->isWidgetType()) return false;
            return watched != m_frame.cancel_button();
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Close:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

}  // namespace ui
