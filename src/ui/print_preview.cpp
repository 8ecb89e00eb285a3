/*
 * Builds the print preview dialog: a toolbar of combo boxes and a column menu over a
 * QPrintPreviewWidget, each writing its choice into the print set-up window and then asking the
 * preview to repaint. Each repaint reaches paint, which asks the window for a fresh document, sets
 * the printer's page layout from it, writes the page-count note and renders at most preview_pages
 * pages. Printing and PDF export build the document again at full length and drive a progress
 * dialog through progress_of, whose callback returning false stops the output. Paper and
 * orientation are also kept in QSettings across sessions.
 */
#include "ui/print_preview.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/w_05_print_setup.h"
#include "print/render.h"
#include "ui/main_frame.h"

namespace ui {

namespace {

// QSettings keys holding the last chosen paper and orientation as their enum values; read in the
// constructor and written by setup_changed.
const char* const kPaper = "print/paper";
const char* const kOrientation = "print/orientation";

// A progress dialog that answers the page-by-page output's question "go on?".
print::Progress progress_of(QProgressDialog& dialog) {
    // The dialog is captured by reference, so the callback must not outlive it; print and
    // export_pdf create and use both within one call.
    return [&dialog](int done, int pages) {
        dialog.setMaximum(pages);
        dialog.setValue(done);
        // Lets the Cancel click register and the dialog repaint while the output loop runs
        // synchronously.
        QApplication::processEvents();
        return !dialog.wasCanceled();
    };
}

}  // namespace

PrintPreview::PrintPreview(app::w_05_print_setup& window, QWidget* parent)
    : QDialog(parent), m_window{&window} {
    setWindowTitle(QString::fromStdString(window.title()));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("paper"));
    // Item data holds the Paper enum value, which setup_changed reads back and the stored setting
    // is matched against.
    for (const auto p :
         {print::Paper::a4, print::Paper::a3, print::Paper::b5, print::Paper::letter})
        m_paper->addItem(QString::fromUtf8(print::paper_name(p).data()), static_cast<int>(p));
    // The enum's integer value is used directly as the index, so this relies on the items above
    // being added in the enum's order.
    m_paper->setCurrentIndex(static_cast<int>(window.page_setup().paper));
    m_orientation = new QComboBox(this);
    m_orientation->setObjectName(QStringLiteral("orientation"));
    m_orientation->addItem(tr("横向"), static_cast<int>(print::Orientation::landscape));
    m_orientation->addItem(tr("纵向"), static_cast<int>(print::Orientation::portrait));
    // Landscape is item 0 and portrait item 1, as added above; the same holds for fit and split
    // below.
    m_orientation->setCurrentIndex(
        window.page_setup().orientation == print::Orientation::landscape ? 0 : 1);
    m_arrangement = new QComboBox(this);
    m_arrangement->setObjectName(QStringLiteral("arrangement"));
    m_arrangement->addItem(tr("适应纸宽"), static_cast<int>(print::Arrangement::fit));
    m_arrangement->addItem(tr("分页"), static_cast<int>(print::Arrangement::split));
    m_arrangement->setToolTip(
        tr("适应纸宽：缩小字号、长文本换行，放进纸宽；分页：保持字号，放不下的列接续到下一张，"
           "左侧重复分类编号和姓名"));
    m_arrangement->setCurrentIndex(window.arrangement() == print::Arrangement::fit ? 0 : 1);
    m_columns = new QToolButton(this);
    m_columns->setObjectName(QStringLiteral("columns"));
    m_columns->setText(tr("打印列"));
    m_columns->setPopupMode(QToolButton::InstantPopup);
    // Parented to the button, so the menu is deleted with it.
    m_column_menu = new QMenu(m_columns);
    m_columns->setMenu(m_column_menu);
    // Rebuilt each time it opens, so the ticks follow whatever the window holds at that moment.
    connect(m_column_menu, &QMenu::aboutToShow, this, [this] { fill_columns(); });
    auto* print_button = new QPushButton(tr("打印(&P)"), this);
    auto* pdf_button = new QPushButton(tr("导出PDF(&D)"), this);
    auto* close_button = new QPushButton(tr("关闭(&C)"), this);
    bar->addWidget(new QLabel(tr("纸张"), this));
    bar->addWidget(m_paper);
    bar->addWidget(new QLabel(tr("方向"), this));
    bar->addWidget(m_orientation);
    bar->addWidget(new QLabel(tr("版式"), this));
    bar->addWidget(m_arrangement);
    bar->addWidget(m_columns);
    bar->addStretch();
    bar->addWidget(print_button);
    bar->addWidget(pdf_button);
    bar->addWidget(close_button);
    m_note = new QLabel(this);
    layout->addWidget(m_note);

