/*
 * Keeps the print set-up window's view of a grid that is handed over to it, and builds its print
 * output from that grid. It lists the grid's visible columns with their printed flags, and takes
 * the page title and the heading conditions from the grid's top window. It then assembles the
 * print document. As an observer it drops the grid pointer when the grid is destroyed. It discards
 * the cached column measurements when the rows change or another grid arrives, so document()
 * measures again only after one of these events or a change of printed columns or metrics.
 */
#include "app/w_05_print_setup.h"

#include <algorithm>

#include "host/errors.h"
#include "host/grid/grid.h"

namespace app {

w_05_print_setup::w_05_print_setup() : host::Window("w_05_print_setup") {
    set_title("打印设置");
}

void w_05_print_setup::wf_setprintdata(host::DataGrid& adw) {
    ++m_handovers;
    m_grid = &adw;
    m_subscription = adw.subscribe(*this);
    // A newly handed grid may hold other rows, so measurements taken before no longer apply.
    m_measured.reset();
}

void w_05_print_setup::destroyed(host::Control& c) {
    // Notices from any other control are ignored; only the handed-over grid clears the pointer and
    // the measurements.
    if (&c == m_grid) {
        m_grid = nullptr;
        m_measured.reset();
    }
}

void w_05_print_setup::rows_changed(host::Control& c, const host::RowRange&) {
    if (&c == m_grid) m_measured.reset();
}

std::vector<w_05_print_setup::PrintColumn> w_05_print_setup::columns() const {
    std::vector<PrintColumn> out;
    if (m_grid == nullptr || !m_grid->has_dataobject()) return out;
    const auto& engine = m_grid->engine();
    for (const int c : engine.screen_columns()) {
        // Screen column numbers start at 1 while the definition's list starts at 0, so screen
        // column 3 reads entry 2.
        const auto& col = engine.definition().columns[static_cast<std::size_t>(c - 1)];
        const bool printed =
            std::find(m_left_out.begin(), m_left_out.end(), col.name) == m_left_out.end();
        out.push_back({c, col.name, col.header.text, printed});
    }
    return out;
}

bool w_05_print_setup::set_printed(std::string_view column, bool printed) {
    const auto all = columns();
    const auto it = std::find_if(all.begin(), all.end(), [&](const PrintColumn& c) {
        return c.caption == column || c.name == column;
    });
    if (it == all.end()) return false;
    if (printed) {
        std::erase(m_left_out, it->name);
        return true;
    }
    // Leaving a column out is refused when no other column would stay printed: with only 姓名
    // printed, leaving 姓名 out returns false and changes nothing.
    const auto still = std::count_if(all.begin(), all.end(), [&](const PrintColumn& c) {
        return c.printed && c.name != it->name;
    });
    if (still == 0) return false;
    // A column already left out is not added again, so each name appears at most once in
    // m_left_out.
    if (it->printed) m_left_out.push_back(it->name);
    return true;
}

std::string w_05_print_setup::print_title() const {
    if (m_grid == nullptr) return title();
    const auto* w = dynamic_cast<const host::Window*>(&m_grid->top());
    return w != nullptr ? w->title() : title();
}

std::string w_05_print_setup::print_conditions() const {
    if (m_grid == nullptr) return {};
    const auto* source = dynamic_cast<const ConditionSource*>(&m_grid->top());
    if (source == nullptr) return {};
    std::string text;
    for (const auto& [item, value] : source->result_conditions()) {
        if (!text.empty()) text += "；";
        text += item + " " + value;
    }
    return text;
}

print::PrintDocument w_05_print_setup::document(const print::FontMetrics& metrics) const {
    if (m_grid == nullptr || !m_grid->has_dataobject())
        throw host::RuntimeError("Null object reference: no grid was handed over to print");
    const auto& engine = m_grid->engine();
    print::PrintOptions options;
    options.setup = m_setup;
    options.arrangement = m_arrangement;
    for (const auto& c : columns()) {
        if (c.printed) options.columns.push_back(c.number);
    }
    options.conditions = print_conditions();
    const auto printed = print::printed_columns(engine, options.columns);
    // The cached measurement is reused only when it was taken for the same printed column numbers
    // and the same metrics object, compared by address.
    if (!m_measured || m_measured->columns != printed || m_measured->metrics != &metrics)
        m_measured = Measured{printed, print::measure_columns(engine, printed, metrics), &metrics};
    return print::PrintDocument{engine,  print_title(),      print::today(), std::move(options),
                                metrics, m_measured->measure};
}

}  // namespace app
