#include "print/render.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QString>

#include "host/grid/colour_codes.h"
#include "host/grid/grid.h"

namespace print {

namespace {

// Colours of the runtime's encoding (red + 256 green + 65536 blue, and the system codes).
QColor colour(long v) {
    if (v == host::colour_code::window_text) return Qt::black;
    if (v == host::colour_code::button_face) return QColor(240, 240, 240);
    if (v < 0 || v > 0xFFFFFF) return Qt::black;
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QFont font(double points, bool bold) {
    QFont f;
    // 宋体 where it is installed, else the Ming face that stands in for it.
    f.setFamilies(
        {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QPageSize::PageSizeId page_id(Paper p) {
    switch (p) {
        case Paper::a4:
            return QPageSize::A4;
        case Paper::a3:
            return QPageSize::A3;
        case Paper::b5:
            return QPageSize::B5;
        case Paper::letter:
            return QPageSize::Letter;
    }
    return QPageSize::A4;
}

}  // namespace

QPageLayout page_layout(const PageSetup& setup) {
    return QPageLayout(QPageSize(page_id(setup.paper)),
                       setup.orientation == Orientation::landscape ? QPageLayout::Landscape
                                                                   : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void render_page(QPainter& painter, const PrintDocument& doc, int page) {
    const double px = painter.device()->logicalDpiX() / 25.4;
    const double py = painter.device()->logicalDpiY() / 25.4;
    const auto rect = [&](double x, double y, double w, double h) {
        return QRectF(x * px, y * py, w * px, h * py);
    };
    const auto& grid = doc.grid();
    const auto& def = grid.definition();
    const double left = doc.content_left();
    const double width = doc.content_width();
    const double pad = 0.8;

    // Title and date.
    painter.setPen(Qt::black);
    painter.setFont(font(14, true));
    painter.drawText(rect(left, PrintDocument::margin, width, PrintDocument::title_height - 2),
                     Qt::AlignHCenter | Qt::AlignVCenter, qs(doc.title()));
    painter.setFont(font(9, false));
    painter.drawText(rect(left, PrintDocument::margin, width, PrintDocument::title_height - 2),
                     Qt::AlignRight | Qt::AlignBottom, qs(doc.date_text()));

    // Captions.
    const double ct = doc.caption_top();
    painter.fillRect(rect(left, ct, width, PrintDocument::caption_height),
                     colour(grid.header_background()));
    painter.setFont(font(9, false));
    for (const auto& c : doc.columns()) {
        const auto& col = def.columns[static_cast<std::size_t>(c.column - 1)];
        painter.setPen(colour(col.header.text_colour));
        painter.drawText(rect(c.x + pad, ct, c.width - 2 * pad, PrintDocument::caption_height),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                         qs(col.header.text));
    }

    // Rows, each with its own background.
    const auto rows = doc.rows_on(page);
    for (long i = 0; i < rows.count; ++i) {
        const long row = rows.first + i;
        const double top = doc.slot_top(i);
        painter.fillRect(rect(left, top, width, PrintDocument::row_height),
                         colour(grid.detail_background(row)));
        for (const auto& c : doc.columns()) {
            const auto& col = def.columns[static_cast<std::size_t>(c.column - 1)];
            if (!grid.column_visible(row, c.column)) continue;
            painter.setPen(colour(col.text_colour));
            const int align =
                static_cast<int>(col.type == host::grid::ColumnType::decimal ? Qt::AlignRight
                                                                             : Qt::AlignLeft) |
                static_cast<int>(Qt::AlignVCenter) | static_cast<int>(Qt::TextSingleLine);
            painter.drawText(rect(c.x + pad, top, c.width - 2 * pad, PrintDocument::row_height),
                             align, qs(grid.display_text(row, c.column)));
        }
    }

    // The totals line closes the last page.
    if (rows.totals) {
        const double top = doc.slot_top(rows.count);
        painter.setPen(QPen(Qt::black, 0.2 * py));
        painter.drawLine(QPointF(left * px, top * py), QPointF((left + width) * px, top * py));
        for (const auto& t : doc.totals()) {
            const auto& text = def.summary_texts[static_cast<std::size_t>(t.column)];
            painter.setFont(font(9, text.weight >= 700));
            painter.setPen(colour(text.text_colour));
            painter.drawText(rect(t.x + pad, top, t.width - 2 * pad, PrintDocument::row_height),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             qs(grid.summary_text(static_cast<std::size_t>(t.column))));
        }
    }

    // The page number.
    painter.setFont(font(9, false));
    painter.setPen(Qt::black);
    const double bottom = doc.paper().height - PrintDocument::margin;
    painter.drawText(rect(left, bottom - PrintDocument::footer_height + 2, width,
                          PrintDocument::footer_height - 2),
                     Qt::AlignHCenter | Qt::AlignBottom, qs(doc.page_label(page)));
}

OutputResult render_pages(QPainter& painter, QPagedPaintDevice& device, const PrintDocument& doc,
                          int first, int last, const Progress& progress) {
    OutputResult r;
    for (int page = first; page <= last; ++page) {
        if (page > first && !device.newPage()) {
            r.error = "a new page could not be started";
            return r;
        }
        render_page(painter, doc, page);
        ++r.pages;
        if (progress && !progress(r.pages, last - first + 1)) {
            r.cancelled = true;
            return r;
        }
    }
    return r;
}

}  // namespace print
