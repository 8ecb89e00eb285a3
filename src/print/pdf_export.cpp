/*
 * Writes a print document as a PDF through QPdfWriter at 300 dpi, drawing every page with
 * render_pages into a file named after the target with ".part" appended. The target is replaced by
 * a rename only after all pages are drawn and the painter has ended without error. Any failure or
 * cancel removes the partial file and leaves an existing target untouched. ensure_gui_application
 * supplies the offscreen Qt application that QPdfWriter and QPainter need when a program has none.
 */
#include "print/pdf_export.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPdfWriter>
#include <system_error>

#include "host/db/temp_files.h"
#include "print/render.h"

namespace print {

void ensure_gui_application() {
    if (QCoreApplication::instance() != nullptr) return;
    // Qt keeps argc and argv for the whole life of the application, so they are statics that
    // outlive this call.
    static int argc = 3;
    static char arg0[] = "trq05";
    static char arg1[] = "-platform";
    static char arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    static QGuiApplication app(argc, argv);
}

OutputResult export_pdf(const PrintDocument& doc, const std::filesystem::path& path,
                        const Progress& progress) {
    std::filesystem::path part = path;
    // out.pdf is written as out.pdf.part.
    part += ".part";
    // Removed when a signal stops the export.
    const host::TemporaryFileGuard guard{{part}};
    OutputResult r;
    {
        QPdfWriter writer(QString::fromStdString(part.string()));
        writer.setResolution(300);
        writer.setTitle(QString::fromStdString(doc.title()));
        writer.setCreator(QStringLiteral("trq05"));
        writer.setPageLayout(page_layout(doc.setup()));
        QPainter painter;
        // Nothing has been drawn yet, so the partial file is removed and the result carries only
        // the error.
        if (!painter.begin(&writer)) {
            r.error = "the file " + path.string() + " cannot be written";
            std::error_code ec;
            std::filesystem::remove(part, ec);
            return r;
        }
        r = render_pages(painter, writer, doc, 1, doc.page_count(), progress);
        // Ending writes the rest of the file; a failure there is a failed export too.
        if (!painter.end() && r) r.error = "the end of the file could not be written";
    }
    std::error_code ec;
    if (!r) {
        std::filesystem::remove(part, ec);
        // A cancel never gets this message; a failure on a full disk has its message replaced by a
        // longer one that keeps the original error at its end.
        if (!r.cancelled && host::out_of_room(path.parent_path()))
            r.error = "磁盘已满，PDF 文件“" + path.string() +
                      "”没有写成，原有的同名文件未受影响。详情：" + r.error;
        return r;
    }
    // The only step that touches the target; until here an older file of that name is still whole.
    std::filesystem::rename(part, path, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        r.error = "the file " + path.string() + " cannot be written: " + ec.message();
    }
    return r;
}

OutputResult export_pdf_headless(const PrintDocument& doc, const std::filesystem::path& path,
                                 const Progress& progress) {
    ensure_gui_application();
    return export_pdf(doc, path, progress);
}

}  // namespace print
