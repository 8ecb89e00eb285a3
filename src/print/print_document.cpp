/*
 * Lays out a grid for paper. Each printed column is measured at 1 point: its caption, its widest
 * cell and its widest glyph. arrange then picks a font size and column widths, either fitting the
 * sheet, shrinking in quarter points, wrapping text columns at the floor size, or splitting the
 * columns into parts that repeat the key columns. Summary texts are placed under the first part's
 * columns, and rows are paginated: arithmetically when nothing wraps, otherwise by each row's line
 * count. Pages run block by block, so page p shows part (p-1) % part_count() of row block (p-1) /
 * part_count().
 */
#include "print/print_document.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numeric>

#include "host/db/utf8.h"
#include "host/grid/grid.h"

namespace print {

// The return after the switch covers a value outside the enumerators.
std::string_view paper_name(Paper p) {
    switch (p) {
        case Paper::a4:
            return "A4";
        case Paper::a3:
            return "A3";
        case Paper::b5:
            return "B5";
        case Paper::letter:
            return "Letter";
    }
    return "A4";
}

// Portrait sizes in millimetres; landscape swaps them, so A4 landscape is 297 by 210.
SizeMm page_size(const PageSetup& setup) {
    SizeMm s;
    switch (setup.paper) {
        case Paper::a4:
            s = {210.0, 297.0};
            break;
        case Paper::a3:
            s = {297.0, 420.0};
            break;
        case Paper::b5:
            s = {176.0, 250.0};
            break;
        case Paper::letter:
            s = {215.9, 279.4};
            break;
    }
    if (setup.orientation == Orientation::landscape) std::swap(s.width, s.height);
    return s;
}

// tm_year counts from 1900 and tm_mon from 0, hence the two offsets; localtime_r gives the local
// date without shared static state.
host::Date today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return host::Date{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)};
}

// On a malformed byte only that byte is skipped, so a loop calling this always advances and ends.
char32_t next_char(std::string_view s, std::size_t& i) {
    const auto c = host::decode_utf8(s, i);
    if (!c) {
        ++i;
        return U'\uFFFD';
    }
    i += c->length;
    return c->code;
}

// Example: advances of 0.3 and 0.4 at 10 points give (0.3 + 0.4) × 10 = 7.0 mm.
double text_width(const FontMetrics& m, std::string_view text, double points, bool bold) {
    double w = 0;
    for (std::size_t i = 0; i < text.size();) w += m.advance(next_char(text, i), bold);
    return w * points;
}

