#pragma once

// Drawing a print document with Qt: one page on a painter, a whole document on any paged
// device (a QPdfWriter, a QPrinter, the print preview's printer).

#include <QFont>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include "print/pdf_export.h"
#include "print/print_document.h"

namespace print {

// The print font (宋体, or the Ming face that stands in for it) at `points`, unhinted and
// without kerning, so its widths are those print_metrics() gives.
[[nodiscard]] QFont print_font(double points, bool bold);

// The print font's widths, for laying out documents. Needs a running QGuiApplication.
[[nodiscard]] const FontMetrics& print_metrics();

// The paper, orientation and zero margins of the document's page set-up (the document keeps
// its own margins).
[[nodiscard]] QPageLayout page_layout(const PageSetup& setup);

// Draws page `page` (1-based) on a painter whose device lies on the paper's top left corner.
void render_page(QPainter& painter, const PrintDocument& doc, int page);

// Draws pages first..last on the device, calling newPage between them; the painter must be
// active on it. Stops when `progress` says so.
OutputResult render_pages(QPainter& painter, QPagedPaintDevice& device, const PrintDocument& doc,
                          int first, int last, const Progress& progress);

}  // namespace print
