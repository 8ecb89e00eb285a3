#pragma once

#include <string>

#include "host/datagrid.h"

namespace app {

// The application's grid: every result grid of the program derives from it. It gives the grid
// the application's transaction when it is constructed, sorts by a caption when the owner
// asks for it, and tells the person when the database refuses or fails a query, or delivers a
// number it cannot hold exactly.
class uo_datagrid : public host::DataGrid {
  public:
    uo_datagrid(host::UserObject* parent, std::string name);

    // A click on a caption sorts by that column: ascending, then descending on a second click
    // of the same caption.
    bool ib_clickheaderorder = false;

    // Binds the grid to `sqlca`, then runs the owner's constructor script.
    void constructor() override;

  protected:
    void header_clicked(int column) override;
    void retrieve_failed(const std::string& reason) override;
    // Names the records (by 编号) whose values are shown as the database holds them.
    void values_not_exact(const std::vector<host::grid::UnfitValue>& values) override;
};

}  // namespace app
