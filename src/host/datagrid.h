#pragma once

// The `datagrid` control: a grid engine (host/grid) shown as a control. The engine holds the
// rows; the control adds what belongs to a control on screen: the current row, the focus, the
// events a person's clicks raise, and the front end's part in a retrieve (the statement sent,
// rows arriving, Cancel) and in a save (the dialog).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/control.h"
#include "host/grid/grid.h"

namespace host {

class Transaction;

class DataGrid : public InputControl, private grid::GridObserver {
  public:
    DataGrid(UserObject* parent, std::string name);
    ~DataGrid() override;

    // The list definition the grid shows (its dataobject); the rows start empty.
    void set_dataobject(const grid::ListDefinition& definition);
    [[nodiscard]] bool has_dataobject() const { return m_grid != nullptr; }
    // The engine, for the view and the saved files. A run-time error without a dataobject.
    [[nodiscard]] grid::Grid& engine() const;

    // ---- the runtime's grid services (results as the runtime gives them: -1 on error) ----
    [[nodiscard]] std::string getsqlselect() const;
    int setsqlselect(std::string sql);
    int settransobject(Transaction& trans);
    // Sends the SELECT and shows the rows as they arrive; the row count, or -1.
    long retrieve();
    int reset();
    [[nodiscard]] long rowcount() const;
    // The current row; 0 when there is none.
    [[nodiscard]] long getrow() const { return m_current; }
    long insertrow(long before);
    int deleterow(long row);
    int setitem(long row, int column, std::string_view text);
    [[nodiscard]] std::optional<std::string> getitemstring(long row, std::string_view column) const;
    [[nodiscard]] long find(std::string_view expression, long start, long end) const;
    // Makes `row` current (limited to the rows present); raises rowfocuschanged when that
    // changes the current row.
    int scrolltorow(long row);
    int selectrow(long row, bool select);
    [[nodiscard]] bool isselected(long row) const;
    // Sorts the rows by column number `column` (stable, nulls first) and remembers it for the
    // view's sort indicator; the current row number stays.
    int sort(int column, bool ascending);
    // The column of the last sort (0: not sorted since the last retrieve) and its direction.
    [[nodiscard]] int sorted_column() const { return m_sort_column; }
    [[nodiscard]] bool sorted_ascending() const { return m_sort_ascending; }
    // Lets the person choose a file and a format, then saves the rows. 1 saved, -1 failed or
    // cancelled; a failure is reported to the person.
    int saveas();
    int saveas(const std::string& path, std::string_view format);
    // The reason of the last failure of a service (the database's text for a retrieve).
    [[nodiscard]] const std::string& last_error() const;
    // Whether the last retrieve was stopped before its end (the rows read so far stay).
    [[nodiscard]] bool retrieve_cancelled() const;

    // ---- events ----
    // A click: `row` is the clicked row, 0 outside the rows (header, empty space).
    std::function<long(long row)> on_clicked;
    std::function<long(long row)> on_doubleclicked;
    std::function<void(long currentrow)> on_rowfocuschanged;
    // The Delete key pressed while the grid has the focus, with the current row (0: none).
    std::function<void(long row)> on_deletekey;

  protected:
    // A click on the caption of column number `column`, after `clicked`. Nothing by default.
    virtual void header_clicked(int column) { (void)column; }
    // A retrieve the database refused or failed; nothing by default.
    virtual void retrieve_failed(const std::string& reason) { (void)reason; }
    // A retrieve brought values that no exact decimal of their column holds (the first few);
    // they are shown as the database holds them, marked. Nothing by default.
    virtual void values_not_exact(const std::vector<grid::UnfitValue>& values) { (void)values; }

  private:
    friend void click_row(DataGrid& g, long row);
    friend void double_click_row(DataGrid& g, long row);
    friend void click_header(DataGrid& g, int column);
    friend void press_delete(DataGrid& g);

    void rows_inserted(long first, long count) override;
    void rows_removed(long first, long count) override;
    void rows_changed(long first, long count) override;
    void rows_reset() override;
    void set_current(long row);

    std::unique_ptr<grid::Grid> m_grid;
    Transaction* m_trans = nullptr;
    long m_current = 0;
    int m_sort_column = 0;
    bool m_sort_ascending = true;
};

// A person's clicks on a grid. Each gives the grid the focus first. A click on a row raises
// `clicked` with it, then makes the row current; a click outside the rows (row 0 or past the
// last one) raises `clicked` with 0 and leaves the current row as it is.
void click_row(DataGrid& g, long row);
// A double-click: the click, then `doubleclicked` with the row (0 outside the rows).
void double_click_row(DataGrid& g, long row);
// A click on the caption of a column (number as in the definition): `clicked` with row 0.
void click_header(DataGrid& g, int column);
// The Delete key in the grid: gives it the focus, then raises `deletekey` with the current row.
void press_delete(DataGrid& g);

}  // namespace host