namespace {

// ASCII only: CJK characters are never part of a run, so a line may break before any of them.
bool is_alnum(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// Calls `line` with each line of `text` broken to `width` (see break_lines); returns the count.
template <class Line>
int for_each_line(const FontMetrics& m, std::string_view text, double width, double points,
                  Line&& line) {
    // Adds character widths from start. A newline ends the line and is dropped. Otherwise the line
    // breaks before the character that would pass width, or at the start of the current ASCII
    // letter-and-digit run when that run began after the line start, so a word moves whole unless
    // it fills the line. Empty text gives one empty line; a trailing newline adds none.
    int lines = 0;
    std::size_t start = 0;
    for (;;) {
        double w = 0;
        std::size_t i = start;
        std::size_t run = std::string_view::npos;  // where the letters and digits before i begin
        std::size_t end = text.size();
        std::size_t next = text.size();
        while (i < text.size()) {
            const std::size_t at = i;
            const char32_t c = next_char(text, i);
            if (c == U'\n') {
                end = at;
                next = i;
                break;
            }
            const bool alnum = is_alnum(c);
            if (!alnum) {
                run = std::string_view::npos;
            } else if (run == std::string_view::npos) {
                run = at;
            }
            const double a = m.advance(c, false) * points;
            // at > start keeps at least one character on each line, even one wider than width, so
            // start always moves forward.
            if (w + a > width && at > start) {
                // For "ab 12345" overflowing at '4', run points at '1': the line ends as "ab " and
                // "12345" starts the next line.
                end = alnum && run != std::string_view::npos && run > start ? run : at;
                next = end;
                break;
            }
            w += a;
        }
        line(text.substr(start, end - start));
        ++lines;
        if (next >= text.size()) return lines;
        start = next;
    }
}

// Key columns are repeated at the left of every part when split has to break the columns up.
bool is_key(std::string_view name) {
    return name == "分类编号" || name == "姓名" || name == "姓名_配偶";
}

// Text columns that hold a number: an identity number, a record number. They never wrap.
bool holds_number(std::string_view name) {
    return name.starts_with("身份证号") || name == "编号";
}

}  // namespace

std::vector<std::string_view> break_lines(const FontMetrics& m, std::string_view text, double width,
                                          double points) {
    std::vector<std::string_view> out;
    for_each_line(m, text, width, points, [&](std::string_view l) { out.push_back(l); });
    return out;
}

// The result follows screen order, not the order of chosen; an empty chosen prints every screen
// column.
std::vector<int> printed_columns(const host::grid::Grid& grid, const std::vector<int>& chosen) {
    auto screen = grid.screen_columns();
    if (chosen.empty()) return screen;
    std::erase_if(
        screen, [&](int c) { return std::find(chosen.begin(), chosen.end(), c) == chosen.end(); });
    return screen;
}

// Widths are in millimetres at 1 point so arrange can scale them to any size. Column numbers are
// 1-based into the definition's columns. Every cell of every row is read once here.
std::vector<ColumnMeasure> measure_columns(const host::grid::Grid& grid,
                                           const std::vector<int>& columns,
                                           const FontMetrics& metrics) {
    const auto& def = grid.definition();
    std::vector<ColumnMeasure> out;
    out.reserve(columns.size());
    const long rows = grid.rowcount();
    std::string text;
    for (const int c : columns) {
        const auto& col = def.columns[static_cast<std::size_t>(c - 1)];
        ColumnMeasure m;
        m.column = c;
        m.caption = text_width(metrics, col.header.text, 1.0);
        m.key = is_key(col.name);
        // Only plain text columns wrap: keys and number-holding columns keep their full width.
        m.wraps = col.type == host::grid::ColumnType::string && !m.key && !holds_number(col.name);
        m.right = col.type == host::grid::ColumnType::decimal;
        // A cell its column hides in that row is measured too: it can only make the column
        // wider than it needs to be, never narrower.
        for (long r = 1; r <= rows; ++r) {
            text = grid.display_text(r, c);
            double w = 0;
            double g = 0;
            for (std::size_t i = 0; i < text.size();) {
                const double a = metrics.advance(next_char(text, i), false);
                w += a;
                g = std::max(g, a);
            }
            m.widest = std::max(m.widest, w);
            m.glyph = std::max(m.glyph, g);
        }
        out.push_back(m);
    }
    return out;
}

// Measures the printed columns and delegates; the other constructor takes measurements ready made.
PrintDocument::PrintDocument(const host::grid::Grid& grid, std::string title, host::Date date,
                             PrintOptions options, const FontMetrics& metrics)
    : PrintDocument(grid, std::move(title), date, options, metrics,
                    measure_columns(grid, printed_columns(grid, options.columns), metrics)) {}

PrintDocument::PrintDocument(const host::grid::Grid& grid, std::string title, host::Date date,
                             PrintOptions options, const FontMetrics& metrics,
                             std::vector<ColumnMeasure> measured)
    : m_grid{&grid},
      m_metrics{&metrics},
      m_title{std::move(title)},
      m_date{date},
      m_options{std::move(options)} {
    // An empty condition string prints as 全部记录. The line is broken to the content width at the
    // heading size.
    const std::string conditions =
        "查询条件：" +
        (m_options.conditions.empty() ? std::string{"全部记录"} : m_options.conditions);
    for (const auto line : break_lines(metrics, conditions, content_width(), heading_points))
        m_conditions.emplace_back(line);
    // Order matters: arrange sets m_parts and m_points; the wrapping list comes from every part;
    // place_totals needs the first part and m_points; paginate measures rows with both.
    arrange(measured);
    for (const auto& part : m_parts) {
        for (const auto& p : part) {
            if (p.wraps) m_wrapping.push_back(p);
        }
    }
    place_totals(measured);
    paginate();
}

void PrintDocument::arrange(const std::vector<ColumnMeasure>& measured) {
    m_parts.clear();
    // One empty part keeps part_count() at least 1 and m_parts.front() valid.
    if (measured.empty()) {
        m_parts.emplace_back();
        return;
    }
    // The split arrangement goes straight to split at the body size, with no shrinking and no
    // narrowing.
    if (m_options.arrangement == Arrangement::split) {
        split(measured, body_points, false);
        return;
    }
    const double room = content_width();
    double ems = 0;
    for (const auto& c : measured) ems += std::max(c.caption, c.widest);
    const double pads = 2 * pad * static_cast<double>(measured.size());
    // Fit, or shrink in quarter points.
    double pt = body_points;
    // Example: with 20 mm of padding in 180 mm of room and ems 18, the size becomes floor(160 / 18
    // × 4) / 4 = 8.75 points.
    if (ems * pt + pads > room) pt = std::floor((room - pads) / ems * 4.0) / 4.0;
    std::vector<double> width(measured.size());
    std::vector<double> least(measured.size());
    // Spare room goes to columns in proportion to their width. A column whose final width is below
    // its natural width is marked as wrapping.
    const auto lay_out = [&](double extra) {
        // Spare room shared out in proportion to the widths.
        double sum = 0;
        for (const double w : width) sum += w;
        std::vector<Place> part;
        double x = content_left();
        for (std::size_t i = 0; i < measured.size(); ++i) {
            const double w = width[i] + (sum > 0 ? extra * width[i] / sum : 0);
            const double natural = std::max(measured[i].caption, measured[i].widest) * pt + 2 * pad;
            part.push_back({measured[i].column, x, w, w < natural - 1e-9, measured[i].right});
            x += w;
        }
        m_parts.push_back(std::move(part));
    };
    // At or above the floor size every column gets its natural width, plus a share of any spare
    // room.
    if (pt >= floor_points) {
        m_points = pt;
        double used = 0;
        for (std::size_t i = 0; i < measured.size(); ++i) {
            width[i] = std::max(measured[i].caption, measured[i].widest) * pt + 2 * pad;
            used += width[i];
        }
        lay_out(std::max(0.0, room - used));
        return;
    }
    // Wrap at the floor: the text columns that may wrap give up room, down to two lines of
    // their widest value and never below their caption.
    pt = floor_points;
    double need = 0;
    double give = 0;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const auto& c = measured[i];
        width[i] = std::max(c.caption, c.widest) * pt + 2 * pad;
        least[i] = width[i];
        if (c.wraps) {
            // Two lines of the widest value plus one glyph of slack, since a break seldom falls at
            // exactly half; never below the caption and never above the natural width.
            least[i] = std::min(
                width[i], std::max(c.caption * pt, c.widest * pt / 2 + c.glyph * pt) + 2 * pad);
        }
        need += least[i];
        give += width[i] - least[i];
    }
    if (need <= room) {
        m_points = pt;
        // Every wrapping column gets back the same fraction of what it gave. Example: need 150,
        // room 180, give 60 gives share 0.5.
        const double share = give > 0 ? std::min(1.0, (room - need) / give) : 0.0;
        double used = 0;
        for (std::size_t i = 0; i < measured.size(); ++i) {
            width[i] = least[i] + (width[i] - least[i]) * share;
            used += width[i];
        }
        lay_out(std::max(0.0, room - used));
        return;
    }
    // Even the least widths overflow at the floor size, so the columns are split into parts, with
    // narrowing allowed.
    split(measured, pt, true);
}

