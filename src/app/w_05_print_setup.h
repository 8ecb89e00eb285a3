#pragma once

#include <string>

#include "host/control.h"
#include "host/datagrid.h"
#include "host/window.h"
#include "print/print_document.h"

namespace app {

// The print set-up window. wf_setprintdata takes the grid whose rows are to be printed; the
// grid stays its owner's, and when it goes away the window has nothing to print. The window
// keeps the page set-up (A4 landscape until the person chooses another) and makes the print
// document that the preview, the printer and the PDF export draw.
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
    // The title printed on every page: the title of the window that owns the grid.
    [[nodiscard]] std::string print_title() const;
    // The document of the grid's rows as they are now, dated today. A run-time error when no
    // grid is there to print.
    [[nodiscard]] print::PrintDocument document() const;

  private:
    void destroyed(host::Control& c) override;

    host::DataGrid* m_grid = nullptr;
    host::Subscription m_subscription;
    int m_handovers = 0;
    print::PageSetup m_setup;
};

}  // namespace app
