#pragma once

// A print document over a grid's rows: pages of a fixed number of rows, each page headed by
// the title and the date and the captions, closed by its page number; the totals line closes
// the last page. The document is a layout only: it holds no rows of its own and no page, so a
// page is drawn from the grid when it is needed (see render.h) and a million rows cost no
// more memory than a hundred. Measures are millimetres from the paper's top left corner.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/date.h"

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

class PrintDocument {
  public:
    static constexpr double margin = 10.0;
    static constexpr double title_height = 12.0;  // title and date
    static constexpr double caption_height = 6.0;
    static constexpr double row_height = 4.2;
    static constexpr double footer_height = 8.0;  // the page number

    // The grid must outlive the document; its rows are read when a page is drawn.
    PrintDocument(const host::grid::Grid& grid, std::string title, host::Date date,
                  PageSetup setup = {});

    [[nodiscard]] const host::grid::Grid& grid() const { return *m_grid; }
    [[nodiscard]] const std::string& title() const { return m_title; }
    [[nodiscard]] const PageSetup& setup() const { return m_setup; }
    [[nodiscard]] SizeMm paper() const { return page_size(m_setup); }
    // "打印日期：YYYY-MM-DD"
    [[nodiscard]] std::string date_text() const;

    [[nodiscard]] long rows_per_page() const { return m_rows_per_page; }
    // At least 1: a grid without rows prints the captions and the totals line.
    [[nodiscard]] int page_count() const;
    // The rows on page `page` (1-based): first row and count; `totals` on the last page.
    struct PageRows {
        long first = 1;
        long count = 0;
        bool totals = false;
    };
    [[nodiscard]] PageRows rows_on(int page) const;
    // "第 n 页 / 共 m 页"
    [[nodiscard]] std::string page_label(int page) const;

    // Where the columns stand: the grid's visible columns left to right, scaled to the
    // printable width.
    struct Place {
        int column = 0;  // the grid's column number (totals: index into summary_texts)
        double x = 0;
        double width = 0;
    };
    [[nodiscard]] const std::vector<Place>& columns() const { return m_columns; }
    [[nodiscard]] const std::vector<Place>& totals() const { return m_totals; }
    // The top of the caption row and of row slot i (0-based) on every page.
    [[nodiscard]] double caption_top() const { return margin + title_height; }
    [[nodiscard]] double slot_top(long slot) const {
        return caption_top() + caption_height + static_cast<double>(slot) * row_height;
    }
    [[nodiscard]] double content_left() const { return margin; }
    [[nodiscard]] double content_width() const { return paper().width - 2 * margin; }

  private:
    const host::grid::Grid* m_grid;
    std::string m_title;
    host::Date m_date;
    PageSetup m_setup;
    long m_rows_per_page = 1;
    std::vector<Place> m_columns;
    std::vector<Place> m_totals;
};

}  // namespace print