// Fills parts left to right in measured order. Each part starts with the key columns at their
// natural width, and each part becomes a separate page of the same rows.
void PrintDocument::split(const std::vector<ColumnMeasure>& measured, double points,
                          bool narrow_to_fill) {
    m_points = points;
    const double left = content_left();
    const double right = left + content_width();
    const auto natural = [&](const ColumnMeasure& c) {
        return std::max(c.caption, c.widest) * points + 2 * pad;
    };
    const auto least = [&](const ColumnMeasure& c) {
        return std::min(natural(c),
                        std::max(c.caption * points, (c.widest / 2 + c.glyph) * points) + 2 * pad);
    };
    std::vector<const ColumnMeasure*> keys;
    std::vector<const ColumnMeasure*> others;
    double keys_width = 0;
    for (const auto& c : measured) {
        if (c.key) {
            keys.push_back(&c);
            keys_width += natural(c);
        }
    }
    // The key columns are repeated when every other column still finds room beside them: its
    // whole width, or for a text column that wraps, a quarter of the sheet and its caption.
    for (const auto& c : measured) {
        const double beside =
            c.wraps
                ? std::min(natural(c), std::max(c.caption * points + 2 * pad, content_width() / 4))
                : natural(c);
        // A single column that cannot stand beside the keys drops all of them; they then take
        // their place among the other columns.
        if (!c.key && keys_width + beside > content_width() + 1e-9) {
            keys.clear();
            break;
        }
    }
    for (const auto& c : measured) {
        if (std::find(keys.begin(), keys.end(), &c) == keys.end()) others.push_back(&c);
    }
    std::vector<Place> part;
    double x = left;
    bool has_other = false;
    const auto open_part = [&] {
        part.clear();
        x = left;
        for (const auto* k : keys) {
            part.push_back({k->column, x, natural(*k), false, k->right});
            x += natural(*k);
        }
        has_other = false;
    };
    // Pushes a copy, so part can be cleared and refilled by open_part.
    const auto close_part = [&] { m_parts.push_back(part); };
    const auto put = [&](const ColumnMeasure& c, double w) {
        part.push_back({c.column, x, w, w < natural(c) - 1e-9, c.right});
        x += w;
        has_other = true;
    };
    open_part();
    for (const auto* c : others) {
        const double w = natural(*c);
        if (w <= right - x + 1e-9) {
            put(*c, w);
            continue;
        }
        // A wrapping column may be squeezed into what is left of a part that already holds another
        // column, if that room is at least its least width; the part is then full.
        if (narrow_to_fill && has_other && c->wraps && least(*c) <= right - x) {
            put(*c, right - x);
            close_part();
            open_part();
            continue;
        }
        if (has_other) {
            close_part();
            open_part();
        }
        // Alone beside the key columns: a text wider than the sheet wraps to it; anything
        // else is wider than any paper holds and stands as it is.
        if (w <= right - x + 1e-9 || !c->wraps) {
            put(*c, w);
        } else {
            put(*c, std::max(right - x, c->caption * points + 2 * pad));
        }
    }
    // The last part is kept if it holds a non-key column, or if no part exists yet, for example
    // when every column is a key.
    if (has_other || m_parts.empty()) close_part();
}

