#include "print/print_document.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "host/grid/grid.h"

namespace print {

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

host::Date today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return host::Date{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)};
}

PrintDocument::PrintDocument(const host::grid::Grid& grid, std::string title, host::Date date,
                             PageSetup setup)
    : m_grid{&grid}, m_title{std::move(title)}, m_date{date}, m_setup{setup} {
    const double body = paper().height - 2 * margin - title_height - caption_height - footer_height;
    m_rows_per_page = std::max(1L, static_cast<long>(body / row_height));

    const auto& def = grid.definition();
    const auto screen = grid.screen_columns();
    if (screen.empty()) return;
    int left = def.columns[static_cast<std::size_t>(screen.front() - 1)].x;
    int right = left;
    for (const int c : screen) {
        const auto& col = def.columns[static_cast<std::size_t>(c - 1)];
        left = std::min(left, col.x);
        right = std::max(right, col.x + col.width);
    }
    const double scale = right > left ? content_width() / (right - left) : 1.0;
    const auto place = [&](int x, int width) {
        const double px = std::clamp((x - left) * scale, 0.0, content_width());
        return std::pair{content_left() + px, std::min(width * scale, content_width() - px)};
    };
    for (const int c : screen) {
        const auto& col = def.columns[static_cast<std::size_t>(c - 1)];
        const auto [x, w] = place(col.x, col.width);
        m_columns.push_back({c, x, w});
    }
    for (std::size_t i = 0; i < def.summary_texts.size(); ++i) {
        const auto& t = def.summary_texts[i];
        if (!t.visible) continue;
        const auto [x, w] = place(t.x, t.width);
        m_totals.push_back({static_cast<int>(i), x, w});
    }
}

std::string PrintDocument::date_text() const {
    return "打印日期：" + host::to_iso(m_date);
}

int PrintDocument::page_count() const {
    // The totals line takes the slot after the last row.
    const long slots = m_grid->rowcount() + 1;
    return static_cast<int>((slots + m_rows_per_page - 1) / m_rows_per_page);
}

PrintDocument::PageRows PrintDocument::rows_on(int page) const {
    const long rows = m_grid->rowcount();
    PageRows r;
    r.first = static_cast<long>(page - 1) * m_rows_per_page + 1;
    r.count = std::clamp(rows - r.first + 1, 0L, m_rows_per_page);
    r.totals = page == page_count();
    return r;
}

std::string PrintDocument::page_label(int page) const {
    return "第 " + std::to_string(page) + " 页 / 共 " + std::to_string(page_count()) + " 页";
}

}  // namespace print