    m_preview = new QPrintPreviewWidget(this);
    layout->addWidget(m_preview, 1);
    // The preview widget asks for its pages through this signal whenever updatePreview runs, so
    // every redraw goes through paint.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { paint(p); });
    // Connected only after the initial indices are set, so building the dialog does not write the
    // window's own set-up back to it; the restored settings below do fire it.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this] { setup_changed(); });
    connect(m_orientation, &QComboBox::currentIndexChanged, this, [this] { setup_changed(); });
    connect(m_arrangement, &QComboBox::currentIndexChanged, this, [this] { setup_changed(); });
    connect(print_button, &QPushButton::clicked, this, [this] { print(); });
    connect(pdf_button, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, tr("导出PDF"), QString{}, tr("PDF (*.pdf)"));
        // An empty path means the file dialog was cancelled.
        if (!path.isEmpty()) export_pdf(path);
    });
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    // The paper and orientation chosen last time (the window's own set-up until then).
    // (Both are read before either is set: setting one stores both.)
    const QSettings settings;
    // The default of -1 matches no item, so findData returns -1 and the window's set-up stays when
    // nothing was stored yet.
    const int paper = m_paper->findData(settings.value(kPaper, -1).toInt());
    const int orientation = m_orientation->findData(settings.value(kOrientation, -1).toInt());
    // Setting the index it already has emits no signal, so a stored value equal to the window's
    // own writes nothing back.
    if (paper >= 0) m_paper->setCurrentIndex(paper);
    if (orientation >= 0) m_orientation->setCurrentIndex(orientation);
    fill_columns();
    resize(1100, 800);
    // A 768-pixel-high screen (or a large scale) shows the whole window with its buttons.
    if (const QScreen* s = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen())
        fit_within(*this, s->availableGeometry());
}

// The column menu is rebuilt too, since a new grid may bring other columns.
void PrintPreview::refresh() {
    fill_columns();
    m_preview->updatePreview();
}

void PrintPreview::fill_columns() {
    // Clearing deletes the previous actions and with them their toggled connections, so repeated
    // fills do not stack handlers.
    m_column_menu->clear();
    for (const auto& c : m_window->columns()) {
        QAction* a = m_column_menu->addAction(QString::fromStdString(c.caption));
        a->setCheckable(true);
        a->setChecked(c.printed);
        // Copied so the handler holds its own name rather than a reference into the range being
        // iterated.
        const std::string name = c.name;
        connect(a, &QAction::toggled, this, [this, a, name](bool on) {
            // The last printed column stays: a page needs one.
            if (!m_window->set_printed(name, on)) {
                // Blocking signals keeps the re-tick from calling this handler again with on set
                // to true.
                const QSignalBlocker block(a);
                a->setChecked(true);
                return;
            }
            m_preview->updatePreview();
        });
    }
}

void PrintPreview::setup_changed() {
    // All three combos are read whichever one changed, so the window always gets the full current
    // set-up.
    m_window->set_paper(static_cast<print::Paper>(m_paper->currentData().toInt()));
    m_window->set_orientation(
        static_cast<print::Orientation>(m_orientation->currentData().toInt()));
    QSettings settings;
    settings.setValue(kPaper, m_paper->currentData().toInt());
    settings.setValue(kOrientation, m_orientation->currentData().toInt());
    // The arrangement goes to the window only; unlike paper and orientation it is not written to
    // the settings.
    m_window->set_arrangement(
        static_cast<print::Arrangement>(m_arrangement->currentData().toInt()));
    m_preview->updatePreview();
}

