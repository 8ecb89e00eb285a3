#include "ui/desktop_frontend.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "ui/main_frame.h"

namespace ui {

namespace {
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// How often the event loop runs while rows arrive: often enough that no stall is felt.
constexpr qint64 k_events_every_ms = 40;
}  // namespace

const std::vector<SaveFormatChoice>& save_formats() {
    static const std::vector<SaveFormatChoice> formats{
        {"csv-excel", "CSV（供 Excel/WPS 打开） (*.csv)", "csv"},
        {"csv", "CSV（数据交换），UTF-8 编码 (*.csv)", "csv"},
        {"csv-gbk", "CSV（数据交换），GBK 编码 (*.csv)", "csv"},
        {"txt", "文本文件，制表符分隔 (*.txt)", "txt"},
        {"html", "HTML 网页 (*.html *.htm)", "html"},
        {"xlsx", "Excel 工作簿 (*.xlsx)", "xlsx"},
    };
    return formats;
}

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
        QMessageBox::information(&m_frame, title, text);
    };
    ask_question = [this](const QString& title, const QString& text, const QString& yes,
                          const QString& no, const QString& cancel) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, &m_frame);
        QAbstractButton* y = box.addButton(yes, QMessageBox::YesRole);
        QAbstractButton* n = box.addButton(no, QMessageBox::NoRole);
        QAbstractButton* c = box.addButton(cancel, QMessageBox::RejectRole);
        box.setDefaultButton(static_cast<QPushButton*>(y));
        box.setEscapeButton(c);
        box.exec();
        if (box.clickedButton() == y) return host::Answer::yes;
        if (box.clickedButton() == n) return host::Answer::no;
        return host::Answer::cancel;
    };
    save_dialog = [this]() -> std::optional<host::SaveChoice> {
        QFileDialog dialog(&m_frame, QStringLiteral("另存为"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        QStringList filters;
        for (const auto& f : save_formats()) filters << QString::fromUtf8(f.filter);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(QString::fromLatin1(save_formats().front().suffix));
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
            for (const auto& format : save_formats()) {
                if (f == QString::fromUtf8(format.filter))
                    dialog.setDefaultSuffix(QString::fromLatin1(format.suffix));
            }
        });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString filter = dialog.selectedNameFilter();
        for (const auto& f : save_formats()) {
            if (filter == QString::fromUtf8(f.filter)) {
                const QString path = with_suffix(dialog.selectedFiles().front(), f);
                return host::SaveChoice{path.toStdString(), f.format};
            }
        }
        return std::nullopt;
    };
    m_frame.cancel_retrieve = [this] { cancel_retrieve(); };
    host::set_frontend(this);
}

DesktopFrontend::~DesktopFrontend() {
    end_retrieve();
    m_frame.cancel_retrieve = nullptr;
    if (&host::frontend() == this) host::set_frontend(nullptr);
}

void DesktopFrontend::message(std::string_view title, std::string_view text) {
    show_message(qs(title), qs(text));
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

std::optional<host::SaveChoice> DesktopFrontend::ask_save_file(const host::Control&) {
    return save_dialog();
}

void DesktopFrontend::query_sent(const host::Control&, std::string_view) {
    m_retrieving = true;
    m_cancel = false;
    m_painted_first = false;
    m_frame.set_progress(0);
    // From here to the end of the retrieve a person's input reaches only the Cancel button.
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_since_events.start();
}

bool DesktopFrontend::rows_arriving(const host::Control&, long rows_so_far) {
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

void DesktopFrontend::rows_retrieved(const host::Control&, long, bool) {
    end_retrieve();
    if (on_retrieved) on_retrieved();
}

void DesktopFrontend::end_retrieve() {
    if (!m_retrieving) return;
    m_retrieving = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    m_frame.clear_progress();
}

bool DesktopFrontend::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) cancel_retrieve();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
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
