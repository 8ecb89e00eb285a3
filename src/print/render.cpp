#include "print/render.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QString>
#include <QTransform>
#include <vector>

#include "host/grid/grid.h"

namespace print {

namespace {

// Colours of the runtime's encoding (red + 256 green + 65536 blue, and the system codes).
QColor colour(long v) {
    if (v == 33554432) return Qt::black;              // window text
    if (v == 67108864) return QColor(240, 240, 240);  // button face
    if (v < 0 || v > 0xFFFFFF) return Qt::black;
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Text is laid out with the print font at one size, 64 pixels, and scaled to its points: the
// advances are rounded to whole pixels of that size both when measured and when drawn, never to
// the device's pixels (at 300 dpi a 9 pt character takes 38 pixels for 37.5, and a line of 60
// of them half a millimetre more than measured). At 64 pixels Qt still caches the glyphs; at
// much larger sizes it loads every glyph again for every text.
constexpr int em_pixels = 64;

QFont reference_font(bool bold) {
    QFont f = print_font(9, bold);
    f.setPixelSize(em_pixels);
    return f;
}

// The widths of the reference font, cached a character.
class QtMetrics final : public FontMetrics {
  public:
    QtMetrics()
        : m_regular{reference_font(false)},
          m_bold{reference_font(true)},
          m_cache(2 * 0x10000, -1.0f) {}

    double advance(char32_t c, bool bold) const override {
        if (c >= 0x10000) return measure(c, bold);
        float& a = m_cache[(bold ? 0x10000u : 0u) + c];
        if (a < 0) a = static_cast<float>(measure(c, bold));
        return a;
    }

  private:
    double measure(char32_t c, bool bold) const {
        const QString s = QString::fromUcs4(&c, 1);
        const double px = (bold ? m_bold : m_regular).horizontalAdvance(s);
        return px / em_pixels * 25.4 / 72.0;  // one em at 1 point is 1/72 inch
    }

    QFontMetricsF m_regular;
    QFontMetricsF m_bold;
    mutable std::vector<float> m_cache;
};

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

// Draws a page in millimetres: text at a size in points with the reference font scaled to it,
// fills and lines. The painter is scaled once for each text size (a few times a page, not for
// every cell), and fills and lines are placed in the same scaled space.
class PagePainter {
  public:
    explicit PagePainter(QPainter& painter)
        : m_painter{painter},
          m_px{painter.device()->logicalDpiX() / 25.4},
          m_py{painter.device()->logicalDpiY() / 25.4},
          m_regular{reference_font(false)},
          m_bold{reference_font(true)} {}
    ~PagePainter() { m_painter.resetTransform(); }
    PagePainter(const PagePainter&) = delete;
    PagePainter& operator=(const PagePainter&) = delete;

    void text(double x, double y, double w, double h, int flags, const QString& s, double points,
              bool bold = false) {
        scale_for(points);
        if (m_font != (bold ? 2 : 1)) {
            m_painter.setFont(bold ? m_bold : m_regular);
            m_font = bold ? 2 : 1;
        }
        m_painter.drawText(box(x, y, w, h), flags, s);
    }
    void fill(double x, double y, double w, double h, const QColor& c) {
        m_painter.fillRect(box(x, y, w, h), c);
    }
    void line(double x1, double x2, double y, double thickness) {
        m_painter.setPen(QPen(Qt::black, thickness * m_py / m_ky));
        m_painter.drawLine(QPointF(x1 * m_px / m_kx, y * m_py / m_ky),
                           QPointF(x2 * m_px / m_kx, y * m_py / m_ky));
    }

  private:
    void scale_for(double points) {
        if (points == m_points) return;
        const double em = points * 25.4 / 72.0;  // millimetres
        m_kx = em * m_px / em_pixels;            // device pixels a pixel of the font
        m_ky = em * m_py / em_pixels;
        m_points = points;
        m_painter.setWorldTransform(QTransform::fromScale(m_kx, m_ky));
    }
    [[nodiscard]] QRectF box(double x, double y, double w, double h) const {
        return {x * m_px / m_kx, y * m_py / m_ky, w * m_px / m_kx, h * m_py / m_ky};
    }

    QPainter& m_painter;
    double m_px;
    double m_py;
    QFont m_regular;
    QFont m_bold;
    int m_font = 0;
    double m_points = 0;
    double m_kx = 1;
    double m_ky = 1;
};

}  // namespace

QFont print_font(double points, bool bold) {
    QFont f;
    // 宋体 where it is installed, else the Ming face that stands in for it.
    f.setFamilies(
        {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN")});
    f.setPointSizeF(points);
    f.setBold(bold);
    // Widths that grow in proportion to the size, on every device: what the layout measured.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

const FontMetrics& print_metrics() {
    static const QtMetrics metrics;
    return metrics;
}

QPageLayout page_layout(const PageSetup& setup) {
    return QPageLayout(QPageSize(page_id(setup.paper)),
                       setup.orientation == Orientation::landscape ? QPageLayout::Landscape
                                                                   : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void render_page(QPainter& painter, const PrintDocument& doc, int page) {
    const auto& grid = doc.grid();
    const auto& def = grid.definition();
    const double left = doc.content_left();
    const double width = doc.content_width();
    const double pad = PrintDocument::pad;
    const auto& columns = doc.columns_on(page);
    // The rows' bands reach as far as this sheet's columns.
    const double band =
        columns.empty() ? width : columns.back().x + columns.back().width - columns.front().x;
    const double line = doc.line_height();
    PagePainter page_painter{painter};
    const auto draw = [&](double x, double y, double w, double h, int flags, const QString& s,
                          double points, bool bold = false) {
        page_painter.text(x, y, w, h, flags, s, points, bold);
    };

    // Title and date, then the conditions.
    painter.setPen(Qt::black);
    draw(left, PrintDocument::margin, width, PrintDocument::title_height,
         Qt::AlignHCenter | Qt::AlignVCenter, qs(doc.title()), 14, true);
    draw(left, PrintDocument::margin, width, PrintDocument::title_height,
         Qt::AlignRight | Qt::AlignBottom, qs(doc.date_text()), PrintDocument::heading_points);
    double y = PrintDocument::margin + PrintDocument::title_height;
    for (const auto& l : doc.condition_lines()) {
        draw(left, y, width, doc.heading_line_height(),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qs(l),
             PrintDocument::heading_points);
        y += doc.heading_line_height();
    }

    // Captions.
    const double ct = doc.caption_top();
    page_painter.fill(left, ct, band, doc.caption_height(), colour(grid.header_background()));
    for (const auto& c : columns) {
        const auto& col = def.columns[static_cast<std::size_t>(c.column - 1)];
        painter.setPen(colour(col.header.text_colour));
        draw(c.x + pad, ct, c.width - 2 * pad, doc.caption_height(),
             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, qs(col.header.text),
             doc.points());
    }

    // Rows, each with its own background; a narrowed column's text on as many lines as it
    // takes, the others centred on the row's height.
    const auto rows = doc.rows_on(page);
    double top = doc.body_top();
    for (long i = 0; i < rows.count; ++i) {
        const long row = rows.first + i;
        const double height = doc.row_lines(row) * line;
        page_painter.fill(left, top, band, height, colour(grid.detail_background(row)));
        for (const auto& c : columns) {
            const auto& col = def.columns[static_cast<std::size_t>(c.column - 1)];
            if (!grid.column_visible(row, c.column)) continue;
            painter.setPen(colour(col.text_colour));
            const int align = static_cast<int>(c.right ? Qt::AlignRight : Qt::AlignLeft) |
                              static_cast<int>(Qt::AlignVCenter) |
                              static_cast<int>(Qt::TextSingleLine);
            const std::string text = grid.display_text(row, c.column);
            if (!c.wraps) {
                draw(c.x + pad, top, c.width - 2 * pad, height, align, qs(text), doc.points());
                continue;
            }
            double ly = top;
            for (const auto piece : doc.cell_lines(text, c)) {
                draw(c.x + pad, ly, c.width - 2 * pad, line, align,
                     QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())),
                     doc.points());
                ly += line;
            }
        }
        top += height;
    }

    // The totals line closes the last page.
    if (rows.totals) {
        page_painter.line(left, left + band, top, 0.2);
        for (const auto& t : doc.totals()) {
            const auto& text = def.summary_texts[static_cast<std::size_t>(t.column)];
            painter.setPen(colour(text.text_colour));
            draw(t.x + pad, top, t.width - 2 * pad, line,
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 qs(grid.summary_text(static_cast<std::size_t>(t.column))), doc.points(),
                 text.weight >= 700);
        }
    }

    // The page number.
    painter.setPen(Qt::black);
    const double bottom = doc.paper().height - PrintDocument::margin;
    draw(left, bottom - PrintDocument::footer_height + 2, width, PrintDocument::footer_height - 2,
         Qt::AlignHCenter | Qt::AlignBottom, qs(doc.page_label(page)),
         PrintDocument::heading_points);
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