// Visible summary texts in screen x order (ties keep definition order). Each goes under the
// first-part column whose screen span holds its x; the last match wins. It starts no left of that
// column and no left of the previous text's end, and is wide enough for its text. A text under no
// printed column follows the previous one.
void PrintDocument::place_totals(const std::vector<ColumnMeasure>& measured) {
    (void)measured;
    m_totals.clear();
    const auto& def = m_grid->definition();
    const auto& first = m_parts.front();
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < def.summary_texts.size(); ++i) {
        if (def.summary_texts[i].visible) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return def.summary_texts[a].x < def.summary_texts[b].x;
    });
    // Each text under the column it stands under on screen, and never over the one before.
    double end = content_left();
    for (const std::size_t i : order) {
        const auto& t = def.summary_texts[i];
        const Place* under = nullptr;
        for (const auto& p : first) {
            const auto& col = def.columns[static_cast<std::size_t>(p.column - 1)];
            if (t.x >= col.x && t.x < col.x + col.width) under = &p;
        }
        const double needed =
            text_width(*m_metrics, m_grid->summary_text(i), m_points, t.weight >= 700) + 2 * pad;
        const double x = under != nullptr ? std::max(under->x, end) : end;
        const double w = std::max(under != nullptr ? under->x + under->width - x : 0.0, needed);
        m_totals.push_back({static_cast<int>(i), x, w, false, false});
        end = x + w;
    }
}

