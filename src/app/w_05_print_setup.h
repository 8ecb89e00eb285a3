#pragma once

#include "host/control.h"
#include "host/datagrid.h"
#include "host/window.h"

namespace app {

// The print set-up window. wf_setprintdata takes the grid whose rows are to be printed; the
// grid stays its owner's, and when it goes away the window has nothing to print.
class w_05_print_setup final : public host::Window, private host::Observer {
  public:
    w_05_print_setup();

    void wf_setprintdata(host::DataGrid& adw);

    // The grid to print, nullptr when none was handed over or it has gone.
    [[nodiscard]] host::DataGrid* print_grid() const { return m_grid; }
    // How many times a grid was handed over.
    [[nodiscard]] int handovers() const { return m_handovers; }

  private:
    void destroyed(host::Control& c) override;

    host::DataGrid* m_grid = nullptr;
    host::Subscription m_subscription;
    int m_handovers = 0;
};

}  // namespace app
