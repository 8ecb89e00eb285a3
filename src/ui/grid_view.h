#pragma once

// The grid control drawn as a table view over its row buffer. The table model reads every cell,
// colour and caption from the grid engine when Qt paints it, so a screen of a million-row grid
// costs the rows on screen only; the grid's row ranges arrive as the model's row signals.
// Rows have one fixed height (the detail band's), and nothing is sized to its contents.

#include <vector>

#include <QAbstractTableModel>
#include <QTableView>

#include "host/control.h"
#include "host/datagrid.h"
#include "ui/control_view.h"

class QHeaderView;

namespace ui {

class GridModel final : public QAbstractTableModel, private host::Observer {
    Q_OBJECT

  public:
    explicit GridModel(host::DataGrid& grid, QObject* parent = nullptr);
    ~GridModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

    // The definition's column number (1-based) drawn in this section; 0 when none.
    [[nodiscard]] int column_of(int section) const;
    // The section that draws the definition's column number; -1 when it is hidden.
    [[nodiscard]] int section_of(int column) const;
    [[nodiscard]] bool alive() const { return m_grid != nullptr; }
    [[nodiscard]] host::DataGrid* grid() const { return m_grid; }

  signals:
    // The current row, the selection or the sort changed; the view shows them.
    void look_changed();

  private:
    void property_changed(host::Control& c, host::Property p) override;
    void rows_changed(host::Control& c, const host::RowRange& rows) override;
    void destroyed(host::Control& c) override;
    void take_definition();
    void repaint_all_rows();

    host::DataGrid* m_grid;
    host::Subscription m_subscription;
    std::vector<int> m_columns;  // definition column numbers, screen order
    int m_rows = 0;              // what the views have been told
};

// The table itself: a person's clicks go to the grid's user actions, and the totals line stands
// under the rows.
class GridView final : public ControlView {
    Q_OBJECT

  public:
    GridView(host::Control& control, QWidget* parent, const Scale& scale);

    [[nodiscard]] QTableView* table() const { return m_table; }
    [[nodiscard]] GridModel* model() const { return m_model; }
    // The texts of the totals line as drawn now, left to right.
    [[nodiscard]] QStringList totals() const;
    // Draws the totals line again (a read ended or was cancelled).
    void refresh_totals();
    // A column widened by dragging its caption's edge keeps its width for this list (also in
    // later runs); this gives every column its designed width again.
    void reset_widths();

    // Makes the desktop draw every grid with this view.
    static void register_view();

  protected:
    void show(host::Property p) override;

  private:
    void show_sort();
    void lay_out();
    [[nodiscard]] QString width_key(int section) const;

    GridModel* m_model;
    QTableView* m_table;
    QWidget* m_totals;
    bool m_laying_out = false;
};

}  // namespace ui