// rows_per_page is at least 1. Without wrapping columns no page starts are stored and pages are
// counted arithmetically. Otherwise a row moves to a new page when it would overflow one that
// already holds rows, so a row taller than the body stands alone.
void PrintDocument::paginate() {
    const double body = body_bottom() - body_top();
    const double line = line_height();
    m_rows_per_page = std::max(1L, static_cast<long>(std::floor(body / line + 1e-9)));
    m_page_starts.clear();
    if (m_wrapping.empty()) return;
    const long rows = m_grid->rowcount();
    m_page_starts.push_back(1);
    double used = 0;
    for (long r = 1; r <= rows; ++r) {
        const double h = row_lines(r) * line;
        if (used > 0 && used + h > body + 1e-9) {
            m_page_starts.push_back(r);
            used = 0;
        }
        used += h;
    }
    // The totals line needs one line after the last row. If it does not fit, a page starting at
    // rowcount() + 1 holds only the totals. Example: rows of 3, 4 and 3 lines in a 10-line body
    // leave no room, so start 4 is added.
    if (used > 0 && used + line > body + 1e-9) m_page_starts.push_back(rows + 1);
}

std::string PrintDocument::date_text() const {
    return "打印日期：" + host::to_iso(m_date);
}

// Example: 45 rows at 20 per page make 46 slots and 3 pages; 40 rows make 41 slots and also 3
// pages, the last holding only totals.
int PrintDocument::numbered_pages() const {
    if (!m_page_starts.empty()) return static_cast<int>(m_page_starts.size());
    // The totals line takes the slot after the last row.
    const long slots = m_grid->rowcount() + 1;
    return static_cast<int>((slots + m_rows_per_page - 1) / m_rows_per_page);
}

// Example: with 2 parts, page 5 shows part 0.
const std::vector<PrintDocument::Place>& PrintDocument::columns_on(int page) const {
    return m_parts[static_cast<std::size_t>((page - 1) % part_count())];
}

// The totals go only on the first part of the last row block. A block holding only totals gets a
// count of 0, from the clamp or from the start at rowcount() + 1.
PrintDocument::PageRows PrintDocument::rows_on(int page) const {
    const long rows = m_grid->rowcount();
    const int block = (page - 1) / part_count();
    PageRows r;
    if (m_page_starts.empty()) {
        r.first = static_cast<long>(block) * m_rows_per_page + 1;
        r.count = std::clamp(rows - r.first + 1, 0L, m_rows_per_page);
    } else {
        const auto b = static_cast<std::size_t>(block);
        r.first = m_page_starts[b];
        r.count = (b + 1 < m_page_starts.size() ? m_page_starts[b + 1] : rows + 1) - r.first;
    }
    r.totals = block == numbered_pages() - 1 && (page - 1) % part_count() == 0;
    return r;
}

// Only cells the grid shows in that row add lines, each broken to its column width less padding.
// The result is at least 1.
int PrintDocument::row_lines(long row) const {
    int lines = 1;
    const double pt = m_points;
    for (const auto& p : m_wrapping) {
        if (!m_grid->column_visible(row, p.column)) continue;
        const std::string text = m_grid->display_text(row, p.column);
        lines = std::max(
            lines, for_each_line(*m_metrics, text, p.width - 2 * pad, pt, [](std::string_view) {}));
    }
    return lines;
}

std::vector<std::string_view> PrintDocument::cell_lines(std::string_view text,
                                                        const Place& place) const {
    // A column that does not wrap prints its text as one line, even if it holds newlines.
    if (!place.wraps) return {text};
    return break_lines(*m_metrics, text, place.width - 2 * pad, m_points);
}

// The page number counts row blocks, not sheets. Example: with 2 parts, page 4 is block 2 with the
// suffix 续 1.
std::string PrintDocument::page_label(int page) const {
    const int part = (page - 1) % part_count();
    std::string label = "第 " + std::to_string((page - 1) / part_count() + 1) + " 页 / 共 " +
                        std::to_string(numbered_pages()) + " 页";
    if (part > 0) label += ", 续 " + std::to_string(part);
    return label;
}

}  // namespace print
