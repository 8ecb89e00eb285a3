#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/control.h"
#include "host/datagrid.h"
#include "host/window.h"
#include "print/print_document.h"

namespace app {

// A window whose result list was selected by conditions a person chose. The print set-up
// window prints them in the page heading.
class ConditionSource {
  public:
    virtual ~ConditionSource() = default;
    // The conditions that selected the rows now in the result list, as chosen: the item's
    // name and the condition's display value each; none when every record was asked for.
    [[nodiscard]] virtual std::vector<std::pair<std::string, std::string>> result_conditions()
        const = 0;
};

// The print set-up window. wf_setprintdata takes the grid whose rows are to be printed; the
// grid stays its owner's, and when it goes away the window has nothing to print. The window
// keeps the person's choices (A4 landscape and 适应纸宽 until another is chosen, and which of
// the list's visible columns to print) and makes the print document that the preview, the
// printer and the PDF export draw. The choices are the window's, so a grid handed over again
// is printed the same way; a column left out stays out by its name.
class w_05_print_setup final : public host::Window, private host::Observer {
  public:
    w_05_print_setup();

    void wf_setprintdata(host::DataGrid& adw);

    // The grid to print, nullptr when none was handed over or it has gone.
    [[nodiscard]] host::DataGrid* print_grid() const { return m_grid; }
    // How many times a grid was handed over.
    [[nodiscard]] int handovers() const { return m_handovers; }

    [[nodiscard]] const print::PageSetup& page_setup() const { return m_setup; }
    void set_paper(print::Paper p) { m_setup.paper = p; }
    void set_orientation(print::Orientation o) { m_setup.orientation = o; }
    [[nodiscard]] print::Arrangement arrangement() const { return m_arrangement; }
    void set_arrangement(print::Arrangement a) { m_arrangement = a; }

    // The list's visible columns in screen order, and whether each is printed.
    struct PrintColumn {
        int number = 0;       // the grid's column number
        std::string name;     // 家庭住址
        std::string caption;  // as the list shows it
        bool printed = true;
    };
    [[nodiscard]] std::vector<PrintColumn> columns() const;
    // Prints or leaves out the visible column with that caption or name. False when there is
    // no such column, or when it is the last one printed (a page needs one column).
    bool set_printed(std::string_view column, bool printed);
    // Prints every column again.
    void print_all_columns() { m_left_out.clear(); }

    // The title printed on every page: the title of the window that owns the grid.
    [[nodiscard]] std::string print_title() const;
    // The conditions of the heading, "姓名 包含张；产权证面积 >=80.00"; empty when the rows were
    // selected without conditions (or the grid's window does not tell).
    [[nodiscard]] std::string print_conditions() const;
    // The document of the grid's rows as they are now, dated today, laid out with the print
    // font's metrics. A run-time error when no grid is there to print.
    [[nodiscard]] print::PrintDocument document(const print::FontMetrics& metrics) const;

  private:
    void destroyed(host::Control& c) override;
    void rows_changed(host::Control& c, const host::RowRange& rows) override;

    host::DataGrid* m_grid = nullptr;
    host::Subscription m_subscription;
    int m_handovers = 0;
    print::PageSetup m_setup;
    print::Arrangement m_arrangement = print::Arrangement::fit;
    std::vector<std::string> m_left_out;  // column names
    // The columns measured over the rows, kept until the rows change: the preview lays the
    // pages out again at every choice, and measuring a million rows takes a while.
    struct Measured {
        std::vector<int> columns;
        std::vector<print::ColumnMeasure> measure;
        const print::FontMetrics* metrics = nullptr;
    };
    mutable std::optional<Measured> m_measured;
};

}  // namespace app
