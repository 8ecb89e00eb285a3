#pragma once

// A print document over a grid's rows. The layout is a function of the grid, the print options
// (page set-up, arrangement, columns, conditions) and the print font's metrics: nothing of it
// depends on a paint device, so it is the same on the preview, the printer and the PDF, and it
// is tested without one. The document holds no rows of its own and no page: a page is drawn
// from the grid when it is needed (see render.h), so a million rows cost no more memory than
// a hundred. Measures are millimetres from the paper's top left corner.
//
// The columns never cut a value. Each is as wide as its caption or its widest value on the
// pages, measured with the print font (every row, character by character: see
// measure_columns). Then one rule places them, in this order:
//   - fit: when the columns fit the printable width at 9 pt, the spare room is shared out;
//   - shrink: otherwise the font shrinks, in quarter points, down to a floor of 7 pt;
//   - wrap: still too wide at 7 pt, the text columns that may wrap (addresses, certificate
//     numbers, titles; never numbers, dates, identity numbers or the key columns) narrow to
//     what is left and break onto further lines within their row, no narrower than half their
//     widest value (two lines) and never narrower than their caption;
//   - split: when even that is not enough, the columns continue on following sheets, each
//     headed by the key columns (分类编号, 姓名) again. The sheets of one page stand together:
//     "第 3 页 / 共 12 页" and then "第 3 页 / 共 12 页, 续 1".
// The arrangement 分页 (split) keeps 9 pt and goes straight to the split, wrapping only a
// text column wider than a sheet.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/date.h"
#include "print/font_metrics.h"

namespace host::grid {
class Grid;
}

namespace print {

enum class Paper { a4, a3, b5, letter };
enum class Orientation { portrait, landscape };

struct PageSetup {
    Paper paper = Paper::a4;
    Orientation orientation = Orientation::landscape;
    friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

// "A4", "A3", "B5", "Letter".
[[nodiscard]] std::string_view paper_name(Paper p);

struct SizeMm {
    double width = 0;
    double height = 0;
};
// The paper's size as it lies (landscape swaps width and height).
[[nodiscard]] SizeMm page_size(const PageSetup& setup);

// Today's date on the local calendar.
[[nodiscard]] host::Date today();

// 适应纸宽: shrink and wrap to the paper's width; 分页: keep the size, continue on more sheets.
enum class Arrangement { fit, split };

struct PrintOptions {
    PageSetup setup;
    Arrangement arrangement = Arrangement::fit;
    // The grid's column numbers to print, among its visible columns; printed in screen order.
    // Empty: every visible column.
    std::vector<int> columns;
    // The conditions that selected the rows as the heading shows them ("姓名 包含张；…");
    // empty when there were none (the heading then says 全部记录).
    std::string conditions;
};

// One column as the layout sees it. Widths are millimetres at 1 point.
struct ColumnMeasure {
    int column = 0;      // the grid's column number
    double caption = 0;  // the caption
    double widest = 0;   // the widest value of any row
    double glyph = 0;    // the widest single character of any value
    bool key = false;    // repeated at the left of every continuation sheet
    bool wraps = false;  // a text column that may break onto more lines within its row
    bool right = false;  // amounts stand right-aligned
};

// Measures the columns (grid column numbers, in the order given) over every row of the grid:
// the sum of the print font's advances of every displayed value. About 15 ns a character.
[[nodiscard]] std::vector<ColumnMeasure> measure_columns(const host::grid::Grid& grid,
                                                         const std::vector<int>& columns,
                                                         const FontMetrics& metrics);

// The grid's visible columns in screen order, or those of `chosen` among them.
[[nodiscard]] std::vector<int> printed_columns(const host::grid::Grid& grid,
                                               const std::vector<int>& chosen);

class PrintDocument {
  public:
    static constexpr double margin = 10.0;
    static constexpr double title_height = 8.0;  // the title and the date
    static constexpr double heading_points = 9.0;
    static constexpr double body_points = 9.0;    // the list's own size
    static constexpr double floor_points = 7.0;   // the smallest the fit layout shrinks to
    static constexpr double line_at_9pt = 4.2;    // a row's line at 9 pt
    static constexpr double footer_height = 8.0;  // the page number
    static constexpr double pad = 0.8;            // each side of a cell's text

    // The grid and the metrics must outlive the document; rows are read when a page is drawn.
    PrintDocument(const host::grid::Grid& grid, std::string title, host::Date date,
                  PrintOptions options, const FontMetrics& metrics);
    // The same with the columns measured already (measure_columns of printed_columns).
    PrintDocument(const host::grid::Grid& grid, std::string title, host::Date date,
                  PrintOptions options, const FontMetrics& metrics,
                  std::vector<ColumnMeasure> measured);