void PrintPreview::paint(QPrinter* printer) {
    // With no grid the painter is never opened, so the preview shows no pages and only the note
    // explains why.
    if (m_window->print_grid() == nullptr) {
        m_note->setText(tr("没有可打印的行。"));
        return;
    }
    // Built anew on each repaint, so every change the window made since the last one is shown.
    const auto doc = m_window->document(print::print_metrics());
    // Full-page mode puts the drawing origin at the paper's corner, leaving margins to the page
    // layout and the renderer.
    printer->setFullPage(true);
    printer->setPageLayout(print::page_layout(doc.setup()));
    const int pages = doc.page_count();
    // E.g. 350 pages give shown = 200 and a note of 350 sheets with the first 200 previewed; 12
    // pages give 12 for both and the short note.
    const int shown = std::min(pages, preview_pages);
    QString note =
        pages > shown
            ? tr("共 %1 张，预览显示前 %2 张；打印和导出PDF包含全部。").arg(pages).arg(shown)
            : tr("共 %1 张").arg(pages);
    // A document whose pages are split across several sheets adds that count to the note.
    if (doc.part_count() > 1) note += tr("；每页分 %1 张接续打印").arg(doc.part_count());
    // A point size below the body size means the text was shrunk to fit, and the note says to what
    // size.
    if (doc.points() < print::PrintDocument::body_points)
        note += tr("；字号缩小到 %1 磅").arg(doc.points());
    m_note->setText(note);
    // The painter begins on the preview's printer here and ends when it leaves scope; pages 1 to
    // shown are drawn with no progress callback and the result is discarded.
    QPainter painter(printer);
    (void)print::render_pages(painter, *printer, doc, 1, shown, {});
}

void PrintPreview::print() {
    // With no grid there is nothing to print and no message is shown.
    if (m_window->print_grid() == nullptr) return;
    const auto doc = m_window->document(print::print_metrics());
    // A separate high-resolution printer, so the real output does not share the preview's device.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    // The page layout is set before the print dialog so the dialog opens on the document's paper
    // and orientation.
    printer.setPageLayout(print::page_layout(doc.setup()));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The range starts at the page count; progress_of also resets the maximum on each call.
    QProgressDialog progress(tr("正在打印…"), tr("取消"), 0, doc.page_count(), this);
    progress.setWindowTitle(tr("打印"));
    // Window-modal blocks only this dialog while the pages are sent.
    progress.setWindowModality(Qt::WindowModal);
    QPainter painter;
    // A printer that fails to start gets a warning and no pages are rendered.
    if (!painter.begin(&printer)) {
        QMessageBox::warning(this, windowTitle(), tr("打印机无法开始打印。"));
        return;
    }
    const auto r =
        print::render_pages(painter, printer, doc, 1, doc.page_count(), progress_of(progress));
    // On cancel the print job is aborted rather than finished with the pages drawn so far.
    if (r.cancelled) printer.abort();
    painter.end();
    // Any error reported by the renderer is shown after the painter has ended.
    if (!r.error.empty())
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(r.error));
}

bool PrintPreview::export_pdf(const QString& path) {
    // With no grid it returns false without showing a message.
    if (m_window->print_grid() == nullptr) return false;
    const auto doc = m_window->document(print::print_metrics());
    QProgressDialog progress(tr("正在导出PDF…"), tr("取消"), 0, doc.page_count(), this);
    progress.setWindowTitle(tr("导出PDF"));
    progress.setWindowModality(Qt::WindowModal);
    const auto r = print::export_pdf(doc, path.toStdString(), progress_of(progress));
    // Plain text keeps the error string from being read as rich text.
    if (!r.error.empty()) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), tr("没有导出PDF。"), QMessageBox::Ok,
                        this);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(QString::fromStdString(r.error));
        box.exec();
    }
    // The status message appears only when the dialog's parent is the main frame; otherwise a
    // success is silent.
    if (r) {
        if (auto* frame = qobject_cast<MainFrame*>(parentWidget()))
            frame->show_status(tr("已导出 %1 页到 %2").arg(r.pages).arg(path));
    }
    return static_cast<bool>(r);
}

}  // namespace ui
