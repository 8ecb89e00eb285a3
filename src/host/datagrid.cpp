/*
 * Wraps a grid engine as a screen control: the control owns the engine, observes it, and forwards
 * most runtime services through engine(), which throws while no dataobject is set. The observer
 * overrides keep the current row on the same record as rows change, and pass the changed ranges on
 * to the view. The free functions play a person's clicks and Delete key, each taking the focus
 * before it raises events.
 */
#include "host/datagrid.h"

#include "host/db/transaction.h"
#include "host/errors.h"
#include "host/event.h"
#include "host/frontend.h"
#include "host/user_actions.h"

namespace host {

namespace {

const std::string no_dataobject = "The grid has no list definition.";

}  // namespace

DataGrid::DataGrid(UserObject* parent, std::string name)
    : InputControl(parent, ControlType::datagrid, std::move(name)) {}

DataGrid::~DataGrid() {
    if (m_grid) m_grid->set_observer(nullptr);
}

void DataGrid::set_dataobject(const grid::ListDefinition& definition) {
    m_grid = std::make_unique<grid::Grid>(definition);
    m_grid->set_observer(this);
    m_current = 0;
    // The new engine holds no rows, so the view is told of a reset covering none.
    Control::rows_changed({RowChange::reset, 1, 0});
}

grid::Grid& DataGrid::engine() const {
    if (!m_grid) throw RuntimeError("Null object reference: grid " + name() + " has no dataobject");
    return *m_grid;
}

std::string DataGrid::getsqlselect() const {
    return engine().getsqlselect();
}

int DataGrid::setsqlselect(std::string sql) {
    return engine().setsqlselect(std::move(sql));
}

int DataGrid::settransobject(Transaction& trans) {
    const int r = engine().settransobject(trans);
    // The transaction is remembered only when the engine accepts it; retrieve later reads its
    // notice.
    if (r > 0) m_trans = &trans;
    return r;
}

long DataGrid::retrieve() {
    grid::Grid& g = engine();
    frontend().query_sent(*this, g.getsqlselect());
    // Row counts go to the front end as rows arrive; the hook is cleared afterwards, so the
    // captured `this` is not used outside this retrieve.
    g.set_progress([this](long rows) { return frontend().rows_arriving(*this, rows); });
    const long rows = g.retrieve();
    g.set_progress(nullptr);
    m_sort_column = 0;
    // Any rows make row 1 current; no rows or a failure (-1) leave no current row.
    m_current = rows > 0 ? 1 : 0;
    changed(Property::selection);
    frontend().rows_retrieved(*this, rows, g.retrieve_cancelled());
    // A connection made again before the statement is worth knowing: what was on screen may
    // have been changed meanwhile.
    if (m_trans != nullptr && !m_trans->notice().empty())
        frontend().message("数据库", m_trans->notice());
    if (rows < 0) retrieve_failed(g.last_error());
    if (rows > 0) {
        if (auto unfit = g.unfit_values(6); !unfit.empty()) values_not_exact(unfit);
    }
    return rows;
}

int DataGrid::reset() {
    const int r = engine().reset();
    m_current = 0;
    return r;
}

long DataGrid::rowcount() const {
    // Without a dataobject this gives 0 rather than throwing, so scrolltorow returns -1 instead.
    return m_grid ? m_grid->rowcount() : 0;
}

long DataGrid::insertrow(long before) {
    return engine().insertrow(before);
}

int DataGrid::deleterow(long row) {
    return engine().deleterow(row);
}

int DataGrid::setitem(long row, int column, std::string_view text) {
    return engine().setitem(row, column, text);
}

std::optional<std::string> DataGrid::getitemstring(long row, std::string_view column) const {
    return engine().getitemstring(row, column);
}

long DataGrid::find(std::string_view expression, long start, long end) const {
    return engine().find(expression, start, end);
}

int DataGrid::scrolltorow(long row) {
    const long count = rowcount();
    if (count == 0) return -1;
    // Out-of-range rows are clamped: with 10 rows, 15 becomes 10 and -3 becomes 1.
    if (row < 1) row = 1;
    if (row > count) row = count;
    set_current(row);
    return 1;
}

int DataGrid::selectrow(long row, bool select) {
    return engine().selectrow(row, select);
}

bool DataGrid::isselected(long row) const {
    return engine().isselected(row);
}

int DataGrid::sort(int column, bool ascending) {
    const int r = engine().sort(column, ascending);
    if (r < 0) return r;
    m_sort_column = column;
    m_sort_ascending = ascending;
    changed(Property::items);
    return r;
}

int DataGrid::saveas() {
    const auto choice = frontend().ask_save_file(*this);
    if (!choice) return -1;
    return saveas(choice->path.string(), choice->format);
}

int DataGrid::saveas(const std::string& path, std::string_view format) {
    grid::Grid& g = engine();
    // An unknown format is reported to the person and returns -1 before the engine saves anything.
    const auto f = grid::parse_save_format(format);
    if (!f) {
        frontend().message(
            "另存", "不能保存为“" + std::string{format} +
                        "”格式：请选择 csv-excel、csv、csv-gbk、csv-records、txt、html 或 xlsx。");
        return -1;
    }
    const int r = g.saveas(path, *f);
    if (r < 0) frontend().message("另存", "没有保存这些行。\n" + g.last_error());
    if (r == 1) frontend().rows_saved(*this, path, rowcount());
    return r;
}

const std::string& DataGrid::last_error() const {
    return engine().last_error();
}

bool DataGrid::retrieve_cancelled() const {
    return engine().retrieve_cancelled();
}

void DataGrid::set_current(long row) {
    if (row == m_current) return;
    m_current = row;
    changed(Property::selection);
    raise_event(on_rowfocuschanged, row);
}

// The engine's row changes keep the current row on the same record where they can, and go on
// to the view as row ranges.
void DataGrid::rows_inserted(long first, long count) {
    // Rows inserted at or before the current one push it down: current 5, two rows inserted at 3,
    // current 7.
    if (m_current >= first) m_current += count;
    Control::rows_changed({RowChange::inserted, first, count});
}

void DataGrid::rows_removed(long first, long count) {
    // Removed rows wholly above the current one shift it up: current 6, rows 2 to 4 removed,
    // current 3.
    if (m_current >= first + count) {
        m_current -= count;
    } else if (m_current >= first) {
        // The current row went: the row now in its place, or the new last row.
        const long remaining = rowcount();
        // rowcount() is read after the removal: with 10 rows, removing rows 9 and 10 while 9 is
        // current leaves 8 current.
        m_current = remaining == 0 ? 0 : (first <= remaining ? first : remaining);
    }
    Control::rows_changed({RowChange::removed, first, count});
}

void DataGrid::rows_changed(long first, long count) {
    Control::rows_changed({RowChange::changed, first, count});
}

void DataGrid::rows_reset() {
    m_current = 0;
    Control::rows_changed({RowChange::reset, 1, rowcount()});
}

// ---- a person's clicks ----

void click_row(DataGrid& g, long row) {
    EventScope action;
    require_usable(g);
    if (!take_focus(g)) return;
    const bool on_row = row >= 1 && row <= g.rowcount();
    raise_event(g.on_clicked, on_row ? row : 0L);
    // The clicked handler may close the window or remove rows, so the row is checked again before
    // it becomes current.
    if (window_closed(g) || !on_row || row > g.rowcount()) return;
    g.set_current(row);
}

void double_click_row(DataGrid& g, long row) {
    EventScope action;
    click_row(g, row);
    // A double-click whose click closed the window raises nothing more; the row test is repeated
    // because the click's handler may have changed the rows.
    if (window_closed(g)) return;
    const bool on_row = row >= 1 && row <= g.rowcount();
    raise_event(g.on_doubleclicked, on_row ? row : 0L);
}

void press_delete(DataGrid& g) {
    EventScope action;
    require_usable(g);
    if (!take_focus(g)) return;
    raise_event(g.on_deletekey, g.getrow());
}

void click_header(DataGrid& g, int column) {
    EventScope action;
    require_usable(g);
    // The column is checked before the focus moves, so a refused click changes nothing.
    if (column < 1 || column > g.engine().column_count()) {
        throw ActionRefused("grid " + g.name() + " has no column " + std::to_string(column));
    }
    if (!take_focus(g)) return;
    raise_event(g.on_clicked, 0L);
    if (window_closed(g)) return;
    g.header_clicked(column);
}

}  // namespace host