    [[nodiscard]] const host::grid::Grid& grid() const { return *m_grid; }
    [[nodiscard]] const FontMetrics& metrics() const { return *m_metrics; }
    [[nodiscard]] const std::string& title() const { return m_title; }
    [[nodiscard]] const PrintOptions& options() const { return m_options; }
    [[nodiscard]] const PageSetup& setup() const { return m_options.setup; }
    [[nodiscard]] SizeMm paper() const { return page_size(m_options.setup); }
    // "打印日期：YYYY-MM-DD"
    [[nodiscard]] std::string date_text() const;
    // "查询条件：…" broken to the printable width, one entry a line.
    [[nodiscard]] const std::vector<std::string>& condition_lines() const { return m_conditions; }

    // The list's font size (9 pt, or less when shrunk to fit) and one line of a row.
    [[nodiscard]] double points() const { return m_points; }
    [[nodiscard]] double line_height() const { return line_at_9pt * m_points / body_points; }
    [[nodiscard]] double heading_line_height() const { return line_at_9pt; }
    [[nodiscard]] double caption_top() const {
        return margin + title_height +
               static_cast<double>(m_conditions.size()) * heading_line_height() + 1.0;
    }
    [[nodiscard]] double caption_height() const { return line_height() + 1.8; }
    [[nodiscard]] double body_top() const { return caption_top() + caption_height(); }
    [[nodiscard]] double body_bottom() const { return paper().height - margin - footer_height; }
    [[nodiscard]] double content_left() const { return margin; }
    [[nodiscard]] double content_width() const { return paper().width - 2 * margin; }

    // Sheets: every numbered page has part_count() sheets side by side (1 unless split).
    [[nodiscard]] int part_count() const { return static_cast<int>(m_parts.size()); }
    // The numbered pages ("共 m 页"); at least 1: a grid without rows prints the captions and
    // the totals line.
    [[nodiscard]] int numbered_pages() const;
    // Every sheet, the number the output goes by.
    [[nodiscard]] int page_count() const { return numbered_pages() * part_count(); }

    // Where a column stands on its sheet.
    struct Place {
        int column = 0;  // the grid's column number (totals: index into summary_texts)
        double x = 0;
        double width = 0;
        bool wraps = false;  // narrower than its widest value: breaks onto more lines
        bool right = false;  // right-aligned
    };
    // The columns of sheet `page` (1-based), left to right.
    [[nodiscard]] const std::vector<Place>& columns_on(int page) const;
    // The totals line, on the first sheet of the last page.
    [[nodiscard]] const std::vector<Place>& totals() const { return m_totals; }

    // The rows on sheet `page` (1-based): first row and count; `totals` when the totals line
    // follows them.
    struct PageRows {
        long first = 1;
        long count = 0;
        bool totals = false;
    };
    [[nodiscard]] PageRows rows_on(int page) const;
    // The lines row `row` takes (more than 1 when a narrowed column breaks).
    [[nodiscard]] int row_lines(long row) const;
    // A cell's text broken to a column's width (one piece unless the column wraps).
    [[nodiscard]] std::vector<std::string_view> cell_lines(std::string_view text,
                                                           const Place& place) const;
    // "第 n 页 / 共 m 页", and ", 续 k" on the k-th continuation sheet.
    [[nodiscard]] std::string page_label(int page) const;

  private:
    void arrange(const std::vector<ColumnMeasure>& measured);
    void split(const std::vector<ColumnMeasure>& measured, double points, bool narrow_to_fill);
    void place_totals(const std::vector<ColumnMeasure>& measured);
    void paginate();

    const host::grid::Grid* m_grid;
    const FontMetrics* m_metrics;
    std::string m_title;
    host::Date m_date;
    PrintOptions m_options;
    std::vector<std::string> m_conditions;
    double m_points = body_points;
    std::vector<std::vector<Place>> m_parts;
    std::vector<Place> m_totals;
    // The narrowed columns of every sheet: they decide how many lines a row takes.
    std::vector<Place> m_wrapping;
    // Rows of fixed height: so many a page. Rows that wrap: the first row of every page
    // (a few bytes a page), the last page holding the totals line.
    long m_rows_per_page = 1;
    std::vector<long> m_page_starts;
};

// Breaks UTF-8 text into lines no wider than `width` mm at `points`: after the last character
// that fits, or before a run of letters and digits that would be cut; at a line break. The
// pieces are views of `text`.
[[nodiscard]] std::vector<std::string_view> break_lines(const FontMetrics& m, std::string_view text,
                                                        double width, double points);

}  // namespace print
